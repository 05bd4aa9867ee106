#include "store/ini.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvinor::store {
namespace {

using test::firstDifference;

// A byte string from a literal that may hold NUL bytes.
template <std::size_t N> std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// Rewrites a file without changing anything: what a save does to the lines it does not own.
std::string rewritten(std::string_view bytes) {
    return IniDocument::fromBytes(bytes).toBytes();
}

std::vector<std::pair<std::string, std::string>> keysOf(const IniDocument& ini,
                                                        std::string_view section) {
    std::vector<std::pair<std::string, std::string>> keys;
    ini.forEachKey(section, [&](std::string_view key, std::string_view value) {
        keys.emplace_back(key, value);
    });
    return keys;
}

TEST(IniReading, LinesAndValues) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> expected; // value of [S] k
    };
    const Case cases[] = {
        {"plain", "[S]\nk=v\n", "v"},
        {"spaces and control characters around line, key and value",
         " \t[S]\x01\r\n\t k \t= \x02 v w \t\x7f\n", "v w \t\x7f"},
        {"value up to the line end, later equal signs included", "[S]\nk=a=b\n", "a=b"},
        {"empty value", "[S]\nk=\n", ""},
        {"double quotes", "[S]\nk=\" v \"\n", " v "},
        {"apostrophes", "[S]\nk=' v '\n", " v "},
        {"two marks alone", "[S]\nk=\"\"\n", ""},
        {"one mark alone stays", "[S]\nk=\"\n", "\""},
        {"different marks stay", "[S]\nk=\"v'\n", "\"v'"},
        {"only the outer pair goes", "[S]\nk=\"\"v\"\"\n", "\"v\""},
        {"letter case of section and key", "[s]\nK=v\n", "v"},
        {"comment is no key", "[S]\n;k=v\n", std::nullopt},
        {"comment after spaces", "[S]\n  ;k=v\n", std::nullopt},
        {"line without equal sign is no key", "[S]\nk\n", std::nullopt},
        {"lines before the first section are ignored", "k=v\n[S]\n", std::nullopt},
        {"key of another section", "[T]\nk=v\n[S]\nx=1\n", std::nullopt},
        {"section name is taken between the brackets as it is", "[ S ]\nk=v\n", std::nullopt},
        {"a bracket alone starts no section", "[S]\n[\nk=v\n", "v"},
        {"lone CR ends a line", "[S]\rk=v\rx=1", "v"},
        {"no line break at the end", "[S]\nk=v", "v"},
        {"first of a repeated key", "[S]\nk=1\nk=2\n", "1"},
        {"first of a repeated section", "[S]\nj=0\n[T]\n[S]\nk=2\n", std::nullopt},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "v"},
        {"invalid UTF-8 passes through", "[S]\nk=\xFF\xC3(\n", "\xFF\xC3("},
        {"Cyrillic", "[S]\nk=\xD0\xB4\xD0\xB0\n", "\xD0\xB4\xD0\xB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IniDocument::fromBytes(c.file).value("S", "k"), c.expected);
    }
}

TEST(IniReading, ForEachKeyListsTheFirstSectionsKeysInOrder) {
    const auto ini = IniDocument::fromBytes("[L]\nCount=2\n; note\nItem1='b'\nfree\nItem0=a\n"
                                            "[M]\nx=1\n[l]\nItem0=late\n");
    using Keys = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(keysOf(ini, "l"), (Keys{{"Count", "2"}, {"Item1", "b"}, {"Item0", "a"}}));
    EXPECT_TRUE(keysOf(ini, "absent").empty());
    EXPECT_TRUE(ini.hasSection("m"));
    EXPECT_FALSE(ini.hasSection("N"));
    // As written: stripped, the quotation marks kept.
    Keys written;
    ini.forEachKeyAsWritten("L", [&](std::string_view key, std::string_view value) {
        written.emplace_back(key, value);
    });
    EXPECT_EQ(written, (Keys{{"Count", "2"}, {"Item1", "'b'"}, {"Item0", "a"}}));
}

