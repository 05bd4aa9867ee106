#include "automation/document_server.h"
#include "ooxml/zip_archive.h"
#include "support/python_reader.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include "support/odd_files.h"
#endif

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace talvinor::automation {
namespace {

namespace fs = std::filesystem;
using docx::PackageLimits;
using test::CurrentDir;
using test::readDocx;
using test::readFile;
using test::RecordingOpener;
using test::splitTabs;
using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const std::string wordNamespace =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string relationshipsNamespace =
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string settingsXml(bool withDirector) {
    return declaration + "<w:settings " + wordNamespace +
           "><w:zoom w:percent=\"100\"/><!-- kept as it is --><w:defaultTabStop w:val=\"708\"/>"
           "<w:docVars>" +
           (withDirector ? "<w:docVar w:name=\"director\" w:val=\"Иванов И.И.\"/>" : "") +
           "<w:docVar w:name=\"other\" w:val=\"прочее\"/></w:docVars></w:settings>";
}

// A certificate template as a word processor leaves one: the director's name shown by a
// complex DOCVARIABLE field (its instruction split over two runs, its result over two), a
// simple field naming the variable in another case, a field of another variable, a header
// whose field has no result yet, a footer that merely mentions the word, and a binary entry.
std::vector<ooxml::zip::Entry> templateEntries(bool withDirector) {
    const std::string contentTypes =
        declaration +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>";
    const std::string packageRels =
        declaration +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"/word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>";
    const std::string documentRels =
        declaration +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/settings\" Target=\"settings.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/header\" Target=\"./header1.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/footer\" Target=\"../word/footer1.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/hyperlink\" Target=\"http://example.org/\" TargetMode=\"External\"/>"
        "</Relationships>";
    const std::string document =
        declaration + "<w:document " + wordNamespace + " " + relationshipsNamespace +
        "><w:body>"
        "<w:p><w:r><w:t>СПРАВКА</w:t></w:r></w:p>"
        "<w:p><w:r><w:t xml:space=\"preserve\">Директор: </w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> DOCVARIABLE </w:instrText></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\">director \\* MERGEFORMAT </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>Иванов</w:t></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> И.И.</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>(подпись)</w:t></w:r></w:p>"
        "<w:p><w:fldSimple w:instr=\" DOCVARIABLE  &quot;Director&quot; \">"
        "<w:r><w:rPr><w:i/></w:rPr><w:t>Иванов И.И.</w:t></w:r></w:fldSimple></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText> DOCVARIABLE other </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>прочее</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/>"
        "<w:footerReference w:type=\"default\" r:id=\"rId3\"/></w:sectPr>"
        "</w:body></w:document>";
    const std::string header = declaration + "<w:hdr " + wordNamespace +
                               "><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                               "<w:r><w:instrText>DOCVARIABLE director</w:instrText></w:r>"
                               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:hdr>";
    const std::string footer = declaration + "<w:ftr " + wordNamespace +
                               ">\r\n  <w:p><w:r><w:t>DOCVARIABLE director</w:t></w:r></w:p>\r\n"
                               "</w:ftr>";
    const std::string core =
        declaration +
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Архив</dc:creator>"
        "</cp:coreProperties>";
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    return {
        {"[Content_Types].xml", contentTypes, true, 0},
        {"_rels/.rels", packageRels, true, 0},
        {"word/document.xml", document, true, 0},
        {"word/_rels/document.xml.rels", documentRels, true, 0},
        {"word/settings.xml", settingsXml(withDirector), true, 0},
        {"word/header1.xml", header, true, 0},
        {"word/footer1.xml", footer, true, 0},
        {"word/media/image1.png", png, false, 0},
        {"docProps/core.xml", core, true, 0},
    };
}

std::string templateBytes(bool withDirector = true) {
    return ooxml::zip::writeArchive(templateEntries(withDirector));
}

// name -> sha256 of every entry, in stored order, as an independent reader sees them.
[[maybe_unused]] std::vector<std::pair<std::string, std::string>>
entryHashes(const fs::path& file) {
    const auto result = readDocx("entries", file);
    EXPECT_EQ(result.exitCode, 0) << result.describe();
    std::vector<std::pair<std::string, std::string>> hashes;
    for (const auto& line : result.lines()) {
        const auto fields = splitTabs(line);
        if (fields.size() == 2)
            hashes.emplace_back(fields[0], fields[1]);
    }
    return hashes;
}

// The certificate's calls in their order: Open by value, the variable through ActiveDocument,
// SaveAs through ActiveDocument again without quotes, visible last.
void driveCertificate(AutomationFactory& factory) {
    AutomationRef word = factory.create("Word.Application");
    const fs::path folder = fs::current_path();
    word->object("Documents")->call("Open", {Variant::text((folder / "sha.docx").string())});
    word->object("ActiveDocument")
        ->object("Variables", {Variant::text("director")})
        ->put("Value", Variant::text("Фамилия И.О."));
    word->object("ActiveDocument")
        ->call("SaveAs", {Variant::text((folder / "sha-1.docx").string())});
    word->put("visible", Variant::boolean(true));
}

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST(Certificate, SetsTheVariableShowsItInEveryFieldAndKeepsTheRestByteForByte) {
    TempDir dir;
    CurrentDir here(dir.path());
    const std::string original = templateBytes();
    writeFile(dir / "sha.docx", original);
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    driveCertificate(factory);

    EXPECT_EQ(readFile(dir / "sha.docx"), original) << "the template stays as it was";
    EXPECT_THAT(opener.opened, ElementsAre(dir / "sha-1.docx"));
    const auto result = readDocx("certificate", dir / "sha-1.docx");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_THAT(result.lines(),
                ElementsAre("var\tdirector\tФамилия И.О.", "var\tother\tпрочее", "para\tСПРАВКА",
                            "para\tДиректор: Фамилия И.О. (подпись)", "para\tФамилия И.О.",
                            "para\tпрочее", "header\tФамилия И.О."));

    const auto before = entryHashes(dir / "sha.docx");
    const auto after = entryHashes(dir / "sha-1.docx");
    ASSERT_EQ(before.size(), after.size());
    const std::vector<std::string> changed = {"word/document.xml", "word/settings.xml",
                                              "word/header1.xml"};
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].first);
        EXPECT_EQ(after[i].first, before[i].first) << "entries keep their order";
        const bool mayChange =
            std::find(changed.begin(), changed.end(), before[i].first) != changed.end();
        EXPECT_EQ(after[i].second == before[i].second, !mayChange);
    }
}
#endif

