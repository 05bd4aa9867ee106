// UTF-8 decoding one step at a time: the valid forms and the extent of every kind of invalid
// sequence.
#include "text/utf8.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace talvinor::text {
namespace {

struct StepCase {
    const char* name;
    std::string bytes;
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Decode : public testing::TestWithParam<StepCase> {};

TEST_P(Utf8Decode, FirstStep) {
    const auto& c = GetParam();
    const auto step = decodeUtf8(c.bytes, 0);
    EXPECT_EQ(step.valid, c.valid);
    EXPECT_EQ(step.length, c.length);
    EXPECT_EQ(std::uint32_t(step.codePoint), std::uint32_t(c.codePoint));
}

constexpr char32_t fffd = replacementCodePoint;

INSTANTIATE_TEST_SUITE_P(
    Valid, Utf8Decode,
    testing::Values(StepCase{"Nul", std::string(1, '\0'), 0, 1, true},
                    StepCase{"Ascii", "A!", U'A', 1, true},
                    StepCase{"LastOneByte", "\x7F", 0x7F, 1, true},
                    StepCase{"FirstTwoByte", "\xC2\x80", 0x80, 2, true},
                    StepCase{"Cyrillic", "\xD0\x94x", 0x0414, 2, true},
                    StepCase{"LastTwoByte", "\xDF\xBF", 0x7FF, 2, true},
                    StepCase{"FirstThreeByte", "\xE0\xA0\x80", 0x800, 3, true},
                    StepCase{"BelowSurrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
                    StepCase{"AboveSurrogates", "\xEE\x80\x80", 0xE000, 3, true},
                    StepCase{"NonCharacterIsAScalarValue", "\xEF\xBF\xBF", 0xFFFF, 3, true},
                    StepCase{"FirstFourByte", "\xF0\x90\x80\x80", 0x10000, 4, true},
                    StepCase{"Emoji", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
                    StepCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true}),
    [](const testing::TestParamInfo<StepCase>& c) { return c.param.name; });

INSTANTIATE_TEST_SUITE_P(Invalid, Utf8Decode,
                         testing::Values(
                             // Bytes that begin no encoding.
                             StepCase{"BareContinuationFirst", "\x80\x80", fffd, 1, false},
                             StepCase{"BareContinuationLast", "\xBF", fffd, 1, false},
                             StepCase{"LeadC0", "\xC0\xAF", fffd, 1, false},
                             StepCase{"LeadC1", "\xC1\xBF", fffd, 1, false},
                             StepCase{"LeadF5", "\xF5\x80\x80\x80", fffd, 1, false},
                             StepCase{"LeadFF", "\xFF", fffd, 1, false},
                             // Overlong forms stop at the byte that makes them overlong.
                             StepCase{"OverlongThreeByte", "\xE0\x80\xAF", fffd, 1, false},
                             StepCase{"OverlongThreeByteHighest", "\xE0\x9F\xBF", fffd, 1, false},
                             StepCase{"OverlongFourByte", "\xF0\x8F\xBF\xBF", fffd, 1, false},
                             // Above U+10FFFF.
                             StepCase{"AboveLastCodePoint", "\xF4\x90\x80\x80", fffd, 1, false},
                             // An encoded surrogate is one invalid sequence of three bytes.
                             StepCase{"FirstHighSurrogate", "\xED\xA0\x80", fffd, 3, false},
                             StepCase{"LastLowSurrogate", "\xED\xBF\xBFz", fffd, 3, false},
                             StepCase{"CutSurrogate", "\xED\xA0", fffd, 2, false},
                             // A cut sequence covers what is there.
                             StepCase{"CutTwoByteAtEnd", "\xD0", fffd, 1, false},
                             StepCase{"CutThreeByteAtEnd", "\xE2\x8E", fffd, 2, false},
                             StepCase{"CutFourByteAtEnd", "\xF0\x9F\x98", fffd, 3, false},
                             StepCase{"CutBeforeAscii", "\xE2\x8E<", fffd, 2, false},
                             StepCase{"CutBeforeLead", "\xF0\x9F\xD0\x94", fffd, 2, false},
                             StepCase{"LeadBeforeLead", "\xD0\xD0\x94", fffd, 1, false}),
                         [](const testing::TestParamInfo<StepCase>& c) { return c.param.name; });

TEST(Utf8Decode, StepsFromAnyPositionAndStaysInside) {
    // Steps through mixed text and never reads past its end: the view ends inside a sequence.
    const std::string text = "a\xD0\x94\xED\xA0\x80\xF0\x9F\x98\x80\xE2\x8E";
    const std::string_view cut(text.data(), text.size() - 1);
    std::vector<std::size_t> lengths;
    std::vector<bool> valid;
    for (std::size_t i = 0; i < cut.size();) {
        const auto step = decodeUtf8(cut, i);
        lengths.push_back(step.length);
        valid.push_back(step.valid);
        i += step.length;
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 3, 4, 1}));
    EXPECT_EQ(valid, (std::vector<bool>{true, true, false, true, false}));
}

TEST(Utf8Encode, EveryLengthRoundTrips) {
    for (char32_t cp : {U'\0', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800),
                        char32_t(0xD7FF), char32_t(0xE000), char32_t(0xFFFD), char32_t(0xFFFF),
                        char32_t(0x10000), char32_t(0x10FFFF)}) {
        SCOPED_TRACE(std::uint32_t(cp));
        std::string out = "x";
        appendUtf8(out, cp);
        const auto step = decodeUtf8(out, 1);
        EXPECT_TRUE(step.valid);
        EXPECT_EQ(step.length, out.size() - 1);
        EXPECT_EQ(std::uint32_t(step.codePoint), std::uint32_t(cp));
    }
}

TEST(Utf8Encode, WritesTheShortestForm) {
    struct Case {
        char32_t codePoint;
        std::string bytes;
    } cases[] = {
        {U'A', "A"}, {0x0414, "\xD0\x94"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F4C1, "\xF0\x9F\x93\x81"}};
    for (const auto& c : cases) {
        std::string out;
        appendUtf8(out, c.codePoint);
        EXPECT_EQ(out, c.bytes);
    }
}

} // namespace
} // namespace talvinor::text
