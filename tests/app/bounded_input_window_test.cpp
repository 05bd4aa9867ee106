// What the window's controls take: a list shows, counts and saves the same line, the edits take
// a file's whole value or the file is refused, and typing or pasting beyond a control's bound
// is refused with a box, so the window never holds what the next start would refuse.
#include "app/application.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "store/property_store.h"
#include "support/failing_file_writer.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <memory>

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

const QString listRefused =
    QStringLiteral("Ввод не принят: список может содержать не более 65536 знаков и не более "
                   "1000 строк.");
const QString editRefused =
    QStringLiteral("Ввод не принят: поле может содержать не более 32767 знаков.");

std::string mainSection(const std::string& keys) {
    return "[TApplication.Form1]\r\ndelo_Text=1\r\nlist_Text=10\r\n" + keys;
}

} // namespace

class BoundedInputWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

public:
    BoundedInputWindowTest() : WindowRig(Files::Failing) {}

private:
    TForm1& makeWindow() {
        newWindow(endFails());
        showWindow();
        return *m_window;
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void lineSeparatorsInAListLineBecomeSpaces() {
        // U+2029 and U+2028 would break the line on the screen while the engine reads one.
        writeFile("talvinor.ini", mainSection("") +
                                      "\r\n[TApplication.Form1.passlist_Lines]\r\nCount=1\r\n"
                                      "Item0=1 2\xE2\x80\xA9"
                                      "3 4\r\n"
                                      "\r\n[TApplication.Form1.outlist_Lines]\r\nCount=1\r\n"
                                      "Item0=5\xE2\x80\xA8"
                                      "6\xEF\xB7\x90"
                                      "7\r\n");
        makeWindow();
        auto* passlist = child<ListField>("passlist");
        QCOMPARE(passlist->document()->blockCount(), 1);
        QCOMPARE(passlist->lines(), (std::vector<std::string>{"1 2 3 4"}));
        QCOMPARE(child<ListField>("outlist")->lines(), (std::vector<std::string>{"5 6 7"}));

        m_window->creatorClick();
        QCOMPARE(m_window->session().globals().passcount, 4);
        QCOMPARE(m_window->session().globals().outcount, 3);
        m_window->MenuItem11Click();
        const auto saved = readFile("talvinor.ini");
        QVERIFY(saved.find("passlist_Lines]\r\nCount=1\r\nItem0=1 2 3 4\r\n") != std::string::npos);
        QVERIFY(saved.find("outlist_Lines]\r\nCount=1\r\nItem0=5 6 7\r\n") != std::string::npos);
        QVERIFY(m_messages.informations.isEmpty());
    }

    void anEditTakesAWholeValueOrTheFileIsRefused() {
        const std::string full(store::maxTextLength, '1');
        writeFile("talvinor.ini", mainSection("fond_Text=" + full + "\r\n"));
        makeWindow();
        QCOMPARE(child<QLineEdit>("fond")->text().size(), qsizetype(store::maxTextLength));
        QVERIFY(m_messages.informations.isEmpty());
        m_window->MenuItem11Click();
        QVERIFY(readFile("talvinor.ini").find("fond_Text=" + full + "\r\n") != std::string::npos);

        // One more character: the edit would cut it; the file is refused and set aside.
        writeFile("talvinor.ini", mainSection("fond_Text=" + full + "2\r\n"));
        makeWindow();
        QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("0"));
        QCOMPARE(m_messages.informations.size(), 1);
        QVERIFY(m_messages.informations.front().contains(
            QStringLiteral("поле «Фонд» в нём длиннее 32767 знаков (32768)")));
        QVERIFY(!fs::exists("talvinor.ini"));
    }

    void anEditRefusesTypingAndPastingBeyondItsBound() {
        makeWindow();
        auto* fond = child<QLineEdit>("fond");
        const QString almost(qsizetype(store::maxTextLength) - 2, QLatin1Char('1'));
        fond->setText(almost);
        fond->setFocus();
        fond->end(false);

        QApplication::clipboard()->setText(QStringLiteral("234"));
        fond->paste();
        QCOMPARE(fond->text(), almost);
        QCOMPARE(m_messages.informations, QStringList{editRefused});

        QTest::keyClicks(fond, QStringLiteral("23"));
        QCOMPARE(fond->text(), almost + QStringLiteral("23"));
        QTest::keyClick(fond, '4');
        QCOMPARE(fond->text(), almost + QStringLiteral("23"));
        QCOMPARE(m_messages.informations, (QStringList{editRefused, editRefused}));

        // Replacing a selection keeps within the bound.
        fond->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("77"));
        fond->paste();
        QCOMPARE(fond->text(), QStringLiteral("77"));
        QCOMPARE(m_messages.informations.size(), 2);
    }

    void aListRefusesTypingAndPastingBeyondItsBounds_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted"); // empty: type one '5'
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<std::vector<std::string>>("after");

        const auto almost = std::string(store::maxListLength - 2, '1');
        const auto qAlmost = QString::fromStdString(almost);
        using Lines = std::vector<std::string>;
        QTest::newRow("typing up to the bound")
            << qAlmost + QStringLiteral("2") << QString() << false << false << Lines{almost + "25"};
        QTest::newRow("typing beyond the bound")
            << qAlmost + QStringLiteral("23") << QString() << false << true << Lines{almost + "23"};
        QTest::newRow("a paste up to the bound")
            << qAlmost << QStringLiteral("23") << false << false << Lines{almost + "23"};
        QTest::newRow("a paste beyond the bound")
            << qAlmost << QStringLiteral("234") << false << true << Lines{almost};
        QTest::newRow("a paste over the selection")
            << qAlmost << QStringLiteral("2345") << true << false << Lines{"2345"};
        QTest::newRow("pasted breaks: CR LF, CR and U+2028 a space each")
            << QStringLiteral("9") << QStringLiteral("1\r\n2\r3\u20284") << false << false
            << Lines{"91 2 3 4"};
        // Pasted breaks add no line, so a field with the most lines a file may bring still
        // takes a pasted column; the characters still count against the length.
        QTest::newRow("a paste of lines into a field of the most lines")
            << QString(qsizetype(store::maxListLines) - 1, QLatin1Char('\n'))
            << QStringLiteral("5\n\n6") << false << false << [] {
                   Lines lines(store::maxListLines, std::string());
                   lines.back() = "5  6";
                   return lines;
               }();
        QTest::newRow("a pasted CR LF is one character of the length")
            << QString::fromStdString(std::string(store::maxListLength - 3, '1'))
            << QStringLiteral("2\r\n3") << false << false
            << Lines{std::string(store::maxListLength - 3, '1') + "2 3"};
    }

    void aListRefusesTypingAndPastingBeyondItsBounds() {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(bool, selectAll);
        QFETCH(bool, refused);
        QFETCH(std::vector<std::string>, after);

        makeWindow();
        auto* field = child<ListField>("neobnlist");
        field->setPlainText(before);
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        if (selectAll)
            field->selectAll();
        if (pasted.isEmpty()) {
            QTest::keyClick(field, '5');
        } else {
            QApplication::clipboard()->setText(pasted);
            field->paste();
        }
        QCOMPARE(field->lines(), after);
        QCOMPARE(m_messages.informations, refused ? QStringList{listRefused} : QStringList());
    }

    void anInputMethodCommitIsBoundedAndKeptOnOneLine() {
        makeWindow();
        auto* field = child<ListField>("unolist");
        const QString almost(qsizetype(store::maxListLength) - 3, QLatin1Char('1'));
        field->setPlainText(almost);
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        auto commit = [&](const QString& text) {
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(field, &event);
        };
        commit(QStringLiteral("2\u20283"));
        QCOMPARE(field->lines(), (std::vector<std::string>{almost.toStdString() + "2 3"}));
        QVERIFY(m_messages.informations.isEmpty());
        commit(QStringLiteral("4"));
        QCOMPARE(field->length(), qsizetype(store::maxListLength));
        QCOMPARE(m_messages.informations, QStringList{listRefused});
    }

    void aTabAtTheBoundIsRefused() {
        makeWindow();
        auto* field = child<ListField>("literalist");
        // A second line, so that its column is not the field's length.
        const QString almost =
            QStringLiteral("1\n") + QString(qsizetype(store::maxListLength) - 5, QLatin1Char('1'));
        field->setPlainText(almost);
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        // The Tab would take five spaces to the next multiple of eight.
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->length(), almost.size());
        QCOMPARE(m_messages.informations, QStringList{listRefused});
    }

    void whatTheListsHoldAtTheirBoundsComesBackAfterARestart() {
        makeWindow();
        const QString full(qsizetype(store::maxListLength), QLatin1Char('7'));
        for (const char* name :
             {"literalist", "passlist", "obnlist", "neobnlist", "outlist", "unolist"})
            child<ListField>(name)->setPlainText(full);
        child<QLineEdit>("prefix")->setText(QString(qsizetype(store::maxTextLength), QChar(0x416)));
        const auto inputs = m_window->form().inputs();
        QVERIFY(m_window->close());
        makeWindow();
        QVERIFY(m_messages.informations.isEmpty());
        QVERIFY(m_window->form().inputs() == inputs);
    }
};

QTEST_MAIN(BoundedInputWindowTest)
#include "bounded_input_window_test.moc"
