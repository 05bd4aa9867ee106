// Inputs the fuzzers found (tests/fuzz/docx_fuzzer.cpp).
#include "docx/docx_template.h"
#include "ooxml/zip_archive.h"
#include "support/counting_allocator.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::docx {
namespace {

using test::PeakMemory;

// A template whose settings part binds the WordprocessingML namespace to the given prefix and
// holds the variables in the given order.
std::string templateWith(const std::string& prefix, const std::vector<std::string>& variables,
                         const std::string& filler = "") {
    const std::string p = prefix + ":";
    const std::string ns =
        "xmlns:" + prefix + "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    std::string settings = "<" + p + "settings " + ns + "><" + p + "docVars>";
    for (const auto& name : variables)
        settings += "<" + p + "docVar " + p + "name=\"" + name + "\" " + p + "val=\"было\"/>";
    settings += filler + "</" + p + "docVars></" + p + "settings>";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::vector<ooxml::zip::Entry> entries = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels + "settings\" Target=\"settings.xml\"/></Relationships>"},
        {"word/document.xml", "<" + p + "document " + ns + "><" + p + "body><" + p + "fldSimple " +
                                  p + "instr=\" DOCVARIABLE director \"/>" + filler + "</" + p +
                                  "body></" + p + "document>"},
        {"word/settings.xml", settings},
    };
    return ooxml::zip::writeArchive(entries);
}

// The variables are found by walking the docVar elements by name; the walk must not outlive
// the name it walks by. It only goes past the first element when that one is another variable.
TEST(DocxFuzzRegression, VariableAfterAnotherIsFoundAndChanged) {
    struct Case {
        const char* name;
        std::string prefix;
    } cases[] = {
        {"UsualPrefix", "w"},
        {"LongPrefix", "wordprocessingml"}, // a name too long for the string's own buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = TemplatePackage::read(templateWith(c.prefix, {"other", "Director"}),
                                             PackageLimits{}, "\"sha.docx\"");
        const auto stored = package.findVariable("director");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, "Director");
        package.setVariable(*stored, "Фамилия И.О.");
        EXPECT_EQ(package.variableValue(*stored), "Фамилия И.О.");

        auto again = TemplatePackage::read(package.write(), PackageLimits{}, "\"sha-1.docx\"");
        EXPECT_EQ(again.variableValue("Director"), "Фамилия И.О.");
        EXPECT_EQ(again.variableValue("other"), "было");
    }
}

// The whole template with the variable set: the bytes written back.
std::string certificateOf(const std::string& bytes, const PackageLimits& limits = {},
                          std::string_view value = "Фамилия И.О.") {
    auto package = TemplatePackage::read(bytes, limits, "\"sha.docx\"");
    package.setVariable("director", value);
    return package.write();
}

std::string part(const std::string& package, const std::string& name) {
    for (auto& entry : ooxml::zip::readArchive(package, {}, "package"))
        if (entry.name == name)
            return entry.data;
    ADD_FAILURE() << "no part " << name;
    return {};
}

// A rewritten part changes only inside the variable and its fields: whatever a parser would
// read differently or normalise on writing stands exactly as it was, also text after a
// reference to a character that XML forbids. The value itself is escaped as attribute value
// and as content.
TEST(DocxFuzzRegression, RewrittenPartsKeepEveryByteOutsideTheVariable) {
    struct Case {
        const char* name;
        std::string markup;
        std::string value = "Фамилия И.О.";
        std::string inSettings = "Фамилия И.О.";
        std::string inDocument = "Фамилия И.О.";
    } cases[] = {
        {"NulReference", "<w:r><w:t>keep&#0;this tail</w:t></w:r>"},
        {"ReferencesAsWritten", "<w:r><w:t>a &gt; b &#x41;&#1040;&apos;\"'</w:t></w:r>"},
        {"AttributeQuotesAndSpaces", "<w:r><w:rPr><w:sz  w:val = '24' /></w:rPr></w:r>"},
        {"EmptyElementWithBothTags", "<w:r></w:r><w:r ></w:r >"},
        {"CommentInstructionAndCdata", "<!-- c --><?pi x?><w:r><w:t><![CDATA[<x>&]]></w:t></w:r>"},
        {"WhitespaceAndLineEnds", "\r\n  <w:r>\t</w:r>\r\n\n"},
        {"MarkupAndWhitespaceInTheValue", "", "a\"b'<c>&d\te\nf\rg",
         "a&quot;b'&lt;c&gt;&amp;d&#9;e&#10;f&#13;g", "a\"b'&lt;c&gt;&amp;d\te\nf&#13;g"},
    };
    const std::string field = "<w:fldSimple w:instr=\" DOCVARIABLE director \"/>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = templateWith("w", {"director"}, c.markup);
        const std::string saved = certificateOf(bytes, {}, c.value);

        const std::string shown = "<w:fldSimple w:instr=\" DOCVARIABLE director \"><w:r><w:t "
                                  "xml:space=\"preserve\">" +
                                  c.inDocument + "</w:t></w:r></w:fldSimple>";
        std::string document = part(bytes, "word/document.xml");
        document.replace(document.find(field), field.size(), shown);
        EXPECT_EQ(part(saved, "word/document.xml"), document);
        std::string settings = part(bytes, "word/settings.xml");
        settings.replace(settings.find("было"), std::string("было").size(), c.inSettings);
        EXPECT_EQ(part(saved, "word/settings.xml"), settings);
    }
}

