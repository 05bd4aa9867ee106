// What is typed, pasted or brought by a file is what counts, and what does not count is said:
// pasted line breaks join a list's line, later lines of a file are kept and marked, the range
// edits are marked when they give no file, and a screen reader reaches all of it.
#include "app/application.h"
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/main_window.h"
#include "doubles.h"
#include "temp_folder.h"
#include "typing.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <memory>

using namespace talvinor;
using namespace talvinor::app;
using talvinor::app::test::CountingAutomation;
using talvinor::app::test::RecordingFileDialogs;
using talvinor::app::test::RecordingMessages;
using talvinor::app::test::RecordingOpener;
using talvinor::app::test::typeInto;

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

class EntriesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<talvinor::app::test::TemporaryCurrentFolder> m_folder;
    RecordingMessages m_messages;
    RecordingFileDialogs m_dialogs;
    RecordingOpener m_opener;
    CountingAutomation m_automation{m_opener};
    std::unique_ptr<TForm1> m_window;

    template <typename T> T* child(const char* name) const {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control named %s", name);
        return widget;
    }
    ListMarks& marks() const { return *m_window->findChild<ListMarks*>(); }
    // Files 1 to 25, marked as after a pause in typing.
    void typeInventory() {
        typeInto(m_window.get(), "delo", QStringLiteral("1"));
        typeInto(m_window.get(), "list", QStringLiteral("25"));
        marks().markPending();
    }
    void prepare() { child<QPushButton>("creator")->click(); }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        m_folder = std::make_unique<talvinor::app::test::TemporaryCurrentFolder>();
        m_window = std::make_unique<TForm1>(WindowSeams{m_messages, m_dialogs, m_opener,
                                                        m_automation, store::systemFileWriter(),
                                                        [] { return 2031; }, [] {}});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_window.reset();
        m_folder.reset();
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
};

QTEST_MAIN(EntriesWindowTest)
#include "entries_window_test.moc"
