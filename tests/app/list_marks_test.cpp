// The marks of ignored list entries in the real window: where they are painted, what the
// tooltip says, how they follow the range and the letter list, and that they change nothing.
#include "app/application.h"
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/main_window.h"
#include "engine/closing_record.h"
#include "session/input_views.h"
#include "support/window_rig.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <memory>
#include <tuple>

using Reason = talvinor::engine::IgnoredReason;

Q_DECLARE_METATYPE(std::vector<talvinor::app::ListMark>)

namespace {

const char* const listNames[] = {"literalist", "passlist", "obnlist",
                                 "neobnlist",  "outlist",  "unolist"};

// The places of the wavy underlines the field shows, as marks without a reason.
std::vector<std::pair<int, int>> underlined(const ListField& field) {
    std::vector<std::pair<int, int>> places;
    for (const auto& selection : field.extraSelections()) {
        if (selection.format.underlineStyle() != QTextCharFormat::WaveUnderline)
            continue;
        places.emplace_back(selection.cursor.selectionStart(),
                            selection.cursor.selectionEnd() - selection.cursor.selectionStart());
    }
    return places;
}

std::vector<std::pair<int, int>> placesOf(const std::vector<ListMark>& marks) {
    std::vector<std::pair<int, int>> places;
    for (const auto& mark : marks)
        places.emplace_back(mark.start, mark.length);
    return places;
}

} // namespace

class ListMarksTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    ListField* field(const char* name) const { return child<ListField>(name); }
    // The inventory of the worked example: files 1 to 25 with 3а, 3б and 7а.
    void typeInventory() {
        typeInto(m_window.get(), "delo", QStringLiteral("1"));
        typeInto(m_window.get(), "list", QStringLiteral("25"));
        typeInto(m_window.get(), "literalist", QStringLiteral("3 3 7"));
        marks().markPending(); // as after a pause in typing
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        newWindow(countedEnd());
        showWindow();
    }

    void cleanup() {
        QToolTip::hideText();
        endCase();
    }

    void marksTheEntriesThatAreIgnored_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed"); // key by key, or put in as Open does
        QTest::addColumn<std::vector<ListMark>>("expected");
        QTest::newRow("nothing ignored")
            << "passlist"
            << "4 5 10 11-12 3а 20-30" << true << std::vector<ListMark>{};
        QTest::newRow("en dash, open range, comma, outside")
            << "passlist"
            << "5–7 12- 1,2 30 4" << true
            << std::vector<ListMark>{{0, 3, Reason::dashNotHyphen},
                                     {4, 3, Reason::rangeBoundMissing},
                                     {8, 3, Reason::separatorNotSpace},
                                     {12, 2, Reason::outsideInventory}};
        QTest::newRow("letter items and ranges")
            << "unolist"
            << "3б 3в 7а 7б 9-8 26-30" << true
            << std::vector<ListMark>{{3, 2, Reason::noSuchLetterItem},
                                     {9, 2, Reason::noSuchLetterItem},
                                     {12, 3, Reason::rangeBackwards},
                                     {16, 5, Reason::rangeOutsideInventory}};
        // Places count UTF-16 units: a Cyrillic letter is one, 𝟓 (U+1D7D3) two.
        QTest::newRow("characters beyond Latin")
            << "obnlist"
            << "3а 𝟓 30 3А" << false
            << std::vector<ListMark>{{3, 2, Reason::notANumber},
                                     {6, 2, Reason::outsideInventory},
                                     {9, 2, Reason::capitalLetter}};
        QTest::newRow("the letter list")
            << "literalist"
            << "3 3 7 5а 05 40" << false
            << std::vector<ListMark>{{6, 2, Reason::letterInLetterList},
                                     {9, 2, Reason::otherSpelling},
                                     {12, 2, Reason::outsideInventory}};
    }

    // The marks stand where the entries stand, and are painted there.
    void marksTheEntriesThatAreIgnored() {
        QFETCH(QString, list);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(std::vector<ListMark>, expected);
        typeInventory();
        ListField* target = field(list.toLatin1().constData());
        if (typed) {
            target->setFocus();
            talvinor::app::test::typeText(target, text);
        } else {
            target->setLines({text.toStdString()});
        }
        QCOMPARE(target->firstLine(), text.toStdString());
        QCOMPARE(marks().marks(*target), expected);
        QCOMPARE(underlined(*target), placesOf(expected));
    }

    void toolTipSaysWhy() {
        typeInventory();
        ListField* pass = field("passlist");
        pass->setLines({"4 5–7 30 9-8 3в"});
        QCOMPARE(toolTipOver(pass, 3), QStringLiteral("Не войдёт в подсчёт: тире вместо дефиса: "
                                                      "диапазон пишется через «-»"));
        QCOMPARE(toolTipOver(pass, 7), QStringLiteral("Не войдёт в подсчёт: вне описи 1–25"));
        QCOMPARE(toolTipOver(pass, 10),
                 QStringLiteral("Не войдёт в подсчёт: диапазон задом наперёд"));
        QCOMPARE(toolTipOver(pass, 13), QStringLiteral("Не войдёт в подсчёт: такого литерного "
                                                       "дела нет в описи (см. «Литерные»)"));
        // Over an entry that counts, and over the space beside a mark: nothing.
        QCOMPARE(toolTipOver(pass, 0), QString());
        QCOMPARE(toolTipOver(pass, 8), QString());
        QCOMPARE(marks().toolTipAt(*pass, 1), QString());
        QCOMPARE(marks().toolTipAt(*pass, 2), toolTipOver(pass, 3));
    }

    // A list's own marks follow it at once; a change of delo, list or the letter list marks
    // the other lists again when typing pauses, or at the latest when «Подготовка» has run.
    void marksFollowTheInventoryAndTheLetterList() {
        typeInventory();
        ListField* pass = field("passlist");
        pass->setLines({"30 5а 5"});
        const std::vector<ListMark> before = {{0, 2, Reason::outsideInventory},
                                              {3, 2, Reason::noSuchLetterItem}};
        QCOMPARE(marks().marks(*pass), before);

        typeInto(m_window.get(), "list", QStringLiteral("30"));
        QCOMPARE(marks().marks(*pass), before); // no pause yet: the events have not run
        QTRY_COMPARE(marks().marks(*pass),
                     (std::vector<ListMark>{{3, 2, Reason::noSuchLetterItem}}));

        ListField* letters = field("literalist");
        letters->setFocus();
        talvinor::app::test::typeText(letters, QStringLiteral(" 5 40"));
        QCOMPARE(letters->firstLine(), std::string("3 3 7 5 40"));
        QCOMPARE(marks().marks(*letters),
                 (std::vector<ListMark>{{8, 2, Reason::outsideInventory}}));
        QTRY_VERIFY(marks().marks(*pass).empty());
        QTRY_VERIFY(underlined(*pass).empty());

        typeInto(m_window.get(), "delo", QStringLiteral("0"));
        QVERIFY(marks().marks(*pass).empty());
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("creator")),
                          Qt::LeftButton);
        QCOMPARE(marks().marks(*pass), (std::vector<ListMark>{{0, 2, Reason::emptyInventory},
                                                              {3, 2, Reason::emptyInventory},
                                                              {6, 1, Reason::emptyInventory}}));
        QCOMPARE(marks().marks(*letters).size(), std::size_t(5));
        QCOMPARE(
            marks().toolTipAt(*pass, 6),
            QStringLiteral("Не войдёт в подсчёт: опись пуста: задайте «Дела с ...» и «по ...»"));
    }

    void underlinesFollowTheView_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<std::vector<ListMark>>("atStart");
        // Digits, Latin and Cyrillic letters and dashes stand a digit's width apart in the
        // list font; a character outside the font's own takes the laid-out way.
        QTest::newRow("characters of even width")
            << QStringLiteral("4 а–") << std::vector<ListMark>{{2, 2, Reason::dashNotHyphen}};
        QTest::newRow("a character from another font")
            << QStringLiteral("4 𝟓") << std::vector<ListMark>{{2, 2, Reason::notANumber}};
    }

    // A line far wider than the field: only what is in view, and near it, is underlined, and
    // scrolling brings the marks along.
    void underlinesFollowTheView() {
        QFETCH(QString, start);
        QFETCH(std::vector<ListMark>, atStart);
        typeInventory();
        ListField* pass = field("passlist");
        QString line = start;
        for (int i = 0; i < 400; ++i)
            line += QStringLiteral(" 4");
        line += QStringLiteral(" 30");
        pass->setLines({line.toStdString()});
        const int last = int(line.size()) - 2;
        std::vector<ListMark> expected = atStart;
        expected.push_back({last, 2, Reason::outsideInventory});
        QCOMPARE(marks().marks(*pass), expected);

        QScrollBar* scroll = pass->horizontalScrollBar();
        scroll->setValue(0);
        QCOMPARE(underlined(*pass), placesOf(atStart));
        scroll->setValue(scroll->maximum());
        QCOMPARE(underlined(*pass), (std::vector<std::pair<int, int>>{{last, 2}}));
        QVERIFY(!toolTipOver(pass, last + 1).isEmpty());
        // Half way, neither end is near the view.
        scroll->setValue(scroll->maximum() / 2);
        QVERIFY(underlined(*pass).empty());
    }

    // Marking reads the fields and paints them, nothing more: the lines stay as they are, a
    // list without a line keeps none, and the preparation gives what the engine gives.
    void marksChangeNoInputAndNoResult() {
        talvinor::app::test::typeWorkedExample(m_window.get());
        field("passlist")->setFocus();
        talvinor::app::test::typeText(field("passlist"), QStringLiteral(" 5–7 30 1,2"));
        const store::Inputs typed = m_window->form().inputs();
        QVERIFY(!marks().marks(*field("passlist")).empty());

        // Marks are worked out again for every list, the empty ones too.
        typeInto(m_window.get(), "list", QStringLiteral("26"));
        typeInto(m_window.get(), "list", QStringLiteral("25"));
        marks().markPending();
        QCOMPARE(m_window->form().inputs(), typed);

        ListField* empty = field("neobnlist");
        empty->setLines({});
        typeInto(m_window.get(), "delo", QStringLiteral("2"));
        typeInto(m_window.get(), "delo", QStringLiteral("1"));
        marks().markPending();
        QVERIFY(empty->hasNoLine());

        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("creator")),
                          Qt::LeftButton);
        const auto expected = engine::prepare(session::preparationInput(m_window->form().inputs()));
        QCOMPARE(m_window->session().globals(), expected.globals);
        QCOMPARE(talvinor::app::test::shownPreview(*m_window), expected.preview);
    }

    void underlinesTheFieldDraws_data() {
        QTest::addColumn<QString>("entries"); // repeated to fill a line far wider than the field
        QTest::addColumn<int>("scroll");      // in eighths of the scroll range
        QTest::addColumn<bool>("unshaped");   // laid out without shaping, as right to left
        const std::tuple<const char*, QString, bool> lines[] = {
            {"Hebrew and Arabic words", QStringLiteral("שלום مرحبا 4 עברית 5 عربي 6"), true},
            {"a Hebrew letter among numbers", QStringLiteral("4 5 6 7 8 9 10 11 12 13 14 15 16א"),
             true},
            // Long lines of characters beyond the common kinds are drawn by the field too.
            {"CJK words", QStringLiteral("档案 4 文書 5 第五 6"), false},
            {"combining accents", QStringLiteral("4 5\u0301 6 7\u0301\u0323 8"), false},
            {"emoji", QStringLiteral("4 5😀 6 📁 7 👍🏽"), false},
        };
        for (const auto& [name, entries, unshaped] : lines)
            for (const int eighths : {0, 3, 8})
                QTest::addRow("%s at %d/8", name, eighths) << entries << eighths << unshaped;
    }

    // Right-to-left runs show their entries in reverse: every mark on view is underlined
    // wherever its run puts it, under its own glyphs and nothing else, and says why; so too
    // on a right-to-left line laid out without shaping, as a line this long is.
    void underlinesTheFieldDraws() {
        QFETCH(QString, entries);
        QFETCH(int, scroll);
        QFETCH(bool, unshaped);
        typeInventory();
        ListField* pass = field("passlist");
        QString line = entries;
        while (line.size() < 6000)
            line += QLatin1Char(' ') + entries;
        pass->setLines({line.toStdString()});
        QCOMPARE(pass->isUnshaped(), unshaped);
        QScrollBar* bar = pass->horizontalScrollBar();
        QVERIFY(bar->maximum() > 4 * pass->viewport()->width());
        bar->setValue(bar->maximum() * scroll / 8);
        QCoreApplication::processEvents();

        const std::vector<ListMark>& marks = this->marks().marks(*pass);
        // The mark over a character; with `orEnd`, also the one that ends there (a point
        // inside a cluster of several glyphs may give the place after it).
        const auto markAt = [&](int character, bool orEnd = false) {
            for (const ListMark& mark : marks)
                if (character >= mark.start && character < mark.start + mark.length + orEnd)
                    return &mark;
            return static_cast<const ListMark*>(nullptr);
        };
        const QTextLine layoutLine = pass->firstLineLayout().lineAt(0);
        const qreal origin = pass->firstLineOrigin().x();
        const int width = pass->viewport()->width();
        const auto& spans = pass->wavyUnderlines();
        QVERIFY(!spans.empty());
        QVERIFY(underlined(*pass).empty()); // drawn once, not also by the editor
        for (const auto& [from, to] : spans) {
            QVERIFY2(origin + to > 0 && origin + from < width, "an underline out of view");
            // Just inside either end of an underline lies a glyph of a marked entry.
            for (const qreal x : {from + 1, to - 1})
                QVERIFY2(markAt(layoutLine.xToCursor(x, QTextLine::CursorOnCharacter), true),
                         "an underline under an entry that counts");
        }
        // Wherever a marked entry's glyph is on view, an underline is under it.
        int covered = 0;
        for (int x = 0; x < width; x += 2) {
            const qreal inLine = x - origin;
            const int character = layoutLine.xToCursor(inLine, QTextLine::CursorOnCharacter);
            if (!markAt(character))
                continue;
            // The edges of a character may round either way.
            const qreal edge = layoutLine.cursorToX(character);
            const qreal otherEdge = layoutLine.cursorToX(character + 1);
            if (inLine < std::min(edge, otherEdge) + 1 || inLine > std::max(edge, otherEdge) - 1)
                continue;
            QVERIFY2(std::any_of(spans.begin(), spans.end(),
                                 [&](const auto& span) {
                                     return span.first <= inLine && inLine <= span.second;
                                 }),
                     qPrintable(QStringLiteral("no underline at x %1").arg(x)));
            ++covered;
        }
        QVERIFY(covered > 0);
        // The waves are painted there, red, and nowhere else.
        const QImage shot = pass->viewport()->grab().toImage();
        const auto redIn = [&](int column) {
            for (int y = 0; y < shot.height(); ++y) {
                const QColor c = shot.pixelColor(column, y);
                if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                    return true;
            }
            return false;
        };
        const qreal scale = shot.width() / qreal(width);
        int redColumns = 0;
        for (int column = 0; column < shot.width(); ++column) {
            const qreal inLine = column / scale - origin;
            const bool under = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
                return span.first - 2 <= inLine && inLine <= span.second + 2;
            });
            if (redIn(column)) {
                QVERIFY2(under, qPrintable(QStringLiteral("red at column %1").arg(column)));
                ++redColumns;
            }
        }
        QVERIFY(redColumns > 0);
        // The tooltip over the middle of an underline names the entry's reason.
        const auto& [from, to] = spans.front();
        const QPoint middle(
            int(origin + (std::max(from, -origin) + std::min(to, width - origin)) / 2),
            pass->cursorRect().center().y());
        QToolTip::hideText();
        QVERIFY(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        QHelpEvent event(QEvent::ToolTip, middle, pass->viewport()->mapToGlobal(middle));
        QApplication::sendEvent(pass->viewport(), &event);
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().startsWith(QStringLiteral("Не войдёт в подсчёт: ")));
    }

    void everyListIsMarked() {
        typeInventory();
        for (const char* name : listNames) {
            ListField* list = field(name);
            list->setLines({"1 99"});
            marks().markPending();
            QCOMPARE(placesOf(marks().marks(*list)), (std::vector<std::pair<int, int>>{{2, 2}}));
            QCOMPARE(underlined(*list), (std::vector<std::pair<int, int>>{{2, 2}}));
            list->setLines({"3 3 7"});
        }
    }
};

QTEST_MAIN(ListMarksTest)
#include "list_marks_test.moc"
