// Whole packages written through the document server against literal documents, reporting the
// first differing byte: a small new document and a template with a changed variable, read back
// with Python's own ZIP reader.
#include "automation/document_server.h"
#include "ooxml/zip_archive.h"
#include "store/file_writer.h"
#ifndef _WIN32
#include "support/python_reader.h"
#endif
#include "support/docx_literal_parts.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"
#include "text/quoted.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace talvinor::automation {
namespace {

namespace fs = std::filesystem;
using namespace test::docx;

// Each entry of the package as Python's zipfile reads it, compared with its literal; the
// entries stand in this order and no others are there.
void expectPackage(const fs::path& file,
                   const std::vector<std::pair<std::string, std::string>>& expected) {
#ifdef _WIN32
    // No Python under Wine: the package read back with the archive code itself; the Linux
    // side reads the Windows build's documents with zipfile (tests/windows).
    const auto entries = ooxml::zip::readArchive(store::readWholeFile(file), {}, "package");
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    std::vector<std::string> expectedNames;
    for (const auto& [name, text] : expected)
        expectedNames.push_back(name);
    ASSERT_EQ(names, expectedNames);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_PART_EQ(expected[i].second, entries[i].data);
    }
#else
    const auto entries = test::readDocx("entries", file);
    ASSERT_EQ(entries.exitCode, 0) << entries.describe();
    std::vector<std::string> names;
    for (const auto& line : entries.lines())
        names.push_back(test::splitTabs(line)[0]);
    std::vector<std::string> expectedNames;
    for (const auto& [name, text] : expected)
        expectedNames.push_back(name);
    EXPECT_EQ(names, expectedNames);
    for (const auto& [name, text] : expected) {
        SCOPED_TRACE(name);
        const auto part = test::readDocx("part", file, {name});
        ASSERT_EQ(part.exitCode, 0) << part.describe();
        EXPECT_PART_EQ(text, part.output);
    }
#endif
}

DocumentServerOptions atFixedTime() {
    DocumentServerOptions options;
    options.clock = [] { return created; };
    return options;
}

// A heading set the way the Word report sets its first paragraph, a paragraph that takes
// over its formatting with bold off and a TAB, an empty one, and one centred with a line
// break and markup characters.
TEST(DocxParts, NewDocumentWrittenThroughTheDocumentServer) {
    test::TempDir dir;
    test::RecordingOpener opener;
    DocumentServerFactory factory(opener, atFixedTime());
    auto word = factory.create("Word.Application");
    auto document = word->object("Documents")->object("Add");
    auto paragraph = document->object("Content")->object("Paragraphs")->object("Add");
    auto setText = [&](const std::string& text) {
        paragraph->object("Range")->put("Text", Variant::text(text));
    };
    auto newParagraph = [&] { paragraph->object("Range")->call("InsertParagraphAfter"); };
    auto bold = [&](bool on) {
        paragraph->object("Range")->object("Font")->put("Bold", Variant::boolean(on));
    };

    setText("Всего в опись внесена 20 (двадцать) ед.хр.");
    paragraph->object("Range")->object("Font")->put("name", Variant::text("Times New Roman"));
    paragraph->object("Range")->object("Font")->put("size", Variant::shortInteger(14));
    paragraph->object("Format")->put("Alignment", Variant::shortInteger(3));
    paragraph->object("Format")->put("SpaceAfter", Variant::shortInteger(6));
    bold(true);
    newParagraph();
    setText("3а, 3б,\t7а;");
    bold(false);
    newParagraph();
    newParagraph();
    setText("Главный архивист:\n«A & <B>»");
    paragraph->object("Format")->put("Alignment", Variant::shortInteger(1));
    document->call("SaveAs", {Variant::textByRef(text::doubleQuoted((dir / "new.docx").string()))});
    word->call("Quit");

    const std::string font =
        R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="Times New Roman" w:cs="Times New Roman"/>)";
    const std::string boldRun =
        "<w:rPr>" + font + R"(<w:b/><w:bCs/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr>)";
    const std::string plainRun =
        "<w:rPr>" + font + R"(<w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr>)";
    const std::string justified = R"(<w:spacing w:after="120"/><w:jc w:val="both"/>)";
    const std::string centred = R"(<w:spacing w:after="120"/><w:jc w:val="center"/>)";
    const std::string expectedDocument =
        documentStart +
        // The heading: bold, with its formatting on the paragraph mark as well.
        "<w:p><w:pPr>" + justified + boldRun + "</w:pPr><w:r>" + boldRun +
        R"(<w:t xml:space="preserve">Всего в опись внесена 20 (двадцать) ед.хр.</w:t></w:r></w:p>)"
        // Font, size, alignment and space after carried over; bold off.
        "<w:p><w:pPr>" +
        justified + plainRun + "</w:pPr><w:r>" + plainRun +
        R"(<w:t xml:space="preserve">3а, 3б,</w:t><w:tab/><w:t xml:space="preserve">7а;</w:t>)"
        "</w:r></w:p>"
        // The empty paragraph has no run but keeps the height of its neighbours.
        "<w:p><w:pPr>" +
        justified + plainRun + "</w:pPr></w:p>" + "<w:p><w:pPr>" + centred + plainRun +
        "</w:pPr><w:r>" + plainRun +
        R"(<w:t xml:space="preserve">Главный архивист:</w:t><w:br/>)"
        R"(<w:t xml:space="preserve">«A &amp; &lt;B&gt;»</w:t></w:r></w:p>)" +
        documentEnd;

    expectPackage(dir / "new.docx", {{"[Content_Types].xml", contentTypes},
                                     {"_rels/.rels", packageRelationships},
                                     {"word/document.xml", expectedDocument},
                                     {"word/_rels/document.xml.rels", documentRelationships},
                                     {"word/styles.xml", styles},
                                     {"word/settings.xml", settings},
                                     {"docProps/core.xml", coreProperties}});
}

