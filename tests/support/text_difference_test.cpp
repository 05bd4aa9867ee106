#include "support/text_difference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::test {
namespace {

using ::testing::HasSubstr;

TEST(TextDifference, EveryDifferenceIsFoundEvenAtTheEdges) {
    const struct {
        const char* name;
        std::string expected, actual;
        const char* where;
    } cases[] = {
        {"first byte", "abc", "xbc", "at byte 0 (line 1, column 1; lengths 3 and 3)"},
        {"last byte", "abc", "abx", "at byte 2 (line 1, column 3; lengths 3 and 3)"},
        {"actual is a prefix", "abc", "ab", "at byte 2 (line 1, column 3; lengths 3 and 2)"},
        {"expected is a prefix", "ab", "abc", "at byte 2 (line 1, column 3; lengths 2 and 3)"},
        {"empty against text", "", "a", "at byte 0 (line 1, column 1; lengths 0 and 1)"},
        {"after line ends", "a\r\nb\nc", "a\r\nb\nd",
         "at byte 5 (line 3, column 1; lengths 6 and 6)"},
        {"a NUL byte", std::string("a\0b", 3), std::string("a\0c", 3), "at byte 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(firstDifference(c.expected, c.actual), HasSubstr(c.where));
        EXPECT_FALSE(samePart("e", "a", c.expected, c.actual));
    }
    EXPECT_EQ(firstDifference("same", "same"), "");
    EXPECT_TRUE(samePart("e", "a", "", ""));
}

TEST(TextDifference, ShowsTheContextWithControlBytesVisible) {
    const std::string expected = std::string(60, 'x') + "<a>\r\n\t</a>";
    const std::string actual = std::string(60, 'x') + "<b>\r\n\t</b>";
    EXPECT_EQ(firstDifference(expected, actual),
              "first difference at byte 61 (line 1, column 62; lengths 70 and 70)\n"
              " expected: [" +
                  std::string(39, 'x') + "<a>\\r\\n\\t</a>]\n   actual: [" + std::string(39, 'x') +
                  "<b>\\r\\n\\t</b>]");
    EXPECT_THAT(std::string(samePart("styles", "stylesPart()", expected, actual).message()),
                HasSubstr("stylesPart() differs from styles: first difference at byte 61"));
}

} // namespace
} // namespace talvinor::test
