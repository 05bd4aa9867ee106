#include "store/file_writer.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"
#include "support/failing_file_writer.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#undef CopyFile // the test suite of that name
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvinor::store {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

std::size_t entriesIn(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

#ifndef _WIN32
// Outside its own folder the writer flushes each file as ever but syncs each folder once, when
// asked, however many files went into it (names that differ count as one folder when they are
// one); its own folder is never synced.
TEST(ScratchFolderWriter, SyncsEachFolderOnceWhenAsked) {
    TempDir dir;
    const fs::path scratch = dir.path() / "scratch";
    for (const char* folder : {"scratch", "a", "b"})
        fs::create_directories(dir.path() / folder);
    const store::ScratchFolderWriter writer(scratch);
    writer.write(scratch / "talvinor.ini", "private");
    EXPECT_EQ(writer.unsyncedFolders(), 0u);
    writer.write(dir.path() / "a" / "report.xlsx", "1");
    writer.write(dir.path() / "a" / "report.docx", "2");
    writer.write(dir.path() / "b" / ".." / "a" / "again.xlsx", "3");
    EXPECT_EQ(writer.unsyncedFolders(), 1u);
    writer.write(dir.path() / "b" / "snapshot.data", "4");
    EXPECT_EQ(writer.unsyncedFolders(), 2u);
    writer.syncFolders();
    EXPECT_EQ(writer.unsyncedFolders(), 0u);
    writer.write(dir.path() / "b" / "snapshot.data", "5");
    EXPECT_EQ(writer.unsyncedFolders(), 1u);
    EXPECT_EQ(readFile(dir.path() / "a" / "again.xlsx"), "3");
    EXPECT_EQ(readFile(dir.path() / "b" / "snapshot.data"), "5");
}
#endif

// Files right in the scratch folder are written without the Flush step (refused here, as a
// failing disk would); every other file still takes it and fails.
TEST(ScratchFolderWriter, OnlyFilesRightInTheFolderSkipTheFlush) {
    TempDir dir;
    const fs::path scratch = dir.path() / "scratch";
    fs::create_directories(scratch / "inner");
    fs::create_directories(dir.path() / "scratch2");
    class RefusingFlush final : public store::ScratchFolderWriter {
    public:
        using ScratchFolderWriter::ScratchFolderWriter;

    protected:
        bool refuses(store::WriteStep step, const fs::path&) const override {
            return step == store::WriteStep::Flush;
        }
    };
    const struct {
        fs::path folder; // the writer's scratch folder
        fs::path target;
        bool written;
    } cases[] = {
        {scratch, scratch / "talvinor.ini", true},
        {scratch / "", scratch / "talvinor.ini", true},
        {scratch / "inner" / "..", scratch / "talvinor.ini", true},
        {scratch, scratch / "inner" / "x.ini", false},
        {scratch, dir.path() / "scratch2" / "x.ini", false},
        {scratch, dir.path() / "x.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string() + " / " + c.target.string());
        const RefusingFlush writer(c.folder);
        if (c.written) {
            EXPECT_NO_THROW(writer.write(c.target, "new"));
            EXPECT_EQ(readFile(c.target), "new");
        } else {
            EXPECT_THROW(writer.write(c.target, "new"), store::WriteError);
            EXPECT_FALSE(fs::exists(c.target));
        }
        fs::remove(c.target);
    }
}

TEST(WriteFileAtomically, CreatesAndReplaces) {
    TempDir dir;
    systemFileWriter().write(dir / "a.txt", "first");
    EXPECT_EQ(readFile(dir / "a.txt"), "first");
    systemFileWriter().write(dir / "a.txt", "second\r\n");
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

// Faults inside the write of the bytes, not at its steps: the system takes fewer bytes than
// offered, is interrupted, or fails part-way.
TEST(WriteFileAtomically, FaultsWhileTheBytesAreWrittenEndInTheWholeNewFileOrTheWholeOldOne) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += char('!' + i % 90);
    using Faults = test::FailingFileWriter::ByteFaults;
    struct Case {
        const char* what;
        Faults faults;
        std::optional<WriteFailure> failure; // nothing: the new file is written whole
        std::size_t leastCalls;              // the writes the fault makes it take at least
    };
    constexpr auto none = std::nullopt;
    // Faults: most bytes a call (0: all), fail after that many bytes, with which error, EINTRs.
    const Case cases[] = {
        {"one byte a call", Faults{1, none, 0, 0}, none, 1000},
        {"seven bytes a call", Faults{7, none, 0, 0}, none, 143},
        {"interrupted before the first byte", Faults{0, none, 0, 1}, none, 2},
        {"interrupted again and again between short writes", Faults{100, none, 0, 5}, none, 15},
        {"a full disk part-way", Faults{64, 300, ENOSPC, 0}, WriteFailure::NoSpace, 5},
        {"a full disk at the first byte", Faults{0, 0, ENOSPC, 0}, WriteFailure::NoSpace, 1},
        {"an input-output error after an interruption", Faults{0, 999, EIO, 1}, WriteFailure::Other,
         3},
        {"a call that takes nothing", Faults{0, 10, 0, 0}, WriteFailure::Other, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "talvinor.ini", "old");
        const test::FailingFileWriter writer(c.faults);
        try {
            writer.write(dir / "talvinor.ini", bytes);
            EXPECT_FALSE(c.failure) << "no error";
            EXPECT_EQ(readFile(dir / "talvinor.ini"), bytes);
        } catch (const WriteError& e) {
            ASSERT_TRUE(c.failure) << e.what();
            EXPECT_EQ(e.failure(), *c.failure) << e.what();
            EXPECT_NE(std::string(e.what()).find("talvinor.ini"), std::string::npos) << e.what();
            EXPECT_EQ(readFile(dir / "talvinor.ini"), "old");
        }
        EXPECT_GE(writer.callsOfLastFile(), c.leastCalls);
        EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";
    }
}

// A file given in pieces: appended, room held and filled later, bytes written over. The target
// keeps its old bytes until the commit, and only the
// temporary file stands beside it meanwhile.
TEST(StreamedFile, PiecesAndHeldRoomMakeTheFileAtTheCommit) {
    TempDir dir;
    const auto file = dir / "report.xlsx";
    writeFile(file, "old");
    StreamedFile out = systemFileWriter().open(file);
    out.write("head:");
    const std::uint64_t room = out.size();
    EXPECT_EQ(room, 5u);
    out.write("room");
    out.write(std::string(3 << 20, 'x')); // past the step at which the disk is set to work
    out.write(":tail");
    out.writeAt(room, "ROOM");
    out.writeAt(0, "HEAD");
    EXPECT_EQ(out.size(), 5u + 4 + (3 << 20) + 5);
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    EXPECT_THROW(out.writeAt(out.size() - 3, "four"), std::logic_error) << "past the end";
    out.commit();
    EXPECT_TRUE(readFile(file) == "HEAD:ROOM" + std::string(3 << 20, 'x') + ":tail");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_THROW(out.write("more"), WriteError) << "a committed file takes nothing more";
}

// Whatever fails, and however far the file got, the target stays as it was and nothing of the
// write is left: each refused step, a file destroyed uncommitted, a full disk in a later piece.
TEST(StreamedFile, EveryFailureAndEveryFileGivenUpLeavesTheTargetAsItWas) {
    using Faults = test::FailingFileWriter::ByteFaults;
    struct Case {
        const char* what;
        std::optional<WriteStep> refused;
        Faults faults;
        bool commits; // false: the file is destroyed without a commit
        std::optional<WriteFailure> failure;
    };
    const Case cases[] = {
        {"no temporary file", WriteStep::CreateTemporary, {}, true, WriteFailure::Permission},
        {"no room", WriteStep::Write, {}, true, WriteFailure::NoSpace},
        {"no flush", WriteStep::Flush, {}, true, WriteFailure::Other},
        {"no rename", WriteStep::Rename, {}, true, WriteFailure::Permission},
        {"a full disk in the third piece", std::nullopt, Faults{0, 2600, ENOSPC, 0}, true,
         WriteFailure::NoSpace},
        {"a full disk where the held room is filled", std::nullopt, Faults{0, 3100, ENOSPC, 0},
         true, WriteFailure::NoSpace},
        {"given up", std::nullopt, {}, false, std::nullopt},
    };
    for (const bool existed : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (existed ? ", over a file" : ", a new file"));
            TempDir dir;
            const auto file = dir / "report.xlsx";
            if (existed)
                writeFile(file, "old");
            test::FailingFileWriter writer(c.faults);
            if (c.refused)
                writer.setRule(test::FailingFileWriter::at(*c.refused));
            try {
                StreamedFile out = writer.open(file);
                const std::uint64_t room = out.size();
                out.write(std::string(100, '.'));
                for (int piece = 0; piece < 3; ++piece)
                    out.write(std::string(1000, char('a' + piece)));
                out.writeAt(room, std::string(100, 'h'));
                if (c.commits)
                    out.commit();
                EXPECT_FALSE(c.failure) << "no error";
            } catch (const WriteError& e) {
                ASSERT_TRUE(c.failure) << e.what();
                EXPECT_EQ(e.failure(), *c.failure) << e.what();
                EXPECT_NE(std::string(e.what()).find("report.xlsx"), std::string::npos) << e.what();
            }
            if (existed)
                EXPECT_EQ(readFile(file), "old");
            else
                EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(entriesIn(dir.path()), existed ? 1u : 0u) << "no temporary file is left";
        }
    }
}

// Short writes and interruptions in every piece, the ones at an offset among them, still give
// the whole file; a file that failed once takes nothing more.
TEST(StreamedFile, ShortAndInterruptedWritesOfEveryPieceGiveTheWholeFile) {
    using Faults = test::FailingFileWriter::ByteFaults;
    TempDir dir;
    const auto file = dir / "report.xlsx";
    std::string expected;
    {
        const test::FailingFileWriter writer(Faults{7, std::nullopt, 0, 9});
        StreamedFile out = writer.open(file);
        const std::uint64_t room = out.size();
        out.write(std::string(50, '.'));
        for (int piece = 0; piece < 4; ++piece)
            out.write(std::string(100, char('a' + piece)));
        out.writeAt(room, std::string(50, 'h'));
        out.commit();
        // A hundred bytes at 7 a call and 400 more, beside nine interruptions.
        EXPECT_GE(writer.callsOfLastFile(), 2 * 8u + 4 * 15 + 9);
    }
    EXPECT_EQ(readFile(file), std::string(50, 'h') + std::string(100, 'a') + std::string(100, 'b') +
                                  std::string(100, 'c') + std::string(100, 'd'));

    const test::FailingFileWriter full(Faults{0, 150, ENOSPC, 0});
    StreamedFile out = full.open(file);
    out.write(std::string(100, 'x'));
    EXPECT_THROW(out.write(std::string(100, 'y')), WriteError);
    EXPECT_THROW(out.write("z"), WriteError);
    EXPECT_THROW(out.commit(), WriteError);
    EXPECT_EQ(readFile(file).size(), 450u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

#ifndef _WIN32
// The checks of write() come at open(): a link of another user is refused before anything is
// made, a link of the user's own is written through and stays a link.
TEST(StreamedFile, OpensWhereWriteWouldAndRefusesWhatItRefuses) {
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_symlink("real/report.xlsx", dir / "link.xlsx");
    StreamedFile out = systemFileWriter().open(dir / "link.xlsx");
    EXPECT_EQ(entriesIn(dir / "real"), 1u) << "the temporary file beside the file the link names";
    out.write("new");
    out.commit();
    EXPECT_EQ(readFile(dir / "real" / "report.xlsx"), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.xlsx"));
    if (::geteuid() != 0)
        return;
    constexpr uid_t colleague = 54322;
    fs::permissions(dir.path(), fs::perms::all);
    ASSERT_EQ(
        test::runAs(colleague,
                    [&] { return ::symlink("real/report.xlsx", (dir / "planted.xlsx").c_str()); }),
        0);
    try {
        systemFileWriter().open(dir / "planted.xlsx");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.failure(), WriteFailure::ForeignLink) << e.what();
    }
    EXPECT_EQ(entriesIn(dir / "real"), 1u);
}
#endif

TEST(WriteFileAtomically, TargetThatIsAFolderIsAnErrorNamingIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "x.xlsx");
    EXPECT_THROW(systemFileWriter().write(dir / "x.xlsx", "bytes"), WriteError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x.xlsx"));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, MissingFolderIsAnError) {
    TempDir dir;
    EXPECT_THROW(systemFileWriter().write(dir / "missing" / "a", "x"), WriteError);
}

#ifndef _WIN32
// Users, modes, owners and symbolic links are the POSIX side; Windows has its own cases below.
// The user "nobody": a process that may write a folder but not a file of someone else's.
constexpr uid_t nobody = 65534;

// Runs the action in a child process of the user nobody and returns its exit code; only root
// can become another user.
int runAsNobody(const std::function<int()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(100);
        ::_exit(action());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// 0 when the write went through, 1 + the failure when it was refused.
int tryWrite(const std::filesystem::path& file) {
    try {
        systemFileWriter().write(file, "new");
        return 0;
    } catch (const WriteError& error) {
        return 1 + int(error.failure());
    } catch (...) {
        return 99;
    }
}

TEST(WriteFileAtomically, RefusesExactlyTheFilesTheProcessMayNotWrite) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a writer as another user";
    TempDir dir;
    // The folder lets everyone create and rename files in it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        int expected;
    };
    const int refused = 1 + int(WriteFailure::Permission);
    const Case cases[] = {
        {"root's file, readable by all", 0, 0644, refused},
        {"root's file, writable by all", 0, 0666, 0},
        {"own file", nobody, 0644, 0},
        {"own file without write permission", nobody, 0444, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "talvinor.ini";
        writeFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(runAsNobody([&] { return tryWrite(file); }), c.expected);
        EXPECT_EQ(readFile(file), c.expected == 0 ? "new" : "old");
        struct stat after{};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        // Another user's file that nobody replaces becomes nobody's: only root may give it away.
        EXPECT_EQ(after.st_uid, c.expected == 0 ? nobody : c.owner);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(entriesIn(dir.path()), 1u);
        std::filesystem::remove(file);
    }
}

TEST(WriteFileAtomically, ReplacedFileKeepsItsModeOwnerAndGroup) {
    TempDir dir;
    const auto file = dir / "talvinor.ini";
    writeFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), nobody, nobody), 0);
    }
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    systemFileWriter().write(file, "new");
    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
}

