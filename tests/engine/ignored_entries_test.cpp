// The entries of a list that the preparation passes over, with their places and reasons.
#include "engine/closing_record.h"
#include "engine/ignored_entries.h"
#include "engine/integer_text.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvinor::engine {

std::ostream& operator<<(std::ostream& out, IgnoredReason reason) {
    static const char* const names[] = {
        "emptyInventory",    "outsideInventory",      "notANumber",         "dashNotHyphen",
        "separatorNotSpace", "otherSpelling",         "letterInLetterList", "capitalLetter",
        "latinLetter",       "noSuchLetterItem",      "rangeBoundMissing",  "rangeBoundNotANumber",
        "rangeBackwards",    "rangeOutsideInventory", "laterLine"};
    return out << names[std::size_t(reason)];
}

std::ostream& operator<<(std::ostream& out, BoundReason reason) {
    static const char* const names[] = {"notANumber", "tooLarge", "negative", "backwards"};
    return out << names[std::size_t(reason)];
}

namespace {

using Reason = IgnoredReason;
using Marked = std::vector<std::pair<std::string, Reason>>;

// The ignored entries as the texts they cover, with their reasons.
Marked marked(std::string_view text, ListKind kind, std::string_view delo, std::string_view list,
              std::string_view literalist) {
    Marked result;
    for (const auto& e : ignoredEntries(text, kind, delo, list, literalist))
        result.emplace_back(std::string(text.substr(e.offset, e.length)), e.reason);
    return result;
}

struct MarkCase {
    std::string_view name;
    std::string text;
    Marked ignored;
    // The inventory of the worked example unless a case says otherwise: files 1 to 25, with
    // 3а, 3б and 7а.
    std::string_view delo = "1";
    std::string_view list = "25";
    std::string_view literalist = "3 3 7";
};

void checkCases(ListKind kind, const std::vector<MarkCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ": «" << c.text << "» in " << c.delo << ".."
                                        << c.list << " with literalist «" << c.literalist << "»");
        EXPECT_EQ(marked(c.text, kind, c.delo, c.list, c.literalist), c.ignored);
    }
}