// A certificate template: the director's name in a document variable, shown by a simple
// field and by a complex one whose result spans two runs.
const std::string templateDocument =
    declaration +
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
    R"(<w:p><w:r><w:t xml:space="preserve">Директор: </w:t></w:r>)"
    R"(<w:fldSimple w:instr=" DOCVARIABLE director "><w:r><w:rPr><w:b/></w:rPr><w:t>Иванов И.И.</w:t></w:r></w:fldSimple></w:p>)"
    R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
    R"(<w:r><w:instrText xml:space="preserve"> DOCVARIABLE Director \* MERGEFORMAT </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
    R"(<w:r><w:rPr><w:i/></w:rPr><w:t>Иванов</w:t></w:r><w:r><w:t xml:space="preserve"> И.И.</w:t></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
    R"(</w:body></w:document>)";

const std::string templateSettings =
    declaration +
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:zoom w:percent="100"/><w:docVars>)"
    R"(<w:docVar w:name="director" w:val="Иванов И.И."/><w:docVar w:name="other" w:val="прочее"/>)"
    R"(</w:docVars></w:settings>)";

const std::string templateContentTypes =
    declaration +
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(</Types>)";

const std::string templatePackageRelationships =
    declaration +
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

const std::string templateDocumentRelationships =
    declaration +
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";

TEST(DocxParts, TemplateWithAChangedVariableWrittenThroughTheDocumentServer) {
    test::TempDir dir;
    test::writeFile(
        dir / "sha.docx",
        ooxml::zip::writeArchive({
            {"[Content_Types].xml", templateContentTypes, true, created},
            {"_rels/.rels", templatePackageRelationships, true, created},
            {"word/document.xml", templateDocument, true, created},
            {"word/_rels/document.xml.rels", templateDocumentRelationships, true, created},
            {"word/settings.xml", templateSettings, true, created},
        }));
    test::RecordingOpener opener;
    DocumentServerFactory factory(opener, atFixedTime());
    auto word = factory.create("Word.Application");
    word->object("Documents")->call("Open", {Variant::text((dir / "sha.docx").string())});
    word->object("ActiveDocument")
        ->object("Variables", {Variant::text("director")})
        ->put("Value", Variant::text("Фамилия & И.О."));
    word->object("ActiveDocument")->call("SaveAs", {Variant::text((dir / "sha-1.docx").string())});

    // The two changed parts keep every byte outside the variable: the declaration with its
    // line end, the tags as they were written.
    const std::string rewrittenDeclaration = declaration;
    const std::string expectedSettings =
        rewrittenDeclaration +
        R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:zoom w:percent="100"/><w:docVars>)"
        R"(<w:docVar w:name="director" w:val="Фамилия &amp; И.О."/><w:docVar w:name="other" w:val="прочее"/>)"
        R"(</w:docVars></w:settings>)";
    // Both fields show the new value with the formatting of their result's first run; the
    // result's second run stays, emptied, with both its tags.
    const std::string expectedDocument =
        rewrittenDeclaration +
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        R"(<w:p><w:r><w:t xml:space="preserve">Директор: </w:t></w:r>)"
        R"(<w:fldSimple w:instr=" DOCVARIABLE director "><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Фамилия &amp; И.О.</w:t></w:r></w:fldSimple></w:p>)"
        R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
        R"(<w:r><w:instrText xml:space="preserve"> DOCVARIABLE Director \* MERGEFORMAT </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
        R"(<w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve">Фамилия &amp; И.О.</w:t></w:r><w:r></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
        R"(</w:body></w:document>)";
    expectPackage(dir / "sha-1.docx",
                  {{"[Content_Types].xml", templateContentTypes},
                   {"_rels/.rels", templatePackageRelationships},
                   {"word/document.xml", expectedDocument},
                   {"word/_rels/document.xml.rels", templateDocumentRelationships},
                   {"word/settings.xml", expectedSettings}});
}

} // namespace
} // namespace talvinor::automation
