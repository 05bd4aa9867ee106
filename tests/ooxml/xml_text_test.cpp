#include "ooxml/xml_text.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace talvinor::ooxml::xml {
namespace {

const std::string box = "\xE2\x8E\x95"; // U+2395

// Each option against the same text with and without it, so that a case fails when the option
// does nothing or does more than it names.
TEST(XmlEscaper, EachOptionChangesWhatItNamesAndNothingElse) {
    using enum Controls;
    using enum Malformed;
    struct Case {
        const char* name;
        Escaping escaping;
        std::string text;
        std::string escaped;
        bool replaced;
    } cases[] = {
        {"NothingAsReferences", {""}, "\"%&'<>\t\n\r", "\"%&'<>\t\n\r", false},
        {"EveryReference",
         {"\"%&'<>\t\n\r"},
         "\"%&'<>\t\n\r",
         "&quot;&#37;&amp;&apos;&lt;&gt;&#9;&#10;&#13;",
         false},
        {"OnlyTheListedOnes", {"&\r"}, "a&b<c\rd\"", "a&amp;b<c&#13;d\"", false},
        {"ReferenceEscapedWithoutKeeping", {"&<"}, "&amp;&lt;", "&amp;amp;&amp;lt;", false},
        {"ReferencesWrittenHereKept",
         {"&<", xmlCharacters, eachByte, true},
         "&amp;&lt;",
         "&amp;&lt;",
         false},
        {"ReferenceNotWrittenHereEscaped",
         {"&", xmlCharacters, eachByte, true},
         "&amp;&lt;&#37;",
         "&amp;&amp;lt;&amp;#37;",
         false},
        {"ReferenceCutAtTheEndEscaped",
         {"&", xmlCharacters, eachByte, true},
         "&amp",
         "&amp;amp",
         false},
        {"C0ControlReplacedEither",
         {"", xmlCharacters},
         std::string("a\x01\0b", 4),
         "a" + box + box + "b",
         true},
        {"DelAndC1KeptAsXmlCharacters",
         {"", xmlCharacters},
         "\x7F\xC2\x85\xC2\x9F",
         "\x7F\xC2\x85\xC2\x9F",
         false},
        {"DelAndC1ReplacedWithoutC1",
         {"", withoutC1},
         "~\x7F\xC2\x85\xC2\x9F\xC2\xA0",
         "~" + box + box + box + "\xC2\xA0",
         true},
        {"NoncharactersReplacedEither",
         {"", withoutC1},
         "\xEF\xBF\xBE\xEF\xBF\xBD",
         box + "\xEF\xBF\xBD",
         true},
        {"EncodedSurrogateByteByByte",
         {"", xmlCharacters, eachByte},
         "a\xED\xA0\x80z",
         "a" + box + box + box + "z",
         true},
        {"EncodedSurrogateAsOneSequence",
         {"", xmlCharacters, eachSequence},
         "a\xED\xA0\x80z",
         "a" + box + "z",
         true},
        {"CutSequenceByteByByte",
         {"<", xmlCharacters, eachByte},
         "\xE2\x8E<",
         box + box + "&lt;",
         true},
        {"CutSequenceAsOne", {"<", xmlCharacters, eachSequence}, "\xE2\x8E<", box + "&lt;", true},
        {"ValidCharactersStay",
         {"&", withoutC1, eachSequence},
         "п\xF0\x9F\x98\x80" + box,
         "п\xF0\x9F\x98\x80" + box,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Escaper escaper(c.escaping);
        std::string out = "before|";
        const auto result = escaper.append(out, c.text);
        EXPECT_EQ(out, "before|" + c.escaped);
        EXPECT_EQ(result.replaced, c.replaced);
        EXPECT_FALSE(result.truncated);
        EXPECT_EQ(escaper.escaped(c.text), c.escaped);
    }
}

TEST(XmlEscaper, CutCountsEachReferenceAndEachReplacementAsOneCharacter) {
    struct Case {
        const char* name;
        Escaping escaping;
        std::string text;
        std::size_t limit;
        std::string escaped;
        bool truncated;
    } cases[] = {
        {"WithinTheLimit", {"&"}, "a&b", 3, "a&amp;b", false},
        {"ReferenceAndReplacement",
         {"&"},
         "&\x01"
         "ab",
         3,
         "&amp;" + box + "a",
         true},
        {"NoCharacterSplit", {""}, "ппп", 2, "пп", true},
        {"EachByteOfMalformedUtf8",
         {"", Controls::xmlCharacters, Malformed::eachByte},
         "\xE2\x8Ez",
         2,
         box + box,
         true},
        {"NothingTaken", {""}, "a", 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const auto result = Escaper(c.escaping).append(out, c.text, c.limit);
        EXPECT_EQ(out, c.escaped);
        EXPECT_EQ(result.truncated, c.truncated);
    }
}

TEST(XmlEscaper, RefusesACharacterItHasNoReferenceFor) {
    for (const char* listed : {"a", "&;", " ", "\x01"}) {
        SCOPED_TRACE(listed);
        EXPECT_THROW(Escaper(Escaping{listed}), std::invalid_argument);
    }
}

} // namespace
} // namespace talvinor::ooxml::xml