// A change of owner clears the set-id bits; a replaced file written by root has them again.
TEST(WriteFileAtomically, ReplacedFileOfAnotherOwnerKeepsItsSetIdBits) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t victim = 54321;
    for (const mode_t mode : {mode_t(06755), mode_t(04711), mode_t(02750)}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const auto file = dir / "tool";
        writeFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), victim, victim), 0);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);

        systemFileWriter().write(file, "new");
        struct stat after{};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(readFile(file), "new");
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, victim);
        EXPECT_EQ(after.st_gid, victim);
    }
}

TEST(WriteFileAtomically, WritesThroughSymbolicLinksAndKeepsThem) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    writeFile(dir / "real" / "talvinor.ini", "old");
    // A relative link, a link to that link, and a dangling link.
    std::filesystem::create_symlink("real/talvinor.ini", dir / "link.ini");
    std::filesystem::create_symlink(dir / "link.ini", dir / "second.ini");
    std::filesystem::create_symlink("real/later.ini", dir / "dangling.ini");

    systemFileWriter().write(dir / "second.ini", "new");
    EXPECT_EQ(readFile(dir / "real" / "talvinor.ini"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "second.ini"));

    systemFileWriter().write(dir / "dangling.ini", "created");
    EXPECT_EQ(readFile(dir / "real" / "later.ini"), "created");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.ini"));
    EXPECT_EQ(entriesIn(dir.path()), 4u);
    EXPECT_EQ(entriesIn(dir / "real"), 2u);

    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    EXPECT_THROW(systemFileWriter().write(dir / "loop-a", "x"), WriteError);
}