TEST(Certificate, ChangedPartsKeepTheirOtherContent) {
    TempDir dir;
    CurrentDir here(dir.path());
    writeFile(dir / "sha.docx", templateBytes());
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    driveCertificate(factory);

    std::map<std::string, std::string> parts;
    for (auto& entry : ooxml::zip::readArchive(readFile(dir / "sha-1.docx"), {}, "sha-1.docx"))
        parts[entry.name] = entry.data;
    const std::string& settings = parts["word/settings.xml"];
    EXPECT_THAT(settings, HasSubstr("<!-- kept as it is -->"));
    EXPECT_THAT(settings, HasSubstr("w:defaultTabStop w:val=\"708\""));
    EXPECT_THAT(settings, HasSubstr("standalone=\"yes\""));
    const std::string& document = parts["word/document.xml"];
    EXPECT_THAT(document, HasSubstr("<w:t xml:space=\"preserve\"> </w:t>"))
        << "a text of one space survives";
    EXPECT_THAT(document,
                HasSubstr("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Фамилия И.О.</w:t>"))
        << "the result keeps the formatting of its first run";
    EXPECT_THAT(document, HasSubstr("<w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">"
                                    "Фамилия И.О.</w:t>"));
    EXPECT_THAT(document, ::testing::Not(HasSubstr("И.И.")));
}

