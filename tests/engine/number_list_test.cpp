#include "engine/number_list.h"
#include "engine_oracle.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace talvinor::engine {
namespace {

struct ExpansionCase {
    std::string_view text;
    std::string_view expanded;
};

TEST(Convertpasslist, ExpandsEveryEntryForm) {
    const ExpansionCase cases[] = {
        {"3 7-9 12а", " 3 7 8 9 12а "},
        {"", "  "},
        {"  5", "   5 "},
        {"5  6 ", " 5  6  "},
        {"05-07 05", " 5 6 7 05 "},
        {"5-3", " "},
        {"-2-4", " "},
        {"7-x", " "},
        {"3--1", " "},
        {"5а-5в", " "},
        {"5-", " "},
        {"-5", " "},
        {"1-2-3", " "},
        {"5-3 8", " 8 "},
        {"+2-3", " 2 3 "},
        {"4-4", " 4 "},
        {"$A-$C", " 10 11 12 "},
        {"0x10-0x11", " 16 17 "},
        {"%11-&4", " 3 4 "},
        {"$FFFFFFFE-1", " -2 -1 0 1 "},
        {"2147483646-2147483647", " 2147483646 2147483647 "},
        {"1,2", " 1,2 "},
        {"1,2-3", " "},
        {"a\tb 5А", " a\tb 5А "},
        {"7 -7 7", " 7 7 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list «" << c.text << "»");
        EXPECT_EQ(Convertpasslist(c.text), c.expanded);
        EXPECT_EQ(oracle::Convertpasslist(std::string(c.text)), c.expanded);
    }
}

TEST(Convertpasslist, RangesShareOneBoundedBudget) {
    const std::string all = Convertpasslist("1-2000000");
    EXPECT_EQ(all.substr(0, 7), " 1 2 3 ");
    EXPECT_EQ(all.substr(all.size() - 9), " 2000000 ");

    // One number too many: the range writes nothing, the other entries stay.
    EXPECT_EQ(Convertpasslist("7 1-2000001 8"), " 7 8 ");
    EXPECT_EQ(Convertpasslist("$80000000-$7FFFFFFF"), " ");

    // The budget is shared: after 1999999 numbers only a range of one still fits.
    const std::string shared = Convertpasslist("1-1999999 6-7 5-5 9-9");
    EXPECT_EQ(shared.substr(shared.size() - 11), " 1999999 5 ");
}

TEST(ParseNumberList, SortsEntriesIntoNumbersWordsAndRanges) {
    const std::string text = "  3 7-9 12а 5-3 05  -x 3 $A-$B 1,2 0 2147483648 +4";
    const NumberList list = parseNumberList(text);
    const std::vector<std::int32_t> numbers = {3, 3, 0};
    const std::vector<std::string_view> words = {"12а", "05", "1,2", "2147483648", "+4"};
    const std::vector<NumberRange> ranges = {{7, 9}, {10, 11}};
    EXPECT_EQ(list.numbers, numbers);
    EXPECT_EQ(list.words, words);
    EXPECT_EQ(list.ranges, ranges);
}

// Only the decimal text of a number reads as that number (and can equal a plain item); any
// other spelling of one entry is a word.
TEST(ParseNumberList, OnlyTheCanonicalSpellingOfAnEntryIsANumber) {
    const struct {
        std::string_view entry;
        std::optional<std::int32_t> number;
    } cases[] = {
        {"0", 0},           {"7", 7},    {"2147483647", INT32_MAX},
        {"2147483648", {}}, {"05", {}},  {"00", {}},
        {"+7", {}},         {"$7", {}},  {"7а", {}},
        {"\t7", {}},        {"7\t", {}}, {"99999999999", {}},
        {"4294967303", {}}, // 2^32 + 7: wraps to 7 in 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry «" << c.entry << "»");
        const NumberList list = parseNumberList(c.entry);
        EXPECT_TRUE(list.ranges.empty());
        if (c.number) {
            EXPECT_EQ(list.numbers, std::vector<std::int32_t>{*c.number});
            EXPECT_TRUE(list.words.empty());
        } else {
            EXPECT_TRUE(list.numbers.empty());
            EXPECT_EQ(list.words, std::vector<std::string_view>{c.entry});
        }
    }
    const NumberList none = parseNumberList("");
    EXPECT_TRUE(none.numbers.empty() && none.words.empty() && none.ranges.empty());
}

} // namespace
} // namespace talvinor::engine
