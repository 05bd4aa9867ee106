#include "automation/document_server.h"
#include "store/file_writer.h"
#include "support/failing_file_writer.h"
#include "support/python_reader.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

#include <array>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::automation {
namespace {

namespace fs = std::filesystem;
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

// One closing record as the Word report hands it over.
struct Example {
    std::string name;
    std::string total;
    std::vector<std::array<std::string, 2>> blocks; // heading and list line per category
};

const std::string year = "2025";
const std::string act =
    "Акт о технических ошибках в учетных документах от __.__." + year + " № __.";

// The preamble's paragraphs: text and bold ("bold", "plain", or "-" for an empty paragraph).
std::vector<std::pair<std::string, std::string>> preamble() {
    return {
        {"Исправлены арифметические ошибки при подсчёте дел в предыдущие проверки наличия (__).",
         "plain"},
        {"Учтено как пропущенное дело № __.", "plain"},
        {act, "plain"},
        {"Поставлены на учет дела №№ __.", "plain"},
        {"Акт об обнаружении архивных документов (неучтённых) от __.__." + year + " № __.",
         "plain"},
        {"Учтены как литерные и как выбывшие дела №№ __.", "plain"},
        {act, "plain"},
        {"", "-"},
        {"", "-"},
    };
}

// The calls of the Word report, in its order: the preamble with its four settings once, the
// total line, a block per category with items, the signature, SaveAs by reference with the
// quoted name, Quit.
[[maybe_unused]] void driveClosingRecord(AutomationObject& word, const Example& e,
                                         const fs::path& file) {
    AutomationRef document = word.object("Documents")->object("Add");
    AutomationRef paragraph = document->object("Content")->object("Paragraphs")->object("Add");
    auto setText = [&](const std::string& text) {
        paragraph->object("Range")->put("Text", Variant::text(text));
    };
    auto newParagraph = [&] { paragraph->object("Range")->call("InsertParagraphAfter"); };
    auto bold = [&](bool on) {
        paragraph->object("Range")->object("Font")->put("Bold", Variant::boolean(on));
    };

    const auto texts = preamble();
    setText(texts[0].first);
    paragraph->object("Range")->object("Font")->put("name", Variant::text("Times New Roman"));
    paragraph->object("Range")->object("Font")->put("size", Variant::shortInteger(14));
    paragraph->object("Format")->put("Alignment", Variant::shortInteger(3));
    paragraph->object("Format")->put("SpaceAfter", Variant::shortInteger(6));
    for (int i = 1; i <= 6; ++i) {
        newParagraph();
        setText(texts[static_cast<std::size_t>(i)].first);
    }
    newParagraph();
    newParagraph();
    newParagraph();

    setText(e.total);
    bold(true);
    for (const auto& [heading, line] : e.blocks) {
        newParagraph();
        newParagraph();
        setText(heading);
        bold(true);
        newParagraph();
        setText(line);
        bold(false);
    }
    newParagraph();
    newParagraph();
    setText("Главный архивист:");
    bold(false);
    newParagraph();
    setText("__.__." + year);

    document->call("SaveAs", {Variant::textByRef("\"" + file.string() + "\"")});
    word.call("Quit");
}

// What python-docx reads from the record: every *new paragraph* that no text follows is an
// empty paragraph.
[[maybe_unused]] std::vector<std::pair<std::string, std::string>> paragraphsOf(const Example& e) {
    auto paragraphs = preamble();
    paragraphs.push_back({e.total, "bold"});
    for (const auto& [heading, line] : e.blocks) {
        paragraphs.push_back({"", "-"});
        paragraphs.push_back({heading, "bold"});
        paragraphs.push_back({line, "plain"});
    }
    paragraphs.push_back({"", "-"});
    paragraphs.push_back({"Главный архивист:", "plain"});
    paragraphs.push_back({"__.__." + year, "plain"});
    return paragraphs;
}

const Example workedExample{"WorkedExample", test::workedExampleTotal, test::workedExampleBlocks};
const Example beforePreparation{
    "BeforePreparation", "Всего в опись внесена 0 (ноль) ед.хр. с № 0 по № 0, в том числе:", {}};

[[maybe_unused]] void PrintTo(const Example& e, std::ostream* out) {
    *out << e.name;
}

class ClosingRecord : public ::testing::TestWithParam<Example> {};

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST_P(ClosingRecord, ReadsBackParagraphByParagraph) {
    const Example& e = GetParam();
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    const fs::path file = dir / "_12_3_заверитель.docx";
    driveClosingRecord(*factory.create("Word.Application"), e, file);

    const auto result = readDocx("paragraphs", file);
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    const auto lines = result.lines();
    const auto expected = paragraphsOf(e);
    ASSERT_EQ(lines.size(), expected.size()) << result.describe();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("paragraph " + std::to_string(i + 1) + ": " + lines[i]);
        const auto fields = splitTabs(lines[i]);
        ASSERT_EQ(fields.size(), 6u);
        const auto& [text, bold] = expected[i];
        EXPECT_EQ(fields[0], text);
        EXPECT_EQ(fields[1], bold);
        if (!text.empty()) {
            EXPECT_EQ(fields[2], "Times New Roman");
            EXPECT_EQ(fields[3], "14");
        }
        EXPECT_EQ(fields[4], "3"); // justified
        EXPECT_EQ(fields[5], "6");
    }
    EXPECT_TRUE(opener.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(DocumentServer, ClosingRecord,
                         ::testing::Values(workedExample, beforePreparation),
                         [](const auto& param) { return param.param.name; });
#endif

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST(DocumentServer, PackageHoldsTheWordprocessingParts) {
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    driveClosingRecord(*factory.create("Word.Application"), workedExample, dir / "r.docx");
    const auto result = readDocx("entries", dir / "r.docx");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    std::vector<std::string> names;
    for (const auto& line : result.lines())
        names.push_back(splitTabs(line)[0]);
    EXPECT_THAT(names, ElementsAre("[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                   "word/_rels/document.xml.rels", "word/styles.xml",
                                   "word/settings.xml", "docProps/core.xml"));
}
#endif

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST(DocumentServer, ConvertsToPdfWhereLibreOfficeIsInstalled) {
    const auto soffice = test::findProgram("soffice");
    if (!soffice)
        GTEST_SKIP() << "soffice is not installed";
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    driveClosingRecord(*factory.create("Word.Application"), workedExample, dir / "r.docx");
    const auto result =
        test::runProgram({soffice->string(), "--headless", "--convert-to", "pdf", "--outdir",
                          dir.path().string(), (dir / "r.docx").string()},
                         {"HOME=" + dir.path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    ASSERT_TRUE(fs::exists(dir / "r.pdf"));
    EXPECT_EQ(readFile(dir / "r.pdf").substr(0, 5), "%PDF-");
}
#endif

std::string textOf(AutomationObject& paragraph) {
    return paragraph.object("Range")->value("Text").toText();
}

TEST(DocumentServer, MatchesMemberAndServerNamesWithoutRegardToCase) {
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    auto word = factory.create("WORD.application");
    auto paragraph = word->object("documents")
                         ->object("ADD")
                         ->object("content")
                         ->object("PARAGRAPHS")
                         ->object("add");
    paragraph->object("range")->put("TEXT", Variant::text("x"));
    paragraph->object("RANGE")->object("font")->put("BOLD", Variant::boolean(true));
    EXPECT_EQ(textOf(*paragraph), "x");
    EXPECT_TRUE(paragraph->object("Range")->object("Font")->value("Bold").toBoolean());
}

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST(DocumentServer, NewParagraphFollowsTheCurrentOneAndTakesOverItsFormatting) {
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    auto word = factory.create("Word.Application");
    auto document = word->object("Documents")->object("Add");
    auto paragraphs = document->object("Content")->object("Paragraphs");
    auto first = paragraphs->object("Add");
    first->object("Range")->put("Text", Variant::text("A"));
    first->object("Range")->object("Font")->put("Size", Variant::shortInteger(14));
    first->object("Range")->object("Font")->put("Bold", Variant::boolean(true));
    first->object("Format")->put("Alignment", Variant::shortInteger(1));
    auto second = paragraphs->object("Add"); // appended at the end, formatted as the last
    second->object("Range")->put("Text", Variant::text("C"));

    first->object("Range")->call("InsertParagraphAfter");
    EXPECT_EQ(textOf(*first), "") << "the paragraph object moves on to the new paragraph";
    first->object("Range")->put("Text", Variant::text("B"));
    EXPECT_EQ(first->object("Range")->object("Font")->value("Size").toInteger(), 14);
    EXPECT_TRUE(first->object("Range")->object("Font")->value("Bold").toBoolean());
    EXPECT_EQ(first->object("Format")->value("Alignment").toInteger(), 1);
    EXPECT_EQ(textOf(*second), "C");

    document->call("SaveAs", {Variant::text((dir / "order.docx").string())});
    const auto result = readDocx("paragraphs", dir / "order.docx");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_THAT(result.lines(), ElementsAre("A\tbold\t-\t14\t1\t-", "B\tbold\t-\t14\t1\t-",
                                            "C\tbold\t-\t14\t1\t-"));
}
#endif

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST(DocumentServer, TextThatXmlCannotHoldStillMakesAReadableDocument) {
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    auto word = factory.create("Word.Application");
    auto document = word->object("Documents")->object("Add");
    auto paragraph = document->object("Content")->object("Paragraphs")->object("Add");
    paragraph->object("Range")->put("Text", Variant::text("a\x01<b>&\xFF\"c\""));
    paragraph->object("Range")->object("Font")->put("Name", Variant::text("X & \"Y\"\x02"));
    document->call("SaveAs", {Variant::text((dir / "odd.docx").string())});
    const auto result = readDocx("paragraphs", dir / "odd.docx");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_THAT(result.lines(),
                ElementsAre("a\u2395<b>&\u2395\"c\"\tplain\tX & \"Y\"\u2395\t-\t-\t-"));
}
#endif

#ifndef _WIN32
// The Python readers run on Linux only (tests/windows reads the Windows build's files there).
TEST(DocumentServer, SaveAsDropsTheQuotesAndResolvesAgainstTheCurrentFolder) {
    TempDir dir;
    CurrentDir here(dir.path());
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    for (const Variant& name :
         {Variant::textByRef("\"_12_3_заверитель.docx\""), Variant::text("plain.docx")}) {
        SCOPED_TRACE(name.describe());
        auto word = factory.create("Word.Application");
        auto document = word->object("Documents")->object("Add");
        document->object("Content")->object("Paragraphs")->object("Add");
        document->call("SaveAs", {name});
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "_12_3_заверитель.docx"));
    EXPECT_TRUE(fs::is_regular_file(dir / "plain.docx"));
    EXPECT_EQ(readDocx("paragraphs", dir / "plain.docx").lines(),
              std::vector<std::string>{"\t-\t-\t-\t-\t-"});
}
#endif

struct ErrorCase {
    const char* name;
    std::function<void(AutomationObject& word)> call;
    const char* message;
};

AutomationRef newParagraph(AutomationObject& word) {
    return word.object("Documents")
        ->object("Add")
        ->object("Content")
        ->object("Paragraphs")
        ->object("Add");
}

TEST(DocumentServer, RefusesWhatItDoesNotKnowWithAClearMessage) {
    const ErrorCase cases[] = {
        {"unknown member", [](AutomationObject& w) { w.value("Selection"); },
         "Unknown member \"Selection\" of Application"},
        {"unknown member of a range",
         [](AutomationObject& w) { newParagraph(w)->object("Range")->call("Delete"); },
         "Unknown member \"Delete\" of Range"},
        {"property called as a method", [](AutomationObject& w) { w.call("Documents"); },
         "Application.Documents: is a property and cannot be invoked as method"},
        {"method written as a property",
         [](AutomationObject& w) { w.put("Quit", Variant::boolean(true)); },
         "Application.Quit: is a method"},
        {"read-only property written",
         [](AutomationObject& w) { w.put("Documents", Variant::integer(1)); },
         "Application.Documents: is read-only"},
        {"Add with an argument",
         [](AutomationObject& w) {
             w.object("Documents")->object("Add", {Variant::text("Normal")});
         },
         "Documents.Add: takes 0 argument(s), got 1"},
        {"font size as text",
         [](AutomationObject& w) {
             newParagraph(w)->object("Range")->object("Font")->put("size", Variant::text("14"));
         },
         "Font.size: expected an integer, got text"},
        {"font size out of range",
         [](AutomationObject& w) {
             newParagraph(w)->object("Range")->object("Font")->put("size",
                                                                   Variant::shortInteger(0));
         },
         "Font.size: the value 0 is not between 1 and 1638"},
        {"alignment out of range",
         [](AutomationObject& w) {
             newParagraph(w)->object("Format")->put("Alignment", Variant::shortInteger(9));
         },
         "ParagraphFormat.Alignment: the value 9 is not between 0 and 4"},
        {"bold as text",
         [](AutomationObject& w) {
             newParagraph(w)->object("Range")->object("Font")->put("Bold", Variant::text("yes"));
         },
         "Font.Bold: expected a boolean"},
        {"SaveAs without a name",
         [](AutomationObject& w) { w.object("Documents")->object("Add")->call("SaveAs"); },
         "Document.SaveAs: takes 1 argument(s), got 0"},
        {"SaveAs with an empty quoted name",
         [](AutomationObject& w) {
             w.object("Documents")->object("Add")->call("SaveAs", {Variant::textByRef("\"\"")});
         },
         "Document.SaveAs: the file name is empty"},
        {"no active document", [](AutomationObject& w) { w.object("ActiveDocument"); },
         "Application.ActiveDocument: no document is open"},
        {"variable of a new document",
         [](AutomationObject& w) {
             w.object("Documents")->object("Add")->object("Variables", {Variant::text("director")});
         },
         "Document.Variables: the document has no variable \"director\""},
        {"call after Quit",
         [](AutomationObject& w) {
             w.call("Quit");
             w.object("Documents");
         },
         "Application.Documents: the document server has quit"},
        {"object kept beyond Quit",
         [](AutomationObject& w) {
             auto paragraph = newParagraph(w);
             w.call("Quit");
             paragraph->object("Range");
         },
         "Paragraph.Range: the document server has quit"},
    };
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto word = factory.create("Word.Application");
        EXPECT_THAT([&] { c.call(*word); }, ThrowsMessage<AutomationError>(HasSubstr(c.message)));
    }
}

TEST(DocumentServer, CreatesOnlyTheWordProcessorAndEachServerOnItsOwn) {
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    EXPECT_THROW(factory.create("Excel.Application"), ServerCreationError);
    EXPECT_THROW(factory.create("Word.Application.8"), ServerCreationError);
    auto first = factory.create("Word.Application");
    first->object("Documents")->object("Add");
    auto second = factory.create("Word.Application");
    EXPECT_THROW(second->object("ActiveDocument"), AutomationError);
    EXPECT_NO_THROW(first->object("ActiveDocument"));
}

TEST(DocumentServer, UnwritableTargetIsAnErrorNamingItAndKeepsTheOldFile) {
    TempDir dir;
    writeFile(dir / "r.docx", "old");
    RecordingOpener opener;
    test::FailingFileWriter writer;
    DocumentServerOptions options;
    options.files = &writer;
    DocumentServerFactory factory(opener, options);
    auto word = factory.create("Word.Application");
    auto document = word->object("Documents")->object("Add");

    const fs::path missingFolder = dir / "no-such-folder" / "r.docx";
    EXPECT_THAT([&] { document->call("SaveAs", {Variant::text(missingFolder.string())}); },
                ThrowsMessage<AutomationError>(HasSubstr(missingFolder.string())));

    // The file error behind it is kept, for the window to word it.
    try {
        document->call("SaveAs", {Variant::text(missingFolder.string())});
        ADD_FAILURE() << "SaveAs into a missing folder succeeded";
    } catch (const DocumentWriteError& error) {
        EXPECT_EQ(error.cause().file(), missingFolder);
        EXPECT_EQ(error.cause().failure(), store::WriteFailure::Missing);
    }

    writer.setRule(test::FailingFileWriter::at(store::WriteStep::Rename));
    EXPECT_THAT([&] { document->call("SaveAs", {Variant::text((dir / "r.docx").string())}); },
                ThrowsMessage<AutomationError>(HasSubstr("r.docx")));
    EXPECT_EQ(readFile(dir / "r.docx"), "old");
    word->put("Visible", Variant::boolean(true));
    EXPECT_TRUE(opener.opened.empty()) << "nothing was saved, so nothing is shown";
}

TEST(DocumentServer, VisibleShowsTheSavedActiveDocumentOnce) {
    TempDir dir;
    RecordingOpener opener;
    DocumentServerFactory factory(opener);
    auto word = factory.create("Word.Application");
    auto document = word->object("Documents")->object("Add");
    word->put("visible", Variant::boolean(false));
    document->call("SaveAs", {Variant::text((dir / "shown.docx").string())});
    EXPECT_TRUE(opener.opened.empty());
    word->put("visible", Variant::boolean(true));
    word->put("visible", Variant::boolean(true));
    EXPECT_THAT(opener.opened, ElementsAre(dir / "shown.docx"));
    EXPECT_TRUE(word->value("Visible").toBoolean());
}

} // namespace
} // namespace talvinor::automation
