// The main window: its controls, layout, key handling of the lists, menu and the preparation
// command driven through the real controls.
#include "app/application.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "app/progress_bar.h"
#include "session/input_views.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

const char* const listNames[] = {"literalist", "passlist", "obnlist",
                                 "neobnlist",  "outlist",  "unolist"};

// A caption as the user sees it: the access key's "&" is only an underline.
QString shown(QString caption) {
    return caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

QString text(const std::vector<std::string>& lines) {
    QStringList result;
    for (const auto& line : lines)
        result << QString::fromStdString(line);
    return result.join(QLatin1Char('|'));
}

} // namespace

class MainWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    ListField* field(const char* name) const { return child<ListField>(name); }
    void typeWorkedExample() { talvinor::app::test::typeWorkedExample(m_window.get()); }
    void clickCreator() { click("creator"); }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        newWindow(countedEnd());
    }

    void cleanup() { endCase(); }

    void startsWithTheDesignedValues() {
        showActive();
        QCOMPARE(m_window->objectName(), QStringLiteral("TForm1"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("ВЕСМАР(+) - тальвинор"));
        QVERIFY(QGuiApplication::applicationDisplayName() != applicationTitle);
        QCOMPARE(m_window->pos(), QPoint(331, 71));
        QCOMPARE(m_window->size(), QSize(782, 570));
        QCOMPARE(m_window->menuBar()->height(), 20);
        QCOMPARE(m_window->centralWidget()->size(), QSize(782, 550));

        const store::Inputs designed;
        QCOMPARE(m_window->form().inputs(), designed);
        QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("0"));
        QVERIFY(child<QLineEdit>("prefix")->text().isEmpty());
        for (const char* name : listNames) {
            QVERIFY2(field(name)->hasNoLine(), name);
            QVERIFY2(field(name)->lines().empty(), name);
        }
        QVERIFY(child<QCheckBox>("toExcel")->isChecked());
        QVERIFY(child<QCheckBox>("toWord")->isChecked());
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("creator"));
        QVERIFY(talvinor::app::test::shownPreview(*m_window).empty());
        QCOMPARE(m_window->session().globals(), engine::EngineGlobals());
    }

    void controlsHaveTheirDesignedPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("prefix") << "prefix" << QRect(7, 18, 68, 28);
        QTest::newRow("fond") << "fond" << QRect(95, 18, 50, 28);
        QTest::newRow("Opic") << "Opic" << QRect(153, 18, 51, 28);
        QTest::newRow("delo") << "delo" << QRect(224, 18, 54, 28);
        QTest::newRow("list") << "list" << QRect(286, 18, 55, 28);
        QTest::newRow("Table") << "Table" << QRect(7, 276, 767, 205);
        QTest::newRow("express") << "express" << QRect(7, 487, 767, 17);
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(6, 50, 382, 208);
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(394, 50, 382, 208);
        QTest::newRow("import") << "import" << QRect(699, 510, 75, 30);
        QTest::newRow("literalist") << "literalist" << QRect(4, 24, 374, 43);
        QTest::newRow("obnlist") << "obnlist" << QRect(4, 92, 374, 43);
        QTest::newRow("outlist") << "outlist" << QRect(4, 160, 374, 43);
        QTest::newRow("passlist") << "passlist" << QRect(4, 24, 374, 43);
        QTest::newRow("neobnlist") << "neobnlist" << QRect(4, 92, 374, 43);
        QTest::newRow("unolist") << "unolist" << QRect(4, 160, 374, 43);
    }

    void controlsHaveTheirDesignedPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        m_window->show();
        QCOMPARE(child<QWidget>(qPrintable(name))->geometry(), geometry);
    }

    void theBottomRowFitsItsCaptions() {
        m_window->show();
        // Each control 20 px right of the one before, at least its designed width, and wide
        // enough for its caption in the fonts at hand.
        struct Place {
            const char* name;
            int designedWidth;
        };
        const Place row[] = {{"creator", 107}, {"reportto", 187}, {"toExcel", 86}, {"toWord", 198}};
        int left = 7;
        for (const Place& place : row) {
            const auto* control = child<QAbstractButton>(place.name);
            QCOMPARE(control->geometry().topLeft(), QPoint(left, 510));
            QCOMPARE(control->height(), 30);
            QVERIFY(control->width() >= place.designedWidth);
            QVERIFY(control->width() >=
                    control->fontMetrics().horizontalAdvance(shown(control->text())));
            left = control->geometry().right() + 1 + 20;
        }
        QCOMPARE(child<QWidget>("reportto")->width(), 187);
    }

    void captionsStandOverTheirControls_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Label1") << "Label1"
                                << "prefix"
                                << "Префикс";
        QTest::newRow("Label3") << "Label3"
                                << "fond"
                                << "Фонд";
        QTest::newRow("Label4") << "Label4"
                                << "Opic"
                                << "Опись";
        QTest::newRow("Label2") << "Label2"
                                << "delo"
                                << "Дела с ...";
        QTest::newRow("Label10") << "Label10"
                                 << "list"
                                 << "по ...";
        QTest::newRow("Label5") << "Label5"
                                << "literalist"
                                << "Литерные";
        QTest::newRow("Label11") << "Label11"
                                 << "obnlist"
                                 << "Обнаруженные";
        QTest::newRow("Label12") << "Label12"
                                 << "outlist"
                                 << "Выбывшие";
        QTest::newRow("Label6") << "Label6"
                                << "passlist"
                                << "Пропущенные";
        QTest::newRow("Label7") << "Label7"
                                << "neobnlist"
                                << "Необнаруженные";
        QTest::newRow("Label14") << "Label14"
                                 << "unolist"
                                 << "Непринятые";
        QTest::newRow("Label13") << "Label13"
                                 << "Table"
                                 << "Предварительный просмотр";
    }

    void captionsStandOverTheirControls() {
        QFETCH(QString, label);
        QFETCH(QString, control);
        QFETCH(QString, caption);
        m_window->show();
        const auto* labelWidget = child<QLabel>(qPrintable(label));
        const auto* controlWidget = child<QWidget>(qPrintable(control));
        QCOMPARE(shown(labelWidget->text()), caption);
        // Its access key leads to the control.
        QCOMPARE(labelWidget->buddy(), controlWidget);
        QCOMPARE(labelWidget->parentWidget(), controlWidget->parentWidget());
        QVERIFY(qAbs(labelWidget->x() - controlWidget->x()) <= 1);
        // Above the control, and not reaching into it.
        QVERIFY(labelWidget->geometry().bottom() < controlWidget->y());
        QVERIFY(controlWidget->y() - labelWidget->y() <= 18);
        // Not running into the caption of the next control in the row.
        for (auto* other : labelWidget->parentWidget()->findChildren<QLabel*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (other != labelWidget)
                QVERIFY2(!other->geometry().intersects(labelWidget->geometry()),
                         qPrintable(other->objectName()));
        }
    }

    // Windows' own face names resolve to the sans face that stands for Segoe UI here, never
    // to the serif fallback.
    void theWindowsFacesFindTheSansFace() {
        const QString sans = QFontInfo(QFont(QStringLiteral("Segoe UI"))).family();
        QVERIFY2(QStringList({"Liberation Sans", "Arimo", "Tahoma", "DejaVu Sans"}).contains(sans),
                 qPrintable(sans));
        for (const char* face : {"MS Shell Dlg", "MS Shell Dlg 2"})
            QCOMPARE(QFontInfo(QFont(QLatin1String(face))).family(), sans);
    }

    // Every control asks for an installed face: the designed one where it is installed, else
    // the face that stands in for it here, so that no load of a size or script has Qt search
    // the system's fallback lists for a missing name. It shows the same face either way.
    void theControlsAskForInstalledFaces() {
        const QStringList installed = QFontDatabase::families();
        const struct {
            const char* name;
            const char* designed;
        } controls[] = {{"prefix", "Segoe UI"},        {"Label1", "Segoe UI"},
                        {"Label5", "Segoe UI"},        {"staleNotice", "Segoe UI"},
                        {"Table", "Segoe UI"},         {"creator", "Segoe UI"},
                        {"reportto", "Segoe UI"},      {"toWord", "Segoe UI"},
                        {"literalist", "Courier New"}, {"unolist", "Courier New"}};
        for (const auto& control : controls) {
            const QFont font = child<QWidget>(control.name)->font();
            QVERIFY2(installed.contains(font.family(), Qt::CaseInsensitive),
                     qPrintable(QLatin1String(control.name) + u' ' + font.family()));
            QFont designed(QLatin1String(control.designed));
            designed.setBold(font.bold());
            QCOMPARE(QFontInfo(font).family(), QFontInfo(designed).family());
        }
    }

    void controlsHaveTheirDesignedLook() {
        const QFont list = field("literalist")->font();
        // The designed face, or the very face that stands in for it here.
        QCOMPARE(QFontInfo(list).family(),
                 QFontInfo(QFont(QStringLiteral("Courier New"))).family());
        QCOMPARE(list.pixelSize(), 19);
        QVERIFY(list.bold());
        QCOMPARE(QFontInfo(list).fixedPitch(), true);
        QCOMPARE(field("unolist")->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(field("unolist")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(field("unolist")->lineWrapMode(), QPlainTextEdit::NoWrap);

        auto* table = child<QPlainTextEdit>("Table");
        QVERIFY(table->isReadOnly());
        QCOMPARE(QFontInfo(table->font()).family(),
                 QFontInfo(QFont(QStringLiteral("Segoe UI"))).family());
        QCOMPARE(table->font().pixelSize(), 16);
        QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

        for (const char* name :
             {"creator", "prefix", "fond", "Opic", "delo", "list", "toExcel", "toWord"})
            QCOMPARE(child<QWidget>(name)->font().pixelSize(), 15);
        for (const char* name : {"fond", "Opic", "delo", "list"})
            QVERIFY(child<QLineEdit>(name)->alignment() & Qt::AlignRight);
        QVERIFY(child<QLineEdit>("prefix")->alignment() & Qt::AlignLeft);

        auto* reportto = child<QPushButton>("reportto");
        QCOMPARE(shown(reportto->text()), QStringLiteral("Сформировать отчет"));
        QCOMPARE(reportto->font().pixelSize(), 16);
        QVERIFY(!reportto->icon().isNull());
        QCOMPARE(reportto->minimumWidth(), 75);
        QCOMPARE(shown(child<QPushButton>("creator")->text()), QStringLiteral("Подготовка"));
        QCOMPARE(shown(child<QCheckBox>("toExcel")->text()), QStringLiteral("MS EXCEL"));
        QCOMPARE(shown(child<QCheckBox>("toWord")->text()),
                 QStringLiteral("MS WORD (при наличии)"));
        QVERIFY(child<ProgressBar>("express")->isTextVisible());
        QVERIFY(child<QGroupBox>("GroupBox1")->title().isEmpty());
    }

    void tabVisitsTheDesignedOrder() {
        showActive();
        const QStringList expected = {"prefix", "fond",     "Opic",    "delo",   "list",
                                      "Table",  "reportto", "toExcel", "toWord", "creator"};
        QStringList visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, expected);

        QStringList back;
        for (qsizetype i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            back << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(back, QStringList({"toWord", "toExcel", "reportto"}));
    }

    void hiddenControlsNeverShow() {
        showActive();
        QVERIFY(!child<QPushButton>("import")->isVisible());
        QVERIFY(!child<QAction>("MenuItem10")->isVisible());
        QStringList visibleItems;
        for (QAction* action : child<QMenu>("MenuItem1")->actions()) {
            if (action->isVisible())
                visibleItems << (action->isSeparator() ? QStringLiteral("-")
                                                       : shown(action->text()));
        }
        QCOMPARE(visibleItems, QStringList({"Создать ...", "-", "Открыть ...", "Сохранить",
                                            "Сохранить как ...", "-", "Выход"}));
    }

    void menuHasItsItems_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("hasIcon");
        QTest::newRow("MenuItem1") << "MenuItem1"
                                   << "Файл" << false;
        QTest::newRow("MenuItem3") << "MenuItem3"
                                   << "Создать ..." << true;
        QTest::newRow("MenuItem6") << "MenuItem6"
                                   << "Открыть ..." << true;
        QTest::newRow("MenuItem11") << "MenuItem11"
                                    << "Сохранить" << true;
        QTest::newRow("MenuItem7") << "MenuItem7"
                                   << "Сохранить как ..." << true;
        QTest::newRow("MenuItem10") << "MenuItem10"
                                    << "Импорт данных ..." << false;
        QTest::newRow("MenuItem9") << "MenuItem9"
                                   << "Выход" << true;
        QTest::newRow("MenuItem2") << "MenuItem2"
                                   << "Справка" << false;
        QTest::newRow("guideItem") << "guideItem"
                                   << "Руководство" << true;
        QTest::newRow("MenuItem4") << "MenuItem4"
                                   << "О программе" << true;
    }

    void menuHasItsItems() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, hasIcon);
        QCOMPARE(m_window->menuBar()->objectName(), QStringLiteral("Mmenu"));
        const auto* action = child<QAction>(qPrintable(name));
        QCOMPARE(shown(action->text()), caption);
        // The theme's icons are looked up only once a menu opens, never for the first frame.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(action->icon().isNull());
        for (const char* menuName : {"MenuItem1", "MenuItem2"}) {
            auto* menu = child<QMenu>(menuName);
            menu->popup(m_window->mapToGlobal(QPoint(10, 10)));
            menu->hide();
        }
        QCOMPARE(!action->icon().isNull(), hasIcon);
        if (hasIcon)
            QVERIFY(!action->icon().pixmap(16, 16).isNull());
    }

    void windowKeepsItsMinimumSize() {
        m_window->show();
        m_window->resize(300, 200);
        QCOMPARE(m_window->size(), QSize(655, 440));
        // At the smallest size the bottom row still fits and the preview keeps some height.
        const QWidget* client = m_window->centralWidget();
        QVERIFY(child<QWidget>("toWord")->geometry().right() < client->width());
        QVERIFY(child<QWidget>("Table")->height() > 40);
    }

    void growingWidensTheHalvesAndTheMemo() {
        m_window->show();
        m_window->resize(1001, 700);
        const QWidget* client = m_window->centralWidget();
        QCOMPARE(client->size(), QSize(1001, 680));
        const QRect left = child<QWidget>("GroupBox1")->geometry();
        const QRect right = child<QWidget>("GroupBox2")->geometry();
        QCOMPARE(left.left(), 6);
        QCOMPARE(right.right(), 1001 - 6 - 1);
        QCOMPARE(right.left() - left.right() - 1, 6);
        QVERIFY(qAbs(left.width() - right.width()) <= 1);
        QCOMPARE(left.height(), 208);
        QCOMPARE(field("outlist")->width(), left.width() - 8);
        QCOMPARE(field("unolist")->width(), right.width() - 8);

        QCOMPARE(child<QWidget>("Table")->geometry(),
                 QRect(7, 276, 1001 - 15, 680 - 275 - 70 + 1 - 1));
        QCOMPARE(child<QWidget>("express")->geometry(), QRect(7, 680 - 63, 1001 - 15, 17));
        for (const char* name : {"creator", "reportto", "toExcel", "toWord", "import"})
            QCOMPARE(child<QWidget>(name)->y(), 680 - 40);
        QCOMPARE(child<QWidget>("creator")->x(), 7);
        QCOMPARE(child<QWidget>("import")->geometry().right(), 1001 - 8 - 1);
        QCOMPARE(child<QWidget>("list")->geometry(), QRect(286, 18, 55, 28));
    }

    void enterNeverBreaksAList_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
        QTest::newRow("Ctrl+Shift+Enter")
            << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Shift+keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier | Qt::ControlModifier);
    }

    void enterNeverBreaksAList() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        showActive();
        for (const char* name : listNames) {
            ListField* list = field(name);
            list->setFocus();
            typeText(list, QStringLiteral("1"));
            QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            typeText(list, QStringLiteral("2"));
            QCOMPARE(list->toPlainText(), QStringLiteral("12"));
            QCOMPARE(list->blockCount(), 1);
            QCOMPARE(QApplication::focusWidget(), list);
        }
    }

    void typingKeepsSpacesReadingTrimsThem() {
        ListField* list = field("passlist");
        typeText(list, QStringLiteral("1 2"));
        QCOMPARE(list->toPlainText(), QStringLiteral("1 2"));
        typeText(list, QStringLiteral("   "));
        QCOMPARE(list->toPlainText(), QStringLiteral("1 2   "));
        QCOMPARE(list->lines(), std::vector<std::string>({"1 2"}));
        QCOMPARE(session::preparationInput(m_window->form().inputs()).passlist, std::string("1 2"));
        // Leading spaces are part of the line.
        list->setLines({"  5 6  "});
        QCOMPARE(list->firstLine(), std::string("  5 6"));
    }

    void tabInsertsSpacesUpToTheNextStop() {
        showActive();
        ListField* list = field("obnlist");
        list->setFocus();
        typeText(list, QStringLiteral("12"));
        QTest::keyClick(list, Qt::Key_Tab);
        typeText(list, QStringLiteral("3"));
        QCOMPARE(list->toPlainText(), QStringLiteral("12      3"));
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(list->toPlainText(), QStringLiteral("12      3       "));
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(!list->toPlainText().contains(QLatin1Char('\t')));
    }

    void aListTellsNoLineFromOneEmptyLine() {
        ListField* list = field("outlist");
        QVERIFY(list->lines().empty());
        typeText(list, QStringLiteral("7"));
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(list->lines(), std::vector<std::string>({""}));
        QCOMPARE(m_window->form().inputs().outlist, std::vector<std::string>({""}));
        QCOMPARE(session::preparationInput(m_window->form().inputs()).outlist, std::string());

        list->setLines({});
        QVERIFY(list->lines().empty());
        list->setLines({""});
        QCOMPARE(list->lines(), std::vector<std::string>({""}));
        list->setLines({"1", "", "2  "});
        QCOMPARE(list->lines(), std::vector<std::string>({"1", "", "2"}));
    }

    void pastedLinesStayButOnlyTheFirstIsRead() {
        ListField* list = field("neobnlist");
        list->insertPlainText(QStringLiteral("5 6\n7 8\n"));
        QCOMPARE(list->lines(), std::vector<std::string>({"5 6", "7 8", ""}));
        QCOMPARE(session::preparationInput(m_window->form().inputs()).neobnlist,
                 std::string("5 6"));
    }

    void inputsRoundTripThroughTheControls() {
        const store::Inputs inputs{.prefix = "Р-1",
                                   .fond = "12",
                                   .Opic = "3",
                                   .delo = "1",
                                   .list = "250",
                                   .literalist = {"12 12"},
                                   .passlist = {},
                                   .obnlist = {},
                                   .neobnlist = {},
                                   .outlist = {"15 20-22", "второй"},
                                   .unolist = {""},
                                   .toExcel = false};
        m_window->form().setInputs(inputs);
        QCOMPARE(m_window->form().inputs(), inputs);
        const auto prepared = session::preparationInput(m_window->form().inputs());
        QCOMPARE(prepared.outlist, std::string("15 20-22"));
        QCOMPARE(prepared.passlist, std::string());
    }

    void workedExampleThroughTheControls() {
        showActive();
        bool tableHiddenDuringWarning = false;
        m_messages.onInformation = [&](const QString&) {
            tableHiddenDuringWarning = !child<QWidget>("Table")->isVisible();
        };
        typeWorkedExample();
        clickCreator();

        QCOMPARE(m_messages.informations,
                 QStringList({"Обращаю внимание,что дело 10 присутствует в нескольких списках. "
                              "Результат может быть некоректным."}));
        QVERIFY(tableHiddenDuringWarning);
        QVERIFY(child<QWidget>("Table")->isVisible());
        // The window shows what the engine returns for the inputs its controls hold.
        const auto expected = engine::prepare(session::preparationInput(m_window->form().inputs()));
        QCOMPARE(expected.globals.rangecount, 25);
        QCOMPARE(text(talvinor::app::test::shownPreview(*m_window)), text(expected.preview));
        QCOMPARE(m_window->session().globals(), expected.globals);

        const auto* express = child<ProgressBar>("express");
        QCOMPARE(express->progressMinimum(), 0);
        QCOMPARE(express->progressMaximum(), 25);
        QCOMPARE(express->progressPosition(), 25);
        QCOMPARE(express->text(), QStringLiteral("100%"));

        // A second run shows the same preview once, and warns again.
        clickCreator();
        QCOMPARE(text(talvinor::app::test::shownPreview(*m_window)), text(expected.preview));
        QCOMPARE(m_window->session().globals(), expected.globals);
        QCOMPARE(m_messages.informations.size(), 2);
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void defaultInputsShowZerosAndAFullBar() {
        clickCreator();
        QVERIFY(m_messages.informations.isEmpty());
        const auto expected = engine::prepare(session::preparationInput(store::Inputs()));
        QCOMPARE(text(talvinor::app::test::shownPreview(*m_window)), text(expected.preview));
        QCOMPARE(m_window->session().globals(), expected.globals);
        const auto* express = child<ProgressBar>("express");
        QCOMPARE(express->progressMaximum(), 0);
        // Qt shows a busy indicator for an empty range; the bar must read full instead.
        QVERIFY(express->maximum() > express->minimum());
        QCOMPARE(express->value(), express->maximum());
        QCOMPARE(express->text(), QStringLiteral("100%"));
    }

    // The preview keeps its lines and their look as prepared; a notice of its own, beside the
    // preview's caption, says while the fields no longer match it.
    void aNoticeSaysWhileThePreviewIsOutOfDate() {
        showActive();
        auto* notice = child<QLabel>("staleNotice");
        auto* table = child<QPlainTextEdit>("Table");
        typeWorkedExample();
        QVERIFY(notice->isHidden()); // no preview, nothing out of date
        clickCreator();
        QVERIFY(notice->isHidden());
        const auto lines = talvinor::app::test::shownPreview(*m_window);
        QVERIFY(!lines.empty());
        const QString look = table->document()->toHtml();
        const QPalette palette = table->palette();
        const QRect place = table->geometry();

        auto* list = child<QLineEdit>("list");
        list->selectAll();
        typeText(list, QStringLiteral("30"));
        QVERIFY(!notice->isHidden());
        QVERIFY(notice->isVisible());
        QCOMPARE(talvinor::app::test::shownPreview(*m_window), lines);
        QCOMPARE(table->document()->toHtml(), look);
        QCOMPARE(table->palette(), palette);
        QCOMPARE(table->geometry(), place);

        // Beside the caption, over nothing else, its whole text readable at every size.
        for (const QSize size : {QSize(782, 570), QSize(655, 440), QSize(1200, 800)}) {
            m_window->resize(size);
            QTRY_COMPARE(m_window->size(), size);
            const QRect at = notice->geometry();
            QVERIFY(at.width() >= notice->sizeHint().width());
            QVERIFY(at.height() >= notice->sizeHint().height());
            QVERIFY(notice->parentWidget()->rect().contains(at));
            for (const char* other : {"Label13", "Table", "GroupBox1", "GroupBox2"})
                QVERIFY2(!at.intersects(child<QWidget>(other)->geometry()), other);
        }

        // The same fields again: the notice goes, as after a new «Подготовка».
        list->selectAll();
        typeText(list, QStringLiteral("25"));
        QVERIFY(notice->isHidden());
        typeText(field("unolist"), QStringLiteral(" 21"));
        QVERIFY(!notice->isHidden());
        clickCreator();
        QVERIFY(notice->isHidden());
        QVERIFY(talvinor::app::test::shownPreview(*m_window) != lines);
    }

    void anOversizedInventoryIsRefusedAndChangesNothing() {
        typeWorkedExample();
        clickCreator();
        const auto preview = talvinor::app::test::shownPreview(*m_window);
        const engine::EngineGlobals globals = m_window->session().globals();
        m_messages.informations.clear();

        auto* list = child<QLineEdit>("list");
        list->selectAll();
        typeText(list, QStringLiteral("2000001"));
        child<QLineEdit>("delo")->setText(QStringLiteral("1"));
        clickCreator();

        QCOMPARE(m_messages.informations.size(), 1);
        QVERIFY(!m_messages.informations[0].isEmpty());
        QVERIFY(m_messages.errorReports.isEmpty());
        QCOMPARE(text(talvinor::app::test::shownPreview(*m_window)), text(preview));
        QCOMPARE(m_window->session().globals(), globals);
        QCOMPARE(child<ProgressBar>("express")->progressMaximum(), 25);
        QVERIFY(!child<QWidget>("Table")->isHidden());
    }

    void anEscapingErrorBecomesTheGeneralReport() {
        // The warning box fails: the error ends the command and reaches the report.
        m_messages.onInformation = [](const QString&) {
            throw std::runtime_error("Нет места на диске");
        };
        m_messages.errorChoice = ErrorReportChoice::Ok;
        typeWorkedExample();
        clickCreator();
        QCOMPARE(m_messages.errorReports,
                 QStringList({"Нет места на диске.\n\nPress OK to ignore and risk data "
                              "corruption.\nPress Abort to kill the program."}));
        QCOMPARE(m_terminated, 0);
        // OK returns to a usable window: the preview is shown again.
        QVERIFY(!child<QWidget>("Table")->isHidden());

        m_messages.errorChoice = ErrorReportChoice::Abort;
        clickCreator();
        QCOMPARE(m_messages.errorReports.size(), 2);
        QCOMPARE(m_terminated, 1);
    }

    void exitEndsTheMessageLoop() {
        m_window->show();
        const auto end = runEventLoopAfter([this] { child<QAction>("MenuItem9")->trigger(); });
        QCOMPARE(end.status, 0);
        QVERIFY(!end.safetyFired);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