// A writer during whose write a link takes the place of the folder the file goes to, as another
// user could swap one in at any moment.
class SwappingWriter final : public FileWriter {
public:
    SwappingWriter(WriteStep at, std::filesystem::path folder, std::filesystem::path elsewhere)
        : m_at(at), m_folder(std::move(folder)), m_elsewhere(std::move(elsewhere)) {}

protected:
    bool refuses(WriteStep step, const std::filesystem::path&) const override {
        if (step == m_at) {
            std::filesystem::rename(m_folder, m_folder.string() + ".moved");
            std::filesystem::create_symlink(m_elsewhere, m_folder);
        }
        return false;
    }

private:
    WriteStep m_at;
    std::filesystem::path m_folder;
    std::filesystem::path m_elsewhere;
};

TEST(WriteFileAtomically, ALinkSwappedInForTheFolderMidWriteDoesNotRedirectIt) {
    for (auto step :
         {WriteStep::CreateTemporary, WriteStep::Write, WriteStep::Flush, WriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        TempDir dir;
        std::filesystem::create_directory(dir / "DATA");
        std::filesystem::create_directory(dir / "elsewhere");
        const SwappingWriter writer(step, dir / "DATA", dir / "elsewhere");
        writer.write(dir / "DATA" / "x.data", "bytes");
        // The write ends in the folder it was checked in, wherever that folder went.
        EXPECT_EQ(readFile(dir / "DATA.moved" / "x.data"), "bytes");
        EXPECT_EQ(entriesIn(dir / "DATA.moved"), 1u);
        EXPECT_EQ(entriesIn(dir / "elsewhere"), 0u);
    }
}

// A shared folder that everyone may write (0777, not sticky) beside the victim's home: the
// colleague plants links there, the victim's program writes there.
constexpr uid_t victim = 54321;
constexpr uid_t colleague = 54322;
constexpr uid_t root = 0;

struct SharedFolder {
    TempDir dir;
    std::filesystem::path home = dir / "home";
    std::filesystem::path shared = dir / "shared";

    SharedFolder() {
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(home);
        std::filesystem::create_directory(shared);
        std::filesystem::permissions(shared, std::filesystem::perms::all);
        ::chown(shared.c_str(), colleague, colleague);
        for (const char* name : {".bashrc", "real.ini"}) {
            writeFile(home / name, "victim's own");
            ::chown((home / name).c_str(), victim, victim);
        }
        ::chown(home.c_str(), victim, victim);
    }
};

// A symbolic link made by the user owner (root makes its own in place).
bool plantLink(uid_t owner, const std::filesystem::path& to, const std::filesystem::path& link) {
    auto make = [&] { return ::symlink(to.c_str(), link.c_str()) == 0 ? 0 : 1; };
    return (owner == root ? make() : test::runAs(owner, [&] { return make(); })) == 0;
}

TEST(WriteFileAtomically, FollowsOnlyTheLinksOfTheUserAndOfRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant the links of two users";
    struct Link {
        uid_t owner;
        const char* to; // "~/" stands for the victim's home
        const char* at; // in the shared folder
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        const char* target; // in the shared folder
        bool absolute;      // the target given as a full path rather than from the current folder
        const char* refusedAt; // the refused link in the shared folder; null when written
        uid_t refusedOwner;    // the refused link's owner
        const char* ownerName; // the name the system knows for that owner
        const char* writtenTo; // where the bytes land when written ("~/", or the shared folder)
    };
    const Case cases[] = {
        {"the colleague's link at the name",
         {{colleague, "~/.bashrc", "_12_3.data"}},
         "_12_3.data",
         false,
         "_12_3.data",
         colleague,
         "",
         nullptr},
        {"the same, the target a full path",
         {{colleague, "~/.bashrc", "_12_3.data"}},
         "_12_3.data",
         true,
         "_12_3.data",
         colleague,
         "",
         nullptr},
        {"the colleague's link in the chain at the file",
         {{victim, "next.ini", "talvinor.ini"}, {colleague, "~/real.ini", "next.ini"}},
         "talvinor.ini",
         false,
         "next.ini",
         colleague,
         "",
         nullptr},
        {"the colleague's dangling link",
         {{colleague, "~/evil.desktop", "talvinor.ini"}},
         "talvinor.ini",
         false,
         "talvinor.ini",
         colleague,
         "",
         nullptr},
        {"the colleague's link to a folder on the way",
         {{colleague, "~", "DATA"}},
         "DATA/_12_3.data",
         false,
         "DATA",
         colleague,
         "",
         nullptr},
        {"the same, the target a full path",
         {{colleague, "~", "DATA"}},
         "DATA/_12_3.data",
         true,
         "DATA",
         colleague,
         "",
         nullptr},
        {"the colleague's folder in the path of the user's own link",
         {{victim, "folder/real.ini", "talvinor.ini"}, {colleague, "~", "folder"}},
         "talvinor.ini",
         false,
         "folder",
         colleague,
         "",
         nullptr},
        {"a link of a user the system names",
         {{65534, "~/.bashrc", "talvinor.ini"}},
         "talvinor.ini",
         false,
         "talvinor.ini",
         65534,
         "nobody",
         nullptr},
        {"the user's own link",
         {{victim, "~/real.ini", "talvinor.ini"}},
         "talvinor.ini",
         false,
         nullptr,
         0,
         "",
         "~/real.ini"},
        {"the user's own dangling link",
         {{victim, "~/later.ini", "talvinor.ini"}},
         "talvinor.ini",
         false,
         nullptr,
         0,
         "",
         "~/later.ini"},
        {"the user's own link to a folder",
         {{victim, "~", "DATA"}},
         "DATA/_12_3.data",
         true,
         nullptr,
         0,
         "",
         "~/_12_3.data"},
        {"root's link",
         {{root, "~/real.ini", "talvinor.ini"}},
         "talvinor.ini",
         false,
         nullptr,
         0,
         "",
         "~/real.ini"},
        {"no link", {}, "talvinor.ini", false, nullptr, 0, "", "talvinor.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolder folder;
        auto place = [&](std::string name) {
            return name.starts_with("~")
                       ? folder.home / name.substr(std::min<std::size_t>(2, name.size()))
                       : folder.shared / name;
        };
        for (const auto& link : c.links) {
            const std::string to = link.to;
            ASSERT_TRUE(plantLink(link.owner,
                                  to.starts_with("~") ? place(to) : std::filesystem::path(to),
                                  folder.shared / link.at));
        }
        const std::size_t homeBefore = entriesIn(folder.home);
        const std::size_t sharedBefore = entriesIn(folder.shared);
        const auto target = c.absolute ? folder.shared / c.target : std::filesystem::path(c.target);
        const auto expectedLink = c.refusedAt
                                      ? (c.absolute ? folder.shared / c.refusedAt : c.refusedAt)
                                      : std::filesystem::path();
        // 0 when the victim's write did what the case expects; otherwise what it did instead.
        const int outcome = test::runAs(victim, [&] {
            if (::chdir(folder.shared.c_str()) != 0)
                return 90;
            try {
                systemFileWriter().write(target, "colleague's bytes");
                return c.refusedAt ? 1 : 0;
            } catch (const WriteError& error) {
                if (!c.refusedAt)
                    return 2;
                if (error.failure() != WriteFailure::ForeignLink || !error.refusedLink())
                    return 3;
                if (error.refusedLink()->link != expectedLink)
                    return 4;
                if (error.refusedLink()->owner != c.refusedOwner)
                    return 5;
                if (error.refusedLink()->ownerName != c.ownerName)
                    return 6;
                return 0;
            }
        });
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(readFile(folder.home / ".bashrc"), "victim's own");
        if (c.writtenTo) {
            EXPECT_EQ(readFile(place(c.writtenTo)), "colleague's bytes");
        } else {
            // Nothing was created: no temporary, and no target of a dangling link.
            EXPECT_EQ(readFile(folder.home / "real.ini"), "victim's own");
            EXPECT_EQ(entriesIn(folder.home), homeBefore);
            EXPECT_EQ(entriesIn(folder.shared), sharedBefore);
        }
        for (const auto& link : c.links)
            EXPECT_TRUE(std::filesystem::is_symlink(folder.shared / link.at)) << link.at;
    }
}

#endif

#ifdef _WIN32
// Held as Excel holds a workbook (read sharing only), or more strictly: the file is in use,
// not refused, whether it was held before the write began or only opened before the move.
class HoldingWriter final : public FileWriter {
public:
    HoldingWriter(std::filesystem::path file, DWORD sharing)
        : m_file(std::move(file)), m_sharing(sharing) {}
    ~HoldingWriter() override {
        if (m_held != INVALID_HANDLE_VALUE)
            CloseHandle(m_held);
    }
    void hold() const {
        m_held = CreateFileW(m_file.c_str(), GENERIC_READ, m_sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    bool holding() const { return m_held != INVALID_HANDLE_VALUE; }
    bool holdBeforeTheMove = false;

protected:
    bool refuses(WriteStep step, const std::filesystem::path&) const override {
        if (step == WriteStep::Rename && holdBeforeTheMove)
            hold();
        return false;
    }

private:
    std::filesystem::path m_file;
    DWORD m_sharing;
    mutable HANDLE m_held = INVALID_HANDLE_VALUE;
};

TEST(WriteFileAtomically, AFileThatAnotherProgramHoldsOpenIsItsOwnReason) {
    struct Case {
        const char* name;
        DWORD sharing;
        bool beforeTheMove;
    };
    const Case cases[] = {{"shared with nobody", 0, false},
                          {"read sharing, as Excel", FILE_SHARE_READ, false},
                          {"read and write sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                          {"opened before the move, read sharing", FILE_SHARE_READ, true},
                          {"opened before the move, shared with nobody", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto book = dir / "book.xlsx";
        writeFile(book, "old");
        {
            HoldingWriter writer(book, c.sharing);
            if (c.beforeTheMove)
                writer.holdBeforeTheMove = true;
            else
                writer.hold();
            try {
                writer.write(book, "new");
                ADD_FAILURE() << "no error";
            } catch (const WriteError& error) {
                EXPECT_EQ(error.failure(), WriteFailure::InUse) << error.what();
            }
            EXPECT_TRUE(writer.holding());
        }
        EXPECT_EQ(readFile(book), "old");
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

// A right refused is not a file in use: a read-only file stays a refusal.
TEST(WriteFileAtomically, AReadOnlyFileIsARefusalNotAFileInUse) {
    TempDir dir;
    const auto book = dir / "book.xlsx";
    writeFile(book, "old");
    SetFileAttributesW(book.c_str(), FILE_ATTRIBUTE_READONLY);
    try {
        systemFileWriter().write(book, "new");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& error) {
        EXPECT_NE(error.failure(), WriteFailure::InUse) << error.what();
    }
    SetFileAttributesW(book.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(book), "old");
}
#endif

TEST(WriteFileAtomically, EveryNameThatFitsTheFolderCanBeWritten) {
    TempDir dir;
    for (std::size_t length : {1u, 200u, 243u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'a');
        systemFileWriter().write(dir / name, "new");
        EXPECT_EQ(readFile(dir / name), "new");
        EXPECT_TRUE(systemFileWriter().copy(dir / name, dir / (name.substr(1) + "b")));
    }
}

TEST(WriteFileAtomically, ErrorsSayWhyTheWriteFailed) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.xlsx");
    writeFile(dir / "plain", "x");
    struct Case {
        const char* what;
        std::filesystem::path target;
        WriteFailure expected;
    };
    const Case cases[] = {
        {"missing folder", dir / "missing" / "a.ini", WriteFailure::Missing},
        {"a folder where the file should be", dir / "folder.xlsx", WriteFailure::FolderInTheWay},
        {"a file where a folder should be", dir / "plain" / "a.ini", WriteFailure::FolderInTheWay},
        {"a name too long", dir / std::string(256, 'a'), WriteFailure::NameTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            systemFileWriter().write(c.target, "bytes");
            ADD_FAILURE() << "no error";
        } catch (const WriteError& error) {
            EXPECT_EQ(error.failure(), c.expected) << error.what();
        }
    }
    const test::FailingFileWriter full(test::FailingFileWriter::at(WriteStep::Write));
    try {
        full.write(dir / "a.ini", "bytes");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.failure(), WriteFailure::NoSpace);
    }
}

// A process id that no process holds any more: a child that ran and ended.
long goneProcess() {
#ifdef _WIN32
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    wchar_t command[] = L"cmd.exe /c exit 0";
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &child))
        return -1;
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return long(child.dwProcessId);
#else
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
#endif
}

long thisProcess() {
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(::getpid());
#endif
}

// A process that runs while this object lives: on Windows a child held suspended, elsewhere
// init.
class RunningProcess {
public:
#ifdef _WIN32
    RunningProcess() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        wchar_t command[] = L"cmd.exe /c exit 0";
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &m_child))
            m_child = {};
    }
    ~RunningProcess() {
        if (m_child.hProcess) {
            TerminateProcess(m_child.hProcess, 0);
            CloseHandle(m_child.hThread);
            CloseHandle(m_child.hProcess);
        }
    }
    long id() const { return long(m_child.dwProcessId); }

private:
    PROCESS_INFORMATION m_child{};
#else
    long id() const { return 1; }
#endif
};

TEST(RemoveLeftoverTemporaries, RemovesOnlyTheProgramsOwnFilesThatNobodyHolds) {
    TempDir dir;
    const long gone = goneProcess();
    ASSERT_GT(gone, 0);
    const RunningProcess running;
    auto temporaryOf = [](long pid) {
        return ".talvinor-" + std::to_string(pid) + "-0123456789abcdef.tmp";
    };
    // Nobody holds them: killed writers' files, whether or not a process of that id runs here
    // (a copy elsewhere, or one whose id was given to another process since).
    const std::string leftovers[] = {temporaryOf(gone), temporaryOf(thisProcess()),
                                     temporaryOf(running.id())};
    const std::string kept[] = {
        ".talvinor-x-0123456789abcdef.tmp",                // no process id
        ".talvinor-" + std::to_string(gone) + "-0123.tmp", // not a name the writer makes
        "talvinor.ini",
        "talvinor.ini.tmp",
        "report.xlsx.tmp123456",
    };
    for (const auto& name : leftovers)
        writeFile(dir / name, "partial");
    for (const auto& name : kept)
        writeFile(dir / name, "keep");
    std::filesystem::create_directory(dir / temporaryOf(gone + 1000000));

    EXPECT_EQ(removeLeftoverTemporaries(dir.path()), std::size(leftovers));
    for (const auto& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / temporaryOf(gone + 1000000)));
    EXPECT_EQ(removeLeftoverTemporaries(dir / "missing"), 0u);
}