TEST(IgnoredEntries, CategoryListEntriesThatNameNoItem) {
    checkCases(
        ListKind::category,
        {
            {"plain numbers of the inventory", "1 4 5 10 25", {}},
            {"ranges inside or reaching in", "11-12 20-30 0-1 $FFFFFFFE-1 $A-$B 05-07 +2-3", {}},
            {"letter-suffixed items that exist", "3а 3б 7а", {}},
            {"numbers outside",
             "0 26 30 2147483647 2147483648 99999999999",
             {{"0", Reason::outsideInventory},
              {"26", Reason::outsideInventory},
              {"30", Reason::outsideInventory},
              {"2147483647", Reason::outsideInventory},
              {"2147483648", Reason::outsideInventory},
              {"99999999999", Reason::outsideInventory}}},
            {"ranges outside",
             "26-40 0-0 $FFFFFFFE-0 2147483640-$7FFFFFFF",
             {{"26-40", Reason::rangeOutsideInventory},
              {"0-0", Reason::rangeOutsideInventory},
              {"$FFFFFFFE-0", Reason::rangeOutsideInventory},
              {"2147483640-$7FFFFFFF", Reason::rangeOutsideInventory}}},
            {"dashes from documents",
             "5–7 5—7 5−7 5‐7 5\u00AD7 5－7",
             {{"5–7", Reason::dashNotHyphen},
              {"5—7", Reason::dashNotHyphen},
              {"5−7", Reason::dashNotHyphen},
              {"5‐7", Reason::dashNotHyphen},
              {"5\u00AD7", Reason::dashNotHyphen},
              {"5－7", Reason::dashNotHyphen}}},
            {"a dash beside a hyphen", "5–7-9", {{"5–7-9", Reason::dashNotHyphen}}},
            {"separators that are no space",
             "1,2 5; 5\t6 5\u00A06 5\u20096 5\u202F6 1,2-3",
             {{"1,2", Reason::separatorNotSpace},
              {"5;", Reason::separatorNotSpace},
              {"5\t6", Reason::separatorNotSpace},
              {"5\u00A06", Reason::separatorNotSpace},
              {"5\u20096", Reason::separatorNotSpace},
              {"5\u202F6", Reason::separatorNotSpace},
              {"1,2-3", Reason::separatorNotSpace}}},
            {"numbers spelled otherwise",
             "05 00 +5 $5 0x5 x5 %101 &7 \t5 05а",
             {{"05", Reason::otherSpelling},
              {"00", Reason::otherSpelling},
              {"+5", Reason::otherSpelling},
              {"$5", Reason::otherSpelling},
              {"0x5", Reason::otherSpelling},
              {"x5", Reason::otherSpelling},
              {"%101", Reason::otherSpelling},
              {"&7", Reason::otherSpelling},
              {"\t5", Reason::otherSpelling},
              {"05а", Reason::otherSpelling}}},
            {"ranges without a bound",
             "12- -5 - -2-4",
             {{"12-", Reason::rangeBoundMissing},
              {"-5", Reason::rangeBoundMissing},
              {"-", Reason::rangeBoundMissing},
              {"-2-4", Reason::rangeBoundMissing}}},
            {"range bounds that are no number",
             "5а-5в 7-x 1-2-3 5-\t",
             {{"5а-5в", Reason::rangeBoundNotANumber},
              {"7-x", Reason::rangeBoundNotANumber},
              {"1-2-3", Reason::rangeBoundNotANumber},
              {"5-\t", Reason::separatorNotSpace}}},
            {"ranges backwards",
             "5-3 3--1 $B-$A",
             {{"5-3", Reason::rangeBackwards},
              {"3--1", Reason::rangeBackwards},
              {"$B-$A", Reason::rangeBackwards}}},
            {"letter-suffixed items the letter list does not give",
             "3в 7б 5а 3ё 3й 3ъ 3ь 3а' 30а",
             {{"3в", Reason::noSuchLetterItem},
              {"7б", Reason::noSuchLetterItem},
              {"5а", Reason::noSuchLetterItem},
              {"3ё", Reason::noSuchLetterItem},
              {"3й", Reason::noSuchLetterItem},
              {"3ъ", Reason::noSuchLetterItem},
              {"3ь", Reason::noSuchLetterItem},
              {"3а'", Reason::noSuchLetterItem},
              {"30а", Reason::outsideInventory}}},
            {"letters in the wrong case or alphabet",
             "3А 3Б 3Ё 3Я 3a 3b",
             {{"3А", Reason::capitalLetter},
              {"3Б", Reason::capitalLetter},
              {"3Ё", Reason::capitalLetter},
              {"3Я", Reason::capitalLetter},
              {"3a", Reason::latinLetter},
              {"3b", Reason::latinLetter}}},
            {"no number at all",
             "abc а 3аб 3' 3а'x ' ,",
             {{"abc", Reason::notANumber},
              {"а", Reason::notANumber},
              {"3аб", Reason::notANumber},
              {"3'", Reason::notANumber},
              {"3а'x", Reason::notANumber},
              {"'", Reason::notANumber},
              {",", Reason::separatorNotSpace}}},
            {"the 30th and 31st letter items of one number",
             "5я 5а' 5б' 5в'",
             {{"5в'", Reason::noSuchLetterItem}},
             "5",
             "5",
             "5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5"},
            {"letter items of ranges in the letter list",
             "4а 4б 4в 5а 5б 6а",
             {{"4в", Reason::noSuchLetterItem},
              {"5б", Reason::noSuchLetterItem},
              {"6а", Reason::noSuchLetterItem}},
             "1",
             "25",
             "3-5 4 20-2 4а"},
            {"an empty inventory counts nothing",
             "5 5-7 3а 05 5–7",
             {{"5", Reason::emptyInventory},
              {"5-7", Reason::emptyInventory},
              {"3а", Reason::emptyInventory},
              {"05", Reason::otherSpelling},
              {"5–7", Reason::dashNotHyphen}},
             "0",
             "25"},
            {"a reversed inventory is empty", "5", {{"5", Reason::emptyInventory}}, "7", "4"},
            {"the inventory in other spellings",
             "10 12 13",
             {{"13", Reason::outsideInventory}},
             "$A",
             "0xC",
             ""},
            {"runs of spaces hold no entry", "  5   30  ", {{"30", Reason::outsideInventory}}},
        });
}

TEST(IgnoredEntries, LetterListEntriesThatGiveNoItem) {
    checkCases(ListKind::letters,
               {
                   {"numbers and ranges of the inventory", "3 3 7 20-30 0-1 $A-$B 05-07", {}},
                   {"the letter typed with the number",
                    "5а 5a 5А 05а",
                    {{"5а", Reason::letterInLetterList},
                     {"5a", Reason::letterInLetterList},
                     {"5А", Reason::letterInLetterList},
                     {"05а", Reason::letterInLetterList}}},
                   {"outside the inventory",
                    "26 0 30-40",
                    {{"26", Reason::outsideInventory},
                     {"0", Reason::outsideInventory},
                     {"30-40", Reason::rangeOutsideInventory}}},
                   {"spellings and separators",
                    "05 +5 5–7 1,2 5-3 12- abc",
                    {{"05", Reason::otherSpelling},
                     {"+5", Reason::otherSpelling},
                     {"5–7", Reason::dashNotHyphen},
                     {"1,2", Reason::separatorNotSpace},
                     {"5-3", Reason::rangeBackwards},
                     {"12-", Reason::rangeBoundMissing},
                     {"abc", Reason::notANumber}}},
                   {"an empty inventory",
                    "3 3-5 5а",
                    {{"3", Reason::emptyInventory},
                     {"3-5", Reason::emptyInventory},
                     {"5а", Reason::letterInLetterList}},
                    "",
                    "25"},
               });
}

