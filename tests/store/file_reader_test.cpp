// Every file the program reads as input is read by one routine: a regular file whole or within a
// bound, and nothing else at all. A FIFO, a device, a socket or a folder at the name is refused
// with what it is, without waiting on it, and the store's readers pass that on.
#include "store/file_reader.h"
#include "store/file_writer.h"
#include "store/property_store.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include "support/odd_files.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace talvinor::store {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;

// What the read of the name refused it as; nothing when it read it.
std::optional<NotRegular> refusedAs(const fs::path& file) {
    try {
        readRegularFile(file, 1000);
    } catch (const ReadError& error) {
        EXPECT_EQ(error.file(), file);
        EXPECT_THAT(error.what(), HasSubstr(file.string()));
        if (!error.notRegular())
            ADD_FAILURE() << "refused without saying what stands there: " << error.what();
        return error.notRegular();
    }
    return std::nullopt;
}

TEST(ReadRegularFile, ReadsARegularFileWholeOrNotAtAllBeyondTheBound) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::uintmax_t bound;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"empty", "", 0, std::string()},
        {"at the bound", std::string(100, 'a'), 100, std::string(100, 'a')},
        {"one byte beyond", std::string(101, 'a'), 100, std::nullopt},
        {"anything beyond no bytes", "a", 0, std::nullopt},
        {"larger than a first guess of the size", std::string(70'000, 'b'), 1'000'000,
         std::string(70'000, 'b')},
        {"with NUL bytes", std::string("a\0b\0", 4), 4, std::string("a\0b\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "file", c.bytes);
        EXPECT_EQ(readRegularFile(dir / "file", c.bound), c.read);
        EXPECT_EQ(readWholeFile(dir / "file", c.bound), c.read);
        EXPECT_EQ(readWholeFile(dir / "file"), c.bytes);
        EXPECT_EQ(notRegularFile(dir / "file"), std::nullopt);
    }
}

TEST(ReadRegularFile, AMissingNameOrAFolderIsRefusedAsWhatItIs) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    EXPECT_EQ(refusedAs(dir / "missing"), NotRegular::Missing);
    EXPECT_EQ(refusedAs(dir / "missing" / "below"), NotRegular::Missing);
    EXPECT_EQ(refusedAs(dir / "folder"), NotRegular::Folder);
    EXPECT_EQ(notRegularFile(dir / "missing"), NotRegular::Missing);
    EXPECT_EQ(notRegularFile(dir / "folder"), NotRegular::Folder);
    // The store's unbounded read refuses them alike.
    EXPECT_THROW(readWholeFile(dir / "folder"), ReadError);
}

#ifndef _WIN32
TEST(ReadRegularFile, WhatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
    TempDir dir;
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(refusedAs(dir / "dangling"), NotRegular::Missing);
    const std::pair<const char*, NotRegular> kinds[] = {
        {"a FIFO", NotRegular::Fifo},
        {"a link to /dev/zero", NotRegular::Device},
        {"a link to /dev/null", NotRegular::Device},
        {"a socket", NotRegular::Socket},
        {"a link to /proc/kmsg", NotRegular::System},
    };
    for (const auto& odd : test::oddFiles()) {
        SCOPED_TRACE(odd.name);
        const fs::path at = dir / "odd.data";
        fs::remove(at);
        odd.make(at);
        NotRegular expected = NotRegular::Other;
        for (const auto& [name, kind] : kinds)
            if (std::string(name) == odd.name)
                expected = kind;
        // A FIFO without a writer would hold an open to read for good.
        EXPECT_EQ(notRegularFile(at), expected);
        EXPECT_EQ(refusedAs(at), expected);
        EXPECT_THROW(readWholeFile(at), ReadError);
        // A link to it is refused as what it leads to.
        fs::remove(dir / "link");
        fs::create_symlink(at, dir / "link");
        EXPECT_EQ(refusedAs(dir / "link"), expected);
        // The copy reads its source the same way: nothing is copied, nothing waits.
        writeFile(dir / "copy", "kept");
        EXPECT_FALSE(systemFileWriter().copy(at, dir / "copy"));
        EXPECT_EQ(readFile(dir / "copy"), "kept");
    }
}

// The working file and the data files go through the store's restore, Open and save.
TEST(WorkingFileNotRegular, RestoreAndOpenRefuseItAndSaveKeepsIt) {
    TempDir dir;
    writeFile(dir / "good.data", "[TApplication.Form1]\r\nfond_Text=12\r\n");
    for (const auto& odd : test::oddFiles()) {
        SCOPED_TRACE(odd.name);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename() != "good.data")
                fs::remove(entry.path());
        const fs::path working = dir / "talvinor.ini";
        odd.make(dir / "odd.data");
        SessionFile session;
        session.inputs.fond = "7";
        const SessionFile before = session;

        // Open of it: refused, with what it is; the working file is not made.
        const auto opened = openDataFile(dir / "odd.data", working, session);
        ASSERT_TRUE(opened.refusal);
        EXPECT_EQ(opened.refusal->reason, FileRefusal::Reason::NotRegular);
        EXPECT_EQ(opened.refusal->kind, *notRegularFile(dir / "odd.data"));
        EXPECT_FALSE(opened.workingFileRefused);
        EXPECT_FALSE(opened.copied);
        EXPECT_EQ(session, before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(working)));

        // In the working file's place: restore refuses it, a save does not replace it, and Open
        // reads the chosen file in place.
        fs::rename(dir / "odd.data", working);
        const auto refusal = restore(working, session);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->reason, FileRefusal::Reason::NotRegular);
        EXPECT_EQ(session, before);
        try {
            save(working, session);
            ADD_FAILURE() << "saved over it";
        } catch (const WriteError& error) {
            EXPECT_EQ(error.failure(), WriteFailure::KeptUnread);
        }
        const auto inPlace = openDataFile(dir / "good.data", working, session);
        EXPECT_TRUE(inPlace.readInPlace);
        EXPECT_FALSE(inPlace.copied);
        EXPECT_EQ(session.inputs.fond, "12");
        EXPECT_EQ(notRegularFile(working), refusal->kind);

        // Set aside under a name that says so; the thing itself is moved, not read.
        const auto aside = setAside(working, *refusal, std::chrono::system_clock::now());
        ASSERT_TRUE(aside);
        EXPECT_THAT(aside->filename().string(), HasSubstr("talvinor.ini.не-обычный-файл-"));
        EXPECT_EQ(notRegularFile(*aside), refusal->kind);
        EXPECT_FALSE(fs::exists(fs::symlink_status(working)));
    }
}
#endif

// A folder in the working file's place is neither read nor refused: the save names it as in
// the way, and nothing of the user's is moved.
TEST(WorkingFileNotRegular, AFolderInItsPlaceRestoresNothing) {
    TempDir dir;
    fs::create_directory(dir / "talvinor.ini");
    SessionFile session;
    EXPECT_EQ(restore(dir / "talvinor.ini", session), std::nullopt);
    EXPECT_EQ(session, SessionFile());
    // As a chosen data file it is refused.
    const auto opened = openDataFile(dir / "talvinor.ini", dir / "other.ini", session);
    ASSERT_TRUE(opened.refusal);
    EXPECT_EQ(opened.refusal->kind, NotRegular::Folder);
}

} // namespace
} // namespace talvinor::store