TEST(Certificate, TemplateWithoutTheVariableStopsBeforeAnythingIsWritten) {
    TempDir dir;
    CurrentDir here(dir.path());
    writeFile(dir / "sha.docx", templateBytes(false));
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    EXPECT_THAT([&] { driveCertificate(factory); },
                ThrowsMessage<AutomationError>(
                    HasSubstr("Document.Variables: the document has no variable \"director\"")));
    EXPECT_FALSE(fs::exists(dir / "sha-1.docx"));
    EXPECT_TRUE(opener.opened.empty());
}

TEST(Certificate, MissingTemplateIsAnErrorNamingIt) {
    TempDir dir;
    CurrentDir here(dir.path());
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    EXPECT_THAT(
        [&] { driveCertificate(factory); },
        ThrowsMessage<AutomationError>(HasSubstr(
            "Documents.Open: the file \"" + (dir / "sha.docx").string() + "\" does not exist")));
    EXPECT_FALSE(fs::exists(dir / "sha-1.docx"));
}

#ifndef _WIN32
// A FIFO or a device in the template's place is refused as what it is, without waiting on it.
TEST(Certificate, ATemplateThatIsNoFileIsRefusedAsWhatItIs) {
    for (const auto& odd : test::oddFiles()) {
        SCOPED_TRACE(odd.name);
        TempDir dir;
        CurrentDir here(dir.path());
        odd.make(dir / "sha.docx");
        RecordingOpener opener;
        DocumentServerFactory factory(opener);
        EXPECT_THAT([&] { driveCertificate(factory); },
                    ThrowsMessage<AutomationError>(HasSubstr("Documents.Open: Cannot read file \"" +
                                                             (dir / "sha.docx").string() +
                                                             "\": it is a ")));
        EXPECT_FALSE(fs::exists(dir / "sha-1.docx"));
    }
}
#endif

TEST(Certificate, OpenedDocumentOffersItsVariablesButNoTextEditing) {
    TempDir dir;
    writeFile(dir / "sha.docx", templateBytes());
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    auto word = factory.create("Word.Application");
    auto document =
        word->object("Documents")
            ->object("Open", {Variant::textByRef("\"" + (dir / "sha.docx").string() + "\"")});
    EXPECT_EQ(document->object("Variables", {Variant::text("DIRECTOR")})->value("Value").toText(),
              "Иванов И.И.");
    EXPECT_THAT([&] { document->object("Content"); },
                ThrowsMessage<AutomationError>(HasSubstr("Document.Content: editing the text")));
    EXPECT_THAT([&] { document->object("Variables"); },
                ThrowsMessage<AutomationError>(HasSubstr("takes 1 argument(s), got 0")));
}

TEST(Certificate, DeeplyNestedDocumentPartIsSavedWithoutExhaustingTheStack) {
    TempDir dir;
    auto entries = templateEntries(true);
    // As deep as a part within the parsed-part limit can nest: far beyond any stack.
    const std::size_t depth = 300'000;
    std::string document = declaration + "<w:document " + wordNamespace + "><w:body><w:p>";
    document.reserve(document.size() + depth * 13 + 400);
    for (std::size_t i = 0; i < depth; ++i)
        document += "<w:x>";
    document += "<w:fldSimple w:instr=\"DOCVARIABLE director\"/>";
    for (std::size_t i = 0; i < depth; ++i)
        document += "</w:x>";
    document += "</w:p></w:body></w:document>";
    entries[2].data = document;
    writeFile(dir / "sha.docx", ooxml::zip::writeArchive(entries));

    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    auto word = factory.create("Word.Application");
    auto opened =
        word->object("Documents")->object("Open", {Variant::text((dir / "sha.docx").string())});
    opened->object("Variables", {Variant::text("director")})->put("Value", Variant::text("Ф"));
    opened->call("SaveAs", {Variant::text((dir / "sha-1.docx").string())});
    EXPECT_TRUE(fs::exists(dir / "sha-1.docx"));
}