TEST(IgnoredEntries, PlacesAreBytesOfTheListText) {
    // Cyrillic letters take two bytes, the en dash three.
    const std::string text = "  3а 5–7  30 3а, 12-";
    const std::vector<IgnoredEntry> expected = {
        {6, 5, Reason::dashNotHyphen},
        {13, 2, Reason::outsideInventory},
        {16, 4, Reason::separatorNotSpace},
        {21, 3, Reason::rangeBoundMissing},
    };
    EXPECT_EQ(ignoredEntries(text, ListKind::category, "1", "25", "3"), expected);
    EXPECT_TRUE(ignoredEntries("", ListKind::category, "1", "25", "").empty());
    EXPECT_TRUE(ignoredEntries("   ", ListKind::letters, "0", "0", "").empty());
}

// A change of the inventory or of the letter list is checked again on the entries already
// read, with the same answer as reading them again.
TEST(IgnoredEntries, EntriesReadOnceServeEveryInventory) {
    const std::string text = "3а 3б 5 26 30-40 5–7";
    const ListEntries entries(text, ListKind::category);
    const struct {
        std::string_view delo, list, literalist;
    } inventories[] = {{"1", "25", "3"}, {"1", "40", "3 3"}, {"0", "0", ""}, {"4", "4", "3-5"}};
    for (const auto& inventory : inventories) {
        SCOPED_TRACE(testing::Message() << inventory.delo << ".." << inventory.list << " «"
                                        << inventory.literalist << "»");
        const ListEntries letters(inventory.literalist, ListKind::letters);
        const ItemLookup items(readInventoryRange(inventory.delo, inventory.list), letters);
        EXPECT_EQ(ignoredEntries(entries, items),
                  ignoredEntries(text, ListKind::category, inventory.delo, inventory.list,
                                 inventory.literalist));
    }
}

TEST(ItemLookup, CountsTheLetterItemsOfEachNumber) {
    const ListEntries letters("3 3 7 5-9 8-12 6 30 05 5а 4-2", ListKind::letters);
    const ItemLookup items(readInventoryRange("1", "25"), letters);
    const std::pair<std::int32_t, std::int64_t> counts[] = {
        {1, 0}, {3, 2}, {4, 0}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 1}, {12, 1}, {13, 0}};
    for (const auto& [number, count] : counts) {
        SCOPED_TRACE(number);
        EXPECT_EQ(items.letterCount(number), count);
    }
}

// Every entry of a later line is passed over, whatever it is; its place is in bytes of the line.
TEST(IgnoredEntries, EveryEntryOfALaterLine) {
    const struct {
        std::string_view line;
        std::vector<IgnoredEntry> ignored;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"17", {{0, 2, Reason::laterLine}}},
        {" 17  18-20 ", {{1, 2, Reason::laterLine}, {5, 5, Reason::laterLine}}},
        {"3а 5–7 x",
         {{0, 3, Reason::laterLine}, {4, 5, Reason::laterLine}, {10, 1, Reason::laterLine}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "«" << c.line << "»");
        EXPECT_EQ(ignoredLaterLine(c.line), c.ignored);
    }
}

// A bound is marked when the figures take it as 0 though it is not written as 0, and both
// when they make the range backwards; a marked bound always leaves the inventory empty.
TEST(InventoryBounds, ReasonsWhyTheInventoryHoldsNoFile) {
    using Bound = BoundReason;
    const struct {
        std::string_view delo, list;
        BoundReasons reasons;
    } cases[] = {
        {"1", "25", {}},
        {"0", "0", {}}, // as the fields start
        {"1", "0", {}},
        {"0", "25", {}},
        {" 7", "$10", {}}, // integer texts: 7 and 16
        {"5", "5", {}},
        {"2O", "25", {Bound::notANumber, {}}}, // a Latin O
        {"", "25", {Bound::notANumber, {}}},
        {"1", "25 ", {{}, Bound::notANumber}},
        {"1", "2,5", {{}, Bound::notANumber}},
        {"1", "99999999999", {{}, Bound::tooLarge}},
        {" 2147483648", "1", {Bound::tooLarge, {}}},
        {"-5", "25", {Bound::negative, {}}},
        {"1", "-1", {{}, Bound::negative}},
        {"abc", "-1", {Bound::notANumber, Bound::negative}},
        {"25", "1", {Bound::backwards, Bound::backwards}},
        {"$1A", "25", {Bound::backwards, Bound::backwards}}, // 26 to 25
        {"x", "1", {Bound::notANumber, {}}},                 // not also backwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "«" << c.delo << "» to «" << c.list << "»");
        const BoundReasons reasons = inventoryBoundReasons(c.delo, c.list);
        EXPECT_EQ(reasons, c.reasons);
        // What the figures read: a marked bound gives no file; an unmarked one is read as
        // its integer text.
        const InventoryRange range = readInventoryRange(c.delo, c.list);
        if (reasons.first || reasons.last) {
            EXPECT_TRUE(range.empty());
        } else if (integerTextOrZero(c.delo) > 0 && integerTextOrZero(c.list) > 0) {
            EXPECT_EQ(range.size(), integerTextOrZero(c.list) - integerTextOrZero(c.delo) + 1);
        }
    }
}

} // namespace
} // namespace talvinor::engine
