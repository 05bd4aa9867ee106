#include "engine/closing_record.h"
#include "engine_oracle.h"
#include "recording_observer.h"
#include "support/worked_example.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace talvinor::engine {
namespace {

using testing::ElementsAre;
using testing::ThrowsMessage;

PreparationInput inventory(std::string delo, std::string list) {
    PreparationInput input;
    input.fond = "12";
    input.Opic = "3";
    input.delo = std::move(delo);
    input.list = std::move(list);
    return input;
}

TEST(Preparation, WorkedExample) {
    RecordingObserver observer;
    const PreparationResult result = prepare(test::workedExampleInput(), &observer);
    const EngineGlobals& g = result.globals;

    EXPECT_EQ(g.rangecount, 25);
    EXPECT_EQ(g.itemcount, 28);
    EXPECT_EQ(g.presentcount, 20);
    EXPECT_EQ(g.litercount, 3);
    EXPECT_EQ(g.passcount, 3);
    EXPECT_EQ(g.obncount, 0);
    EXPECT_EQ(g.neobncount, 1);
    EXPECT_EQ(g.outcount, 2);
    EXPECT_EQ(g.unocount, 2);

    EXPECT_EQ(g.gridtext, "\n\t1\t2\t3\tнп3а\t3б\tп4\tп5\tн6\t7\t7а\t"
                          "\n\t8\t9\tп10\tв11\tв12\t13\t14\t15\t16\t17\t"
                          "\n\t18\t19\tнп20\t21\t22\t23\t24\t25\t");
    EXPECT_EQ(g.litertext, "\t\t3а\t3б\t7а\t");
    EXPECT_EQ(g.unotext, "\t\t3а\t20\t");
    EXPECT_EQ(g.passtext, "\t\t4\t5\t10\t");
    EXPECT_EQ(g.obntext, "\t\t");
    EXPECT_EQ(g.neobntext, "\t\t6\t");
    EXPECT_EQ(g.outtext, "\t\t11\t12\t");

    EXPECT_THAT(result.preview,
                ElementsAre("\t\t\t\tФонд 12 опись 3", "", "\t\t\tВсего в наличии: 20 ед.хр.", "",
                            "\t\tЛитерные: 3 ед.хр.", "\t\tПропущенные(п): 3 ед.хр.",
                            "\t\tНе принятые(нп): 2 ед.хр.", "\t\tВыбывшие(в): 2 ед.хр.",
                            "\t\tОбнаруженные(о): 0 ед.хр.", "\t\tНе обнаруженные(н): 1 ед.хр."));

    const std::string warning = "Обращаю внимание,что дело 10 присутствует в нескольких "
                                "списках. Результат может быть некоректным.";
    EXPECT_EQ(result.duplicates, "10");
    EXPECT_EQ(result.duplicateWarning, warning);
    EXPECT_THAT(observer.events, ElementsAre("range 25", "position 10", "position 20",
                                             "warning " + warning, "position 25"));
}

TEST(Preparation, NoInventoryCountsNothing) {
    for (const char* delo : {"0", "", "-3", "abc", "1 "}) {
        SCOPED_TRACE(testing::Message() << "delo «" << delo << "»");
        PreparationInput input = test::workedExampleInput();
        input.delo = delo;
        RecordingObserver observer;
        const PreparationResult result = prepare(input, &observer);
        EngineGlobals expected;
        expected.litertext = expected.passtext = expected.obntext = expected.neobntext =
            expected.outtext = expected.unotext = "\t\t";
        expected.gridtext = "\n\t";
        EXPECT_EQ(result.globals, expected);
        EXPECT_EQ(result.preview[2], "\t\t\tВсего в наличии: 0 ед.хр.");
        EXPECT_EQ(result.duplicateWarning, "");
        EXPECT_THAT(observer.events, ElementsAre("range 0", "position 0"));
    }
}

TEST(Preparation, DuplicateWarnings) {
    const struct {
        const char* name;
        std::string passlist, obnlist, outlist, unolist;
        std::string duplicates, warning;
    } cases[] = {
        {"one item", "4", "", "4", "", "4",
         "Обращаю внимание,что дело 4 присутствует в нескольких списках. Результат может "
         "быть некоректным."},
        {"several items", "10 11", "10", "", "11", "10, 11",
         "Обращаю внимание,что дела: 10, 11 присутствуют в нескольких списках. Результат может "
         "быть некоректным."},
        {"twice in one list", "4 4 3-5", "", "", "", "", ""},
        {"outside the range", "30", "", "30", "", "", ""},
        {"letter-suffixed item", "3б", "", "", "3б 3-4", "3б",
         "Обращаю внимание,что дело 3б присутствует в нескольких списках. Результат может "
         "быть некоректным."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreparationInput input = inventory("1", "25");
        input.literalist = "3 3 4";
        input.passlist = c.passlist;
        input.obnlist = c.obnlist;
        input.outlist = c.outlist;
        input.unolist = c.unolist;
        const PreparationResult result = prepare(input);
        EXPECT_EQ(result.duplicates, c.duplicates);
        EXPECT_EQ(result.duplicateWarning, c.warning);
    }
}

TEST(DuplicateWarningText, LongListsNameTheFirstHundredAndCountTheRest) {
    auto items = [](int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += (text.empty() ? "" : ", ") + std::to_string(i);
        return text;
    };
    const std::string opening = "Обращаю внимание,что дела: ";
    const std::string closing =
        " присутствуют в нескольких списках. Результат может быть некоректным.";
    EXPECT_EQ(duplicateWarningText(items(1, 100)), opening + items(1, 100) + closing);
    EXPECT_EQ(duplicateWarningText(items(1, 101)), opening + items(1, 100) + " и ещё 1" + closing);
    EXPECT_EQ(duplicateWarningText(items(1, 2000000)),
              opening + items(1, 100) + " и ещё 1999900" + closing);

    // The whole list still comes back with the figures.
    PreparationInput input = inventory("1", "300");
    input.passlist = "1-300";
    input.outlist = "1-300";
    const PreparationResult result = prepare(input);
    EXPECT_EQ(result.duplicates, items(1, 300));
    EXPECT_EQ(result.duplicateWarning, opening + items(1, 100) + " и ещё 200" + closing);
}

TEST(Preparation, FoundAndWithdrawnCountsAsFoundOnly) {
    PreparationInput input = inventory("1", "5");
    input.obnlist = "2 3";
    input.outlist = "3";
    const EngineGlobals g = prepare(input).globals;
    EXPECT_EQ(g.obncount, 2);
    EXPECT_EQ(g.outcount, 0);
    EXPECT_EQ(g.presentcount, 5);
    EXPECT_EQ(g.gridtext, "\n\t1\tо2\tо3\t4\t5\t");
}

TEST(Preparation, ItemsMatchOnlyAsSpelled) {
    PreparationInput input = inventory("1", "9");
    input.literalist = "3 3 05-05";
    input.passlist = "3б 3А 05 +6 $7 8,";
    input.outlist = "3а 5а";
    const EngineGlobals g = prepare(input).globals;
    EXPECT_EQ(g.passtext, "\t\t3б\t");
    EXPECT_EQ(g.outtext, "\t\t3а\t5а\t");
    EXPECT_EQ(g.litertext, "\t\t3а\t3б\t5а\t");
}

TEST(Preparation, RowsAndCategoryTextsBreakAfterEveryTenth) {
    PreparationInput input = inventory("1", "20");
    input.passlist = "1-10";
    const EngineGlobals g = prepare(input).globals;
    EXPECT_EQ(g.passtext, "\t\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t\n\t\t");
    EXPECT_EQ(g.gridtext, "\n\tп1\tп2\tп3\tп4\tп5\tп6\tп7\tп8\tп9\tп10\t"
                          "\n\t11\t12\t13\t14\t15\t16\t17\t18\t19\t20\t\n\t");
}

TEST(Preparation, LongRangesCostNothingAndChangeNothing) {
    PreparationInput wide = test::workedExampleInput();
    wide.passlist = "4 5 10 30-100000000";
    wide.literalist = "3 3 7 26-2000000000";
    wide.outlist = "11-12 $80000000-0 26-$7FFFFFFF";
    EXPECT_EQ(prepare(wide).globals, prepare(test::workedExampleInput()).globals);
}

TEST(Preparation, PositionsCountLetterItemsAndEndAtTheMaximum) {
    PreparationInput input = inventory("1", "5");
    input.literalist = "1-5 1-5 1";
    RecordingObserver observer;
    const PreparationResult result = prepare(input, &observer);
    EXPECT_EQ(result.globals.itemcount, 16);
    EXPECT_THAT(observer.events, ElementsAre("range 5", "position 10", "position 5"));
}

TEST(Preparation, TopOfTheNumberRange) {
    PreparationInput input = inventory("2147483640", "$7FFFFFFF");
    input.literalist = "2147483647 2147483646-2147483647";
    input.passlist = "2147483645-2147483647";
    input.unolist = "2147483647б";
    const PreparationResult result = prepare(input);
    EXPECT_EQ(result.globals.itemcount, 11);
    EXPECT_EQ(result.globals.passcount, 3);
    EXPECT_EQ(result.globals.unocount, 1);
    EXPECT_EQ(result.globals, oracle::creatorClick(input).globals);
}

TEST(Preparation, RefusesAHugeInventoryBeforeAnyCall) {
    const auto tooMany =
        ThrowsMessage<InventoryTooLarge>("Опись слишком велика: не более 2000000 единиц хранения.");
    for (const auto& [delo, list, literalist] :
         {std::tuple{"1", "2000001", ""}, {"1", "2147483647", ""}, {"1", "1999999", "5 7"}}) {
        SCOPED_TRACE(list);
        PreparationInput input = test::workedExampleInput();
        input.delo = delo;
        input.list = list;
        input.literalist = literalist;
        RecordingObserver observer;
        EXPECT_THAT([&] { prepare(input, &observer); }, tooMany);
        EXPECT_THAT(observer.events, testing::IsEmpty());
    }
}

TEST(Preparation, LargestInventory) {
    PreparationInput input = inventory("1", "2000000");
    input.passlist = "1999999-3000000";
    RecordingObserver observer;
    const PreparationResult result = prepare(input, &observer);
    EXPECT_EQ(result.globals.itemcount, 2'000'000);
    EXPECT_EQ(result.globals.presentcount, 1'999'998);
    EXPECT_EQ(observer.events.size(), 200'000u + 2u);
    EXPECT_EQ(result.globals.gridtext.substr(result.globals.gridtext.size() - 30),
              "1999998\tп1999999\tп2000000\t\n\t");
}

// The item text the reports write, read back from the texts the preparation made: every piece
// of the grid (without its marker), of the letter-suffixed items' text and of the category
// texts, with its separator, an apostrophe counted as its six bytes of XML.
std::int64_t writtenItemText(const EngineGlobals& g) {
    std::int64_t bytes = 0;
    const auto count = [&](std::string_view text, bool grid) {
        std::size_t tab;
        while ((tab = text.find('\t')) != std::string_view::npos) {
            std::string_view piece = text.substr(0, tab);
            text.remove_prefix(tab + 1);
            if (!piece.empty() && piece.front() == '\n')
                piece.remove_prefix(1);
            if (piece.empty())
                continue;
            if (grid)
                for (const std::string_view marker : {"нп", "п", "о", "н", "в"})
                    if (piece.starts_with(marker) && piece.size() > marker.size() &&
                        piece[marker.size()] >= '0' && piece[marker.size()] <= '9') {
                        piece.remove_prefix(marker.size());
                        break;
                    }
            bytes +=
                std::int64_t(piece.size()) + 1 + 5 * std::count(piece.begin(), piece.end(), '\'');
        }
    };
    count(g.gridtext, true);
    for (const std::string* text :
         {&g.litertext, &g.passtext, &g.obntext, &g.neobntext, &g.outtext, &g.unotext})
        count(*text, false);
    return bytes;
}

std::string lettered(int number, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += std::to_string(number) + " ";
    return text;
}

// One number with n letter-suffixed items: the n-th has (n - 1) div 29 apostrophes, and the
// reports write each item twice (grid and letter-suffixed items), so the report text grows
// with the square of n. The shape of a 96 KB list that once made a 481 MB XML part.
TEST(Preparation, RefusesWhatTheReportsWouldWriteBeyondTheirBound) {
    PreparationInput input = inventory("1", "1");
    input.literalist = lettered(1, 48'064);
    RecordingObserver observer;
    EXPECT_THAT([&] { prepare(input, &observer); },
                ThrowsMessage<InventoryTooLarge>(
                    "Опись слишком велика: слишком много литерных дел при одном номере."));
    EXPECT_THAT(observer.events, testing::IsEmpty());

    // The largest n whose report text is within the bound, summed here item by item.
    std::int64_t text = 2; // «1» and its separator in the grid
    int most = 0;
    for (int n = 0;; ++n) {
        const std::int64_t item = 1 + 2 + 1 + 6 * (n / 29); // digit, letter, separator
        if (text + 2 * item > maxReportTextLength)
            break;
        text += 2 * item;
        most = n + 1;
    }
    input.literalist = lettered(1, most);
    const PreparationResult accepted = prepare(input);
    EXPECT_EQ(accepted.globals.litercount, most);
    EXPECT_EQ(writtenItemText(accepted.globals), text);
    EXPECT_GT(text, maxReportTextLength - 6 * (most / 29 + 1) * 2);

    input.literalist = lettered(1, most + 1);
    EXPECT_THROW(prepare(input), InventoryTooLarge);

    // An item written a third time, in its category, counts a third time, apostrophes as XML:
    // fewer letter-suffixed items, and plain numbers up to a slack that holds the third copy's
    // bytes but not its XML.
    const int letters = most - 100;
    std::int64_t filled = 2;
    for (int n = 0; n < letters; ++n)
        filled += 2 * (4 + 6 * (n / 29));
    const int apostrophes = (letters - 1) / 29 / 2;
    std::string third = "1";
    appendLiterSuffix(third, 29 * apostrophes);
    int last = 1;
    while (maxReportTextLength - filled > 3 * apostrophes + 4)
        filled += std::int64_t(std::to_string(++last).size()) + 1;
    input = inventory("1", std::to_string(last));
    input.literalist = lettered(1, letters);
    const PreparationResult padded = prepare(input);
    EXPECT_EQ(writtenItemText(padded.globals), filled);
    ASSERT_GE(maxReportTextLength - filled, std::int64_t(third.size()) + 1);
    input.unolist = third;
    EXPECT_THROW(prepare(input), InventoryTooLarge);
}

// Inventories without apostrophes never come near the report bound, however large: here two
// million items, half of them letter-suffixed, of ten digits, every one in a category.
TEST(Preparation, LargestInventoriesStayWithinTheReportBound) {
    PreparationInput input = inventory("2146483648", "2147483647");
    input.literalist = "2146483648-2147483647";
    input.passlist = "2146483648-2147483647";
    const PreparationResult result = prepare(input);
    EXPECT_EQ(result.globals.itemcount, 2'000'000);
    EXPECT_EQ(result.globals.litercount, 1'000'000);
    EXPECT_LE(writtenItemText(result.globals), maxReportTextLength);

    input = inventory("1", "1000000");
    input.literalist = "1-500000";
    EXPECT_EQ(prepare(input).globals.litercount, 500'000);
}

} // namespace
} // namespace talvinor::engine
