#include "engine/closing_record.h"
#include "engine_oracle.h"
#include "recording_observer.h"
#include "support/worked_example.h"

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

} // namespace
} // namespace talvinor::engine
