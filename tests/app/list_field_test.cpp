// A list field holding a long line: what it paints again from the paints it keeps is what a
// fresh paint shows, and a right-to-left line beyond the shaped length is laid out without
// shaping while its text, caret and undo stay as they were.
#include "app/application.h"
#include "app/list_field.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace talvinor::app;

namespace {

// The lists' own font (see MainForm).
QFont listFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(19);
    font.setBold(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The numbers from 1 on, one space apart, cut to `length` characters.
QString numbers(int length) {
    QString line;
    for (int i = 1; line.size() < length; ++i)
        line += QString::number(i) + QLatin1Char(' ');
    line.truncate(length);
    return line;
}

QString repeated(const QString& entries, int length) {
    QString line = entries;
    while (line.size() < length)
        line += QLatin1Char(' ') + entries;
    line.truncate(length);
    return line;
}

void selectCharacters(ListField& field, int from, int to) {
    QTextCursor cursor(field.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);
}

} // namespace

class ListFieldTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    ListField* m_long = nullptr;  // a line far beyond the length whose paints are kept
    ListField* m_short = nullptr; // the same line's start, painted afresh every time

    QImage shot(ListField* field) const {
        QCoreApplication::processEvents();
        return field->viewport()->grab().toImage();
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 200);
        m_long = new ListField(m_window.get());
        m_short = new ListField(m_window.get());
        for (ListField* field : {m_long, m_short}) {
            field->setFont(listFont());
            field->document()->setDocumentMargin(1);
        }
        m_long->setGeometry(0, 0, 372, 60);
        m_short->setGeometry(0, 80, 372, 60);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    // Each change below alters what the view shows; the long field, which paints again from
    // what it painted before wherever it can, must show what the short one shows afresh.
    void keptPaintsShowWhatAFreshPaintShows() {
        const QString line = numbers(20'000);
        m_long->setLines({line.toStdString()});
        m_short->setLines({line.left(200).toStdString()});
        QCOMPARE(m_long->viewport()->size(), m_short->viewport()->size());
        const QTextEdit::ExtraSelection underline = [&] {
            QTextEdit::ExtraSelection selection;
            selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            selection.format.setUnderlineColor(Qt::red);
            return selection;
        }();
        const std::vector<std::pair<const char*, std::function<void(ListField&)>>> changes = {
            {"shown", [](ListField&) {}},
            {"a selection", [](ListField& f) { selectCharacters(f, 3, 9); }},
            {"the selection moved", [](ListField& f) { selectCharacters(f, 5, 14); }},
            {"no selection", [](ListField& f) { selectCharacters(f, 2, 2); }},
            {"typed at the start",
             [](ListField& f) {
                 QTextCursor cursor(f.document());
                 cursor.insertText(QStringLiteral("77 "));
             }},
            {"undone", [](ListField& f) { f.undo(); }},
            {"the editor's underline",
             [&](ListField& f) {
                 QTextEdit::ExtraSelection selection = underline;
                 selection.cursor = QTextCursor(f.document());
                 selection.cursor.setPosition(4);
                 selection.cursor.setPosition(9, QTextCursor::KeepAnchor);
                 f.setExtraSelections({selection});
             }},
            {"the field's own underline", [](ListField& f) { f.setWavyUnderlines({{30, 90}}); }},
            {"disabled", [](ListField& f) { f.setEnabled(false); }},
            {"enabled", [](ListField& f) { f.setEnabled(true); }},
            {"another text colour",
             [](ListField& f) {
                 QPalette palette = f.palette();
                 palette.setColor(QPalette::Text, Qt::blue);
                 f.setPalette(palette);
             }},
            {"a larger font",
             [](ListField& f) {
                 QFont font = f.font();
                 font.setPixelSize(25);
                 f.setFont(font);
             }},
        };
        QImage before = shot(m_long);
        for (const auto& [name, change] : changes) {
            change(*m_long);
            change(*m_short);
            const QImage kept = shot(m_long);
            QVERIFY2(kept == shot(m_short), name);
            if (name != changes.front().first)
                QVERIFY2(kept != before, name); // else an old paint would pass unseen
            before = kept;
        }
        // Scrolled away and back: the start shows again as it was.
        QScrollBar* scroll = m_long->horizontalScrollBar();
        scroll->setValue(scroll->maximum() / 2);
        QVERIFY(shot(m_long) != before);
        scroll->setValue(0);
        QCOMPARE(shot(m_long), shot(m_short));
    }

    void longRightToLeftLinesAreNotShaped_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("unshaped");
        const int beyond = ListField::longestShapedBidiLine + 1;
        QTest::newRow("Hebrew and Arabic words")
            << repeated(QStringLiteral("שלום مرحبا 4"), beyond) << true;
        QTest::newRow("numbers with one Hebrew letter")
            << numbers(beyond - 1) + QStringLiteral("א") << true;
        QTest::newRow("a right-to-left mark") << QStringLiteral("\u200F") + numbers(beyond) << true;
        // Written right to left beyond the first plane: a pair of UTF-16 units.
        QTest::newRow("Cypriot") << numbers(beyond) + QStringLiteral("\U00010800") << true;
        QTest::newRow("the shaped length")
            << repeated(QStringLiteral("שלום مرحبا 4"), beyond - 1) << false;
        QTest::newRow("numbers") << numbers(beyond * 4) << false;
        QTest::newRow("emoji") << repeated(QStringLiteral("4😀 👍🏽 🇷🇺"), beyond) << false;
        QTest::newRow("CJK") << repeated(QStringLiteral("档案 文書 5"), beyond) << false;
    }

