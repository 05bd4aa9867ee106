#include "automation/document_server.h"
#include "store/file_writer.h"
#include "support/failing_file_writer.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace talvinor::automation {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::RecordingOpener;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

std::size_t entriesIn(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

// Faults inside the write of a .docx's bytes: the document server saves the whole new file
// through short writes and interruptions, and a full disk part-way leaves the old file whole,
// no temporary behind, and the reason in the error.
TEST(DocxFile, FaultsWhileTheBytesAreWrittenLeaveTheWholeNewFileOrTheOldOne) {
    RecordingOpener opener;
    test::FailingFileWriter writer;
    DocumentServerOptions options;
    options.files = &writer;
    DocumentServerFactory factory(opener, options);
    auto word = factory.create("Word.Application");
    auto document = word->object("Documents")->object("Add");
    auto paragraph = document->object("Content")->object("Paragraphs")->object("Add");
    for (int i = 0; i < 3000; ++i) {
        paragraph->object("Range")->put(
            "Text", Variant::text("Единица хранения № " + std::to_string(i * 7919 % 100003)));
        paragraph->object("Range")->call("InsertParagraphAfter");
    }
    TempDir reference;
    document->call("SaveAs", {Variant::text((reference / "r.docx").string())});
    const std::string expected = readFile(reference / "r.docx");
    ASSERT_GT(expected.size(), 10000u);

    using Faults = test::FailingFileWriter::ByteFaults;
    struct Case {
        const char* what;
        Faults faults; // most bytes a call (0: all), fail after that many, error, EINTRs
        std::optional<store::WriteFailure> failure; // nothing: the new file is written whole
    };
    const Case cases[] = {
        {"short writes of 1 KB", Faults{1024, std::nullopt, 0, 0}, std::nullopt},
        {"short writes and interruptions", Faults{3000, std::nullopt, 0, 4}, std::nullopt},
        {"a full disk part-way", Faults{1024, 8192, ENOSPC, 0}, store::WriteFailure::NoSpace},
        {"an input-output error after an interruption", Faults{0, 100, EIO, 1},
         store::WriteFailure::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "r.docx";
        writeFile(file, "old");
        writer.setByteFaults(c.faults);
        if (!c.failure) {
            document->call("SaveAs", {Variant::text(file.string())});
            EXPECT_TRUE(readFile(file) == expected) << "the file differs from the document's bytes";
            EXPECT_GT(writer.callsOfLastFile(), 5u);
        } else {
            EXPECT_THAT([&] { document->call("SaveAs", {Variant::text(file.string())}); },
                        ThrowsMessage<AutomationError>(HasSubstr("r.docx")));
            try {
                document->call("SaveAs", {Variant::text(file.string())});
                ADD_FAILURE() << "no error";
            } catch (const DocumentWriteError& error) {
                EXPECT_EQ(error.cause().failure(), *c.failure);
            }
            EXPECT_EQ(readFile(file), "old");
        }
        EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";
    }
}

} // namespace
} // namespace talvinor::automation
