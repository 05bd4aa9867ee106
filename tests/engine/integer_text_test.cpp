#include "engine/integer_text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace talvinor::engine {
namespace {

struct IntegerCase {
    std::string_view text;
    std::optional<std::int32_t> value;
};

constexpr std::optional<std::int32_t> none = std::nullopt;

TEST(IntegerText, ReadsEveryWrittenForm) {
    const IntegerCase cases[] = {
        // Decimal and its 32-bit limits.
        {"0", 0},
        {"7", 7},
        {"-0", 0},
        {"+7", 7},
        {"-7", -7},
        {"010", 10}, // a leading zero is no octal prefix
        {"2147483647", INT32_MAX},
        {"2147483648", none},
        {"-2147483648", INT32_MIN},
        {"-2147483649", none},
        {"+2147483648", none},
        {"00000000000000002147483647", INT32_MAX},
        {"99999999999999999999999", none},
        // Leading blanks are spaces and tabs only; nothing may follow the digits.
        {"  7", 7},
        {"\t\t7", 7},
        {" \t -7", -7},
        {"\n7", none},
        {"7 ", none},
        {"7\t", none},
        {"- 7", none},
        {"", none},
        {" ", none},
        {"-", none},
        {"+", none},
        {"+-1", none},
        {"--1", none},
        {"1,5", none},
        {"5а", none},
        {"1e3", none},
        {"12abc", none},
        // Hexadecimal: every prefix, both cases, two's complement over all 32 bits.
        {"$FFFFFFFF", -1},
        {"$ffffffff", -1},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$100000000", none},
        {"$000000000000FF", 255},
        {"$A", 10},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0X1f", 31},
        {"-$1", -1},
        {"+$A", 10},
        {"-0x10", -16},
        {" $A", 10},
        {"$", none},
        {"x", none},
        {"0x", none},
        {"-0x", none},
        {"$-1", none},
        {"0x1G", none},
        {"00x10", none},
        {"0b101", none},
        // Binary and octal.
        {"%101", 5},
        {"%11111111111111111111111111111111", -1},
        {"%100000000000000000000000000000000", none},
        {"%", none},
        {"%102", none},
        {"&17", 15},
        {"&37777777777", -1},
        {"&40000000000", none},
        {"&8", none},
        {"&", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text «" << c.text << "»");
        EXPECT_EQ(readIntegerText(c.text), c.value);
    }
}

TEST(IntegerText, NoIntegerTextCountsAsZero) {
    EXPECT_EQ(integerTextOrZero("1 "), 0);
    EXPECT_EQ(integerTextOrZero("abc"), 0);
    EXPECT_EQ(integerTextOrZero(" 12"), 12);
    EXPECT_EQ(integerTextOrZero("$FFFFFFFF"), -1);
}

} // namespace
} // namespace talvinor::engine
