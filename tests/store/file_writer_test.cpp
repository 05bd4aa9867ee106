#include "store/file_writer.h"
#include "support/failing_file_writer.h"
#include "support/temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>

namespace talvinor::store {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

std::size_t entriesIn(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

TEST(WriteFileAtomically, CreatesAndReplaces) {
    TempDir dir;
    writeFileAtomically(dir / "a.txt", "first");
    EXPECT_EQ(readFile(dir / "a.txt"), "first");
    writeFileAtomically(dir / "a.txt", "second\r\n");
    EXPECT_EQ(readFile(dir / "a.txt"), "second\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, EachFailingStepKeepsTheOldFileAndLeavesNoTemporary) {
    for (auto failing :
         {WriteStep::CreateTemporary, WriteStep::Write, WriteStep::Flush, WriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        TempDir dir;
        writeFile(dir / "talvinor.ini", "old");
        const test::FailingFileWriter writer(test::FailingFileWriter::at(failing));
        try {
            writer.write(dir / "talvinor.ini", "new");
            ADD_FAILURE() << "no error";
        } catch (const WriteError& e) {
            EXPECT_NE(std::string(e.what()).find("talvinor.ini"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(dir / "talvinor.ini"), "old");
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

TEST(WriteFileAtomically, TargetThatIsAFolderIsAnErrorNamingIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "x.xlsx");
    EXPECT_THROW(writeFileAtomically(dir / "x.xlsx", "bytes"), WriteError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x.xlsx"));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, MissingFolderIsAnError) {
    TempDir dir;
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "a", "x"), WriteError);
}

TEST(WriteFileAtomically, ReadOnlyTargetIsRefusedAndPermissionsAreKept) {
    TempDir dir;
    writeFile(dir / "ro.ini", "old");
    std::filesystem::permissions(dir / "ro.ini", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read);
    EXPECT_THROW(writeFileAtomically(dir / "ro.ini", "new"), WriteError);
    EXPECT_EQ(readFile(dir / "ro.ini"), "old");

    writeFile(dir / "rw.ini", "old");
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(dir / "rw.ini", mode);
    writeFileAtomically(dir / "rw.ini", "new");
    EXPECT_EQ(std::filesystem::status(dir / "rw.ini").permissions(), mode);
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(ReadWholeFile, FolderIsNoFile) {
    TempDir dir;
    EXPECT_THROW(readWholeFile(dir.path()), std::runtime_error);
    EXPECT_THROW(readWholeFile(dir / "missing"), std::runtime_error);
}

TEST(CopyFile, ReplacesDestinationAndCarriesModificationTime) {
    TempDir dir;
    writeFile(dir / "src", "data");
    writeFile(dir / "dst", "old content");
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time(dir / "src", stamp);
    EXPECT_TRUE(copyFile(dir / "src", dir / "dst"));
    EXPECT_EQ(readFile(dir / "dst"), "data");
    EXPECT_EQ(std::filesystem::last_write_time(dir / "dst"), stamp);
}

TEST(CopyFile, FailsSilentlyAndCreatesNoFolder) {
    TempDir dir;
    writeFile(dir / "src", "data");
    EXPECT_FALSE(copyFile(dir / "missing", dir / "dst"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dst"));
    EXPECT_FALSE(copyFile(dir / "src", dir / "nofolder" / "dst"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nofolder"));
}

} // namespace
} // namespace talvinor::store