TEST(IniWriting, NewDocumentLayout) {
    IniDocument ini;
    ini.setValue("A", "x", "1");
    ini.setValue("A", "y", "");
    ini.setValue("B", "z", " spaced ");
    ini.setValue("A", "w", "last");
    const std::string expected = "[A]\r\nx=1\r\ny=\r\nw=last\r\n"
                                 "\r\n"
                                 "[B]\r\nz= spaced \r\n";
    EXPECT_EQ(firstDifference(expected, ini.toBytes()), "");
}

TEST(IniWriting, EmptyDocumentIsAnEmptyFile) {
    EXPECT_EQ(IniDocument().toBytes(), "");
    EXPECT_EQ(rewritten(""), "");
    EXPECT_EQ(rewritten("\r\n \n\t\n"), "");
}

// Empty lines are not kept: the writer lays out one between sections and none elsewhere.
// Every other line keeps its place among the others, comments and foreign lines included; a
// line belongs to the section above it, and lines before the first section lead straight into
// it.
TEST(IniWriting, RewriteKeepsEveryLineInItsPlaceAndLaysOutEmptyLines) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"LF and extra empty lines", "[A]\n\n\nx=1\n\n[B]\ny=2\n\n\n",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        {"sections without empty line between", "[A]\r\n[B]\r\n[C]",
         "[A]\r\n\r\n[B]\r\n\r\n[C]\r\n"},
        {"lines before the first section", "; head\n\nfree=1\n\n[A]\nx=1\n",
         "; head\r\nfree=1\r\n[A]\r\nx=1\r\n"},
        {"only lines before any section", "a\n;b\n", "a\r\n;b\r\n"},
        {"comment above a section stays at the end of the one before",
         "[A]\nx=1\n\n; about B\n[B]\n", "[A]\r\nx=1\r\n; about B\r\n\r\n[B]\r\n"},
        {"foreign lines keep their text, stripped at the ends",
         "[A]\n  no key here \t\n k = v \n;c=1\n", "[A]\r\nno key here\r\nk = v\r\n;c=1\r\n"},
        {"repeated sections and keys stay", "[A]\nx=1\nx=2\n[a]\nx=3\n",
         "[A]\r\nx=1\r\nx=2\r\n\r\n[a]\r\nx=3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstDifference(c.expected, rewritten(c.file)), "");
    }
}

TEST(IniWriting, UpdatesInPlaceAndAddsAtTheEndOfTheSection) {
    auto ini = IniDocument::fromBytes("; top\n"
                                      "[Main]\n"
                                      "Foreign=keep\n"
                                      "KEY = old\n"
                                      "; comment in main\n"
                                      "[Other]\n"
                                      "key=untouched\n");
    ini.setValue("main", "Key", "new");
    ini.setValue("MAIN", "Added", "a");
    ini.setValue("New", "k", "n");
    const std::string expected = "; top\r\n"
                                 "[Main]\r\n"
                                 "Foreign=keep\r\n"
                                 "Key=new\r\n"
                                 "; comment in main\r\n"
                                 "Added=a\r\n"
                                 "\r\n"
                                 "[Other]\r\n"
                                 "key=untouched\r\n"
                                 "\r\n"
                                 "[New]\r\n"
                                 "k=n\r\n";
    EXPECT_EQ(firstDifference(expected, ini.toBytes()), "");
}

TEST(IniWriting, RepeatedNamesUpdateTheFirstAndReadItBack) {
    auto ini = IniDocument::fromBytes("[S]\nk=1\nk=2\n[T]\n[s]\nk=3\n");
    ini.setValue("S", "k", "new");
    EXPECT_EQ(ini.value("S", "k"), "new");
    EXPECT_EQ(
        firstDifference("[S]\r\nk=new\r\nk=2\r\n\r\n[T]\r\n\r\n[s]\r\nk=3\r\n", ini.toBytes()), "");
}