// Markup that no XML reader takes is refused before anything is changed, wherever it stands in
// a part that is read: the scanner must be no more lenient than the readers of the saved file.
TEST(DocxFuzzRegression, PartsThatAreNotWellFormedAreRefused) {
    struct Case {
        const char* name;
        std::string markup;
    } cases[] = {
        {"ByteOfNoNameInAnAttributeName", "<w:r w:\x8c}pe=\"1\"/>"},
        {"RawControlCharacter", std::string("<w:r w:x=\"a\0b\"/>", 16)},
        {"InstructionWithoutTarget", "<? x?>"},
        {"DocumentTypeDeclaration", "<!DOCTYPE x>"},
        {"AmpersandOfNoReference", "<w:t>a & b</w:t>"},
        {"LessThanInAnAttribute", "<w:r w:x=\"a<b\"/>"},
        {"EndTagOfAnotherElement", "<w:r></w:p>"},
        {"UnquotedAttribute", "<w:r w:x=1/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { certificateOf(templateWith("w", {"director"}, c.markup)); },
                    ::testing::ThrowsMessage<DocxError>(
                        ::testing::HasSubstr("part \"word/settings.xml\" is not well-formed XML")));
    }
}

// Parts just within the part limit, of the shapes that cost most per byte: the smallest
// elements, whitespace-only text between them, the deepest nesting, a shown result of many
// runs to remove, fields left open, fields that each get a new run. Reading and rewriting the
// template holds its entries and, beside them, a few bytes per byte of the part being changed
// (see PackageLimits); a template whose rewritten part would outgrow the limit is refused.
TEST(DocxFuzzRegression, TemplatesAtThePartLimitTakeMemoryInProportionToTheirParts) {
    const PackageLimits limits;
    const std::string resultBegins =
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>DOCVARIABLE "
        "director</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>";
    const std::string resultEnds = "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    struct Case {
        const char* name;
        std::string before;
        std::string unit;
        std::string after;
        std::string closing; // repeated as often as the unit, after it (nesting)
        bool refused = false;
        // Set: as many units as make the larger rewritten part this many bytes larger than the
        // limit.
        std::optional<std::ptrdiff_t> rewrittenBeyondTheLimit = std::nullopt;
    } cases[] = {
        {"TinyElements", "", "<a/>", "", ""},
        {"WhitespaceBetweenElements", "", "<a/> ", "", ""},
        {"WhitespaceInElements", "", "<a> </a>", "", ""},
        {"DeepNesting", "", "<a>", "", "</a>"},
        {"ManyRunsInTheShownResult", resultBegins, "<w:tab/> ", resultEnds, ""},
        {"FieldsLeftOpen", "", "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>", "", ""},
        {"FieldsThatEachGetARun", "", "<w:fldSimple w:instr=\"DOCVARIABLE director\"/>", "", "",
         true},
        {"RewrittenToTheLimit", "", " ", "", "", false, 0},
        {"RewrittenToOneByteBeyondTheLimit", "", " ", "", "", true, 1},
    };
    // A part as rewritten is its filler and what it is without one.
    const std::string bare = certificateOf(templateWith("w", {"director"}));
    const std::size_t bareLargest =
        std::max(part(bare, "word/document.xml").size(), part(bare, "word/settings.xml").size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t room = limits.maxXmlBytes - 1024 - c.before.size() - c.after.size();
        const std::size_t units =
            c.rewrittenBeyondTheLimit
                ? std::size_t(std::ptrdiff_t(limits.maxXmlBytes - bareLargest) +
                              *c.rewrittenBeyondTheLimit)
                : room / (c.unit.size() + c.closing.size());
        std::string filler = c.before;
        filler.reserve(room + 1024);
        for (std::size_t i = 0; i < units; ++i)
            filler += c.unit;
        for (std::size_t i = 0; i < units && !c.closing.empty(); ++i)
            filler += c.closing;
        filler += c.after;
        const std::string bytes = templateWith("w", {"director"}, filler);
        std::size_t xmlBytes = 0;
        for (const auto& entry : ooxml::zip::readArchive(bytes, limits, "template"))
            xmlBytes += entry.data.size();

        PeakMemory memory;
        bool refused = false;
        try {
            EXPECT_FALSE(certificateOf(bytes, limits).empty());
        } catch (const DocxError& e) {
            refused = true;
            EXPECT_THAT(e.what(), ::testing::HasSubstr("would be larger than 4194304 bytes"));
        }
        EXPECT_EQ(refused, c.refused);
        const double perByte = double(memory.peak()) / double(xmlBytes);
        RecordProperty(std::string(c.name) + "_peak_bytes_per_part_byte", std::to_string(perByte));
        EXPECT_LE(memory.peak(), partMemoryFactor * xmlBytes + (1u << 20))
            << perByte << " bytes per byte of the parts";
    }
}

} // namespace
} // namespace talvinor::docx
