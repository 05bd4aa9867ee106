// What is typed, pasted or brought by a file is what counts, and what does not count is said:
// pasted line breaks join a list's line, later lines of a file are kept and marked, the range
// edits are marked when they give no file, and a screen reader reaches all of it.
#include "app/application.h"
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/main_window.h"
#include "engine/closing_record.h"
#include "session/input_views.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolTip>
#include <memory>

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Drops text on a widget at a point of it, as a drag from another program ends.
void dropText(QWidget* target, QPoint at, const QString& text) {
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class EntriesWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    // Files 1 to 25, marked as after a pause in typing.
    void typeInventory() {
        typeInto(m_window.get(), "delo", QStringLiteral("1"));
        typeInto(m_window.get(), "list", QStringLiteral("25"));
        marks().markPending();
    }
    void prepare() { child<QPushButton>("creator")->click(); }
    void makeWindow() {
        newWindow(countedEnd());
        showWindow();
    }
    // The accessible description of a control, as a screen reader reads it.
    QString description(const char* name) const {
        return QAccessible::queryAccessibleInterface(child<QWidget>(name))
            ->text(QAccessible::Description);
    }
    // Pixels of a strong red in the control as it paints itself.
    static int redPixels(QWidget& widget) {
        const QImage image = widget.grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
            }
        return red;
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() { beginCase(); }

    void cleanup() {
        QToolTip::hideText();
        endCase();
    }

    void pastedAndDroppedBreaksJoinTheLine_data() {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("at"); // where the cursor or the drop is
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("counted"); // withdrawn files of the inventory 1 to 25
        QTest::newRow("a column copied from a spreadsheet")
            << false << QString() << 0 << QStringLiteral("16\r\n17\r\n18\r\n")
            << QStringLiteral("16 17 18") << 3;
        QTest::newRow("LF, CR, line and paragraph separators")
            << false << QString() << 0 << QStringLiteral("16\n17\r18\u202819\u202920")
            << QStringLiteral("16 17 18 19 20") << 5;
        QTest::newRow("an empty row keeps its space")
            << false << QString() << 0 << QStringLiteral("16\n\n17") << QStringLiteral("16  17")
            << 2;
        QTest::newRow("into the middle: the last break parts it from what follows")
            << false << QStringLiteral("5 9") << 2 << QStringLiteral("7\n8\n")
            << QStringLiteral("5 7 8 9") << 4;
        QTest::newRow("dropped at the end")
            << true << QStringLiteral("4 ") << 2 << QStringLiteral("16\r\n17")
            << QStringLiteral("4 16 17") << 3;
    }

    // «Выбывшие» counts every pasted number, on one line that stays in view.
    void pastedAndDroppedBreaksJoinTheLine() {
        QFETCH(bool, dropped);
        QFETCH(QString, before);
        QFETCH(int, at);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QFETCH(int, counted);
        makeWindow();
        typeInventory();
        auto* out = child<ListField>("outlist");
        out->setLines({before.toStdString()});
        out->setFocus();
        QTextCursor cursor = out->textCursor();
        cursor.setPosition(at);
        out->setTextCursor(cursor);
        if (dropped) {
            dropText(out->viewport(), out->cursorRect(cursor).center(), text);
        } else {
            QApplication::clipboard()->setText(text);
            out->paste();
        }
        QCOMPARE(out->document()->blockCount(), 1);
        QCOMPARE(QString::fromStdString(out->firstLine()), line);
        QCOMPARE(out->verticalScrollBar()->value(), 0);
        QVERIFY(marks().marks(*out).empty());
        prepare();
        QCOMPARE(m_window->session().globals().outcount, counted);
        QVERIFY(m_messages.informations.isEmpty());
    }

    // Lines after the first that a file brings are kept and saved as they are, and each of
    // their entries is underlined and says why it does not count.
    void laterLinesOfAFileAreKeptAndMarked() {
        const std::string section = "[TApplication.Form1.outlist_Lines]\r\nCount=4\r\n"
                                    "Item0=16\r\nItem1=17 18\r\nItem2=\r\nItem3=5–7 x\r\n";
        writeFile("talvinor.ini",
                  "[TApplication.Form1]\r\ndelo_Text=1\r\nlist_Text=25\r\n\r\n" + section);
        makeWindow();
        auto* out = child<ListField>("outlist");
        const std::vector<std::string> lines = {"16", "17 18", "", "5–7 x"};
        QCOMPARE(out->lines(), lines);
        marks().markPending();
        QVERIFY(marks().marks(*out).empty());

        // The text is "16", "17 18", "", "5–7 x", each line after a break of its own.
        const std::vector<std::pair<int, int>> laterEntries = {{3, 2}, {6, 2}, {10, 3}, {14, 1}};
        std::vector<std::pair<int, int>> underlined;
        for (QTextBlock line = out->document()->firstBlock(); line.isValid(); line = line.next())
            for (const auto& range : line.layout()->formats())
                if (range.format.underlineStyle() == QTextCharFormat::WaveUnderline)
                    underlined.emplace_back(line.position() + range.start, range.length);
        QCOMPARE(underlined, laterEntries);

        // A later line comes into view with the cursor; its entries say why, the spaces not.
        out->setFocus();
        QTest::keyClick(out, Qt::Key_Down);
        const QString why = QStringLiteral("Не войдёт в подсчёт: читается только первая строка");
        QCOMPARE(toolTipOver(out, 4), why);
        QCOMPARE(toolTipOver(out, 7), why);
        QCOMPARE(toolTipOver(out, 5), QString());
        QTest::keyClick(out, Qt::Key_Down);
        QTest::keyClick(out, Qt::Key_Down);
        QCOMPARE(toolTipOver(out, 11), why);

        prepare();
        QCOMPARE(m_window->session().globals().outcount, 1);
        m_window->MenuItem11Click();
        QVERIFY(readFile("talvinor.ini").find(section) != std::string::npos);
        QVERIFY(m_messages.informations.isEmpty());

        // Joined into one line, the entries count and the underlines go.
        QTextCursor cursor(out->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
        out->setTextCursor(cursor);
        QApplication::clipboard()->setText(QStringLiteral("16\n17\n18"));
        out->paste();
        QCOMPARE(out->lines(), std::vector<std::string>{"16 17 18"});
        QVERIFY(out->document()->firstBlock().layout()->formats().isEmpty());
    }

    void listDescriptionNamesTheIgnoredEntries_data() {
        QTest::addColumn<std::vector<std::string>>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every entry counts") << std::vector<std::string>{"4 5 10-12"} << QString();
        QTest::newRow("the reasons of the first line")
            << std::vector<std::string>{"4 5–7 30 1,2"}
            << QStringLiteral("Не войдут в подсчёт: «5–7» — тире вместо дефиса: диапазон пишется "
                              "через «-»; «30» — вне описи 1–25; «1,2» — записи разделяет только "
                              "обычный пробел.");
        QTest::newRow("the entries of later lines, after those of the first")
            << std::vector<std::string>{"4 30", "", "17 18"}
            << QStringLiteral("Не войдут в подсчёт: «30» — вне описи 1–25; «17» — читается "
                              "только первая строка; «18» — читается только первая строка.");
        QString many = QStringLiteral("Не войдут в подсчёт: ");
        for (int n = 26; n < 36; ++n)
            many += QStringLiteral("«%1» — вне описи 1–25; ").arg(n);
        QTest::newRow("the first ten, and how many more")
            << std::vector<std::string>{"26 27 28 29 30 31 32 33 34 35 36 1 37", "38"}
            << many + QStringLiteral("и ещё 3.");
        QTest::newRow("a long entry by its start")
            << std::vector<std::string>{std::string(50, 'x')}
            << QStringLiteral("Не войдут в подсчёт: «%1…» — не число.").arg(QString(40, u'x'));
    }

    // A screen reader reads the list by the name of its caption, and in its description every
    // ignored entry with its reason, as the underlines and tooltips show them.
    void listDescriptionNamesTheIgnoredEntries() {
        QFETCH(std::vector<std::string>, lines);
        QFETCH(QString, expected);
        makeWindow();
        typeInventory();
        auto* pass = child<ListField>("passlist");
        pass->setLines(lines);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pass);
        QCOMPARE(list->role(), QAccessible::EditableText);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Пропущенные"));
        QCOMPARE(list->text(QAccessible::Description), expected);
    }

    // The description follows the marks: the list's own at once, those that the inventory
    // changes after a pause in typing or «Подготовка».
    void listDescriptionFollowsTheMarks() {
        makeWindow();
        typeInventory();
        auto* pass = child<ListField>("passlist");
        pass->setFocus();
        talvinor::app::test::typeText(pass, QStringLiteral("4 30"));
        QCOMPARE(description("passlist"),
                 QStringLiteral("Не войдут в подсчёт: «30» — вне описи 1–25."));

        typeInto(m_window.get(), "list", QStringLiteral("30"));
        marks().markPending();
        QCOMPARE(description("passlist"), QString());

        typeInto(m_window.get(), "delo", QStringLiteral("0"));
        prepare();
        QCOMPARE(description("passlist"),
                 QStringLiteral("Не войдут в подсчёт: «4» — опись пуста: задайте «Дела с ...» и "
                                "«по ...»; «30» — опись пуста: задайте «Дела с ...» и «по ...»."));
        pass->setLines({});
        QCOMPARE(description("passlist"), QString());
    }

    void aRangeEditThatGivesNoFileIsMarked_data() {
        QTest::addColumn<QString>("delo");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("deloWhy");
        QTest::addColumn<QString>("listWhy");
        const QString notANumber =
            QStringLiteral("Не число: такой номер считается как 0, и опись пуста");
        const QString backwards = QStringLiteral(
            "Диапазон задом наперёд: «Дела с ...» больше, чем «по ...», и опись пуста");
        QTest::newRow("files 1 to 25") << "1"
                                       << "25" << QString() << QString();
        QTest::newRow("as the edits start: 0 is a number") << "0"
                                                           << "0" << QString() << QString();
        QTest::newRow("the last not yet given") << "1"
                                                << "0" << QString() << QString();
        QTest::newRow("a Latin O") << "2O"
                                   << "25" << notANumber << QString();
        QTest::newRow("an empty edit") << "1"
                                       << "" << QString() << notANumber;
        QTest::newRow("a trailing space") << "1 "
                                          << "25" << notANumber << QString();
        QTest::newRow("backwards") << "25"
                                   << "1" << backwards << backwards;
        QTest::newRow("negative") << "1"
                                  << "-3" << QString()
                                  << QStringLiteral(
                                         "Отрицательный номер: он считается как 0, и опись пуста");
        QTest::newRow("beyond 32 bits")
            << "99999999999"
            << "5" << QStringLiteral("Слишком большой номер: он считается как 0, и опись пуста")
            << QString();
    }

    // The edit is underlined in red and says why in its tooltip and its description; the
    // text and the figures stay as written.
    void aRangeEditThatGivesNoFileIsMarked() {
        QFETCH(QString, delo);
        QFETCH(QString, list);
        QFETCH(QString, deloWhy);
        QFETCH(QString, listWhy);
        makeWindow();
        auto* first = child<QLineEdit>("delo");
        auto* last = child<QLineEdit>("list");
        first->setText(delo);
        last->setText(list);
        const std::pair<QLineEdit*, QString> edits[] = {{first, deloWhy}, {last, listWhy}};
        for (const auto& [edit, why] : edits) {
            QCOMPARE(edit->toolTip(), why);
            QCOMPARE(description(qPrintable(edit->objectName())), why);
            QCOMPARE(redPixels(*edit) > 0, !why.isEmpty());
        }
        QCOMPARE(first->text(), delo);
        QCOMPARE(last->text(), list);
        prepare();
        const auto expected = engine::prepare(session::preparationInput(m_window->form().inputs()));
        QCOMPARE(m_window->session().globals(), expected.globals);
    }

    void progressBarIsNamed() {
        makeWindow();
        QAccessibleInterface* bar =
            QAccessible::queryAccessibleInterface(child<QWidget>("express"));
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Ход подготовки и отчёта"));
    }

    // What the window hides is not in the accessibility tree: the «Импорт» button, the hidden
    // «Импорт данных ...» and the unused recent-file places of the File menu.
    void hiddenItemsAreNotInTheTree() {
        writeFile("недавний.data", "[TApplication.Form1]\r\nfond_Text=7\r\n");
        makeWindow();
        QAccessibleInterface* client =
            QAccessible::queryAccessibleInterface(child<QWidget>("client"));
        const auto controls = [&] {
            QStringList names;
            for (int i = 0; i < client->childCount(); ++i) {
                QAccessibleInterface* control = client->child(i);
                QString name = control->object()->objectName();
                if (client->indexOfChild(control) != i)
                    name += QStringLiteral(" (at another index)");
                if (control->state().invisible)
                    name += QStringLiteral(" (invisible)");
                names << name;
            }
            return names;
        };
        QStringList shown = controls();
        QVERIFY(!shown.contains(QStringLiteral("import")));
        QVERIFY(!shown.contains(QStringLiteral("staleNotice")));
        QVERIFY(shown.contains(QStringLiteral("creator")));
        QVERIFY(shown.contains(QStringLiteral("express")));
        QVERIFY(shown.contains(QStringLiteral("GroupBox1")));
        QVERIFY2(shown.filter(QStringLiteral(" (")).isEmpty(), qPrintable(shown.join(u',')));
        QCOMPARE(client->childAt(child<QWidget>("import")->mapToGlobal(QPoint(5, 5)).x(),
                                 child<QWidget>("import")->mapToGlobal(QPoint(5, 5)).y()),
                 nullptr);

        // A control that shows is in the tree again.
        typeInto(m_window.get(), "list", QStringLiteral("5"));
        prepare();
        typeInto(m_window.get(), "list", QStringLiteral("6"));
        QVERIFY(child<QWidget>("staleNotice")->isVisible());
        shown = controls();
        QVERIFY(shown.contains(QStringLiteral("staleNotice")));

        const auto fileMenu = [&] {
            QStringList items;
            QAccessibleInterface* menu =
                QAccessible::queryAccessibleInterface(child<QWidget>("MenuItem1"));
            for (int i = 0; i < menu->childCount(); ++i) {
                QAccessibleInterface* item = menu->child(i);
                items << (item->role() == QAccessible::Separator ? QStringLiteral("-")
                                                                 : item->text(QAccessible::Name));
            }
            return items;
        };
        const QStringList designed = {"Создать ...",       "-", "Открыть ...", "Сохранить",
                                      "Сохранить как ...", "-", "Выход"};
        QCOMPARE(fileMenu(), designed);

        m_window->openRecent(QDir::current().absoluteFilePath(QStringLiteral("недавний.data")));
        QCOMPARE(m_messages.informations, QStringList());
        const QString recent =
            QStringLiteral("1 ") + QDir::toNativeSeparators(QDir::current().absoluteFilePath(
                                       QStringLiteral("недавний.data")));
        QCOMPARE(fileMenu(), (QStringList{"Создать ...", "-", "Открыть ...", "Сохранить",
                                          "Сохранить как ...", "-", recent, "-", "Выход"}));
    }
};

QTEST_MAIN(EntriesWindowTest)
#include "entries_window_test.moc"
