// The ASCII case-insensitive comparison of INI names and automation member names.
#include "text/ascii_case.h"

#include <gtest/gtest.h>
#include <string>

namespace talvinor::text {
namespace {

TEST(AsciiCase, EqualButForAsciiLetterCase) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"same", "Visible", "Visible", true},
        {"letters differ in case", "InsertParagraphAfter", "insertparagraphafter", true},
        {"first and last letters", "AZaz", "azAZ", true},
        {"both empty", "", "", true},
        {"prefix", "Add", "Ad", false},
        {"longer", "Text", "Texts", false},
        // 0x5B/0x7B and 0x40/0x60 differ by the case bit but are no letters.
        {"brackets", "[", "{", false},
        {"at and backquote", "@", "`", false},
        // Cyrillic letters are bytes here: only the same bytes match.
        {"cyrillic same", "\xD0\x94", "\xD0\x94", true},
        {"cyrillic other case", "\xD0\x94", "\xD0\xB4", false},
        {"nul inside", std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal);
    }
}

TEST(AsciiCase, LowersOnlyTheTwentySixLetters) {
    for (int c = 0; c < 256; ++c) {
        const char byte = char(c);
        const char expected = c >= 'A' && c <= 'Z' ? char(c + 32) : byte;
        EXPECT_EQ(lowerAscii(byte), expected) << c;
    }
}

} // namespace
} // namespace talvinor::text