TEST(IniWriting, RemoveSectionRemovesEveryCopyWithItsLines) {
    auto ini = IniDocument::fromBytes("[L]\nCount=1\n; inside\n[A]\nx=1\n[l]\nItem0=2\n[B]\n");
    ini.removeSection("L");
    EXPECT_FALSE(ini.hasSection("L"));
    EXPECT_EQ(firstDifference("[A]\r\nx=1\r\n\r\n[B]\r\n", ini.toBytes()), "");
    ini.appendSection("L");
    ini.appendKey("Count", "0");
    EXPECT_EQ(firstDifference("[A]\r\nx=1\r\n\r\n[B]\r\n\r\n[L]\r\nCount=0\r\n", ini.toBytes()),
              "");
}

TEST(IniWriting, LineBreaksInsideAValueCannotForgeLines) {
    IniDocument ini;
    ini.setValue("S", "k", "a\r\n[Evil]\nx=1");
    EXPECT_EQ(ini.toBytes(), "[S]\r\nk=a  [Evil] x=1\r\n");
    EXPECT_FALSE(IniDocument::fromBytes(ini.toBytes()).hasSection("Evil"));
}

TEST(IniEncoding, ByteOrderMarkDecidesAndIsWrittenBack) {
    struct Case {
        const char* name;
        std::string file;
        IniEncoding encoding;
    };
    const Case cases[] = {
        {"UTF-8 without mark", "[S]\r\nk=\xD0\xB4\r\n", IniEncoding::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBF[S]\r\nk=\xD0\xB4\r\n", IniEncoding::Utf8WithBom},
        {"UTF-16 LE", bytes("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x34\x04\r\0\n\0"),
         IniEncoding::Utf16Le},
        {"UTF-16 BE", bytes("\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\x04\x34\0\r\0\n"),
         IniEncoding::Utf16Be},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ini = IniDocument::fromBytes(c.file);
        EXPECT_EQ(ini.encoding(), c.encoding);
        EXPECT_EQ(ini.value("s", "K"), "\xD0\xB4");
        EXPECT_EQ(ini.toBytes(), c.file);
    }
}

TEST(IniEncoding, Utf16RoundTripOfEveryKindOfCharacter) {
    // ASCII, Cyrillic, a character outside the basic plane (a surrogate pair in UTF-16).
    const std::string value = "a \xD0\x94\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x93\x81";
    for (auto encoding : {IniEncoding::Utf16Le, IniEncoding::Utf16Be}) {
        SCOPED_TRACE(int(encoding));
        IniDocument ini;
        ini.setEncoding(encoding);
        ini.setValue("S", "k", value);
        const auto written = ini.toBytes();
        // The mark, then 18 units: "[S]", CR LF, "k=", 7 characters of one unit, one pair, CR LF.
        EXPECT_EQ(written.size(), 2u + 2 * 18);
        auto back = IniDocument::fromBytes(written);
        EXPECT_EQ(back.encoding(), encoding);
        EXPECT_EQ(back.value("S", "k"), value);
        EXPECT_EQ(back.toBytes(), written);
    }
}

TEST(IniEncoding, BrokenUtf16BecomesReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    // "[S]\nk=" then a lone low surrogate, a lone high surrogate before "x", and an odd byte.
    const auto ini =
        IniDocument::fromBytes(bytes("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xDC\x00\xD8x\0!"));
    EXPECT_EQ(ini.value("S", "k"), replacement + replacement + "x" + replacement);
}

TEST(IniEncoding, InvalidUtf8WrittenAsUtf16BecomesReplacementCharacters) {
    IniDocument ini;
    ini.setEncoding(IniEncoding::Utf16Le);
    // A stray continuation byte, a cut sequence, an overlong form and an encoded surrogate.
    ini.setValue("S", "k", "\x80|\xD0|\xC0\xAF|\xED\xA0\x80");
    const auto back = IniDocument::fromBytes(ini.toBytes());
    EXPECT_EQ(back.value("S", "k"), "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|"
                                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace talvinor::store
