#include "engine/closing_record.h"
#include "engine/list_line.h"
#include "engine_oracle.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace talvinor::engine {
namespace {

// A category text as the preparation writes it.
std::string categoryText(const std::vector<std::string>& items) {
    std::string text = "\t\t";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += items[i] + "\t";
        if ((i + 1) % 10 == 0)
            text += "\n\t\t";
    }
    return text;
}

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> items;
    for (int i = from; i <= to; ++i)
        items.push_back(std::to_string(i));
    return items;
}

TEST(Converttoword, CompressesRuns) {
    const struct {
        const char* name;
        std::vector<std::string> items;
        std::string line;
    } cases[] = {
        {"mixed", {"1", "2", "3", "5", "7", "8"}, "1-3, 5, 7, 8;"},
        {"one item", {"12"}, "12;"},
        {"run of two", {"4", "5"}, "4, 5;"},
        {"letter items", {"5а", "6б"}, "5а, 6б;"},
        {"across a row break", numbers(9, 25), "9-25;"},
        {"letter item breaks a run", {"3", "4", "4а", "5"}, "3, 4, 4а, 5;"},
        {"exactly ten", numbers(1, 10), "1-10;"},
        {"twenty, ends on a break", numbers(1, 20), "1-20;"},
        {"no items", {}, ""},
        {"first keeps its spelling", {"05", "6", "7"}, "05-7;"},
        {"long", numbers(1, 100000), "1-100000;"},
        {"no wrap past the 32-bit limit",
         {"2147483647", "-2147483648"},
         "2147483647, -2147483648;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Converttoword(categoryText(c.items)), c.line);
    }
}

TEST(Converttoword, ReadsThePreparedCategoryTexts) {
    const PreparationInput input{.fond = {},
                                 .Opic = {},
                                 .delo = "1",
                                 .list = "40",
                                 .literalist = "3 3 7",
                                 .passlist = "1-12 3а 3б 15 17-18 7а 30-40",
                                 .obnlist = {},
                                 .neobnlist = {},
                                 .outlist = {},
                                 .unolist = {}};
    const EngineGlobals g = prepare(input).globals;
    EXPECT_EQ(Converttoword(g.passtext), "1-3, 3а, 3б, 4-7, 7а, 8-12, 15, 17, 18, 30-40;");
    EXPECT_EQ(Converttoword(g.litertext), "3а, 3б, 7а;");
    EXPECT_EQ(Converttoword(g.obntext), "");
}

// Texts no preparation writes (stray line feeds, runs of tabs, a missing last tab) still get
// exactly the line that the repeated deletions give.
TEST(Converttoword, AgreesWithRepeatedDeletionsOnOddTexts) {
    const char* pieces[] = {"\n", "\t", "\t\t", "\n\t\t", "1", "2", "3", "5а", "05", "x", "-1"};
    std::mt19937 random(4004);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(Converttoword(text), oracle::Converttoword(text));
    }
}

} // namespace
} // namespace talvinor::engine