    // Only a long line with right-to-left text is laid out without shaping, and only while it
    // holds such text; the text and the steps of undo are the same either way.
    void longRightToLeftLinesAreNotShaped() {
        QFETCH(QString, line);
        QFETCH(bool, unshaped);
        const QString numbersOnly = numbers(int(line.size()));
        m_long->setLines({numbersOnly.toStdString()});
        QVERIFY(!m_long->isUnshaped());
        // The line typed over the numbers at once, as a paste does.
        m_long->selectAll();
        m_long->insertPlainText(line);
        QCOMPARE(m_long->toPlainText(), line);
        QCOMPARE(m_long->isUnshaped(), unshaped);
        QCOMPARE(bool(m_long->document()->defaultFont().styleStrategy() & QFont::PreferNoShaping),
                 unshaped);
        QCOMPARE(m_long->textCursor().position(), int(line.size()));
        // The field's own font is left as it was; a new font keeps the layout as it is.
        QVERIFY(!(m_long->font().styleStrategy() & QFont::PreferNoShaping));
        QFont larger = m_long->font();
        larger.setPixelSize(21);
        m_long->setFont(larger);
        QCOMPARE(m_long->isUnshaped(), unshaped);
        QCOMPARE(m_long->document()->defaultFont().pixelSize(), 21);
        QCOMPARE(bool(m_long->document()->defaultFont().styleStrategy() & QFont::PreferNoShaping),
                 unshaped);
        // One step of undo takes the paste back, and the shaping with it.
        m_long->undo();
        QCOMPARE(m_long->toPlainText(), numbersOnly);
        QVERIFY(!m_long->isUnshaped());
        QVERIFY(!m_long->document()->isUndoAvailable());
        m_long->redo();
        QCOMPARE(m_long->toPlainText(), line);
        QCOMPARE(m_long->isUnshaped(), unshaped);
    }

    // A key that deletes the one right-to-left letter of a long line shapes it again; a key
    // that types one lays it out unshaped, with the caret after the letter.
    void keysFollowTheDirections() {
        const QString line = numbers(ListField::longestShapedBidiLine + 100);
        m_long->setLines({line.toStdString()});
        m_long->setFocus();
        m_long->moveCursor(QTextCursor::End);
        QKeyEvent down(QEvent::KeyPress, 0x05D0, Qt::NoModifier, QStringLiteral("א"));
        QApplication::sendEvent(m_long, &down);
        QCOMPARE(m_long->toPlainText(), line + QStringLiteral("א"));
        QVERIFY(m_long->isUnshaped());
        QCOMPARE(m_long->textCursor().position(), int(line.size()) + 1);
        QTest::keyClick(m_long, Qt::Key_Backspace);
        QCOMPARE(m_long->toPlainText(), line);
        QVERIFY(!m_long->isUnshaped());
        QCOMPARE(m_long->lines(), std::vector<std::string>{line.trimmed().toStdString()});
    }
};

QTEST_MAIN(ListFieldTest)
#include "list_field_test.moc"
