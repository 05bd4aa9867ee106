// The keyboard on the real window: access keys, the File menu's shortcuts, leaving a list,
// Enter on a button. Keys go in as events, so a Russian letter carries its own text.
#include "app/application.h"
#include "app/keyboard.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "support/window_rig.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>

namespace {

const char* const listNames[] = {"literalist", "obnlist",   "outlist",
                                 "passlist",   "neobnlist", "unolist"};

// The letter marked in a caption, lower case; a null letter when there is none.
QChar markedLetter(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
        ++i;
    }
    return {};
}

// The key a letter lies on: on a Russian keyboard a Cyrillic letter shares its key with a
// Latin one (С with C, Ч with X), and Qt matches an access key by either.
QChar keyOf(QChar letter) {
    static const QString cyrillic = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё");
    static const QString latin = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`");
    const qsizetype at = cyrillic.indexOf(letter.toLower());
    return at < 0 ? letter.toLower() : latin[at];
}

// Alt+letter as the keyboard sends it: the key code of the capital and the letter as text.
void altKey(QWidget* target, QChar letter) {
    const auto key = Qt::Key(letter.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, target, key, QString(letter), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, QString(letter), Qt::AltModifier);
}

// Alt and a key of the Latin group, as the keyboard sends it: the key code and the character
// of that group (Alt+U on the key of Г, Alt+[ on the key of Х).
void latinAltKey(QWidget* target, char latin) {
    const auto key = Qt::Key(QChar(latin).toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, target, key, QString(QLatin1Char(latin)), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, QString(QLatin1Char(latin)), Qt::AltModifier);
}

// A key of the Latin group without a modifier, as an open menu gets it.
void latinKey(QWidget* target, char latin) {
    const auto key = Qt::Key(QChar(latin).toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, target, key, QString(QLatin1Char(latin)), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, QString(QLatin1Char(latin)), Qt::NoModifier);
}

} // namespace

class KeyboardTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    QWidget* focused() const { return QApplication::focusWidget(); }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        newWindow(countedEnd());
    }

    void cleanup() { endCase(); }

    void markingKeepsTheCaption_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("marked");
        QTest::newRow("first letter") << "Файл"
                                      << "Ф"
                                      << "&Файл";
        QTest::newRow("inside") << "Фонд"
                                << "н"
                                << "Фо&нд";
        QTest::newRow("first of two") << "Сохранить как ..."
                                      << "к"
                                      << "Сохранить &как ...";
        QTest::newRow("letter case counts") << "Опись"
                                            << "о"
                                            << "Опись";
    }

    void markingKeepsTheCaption() {
        QFETCH(QString, caption);
        QFETCH(QString, letter);
        QFETCH(QString, marked);
        QCOMPARE(withMnemonic(caption, letter[0]), marked);
    }

    void everyCaptionHasAKeyOfItsOwn() {
        // The window's scope: the menu bar and every visible button and caption. Each menu is
        // a scope of its own.
        std::vector<std::pair<QString, QStringList>> scopes;
        QStringList window;
        for (QAction* action : m_window->menuBar()->actions())
            window << action->text();
        // The about box is a window of its own.
        // Captions only: a notice the window shows now and then is no caption.
        for (auto* label : m_window->findChildren<QLabel*>()) {
            if (label->window() == m_window.get() && !label->isHidden())
                window << label->text();
        }
        for (auto* button : m_window->findChildren<QAbstractButton*>()) {
            // Neither the hidden «Импорт» nor the menu bar's own overflow button.
            if (button->window() == m_window.get() && !button->isHidden())
                window << button->text();
        }
        scopes.emplace_back(QStringLiteral("window"), window);
        for (const char* menuName : {"MenuItem1", "MenuItem2"}) {
            QStringList items;
            for (QAction* action : child<QMenu>(menuName)->actions()) {
                if (!action->isSeparator() && action->isVisible())
                    items << action->text();
            }
            scopes.emplace_back(QLatin1String(menuName), items);
        }
        for (const auto& [scope, captions] : scopes) {
            std::map<QChar, QString> byKey;
            for (const QString& caption : captions) {
                const QChar letter = markedLetter(caption);
                QVERIFY2(!letter.isNull(), qPrintable(scope + QStringLiteral(": ") + caption));
                const auto [at, added] = byKey.emplace(keyOf(letter), caption);
                QVERIFY2(added, qPrintable(scope + QStringLiteral(": ") + caption +
                                           QStringLiteral(" and ") + at->second));
            }
        }
        QCOMPARE(child<QLabel>("Label3")->text(), QStringLiteral("Фо&нд"));
        QCOMPARE(child<QMenu>("MenuItem1")->title(), QStringLiteral("&Файл"));
    }

    void theKeysOfBothGroupsAreTwins() {
        // Every key of the Russian keyboard's letter rows, and one beside them.
        const struct {
            char16_t cyrillic;
            char latin;
        } keys[] = {{u'ф', 'a'}, {u'и', 'b'}, {u'с', 'c'}, {u'в', 'd'}, {u'у', 'e'}, {u'а', 'f'},
                    {u'п', 'g'}, {u'р', 'h'}, {u'ш', 'i'}, {u'о', 'j'}, {u'л', 'k'}, {u'д', 'l'},
                    {u'ь', 'm'}, {u'т', 'n'}, {u'щ', 'o'}, {u'з', 'p'}, {u'й', 'q'}, {u'к', 'r'},
                    {u'ы', 's'}, {u'е', 't'}, {u'г', 'u'}, {u'м', 'v'}, {u'ц', 'w'}, {u'ч', 'x'},
                    {u'н', 'y'}, {u'я', 'z'}, {u'х', '['}, {u'ъ', ']'}, {u'ж', ';'}, {u'э', '\''},
                    {u'б', ','}, {u'ю', '.'}, {u'ё', '`'}};
        for (const auto& [cyrillic, latin] : keys) {
            const QString pair = QString(QChar(cyrillic)) + QLatin1Char(latin);
            QVERIFY2(latinTwin(QChar(cyrillic)) == QLatin1Char(latin), qPrintable(pair));
            QVERIFY2(latinTwin(QChar(cyrillic).toUpper()) == QLatin1Char(latin), qPrintable(pair));
            QVERIFY2(cyrillicTwin(QLatin1Char(latin)) == QChar(cyrillic), qPrintable(pair));
            QVERIFY2(cyrillicTwin(QChar(QLatin1Char(latin)).toUpper()) == QChar(cyrillic),
                     qPrintable(pair));
        }
        for (const QChar other : {QChar(u'1'), QChar(u' '), QChar(u'/'), QChar(u'ї')}) {
            QVERIFY(latinTwin(other).isNull());
            QVERIFY(cyrillicTwin(other).isNull());
        }
    }

    void theAccessLetterIsTheOneMarked() {
        const struct {
            const char16_t* caption;
            char16_t letter;
        } cases[] = {{u"&Файл", u'ф'}, {u"Фо&нд", u'н'}, {u"MS &EXCEL", u'e'}, {u"A && &B", u'b'},
                     {u"A && B", 0},   {u"Файл", 0},     {u"ends with &", 0}};
        for (const auto& [caption, letter] : cases)
            QVERIFY2(accessLetter(QString::fromUtf16(caption)) == QChar(letter),
                     qPrintable(QString::fromUtf16(caption)));
    }

    void theLatinGroupReachesTheCaptionsControls() {
        showActive();
        auto* prefix = child<QLineEdit>("prefix");
        // A caption leads to its control from the key that carries its letter.
        int reached = 0;
        for (auto* label : m_window->findChildren<QLabel*>()) {
            if (!label->buddy())
                continue;
            const QChar latin = latinTwin(markedLetter(label->text()));
            QVERIFY2(!latin.isNull(), qPrintable(label->text()));
            prefix->setText(QStringLiteral("А"));
            prefix->setFocus();
            latinAltKey(prefix, char(latin.unicode()));
            QVERIFY2(focused() == label->buddy(), qPrintable(label->objectName()));
            QCOMPARE(prefix->text(), QStringLiteral("А"));
            ++reached;
        }
        QCOMPARE(reached, 12);
    }

    void theLatinGroupReachesTheMenusAndTheirItems() {
        // The menu bar: Alt+A is Alt+Ф, Alt+C is Alt+С; in the open menu the key alone.
        showActive();
        auto* prefix = child<QLineEdit>("prefix");
        prefix->setText(QStringLiteral("А"));
        prefix->setFocus();
        auto* file = child<QMenu>("MenuItem1");
        latinAltKey(prefix, 'a');
        QTRY_VERIFY(file->isVisible());
        latinKey(file, 'j'); // «Открыть ...»
        QTRY_COMPARE(m_dialogs.openRequests.size(), std::size_t(1));
        QTRY_VERIFY(!file->isVisible());
        latinAltKey(prefix, 'a');
        QTRY_VERIFY(file->isVisible());
        latinKey(file, 'r'); // «Сохранить как ...»
        QTRY_COMPARE(m_dialogs.saveRequests.size(), std::size_t(1));
        std::filesystem::remove("talvinor.ini");
        latinAltKey(prefix, 'a');
        QTRY_VERIFY(file->isVisible());
        latinKey(file, '['); // «Сохранить»
        QTRY_VERIFY(std::filesystem::exists("talvinor.ini"));
        auto* help = child<QMenu>("MenuItem2");
        latinAltKey(prefix, 'c');
        QTRY_VERIFY(help->isVisible());
        help->hide();
        QCOMPARE(prefix->text(), QStringLiteral("А"));
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void theLatinGroupPressesTheButtons() {
        // Alt+N is «Сформировать отчет», Alt+U «Подготовка»; from a list too, which keeps its
        // text.
        showActive();
        auto* list = child<ListField>("obnlist");
        list->setLines({"7"});
        list->setFocus();
        list->moveCursor(QTextCursor::End);
        latinAltKey(list, 'x');
        QTRY_VERIFY(!child<QCheckBox>("toExcel")->isChecked());
        latinAltKey(list, 'w');
        QTRY_VERIFY(!child<QCheckBox>("toWord")->isChecked());
        latinAltKey(list, 'n');
        QTRY_COMPARE(m_messages.informations,
                     QStringList({QStringLiteral("Не выбран формат выходного файла.")}));
        list->setFocus();
        latinAltKey(list, 'u');
        QTRY_VERIFY(!talvinor::app::test::shownPreview(*m_window).empty());
        QCOMPARE(list->lines(), std::vector<std::string>{"7"});
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void aLatinKeyWithoutATwinInViewTypesOrDoesNothingAsBefore() {
        showActive();
        // Alt+Q (й is no access key) and Alt+U while «Подготовка» is disabled go on to the
        // field as they came, as Alt+Й and Alt+Г do in the Russian group; so does a plain u.
        auto* prefix = child<QLineEdit>("prefix");
        prefix->setFocus();
        latinAltKey(prefix, 'q');
        child<QPushButton>("creator")->setEnabled(false);
        latinAltKey(prefix, 'u');
        QTest::keyClick(prefix, Qt::Key_U);
        QTest::qWait(300);
        QVERIFY(talvinor::app::test::shownPreview(*m_window).empty());
        QCOMPARE(prefix->text(), QStringLiteral("quu"));
        // In the open menu a key without a twin there changes nothing.
        auto* file = child<QMenu>("MenuItem1");
        latinAltKey(prefix, 'a');
        QTRY_VERIFY(file->isVisible());
        latinKey(file, 'z');
        QVERIFY(file->isVisible());
        QVERIFY(m_dialogs.openRequests.empty());
        file->hide();
    }

    void altLetterOpensTheMenuAndTypesNothing() {
        showActive();
        auto* fond = child<QLineEdit>("fond");
        fond->setText(QStringLiteral("13"));
        fond->setFocus();
        altKey(fond, u'ф');
        QTRY_VERIFY(child<QMenu>("MenuItem1")->isVisible());
        QCOMPARE(fond->text(), QStringLiteral("13"));
        child<QMenu>("MenuItem1")->hide();

        altKey(fond, u'с');
        QTRY_VERIFY(child<QMenu>("MenuItem2")->isVisible());
        QCOMPARE(fond->text(), QStringLiteral("13"));
        child<QMenu>("MenuItem2")->hide();

        // From a list as well: the letter opens the menu and stays out of the text.
        auto* list = child<ListField>("obnlist");
        list->setLines({"7"});
        list->setFocus();
        list->moveCursor(QTextCursor::End);
        altKey(list, u'ф');
        QTRY_VERIFY(child<QMenu>("MenuItem1")->isVisible());
        QCOMPARE(list->lines(), std::vector<std::string>{"7"});
        child<QMenu>("MenuItem1")->hide();
    }

    // Alt+Ф opens «Файл» with «Создать ...» highlighted, so Enter right after runs it: it must
    // ask before it clears typed fields, and «Нет» (also the default) keeps them and the file.
    void altFEnterAsksBeforeNewClearsTheFields_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("yes");
        QTest::newRow("typed, Нет") << true << false;
        QTest::newRow("typed, Да") << true << true;
        QTest::newRow("nothing typed") << false << false;
    }

    void altFEnterAsksBeforeNewClearsTheFields() {
        QFETCH(bool, typed);
        QFETCH(bool, yes);
        showActive();
        std::filesystem::remove("talvinor.ini");
        auto* fond = child<QLineEdit>("fond");
        if (typed) {
            fond->setText(QStringLiteral("13"));
            child<ListField>("passlist")->setLines({"4 5"});
        }
        const store::Inputs before = m_window->form().inputs();
        m_messages.questionAnswer = yes;
        fond->setFocus();
        altKey(fond, u'ф');
        auto* menu = child<QMenu>("MenuItem1");
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->activeAction(), child<QAction>("MenuItem3"));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());

        if (!typed) {
            // Nothing to lose: no question, and New saves as it always did.
            QVERIFY(m_messages.questions.isEmpty());
            QVERIFY(std::filesystem::exists("talvinor.ini"));
            return;
        }
        QCOMPARE(m_messages.questions,
                 QStringList({QStringLiteral(
                     "Очистить поля описи? Введённые номера и списки будут потеряны.")}));
        if (!yes) {
            QCOMPARE(m_window->form().inputs(), before);
            QVERIFY(!std::filesystem::exists("talvinor.ini"));
            return;
        }
        QCOMPARE(fond->text(), QStringLiteral("0"));
        QVERIFY(child<ListField>("passlist")->hasNoLine());
        QVERIFY(std::filesystem::exists("talvinor.ini"));
    }

    void altLetterOfACaptionReachesItsControl() {
        // Each caption leads to its control, the lists too although Tab never enters them;
        // the field that had the focus gets no letter.
        showActive();
        auto* prefix = child<QLineEdit>("prefix");
        int reached = 0;
        for (auto* label : m_window->findChildren<QLabel*>()) {
            if (!label->buddy())
                continue;
            prefix->setText(QStringLiteral("А"));
            prefix->setFocus();
            const QChar letter = markedLetter(label->text());
            altKey(prefix, letter);
            QVERIFY2(focused() == label->buddy(), qPrintable(label->objectName()));
            QCOMPARE(prefix->text(), QStringLiteral("А"));
            ++reached;
        }
        QCOMPARE(reached, 12);
        for (const char* name : listNames) {
            auto* list = child<ListField>(name);
            QCOMPARE(list->focusPolicy(), Qt::ClickFocus);
        }
    }

    void altLetterPressesAButton() {
        showActive();
        auto* prefix = child<QLineEdit>("prefix");
        prefix->setFocus();
        auto* toExcel = child<QCheckBox>("toExcel");
        auto* toWord = child<QCheckBox>("toWord");
        altKey(prefix, u'x');
        QTRY_VERIFY(!toExcel->isChecked());
        altKey(prefix, u'w');
        QTRY_VERIFY(!toWord->isChecked());
        // Neither report chosen: «Сформировать отчет» says so.
        altKey(prefix, u'т');
        QTRY_COMPARE(m_messages.informations,
                     QStringList({QStringLiteral("Не выбран формат выходного файла.")}));
        altKey(prefix, u'г');
        QTRY_VERIFY(!talvinor::app::test::shownPreview(*m_window).empty());
        QVERIFY(prefix->text().isEmpty());
    }

    void shortcutsAreShownAndNewHasNone_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keys");
        QTest::newRow("Открыть") << "MenuItem6"
                                 << "Ctrl+O";
        QTest::newRow("Сохранить") << "MenuItem11"
                                   << "Ctrl+S";
        QTest::newRow("Сохранить как") << "MenuItem7"
                                       << "Ctrl+Shift+S";
        QTest::newRow("Выход") << "MenuItem9"
                               << "Ctrl+Q";
        QTest::newRow("Создать") << "MenuItem3"
                                 << "";
        QTest::newRow("Руководство") << "guideItem"
                                     << "F1";
    }

    void shortcutsAreShownAndNewHasNone() {
        QFETCH(QString, item);
        QFETCH(QString, keys);
        QCOMPARE(child<QAction>(qPrintable(item))->shortcut(), QKeySequence(keys));
    }

    void shortcutsRunTheirCommands() {
        showActive();
        // From a field and from a list: neither keeps the keys for itself.
        for (const char* from : {"fond", "obnlist"}) {
            m_dialogs = RecordingFileDialogs();
            std::filesystem::remove("talvinor.ini");
            QWidget* widget = child<QWidget>(from);
            widget->setFocus();
            QTest::keyClick(widget, Qt::Key_O, Qt::ControlModifier);
            QCOMPARE(m_dialogs.openRequests.size(), std::size_t(1));
            QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(m_dialogs.saveRequests.size(), std::size_t(1));
            QVERIFY(!std::filesystem::exists("talvinor.ini")); // both dialogs were cancelled
            QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
            QVERIFY(std::filesystem::exists("talvinor.ini"));
            QCOMPARE(m_dialogs.openRequests.size(), std::size_t(1));
            QCOMPARE(m_dialogs.saveRequests.size(), std::size_t(1));
        }
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void ctrlQEndsTheProgram() {
        showActive();
        std::filesystem::remove("talvinor.ini");
        const auto end = runEventLoopAfter(
            [this] { QTest::keyClick(child<QWidget>("fond"), Qt::Key_Q, Qt::ControlModifier); });
        QCOMPARE(end.status, 0);
        QVERIFY(!end.safetyFired);
        QVERIFY(std::filesystem::exists("talvinor.ini"));
    }

    void shiftTabAndCtrlTabLeaveAList_data() {
        QTest::addColumn<QString>("list");
        for (const char* name : listNames)
            QTest::newRow(name) << name;
    }

    void shiftTabAndCtrlTabLeaveAList() {
        QFETCH(QString, list);
        showActive();
        auto* field = child<ListField>(qPrintable(list));
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* goesTo;
        } moves[] = {{Qt::Key_Backtab, Qt::ShiftModifier, "Table"},
                     {Qt::Key_Tab, Qt::ControlModifier, "reportto"},
                     {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Table"}};
        for (const auto& move : moves) {
            field->setLines({"5 6"});
            field->setFocus();
            QTest::keyClick(field, move.key, move.modifiers);
            QCOMPARE(focused()->objectName(), QLatin1String(move.goesTo));
            QCOMPARE(field->lines(), std::vector<std::string>{"5 6"});
        }
        // A plain Tab is still text.
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(focused(), field);
        QCOMPARE(field->toPlainText(), QStringLiteral("5 6     "));
    }

    void enterPressesAFocusedButton() {
        showActive();
        talvinor::app::test::typeWorkedExample(m_window.get());
        auto* creator = child<QPushButton>("creator");
        creator->setFocus();
        QTest::keyClick(creator, Qt::Key_Return);
        QVERIFY(!talvinor::app::test::shownPreview(*m_window).empty());

        child<QCheckBox>("toExcel")->setChecked(false);
        child<QCheckBox>("toWord")->setChecked(false);
        auto* reportto = child<QPushButton>("reportto");
        reportto->setFocus();
        QTest::keyClick(reportto, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_messages.informations.last(),
                 QStringLiteral("Не выбран формат выходного файла."));
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
