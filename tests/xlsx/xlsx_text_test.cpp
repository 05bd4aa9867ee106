#include "xlsx/xlsx_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace talvinor::xlsx {
namespace {

// What the appender adds to text already there, which it must keep.
std::string appended(void (*append)(std::string&, double), double value) {
    std::string out = "<v>";
    append(out, value);
    EXPECT_EQ(out.substr(0, 3), "<v>");
    return out.substr(3);
}

TEST(XlsxNumbers, GeneralWith17Digits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {10, "10"},
        {16, "16"},
        {10.5, "10.5"},
        {0.7, "0.69999999999999996"},
        {0.787401575, "0.78740157499999996"},
        {0.3, "0.29999999999999999"},
        {1e21, "1e+21"},
        {-0.25, "-0.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(appended(appendGeneral17, c.value), c.text);
    }
}

TEST(XlsxNumbers, NumberCellsWith15Digits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12, "12"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {0, "0"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1e+15"},
        {1234567890123456, "1.23456789012346e+15"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {-2147483648.0, "-2147483648"},
        {1e-7, "1e-07"},
        {0.0001, "0.0001"},
        {123456.7890123456, "123456.789012346"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(appended(appendNumber15, c.value), c.text);
    }
}

TEST(XlsxNumbers, FixedWithTwoDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {24, "24.00"},     {15, "15.00"},   {13.365, "13.37"}, {6.7464, "6.75"},
        {13.128, "13.13"}, {0.004, "0.00"}, {-1.005, "-1.00"}, {1234567.891, "1234567.89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(appended(appendFixed2, c.value), c.text);
    }
}

TEST(XlsxCellNames, ColumnLettersAndRowNumbers) {
    struct Case {
        int row, column;
        const char* name;
    } cases[] = {
        {0, 0, "A1"},
        {0, 25, "Z1"},
        {1, 26, "AA2"},
        {21, 11, "L22"},
        {0, 701, "ZZ1"},
        {0, 702, "AAA1"},
        {1048575, 16383, "XFD1048576"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellName(c.row, c.column), c.name);
    }
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
    bool replaced;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class XlsxEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(XlsxEscape, Text) {
    std::string out;
    const auto result = cellText.append(out, GetParam().text);
    EXPECT_EQ(out, GetParam().escaped);
    EXPECT_EQ(result.replaced, GetParam().replaced);
    EXPECT_FALSE(result.truncated);
}

const std::string box = "\xE2\x8E\x95"; // U+2395

INSTANTIATE_TEST_SUITE_P(
    Cases, XlsxEscape,
    testing::Values(EscapeCase{"SixCharacters", "\"%&'<>", "&quot;&#37;&amp;&apos;&lt;&gt;", false},
                    EscapeCase{"ExistingReferencesKept", "&quot;&#37;&amp;&apos;&lt;&gt;",
                               "&quot;&#37;&amp;&apos;&lt;&gt;", false},
                    EscapeCase{"OtherReferencesEscaped", "&nbsp; &#38; &amp &AMP;",
                               "&amp;nbsp; &amp;#38; &amp;amp &amp;AMP;", false},
                    EscapeCase{"LineBreaksAndTabStay", "a\nb\r\nc\td", "a\nb\r\nc\td", false},
                    EscapeCase{"Cyrillic", "Проверка наличия п123", "Проверка наличия п123", false},
                    EscapeCase{"FourByteCharacter", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", false},
                    EscapeCase{"ControlCharacter",
                               "a\x01"
                               "b",
                               "a" + box + "b", true},
                    EscapeCase{"NulAndEscape", std::string("a\0\x1B", 3), "a" + box + box, true},
                    EscapeCase{"Delete", "a\x7F", "a" + box, true},
                    EscapeCase{"C1Control", "a\xC2\x85", "a" + box, true},
                    EscapeCase{"NonCharacterFFFE", "a\xEF\xBF\xBE", "a" + box, true},
                    EscapeCase{"NonCharacterFFFF", "a\xEF\xBF\xBF", "a" + box, true},
                    EscapeCase{"LastAllowedBelowThem", "\xEF\xBF\xBD", "\xEF\xBF\xBD", false},
                    EscapeCase{"EncodedSurrogateIsOneCharacter", "a\xED\xA0\x80z", "a" + box + "z",
                               true},
                    EscapeCase{"LoneContinuationByte", "a\x80z", "a" + box + "z", true},
                    EscapeCase{"OverlongSlash", "\xC0\xAF", box + box, true},
                    EscapeCase{"CutSequenceAtEnd", "ab\xD0", "ab" + box, true},
                    EscapeCase{"CutSequenceBeforeAscii", "\xE2\x8E<", box + "&lt;", true},
                    EscapeCase{"AboveUnicode", "\xF4\x90\x80\x80", box + box + box + box, true}),
    [](const testing::TestParamInfo<EscapeCase>& c) { return c.param.name; });

TEST(XlsxTruncation, CountsCharactersAndNeverSplitsOne) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept; // what stays before escaping
        bool truncated;
    } cases[] = {
        {"ExactlyTheLimit", std::string(maxTextLength, 'a'), std::string(maxTextLength, 'a'),
         false},
        {"OneOver", std::string(maxTextLength + 1, 'a'), std::string(maxTextLength, 'a'), true},
        {"CyrillicCountsAsOne", std::string(maxTextLength - 1, 'a') + "пп",
         std::string(maxTextLength - 1, 'a') + "п", true},
        {"CyrillicWithinLimit", std::string(maxTextLength - 2, 'a') + "пп",
         std::string(maxTextLength - 2, 'a') + "пп", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const auto result = cellText.append(out, c.text, maxTextLength);
        EXPECT_EQ(result.truncated, c.truncated);
        EXPECT_TRUE(out == c.kept) << "kept " << out.size() << " bytes";
    }
}

TEST(XlsxTruncation, EscapedCharactersCountOnceEach) {
    // The limit is on the text's characters, not on the references they become.
    std::string out;
    const auto result = cellText.append(out, std::string(5, '&') + "xyz", 6);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(out, "&amp;&amp;&amp;&amp;&amp;x");
}

} // namespace
} // namespace talvinor::xlsx