// Lists the target's folder at the moment of the rename.
class WatchingFileWriter : public FileWriter {
public:
    mutable std::vector<std::string> namesBeforeRename;

protected:
    bool refuses(WriteStep step, const std::filesystem::path& target) const override {
        if (step == WriteStep::Rename)
            for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
                namesBeforeRename.push_back(utf8FromPath(entry.path().filename()));
        return false;
    }
};

TEST(WriteFileAtomically, TemporaryIsTheProgramsShortNameBesideTheTarget) {
    TempDir dir;
    const WatchingFileWriter writer;
    writer.write(dir / std::string(200, 'a'), "new");
    ASSERT_EQ(writer.namesBeforeRename.size(), 1u);
    const std::string& name = writer.namesBeforeRename[0];
    const std::string head = ".talvinor-" + std::to_string(thisProcess()) + "-";
    ASSERT_EQ(name.size(), head.size() + 16 + 4) << name;
    EXPECT_EQ(name.substr(0, head.size()), head);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", head.size()), head.size() + 16) << name;
    EXPECT_EQ(name.substr(head.size() + 16), ".tmp");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WriteFileAtomically, CyrillicFolderAndFileNames) {
    TempDir dir;
    const auto folder = dir.path() / pathFromUtf8("Опись №3");
    std::filesystem::create_directory(folder);
    const auto target = folder / pathFromUtf8("_12_3_заверитель.xlsx");
    systemFileWriter().write(target, "первая");
    systemFileWriter().write(target, "вторая");
    EXPECT_EQ(readWholeFile(target), "вторая");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(utf8FromPath(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"_12_3_заверитель.xlsx"});
    EXPECT_TRUE(systemFileWriter().copy(target, folder / pathFromUtf8("копия.data")));
    EXPECT_EQ(readWholeFile(folder / pathFromUtf8("копия.data")), "вторая");
}