// Sets the uncompressed size of one entry in both its local and its central header.
std::string withStatedSize(std::string zip, const std::string& name, std::uint32_t size) {
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            zip[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto get16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    auto get32 = [&](std::size_t at) { return get16(at) | get16(at + 2) << 16; };
    for (auto at = zip.find("PK\x01\x02"); at != std::string::npos;
         at = zip.find("PK\x01\x02", at + 4)) {
        if (zip.compare(at + 46, get16(at + 28), name) != 0)
            continue;
        put32(at + 24, size);
        put32(get32(at + 42) + 22, size);
        return zip;
    }
    ADD_FAILURE() << "no entry " << name;
    return zip;
}

struct HostileCase {
    const char* name;
    std::function<std::string()> bytes;
    std::function<void(PackageLimits&)> limits;
    const char* message; // empty: any clear error will do
};

std::string withEntry(const std::string& name, std::string content, bool deflated = true) {
    auto entries = templateEntries(true);
    entries.push_back({name, std::move(content), deflated, 0});
    return ooxml::zip::writeArchive(entries);
}

TEST(Certificate, HostileTemplatesAreRefusedWithoutExhaustingMemory) {
    const auto noLimits = [](PackageLimits&) {};
    const HostileCase cases[] = {
        {"garbage", [] { return std::string("this is no zip file at all"); }, noLimits,
         "is not a valid package"},
        {"empty file", [] { return std::string(); }, noLimits, "is not a Word document"},
        {"no main document part",
         [] { return ooxml::zip::writeArchive({{"[Content_Types].xml", "<Types/>", true, 0}}); },
         noLimits, "is not a Word document"},
        {"settings not well-formed",
         [] {
             auto entries = templateEntries(true);
             entries[4].data = "<w:settings><w:docVars>";
             return ooxml::zip::writeArchive(entries);
         },
         noLimits, "part \"word/settings.xml\" is not well-formed XML"},
        {"too many entries", [] { return templateBytes(); },
         [](PackageLimits& l) { l.maxEntries = 8; }, "holds more than 8 entries"},
        {"file too large", [] { return templateBytes(); },
         [](PackageLimits& l) { l.maxPackageBytes = 1000; }, "larger than 1000 bytes"},
        {"zip bomb", [] { return withEntry("word/media/bomb.bin", std::string(4u << 20, '\0')); },
         [](PackageLimits& l) { l.maxEntryBytes = 1u << 20; },
         "entry \"word/media/bomb.bin\" is larger than 1048576 bytes"},
        {"entries together too large",
         [] { return withEntry("word/media/big.bin", std::string(600u << 10, '\0')); },
         [](PackageLimits& l) { l.maxTotalBytes = 512u << 10; },
         "the entries together are larger than 524288 bytes"},
        {"XML part too large", [] { return templateBytes(); },
         [](PackageLimits& l) { l.maxXmlBytes = 200; },
         "part \"_rels/.rels\" is larger than 200 bytes"},
        {"stated size beyond the default limit",
         [] {
             return withStatedSize(withEntry("word/media/bomb.bin", std::string(1000, '\0')),
                                   "word/media/bomb.bin", 1u << 30);
         },
         noLimits, "is larger than 67108864 bytes"},
        {"stated size below what inflates",
         [] {
             return withStatedSize(withEntry("word/media/bomb.bin", std::string(1u << 20, '\0')),
                                   "word/media/bomb.bin", 10);
         },
         noLimits, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "sha.docx", c.bytes());
        DocumentServerOptions options;
        c.limits(options.limits);
        RecordingOpener opener;
        DocumentServerFactory factory(opener, options);
        auto documents = factory.create("Word.Application")->object("Documents");
        EXPECT_THAT([&] { documents->call("Open", {Variant::text((dir / "sha.docx").string())}); },
                    ThrowsMessage<AutomationError>(HasSubstr(c.message)));
    }
}

} // namespace
} // namespace talvinor::automation
