#pragma once

#include <string>

// Declared only, so that the tests without GoogleTest (the QtTest programs) can include this.
namespace testing {
class AssertionResult;
} // namespace testing

namespace talvinor::test {

// The first differing byte of two texts (offset, line and column) with some context on both
// sides, control characters shown escaped; empty when the texts are equal.
std::string firstDifference(const std::string& expected, const std::string& actual);

// A whole part or file against its literal expected text, failing with its first difference:
// EXPECT_PRED_FORMAT2(samePart, expected, actual), or EXPECT_PART_EQ(expected, actual).
::testing::AssertionResult samePart(const char* expectedExpression, const char* actualExpression,
                                    const std::string& expected, const std::string& actual);

} // namespace talvinor::test

#define EXPECT_PART_EQ(expected, actual)                                                           \
    EXPECT_PRED_FORMAT2(::talvinor::test::samePart, expected, actual)