#ifdef _WIN32
TEST(WriteFileAtomically, ReadOnlyFileIsRefusedAndKept) {
    TempDir dir;
    const auto file = dir / "talvinor.ini";
    writeFile(file, "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        systemFileWriter().write(file, "new");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.failure(), WriteFailure::Permission) << error.what();
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WriteFileAtomically, ReplacedFileStaysHidden) {
    TempDir dir;
    const auto file = dir / "talvinor.ini";
    writeFile(file, "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    systemFileWriter().write(file, "new");
    EXPECT_EQ(readFile(file), "new");
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}
#endif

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
    EXPECT_TRUE(systemFileWriter().copy(dir / "src", dir / "dst"));
    EXPECT_EQ(readFile(dir / "dst"), "data");
    // The time as the file system holds it (Windows keeps what the test set to the second).
    EXPECT_EQ(std::filesystem::last_write_time(dir / "dst"),
              std::filesystem::last_write_time(dir / "src"));
}

#ifdef _WIN32
TEST(CopyFile, CarriesTheTimeToTheFileSystemsTick) {
    TempDir dir;
    writeFile(dir / "src", "data");
    // 100 ns steps past a whole second, which the C library's times cannot hold.
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = 133000000001234567ull;
    const FILETIME stamp{ticks.LowPart, ticks.HighPart};
    HANDLE file = CreateFileW((dir / "src").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    CloseHandle(file);
    ASSERT_TRUE(systemFileWriter().copy(dir / "src", dir / "dst"));
    WIN32_FILE_ATTRIBUTE_DATA copied{};
    ASSERT_TRUE(GetFileAttributesExW((dir / "dst").c_str(), GetFileExInfoStandard, &copied));
    EXPECT_EQ(copied.ftLastWriteTime.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(copied.ftLastWriteTime.dwHighDateTime, stamp.dwHighDateTime);
}
#endif

TEST(CopyFile, FailsSilentlyAndCreatesNoFolder) {
    TempDir dir;
    writeFile(dir / "src", "data");
    EXPECT_FALSE(systemFileWriter().copy(dir / "missing", dir / "dst"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dst"));
    EXPECT_FALSE(systemFileWriter().copy(dir / "src", dir / "nofolder" / "dst"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nofolder"));
}

} // namespace
} // namespace talvinor::store
