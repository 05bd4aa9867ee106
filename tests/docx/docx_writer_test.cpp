#include "docx/docx_writer.h"
#include "docx/docx_xml.h"
#include "ooxml/zip_archive.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::docx {
namespace {

using ::testing::HasSubstr;

struct EscapeCase {
    const char* name;
    std::string input;
    std::string text;      // as element content
    std::string attribute; // as attribute value
};

// What the parts write of a text: element content and attribute values escaped, and what the
// document server keeps of a name or a value (xmlSafe) the same text with its markup as it was.
TEST(DocxXml, EscapesMarkupAndReplacesWhatXmlCannotHold) {
    const std::string box = "\u2395";
    const EscapeCase cases[] = {
        {"plain Cyrillic", "Главный архивист:", "Главный архивист:", "Главный архивист:"},
        {"markup", "a&b<c>d\"e'%", "a&amp;b&lt;c&gt;d\"e'%", "a&amp;b&lt;c&gt;d&quot;e'%"},
        {"references escaped", "&amp;&#13;", "&amp;amp;&amp;#13;", "&amp;amp;&amp;#13;"},
        // A raw CR in content would be read back as a line feed.
        {"white space", "a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
        {"control characters", std::string("a\x01\x0B\x1F", 4) + std::string(1, '\0'),
         "a" + box + box + box + box, "a" + box + box + box + box},
        {"DEL and C1 controls are XML characters", "\x7F\xC2\x85", "\x7F\xC2\x85", "\x7F\xC2\x85"},
        {"noncharacters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", box + box, box + box},
        {"truncated sequence", "ab\xD0", "ab" + box, "ab" + box},
        {"stray continuation byte", "\x80z", box + "z", box + "z"},
        {"overlong slash", "\xC0\xAF", box + box, box + box},
        {"encoded surrogate", "\xED\xA0\x80", box + box + box, box + box + box},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", box + box + box + box, box + box + box + box},
        {"four-byte character", "\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84"},
        {"U+2395 itself", box, box, box},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, attribute;
        elementText.append(text, c.input);
        attributeText.append(attribute, c.input);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(attribute, c.attribute);
        // Made safe, the text escapes as before, and its markup is left alone.
        const std::string safe = xmlSafe(c.input);
        EXPECT_EQ(elementText.escaped(safe), c.text);
        EXPECT_EQ(attributeText.escaped(safe), c.attribute);
        std::string unescaped = c.input;
        for (const char markup : {'&', '<', '>', '"', '\t', '\n', '\r'})
            EXPECT_EQ(std::count(safe.begin(), safe.end(), markup),
                      std::count(unescaped.begin(), unescaped.end(), markup));
    }
}

std::string bodyOf(const std::string& document) {
    const auto start = document.find("<w:body>") + 8;
    return document.substr(start, document.find("<w:sectPr>") - start);
}

TEST(DocxWriter, ParagraphWritesItsFormattingOnTheMarkAndTheRun) {
    Paragraph p;
    p.text = "Всего\tв & <опись>\r\nx";
    p.fontName = "Times New Roman";
    p.fontHalfPoints = 28;
    p.bold = true;
    p.alignment = Alignment::Justify;
    p.spaceAfterTwips = 120;
    const std::string properties =
        "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
        "w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:b/><w:bCs/>"
        "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/></w:rPr>";
    EXPECT_EQ(bodyOf(documentPart({p})),
              "<w:p><w:pPr><w:spacing w:after=\"120\"/><w:jc w:val=\"both\"/>" + properties +
                  "</w:pPr><w:r>" + properties +
                  "<w:t xml:space=\"preserve\">Всего</w:t><w:tab/>"
                  "<w:t xml:space=\"preserve\">в &amp; &lt;опись&gt;</w:t><w:br/>"
                  "<w:t xml:space=\"preserve\">x</w:t></w:r></w:p>");
}

TEST(DocxWriter, UnformattedAndEmptyParagraphsStayBare) {
    Paragraph plain;
    plain.text = "x";
    EXPECT_EQ(bodyOf(documentPart({plain, Paragraph{}})),
              "<w:p><w:r><w:t xml:space=\"preserve\">x</w:t></w:r></w:p><w:p></w:p>");
    EXPECT_EQ(bodyOf(documentPart({})), "<w:p/>") << "a body holds at least one paragraph";
}

TEST(DocxWriter, CorePropertiesCarryTheCreationTimeInUtc) {
    EXPECT_EQ(w3cdtf(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(w3cdtf(1709622489), "2024-03-05T07:08:09Z");
    EXPECT_THAT(corePropertiesPart(1709622489),
                HasSubstr("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-05T07:08:09Z"
                          "</dcterms:created>"));
}

TEST(DocxWriter, PackageRoundTripsThroughTheZipReader) {
    NewDocument document;
    document.created = 1709622489;
    Paragraph p;
    p.text = "x";
    document.paragraphs = {p};
    const auto entries = ooxml::zip::readArchive(writeNewDocument(document), {}, "new.docx");
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[2].name, "word/document.xml");
    EXPECT_EQ(entries[2].data, documentPart(document.paragraphs));
    EXPECT_EQ(entries[5].data, settingsPart());
    for (const auto& entry : entries)
        EXPECT_TRUE(entry.deflated) << entry.name;
}

} // namespace
} // namespace talvinor::docx
