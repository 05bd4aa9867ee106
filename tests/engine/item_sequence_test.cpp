#include "engine/item_sequence.h"
#include "engine_oracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace talvinor::engine {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

std::string itemSequence(std::string_view delo, std::string_view list,
                         std::string_view literalist) {
    return Addlists(ItemSequence(readInventoryRange(delo, list), parseNumberList(literalist)));
}

std::string repeated(std::string_view entry, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text.append(entry);
        text.push_back(' ');
    }
    return text;
}

struct SequenceCase {
    std::string_view name;
    std::string_view delo;
    std::string_view list;
    std::string literalist;
    std::string sequence;
    bool writable = true; // small enough for the reference algorithm to expand in full
};

TEST(Addlists, BuildsTheItemSequence) {
    const SequenceCase cases[] = {
        {"repeated base", "1", "12", "3 3 7", "1 2 3 3а 3б 4 5 6 7 7а 8 9 10 11 12 "},
        {"outside the range", "1", "12", "3 3 7 20 12", "1 2 3 3а 3б 4 5 6 7 7а 8 9 10 11 12 12а "},
        {"range counts once per number", "1", "6", "3-5 4", "1 2 3 3а 4 4а 4б 5 5а 6 "},
        {"one number", "5", "5", "", "5 "},
        {"only canonical decimals count", "5", "5", "5а 05 +5 $5 5,0 5-5", "5 5а "},
        {"long range clamped", "1", "3", "1-100000000", "1 1а 2 2а 3 3а ", false},
        {"full 32-bit range", "2", "3", "$80000000-$7FFFFFFF", "2 2а 3 3а ", false},
        {"bases in other notation", "$A", "$C", "", "10 11 12 "},
        {"leading blanks", " 1", "\t3", "", "1 2 3 "},
        {"top of the range", "2147483646", "2147483647", "2147483647",
         "2147483646 2147483647 2147483647а "},
        {"delo 0", "0", "12", "3", ""},
        {"delo empty", "", "12", "3", ""},
        {"delo negative", "-3", "12", "3", ""},
        {"delo no number", "abc", "12", "3", ""},
        {"delo trailing space", "1 ", "12", "3", ""},
        {"list 0", "1", "0", "", ""},
        {"reversed", "5", "4", "5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemSequence(c.delo, c.list, c.literalist), c.sequence);
        if (c.writable) {
            EXPECT_EQ(oracle::Addlists(oracle::Convertpasslist(c.literalist), std::string(c.delo),
                                       std::string(c.list)),
                      c.sequence);
        }
    }
}

TEST(Addlists, SuffixesGoOnWithApostrophesAfterTheTwentyNinthLetter) {
    const std::string sequence = itemSequence("5", "5", repeated("5", 31));
    EXPECT_EQ(sequence, "5 5а 5б 5в 5г 5д 5е 5ж 5з 5и 5к 5л 5м 5н 5о 5п 5р 5с 5т 5у 5ф 5х 5ц "
                        "5ч 5ш 5щ 5ы 5э 5ю 5я 5а' 5б' ");

    std::string suffix;
    appendLiterSuffix(suffix, 57);
    EXPECT_EQ(suffix, "я'");
    suffix.clear();
    appendLiterSuffix(suffix, 58);
    EXPECT_EQ(suffix, "а''");
}

TEST(ItemSequence, CountsItemsAndTextWithoutWritingThem) {
    const struct {
        std::string_view delo;
        std::string_view list;
        std::string literalist;
    } cases[] = {
        {"1", "12", "3 3 7"},
        {"8", "12", "9-11 10 10 10-100"},
        {"95", "1005", "100-1000 999 1000"},
        {"1", "3", repeated("2", 130)},
        {"2147483600", "2147483647", "2147483640-2147483647 2147483647"},
        {"0", "3", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delo << ".." << c.list);
        const ItemSequence items(readInventoryRange(c.delo, c.list), parseNumberList(c.literalist));
        const std::string text = Addlists(items);
        EXPECT_EQ(items.textLength(), std::int64_t(text.size()));
        EXPECT_EQ(items.itemCount(), std::count(text.begin(), text.end(), ' '));
        EXPECT_EQ(items.range().size(), readInventoryRange(c.delo, c.list).size());
        for (const auto& lettered : items.letteredNumbers())
            EXPECT_EQ(items.letterCount(lettered.number), lettered.letters);
    }
}

TEST(ItemSequence, RefusesMoreThanTwoMillionItems) {
    const auto build = [](std::string_view delo, std::string_view list, std::string literalist) {
        return [=] { ItemSequence(readInventoryRange(delo, list), parseNumberList(literalist)); };
    };
    const auto tooMany =
        ThrowsMessage<InventoryTooLarge>("Опись слишком велика: не более 2000000 единиц хранения.");

    EXPECT_NO_THROW(build("1", "2000000", "")());
    EXPECT_NO_THROW(build("1", "1999999", "1")());
    EXPECT_THAT(build("1", "2000001", ""), tooMany);
    EXPECT_THAT(build("1", "1999999", "1 1"), tooMany);
    EXPECT_THAT(build("1", "2147483647", ""), tooMany);
    EXPECT_THAT(build("1", "10", repeated("1-10", 200'000)), tooMany);
    EXPECT_THAT(build("5", "5", repeated("$80000000-$7FFFFFFF", 2'000'000)), tooMany);
}

TEST(ItemSequence, RefusesATextThatApostrophesWouldBlowUp) {
    // 80000 letter items of one number carry about 80000^2 / 58 apostrophes (110 MB).
    const auto build = [](int letters) {
        return [=] {
            ItemSequence(readInventoryRange("5", "5"), parseNumberList(repeated("5", letters)));
        };
    };
    EXPECT_THAT(build(80'000), ThrowsMessage<InventoryTooLarge>(HasSubstr("литерных дел")));
    // 40000 of them stay below the bound (about 28 MB).
    const ItemSequence items(readInventoryRange("5", "5"), parseNumberList(repeated("5", 40'000)));
    EXPECT_LE(items.textLength(), maxItemTextLength);
    EXPECT_EQ(items.textLength(), std::int64_t(Addlists(items).size()));
}

} // namespace
} // namespace talvinor::engine
