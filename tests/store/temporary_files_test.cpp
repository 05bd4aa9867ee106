// Temporary files of writes and private folders of runs: what is in use is proven by a lock,
// not by the process table, so a clean-up never takes the file of a copy that runs elsewhere
// (another PID namespace, container or machine), takes what a killed run left, and never
// follows a link.
#include "store/file_writer.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"
#include "support/held_files.h"
#include "support/temp_dir.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvinor::store {
namespace {

namespace fs = std::filesystem;
using test::HeldFiles;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::string temporaryOf(long pid, const char* random = "0123456789abcdef") {
    return ".talvinor-" + std::to_string(pid) + "-" + random + ".tmp";
}

long thisProcess() {
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(::getpid());
#endif
}

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

TEST(HeldTemporaries, StayWhileAnotherCopyHoldsThemWhateverTheirProcessIdAndGoOnceReleased) {
    TempDir dir;
    // No process has the first id here: the copy runs in another PID namespace or on another
    // machine. The others are ids that run here, which proves nothing either way.
    const std::vector<std::string> names = {temporaryOf(2147483646, "00000000000000aa"),
                                            temporaryOf(thisProcess(), "00000000000000bb"),
                                            temporaryOf(1, "00000000000000cc")};
    std::vector<fs::path> files;
    for (const auto& name : names)
        files.push_back(dir / name);
    HeldFiles held(files);

    EXPECT_EQ(removeLeftoverTemporaries(dir.path()), 0u);
    for (const auto& file : files)
        EXPECT_TRUE(present(file)) << file;

    held.release();
    EXPECT_EQ(removeLeftoverTemporaries(dir.path()), names.size());
    for (const auto& file : files)
        EXPECT_FALSE(present(file)) << file;
}

// A writer that cleans the target's folder before each step of the write, in this same
// process, and notes what that clean-up removed.
class SelfCleaningFileWriter : public FileWriter {
public:
    mutable std::vector<std::size_t> removed;

protected:
    bool refuses(WriteStep, const fs::path& target) const override {
        removed.push_back(removeLeftoverTemporaries(target.parent_path()));
        return false;
    }
};

TEST(HeldTemporaries, TheFileBeingWrittenIsHeldAtEveryStepUntilItHasItsName) {
    TempDir dir;
    writeFile(dir / "talvinor.ini", "old");
    const SelfCleaningFileWriter writer;
    writer.write(dir / "talvinor.ini", "new");
    EXPECT_EQ(writer.removed, (std::vector<std::size_t>{0, 0, 0, 0}));
    EXPECT_EQ(readFile(dir / "talvinor.ini"), "new");
}

#ifndef _WIN32

// Runs the action in a process of a PID namespace of its own, where no process of ours has
// its id, and returns its exit code; nothing where the system allows no new namespace.
std::optional<int> inAnotherPidNamespace(const std::function<int()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            ::_exit(125);
        const pid_t inside = ::fork();
        if (inside == 0)
            ::_exit(action());
        int status = 0;
        ::waitpid(inside, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 125)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// A writer that lets a copy in another PID namespace clean the target's folder before each
// step of the write, and notes what that clean-up removed.
class CleanedFileWriter : public FileWriter {
public:
    mutable std::vector<int> removed;
    mutable bool unsupported = false;

protected:
    bool refuses(WriteStep, const fs::path& target) const override {
        const auto folder = target.parent_path();
        const auto count =
            inAnotherPidNamespace([&] { return int(removeLeftoverTemporaries(folder)); });
        if (!count)
            unsupported = true;
        removed.push_back(count.value_or(0));
        return false;
    }
};

TEST(HeldTemporaries, ACopyInAnotherPidNamespaceNeverTakesTheFileBeingWritten) {
    TempDir dir;
    const CleanedFileWriter writer;
    writer.write(dir / "talvinor.ini", "first");
    if (writer.unsupported)
        GTEST_SKIP() << "no PID namespace can be made here";
    EXPECT_EQ(writer.removed, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(readFile(dir / "talvinor.ini"), "first");

    // Over a file that exists, and through a link, where the temporary file lies elsewhere.
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "data.ini", "old");
    fs::create_symlink("real/data.ini", dir / "link.ini");
    writer.removed.clear();
    writer.write(dir / "link.ini", "second");
    EXPECT_EQ(readFile(dir / "real" / "data.ini"), "second");
    EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "data.ini");
}

// Many writes while a copy in another PID namespace cleans the folder all the time: the
// moment between a temporary file's creation and its lock is closed too.
TEST(HeldTemporaries, WritesSucceedWhileACopyInAnotherPidNamespaceCleansTheFolder) {
    TempDir dir;
    int ready[2];
    int stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t cleaner = ::fork();
    ASSERT_GE(cleaner, 0);
    if (cleaner == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        const auto code = inAnotherPidNamespace([&] {
            if (::write(ready[1], "r", 1) != 1)
                return 1;
            ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
            char ignored;
            while (::read(stop[0], &ignored, 1) < 0)
                removeLeftoverTemporaries(dir.path());
            return 0;
        });
        ::_exit(code ? *code : 125);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char started = 0;
    const bool running = ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);
    if (!running) {
        ::close(stop[1]);
        ::waitpid(cleaner, nullptr, 0);
        GTEST_SKIP() << "no PID namespace can be made here";
    }

    const std::string bytes(64 << 10, 'x');
    int failures = 0;
    std::string firstFailure;
    for (int i = 0; i < 1000; ++i) {
        try {
            systemFileWriter().write(dir / "talvinor.ini", bytes + std::to_string(i));
        } catch (const WriteError& error) {
            if (failures++ == 0)
                firstFailure = error.what();
        }
    }
    ::close(stop[1]);
    int status = 0;
    ::waitpid(cleaner, &status, 0);
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_EQ(readFile(dir / "talvinor.ini"), bytes + "999");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "talvinor.ini");
}

TEST(LeftoverTemporaries, NoLinkIsFollowedOrRemovedAndNoFolderOrSpecialFileIsTaken) {
    TempDir dir;
    fs::create_directory(dir / "victim");
    writeFile(dir / "victim" / "data.ini", "victim's");
    struct Planted {
        const char* what;
        std::function<void(const fs::path&)> make;
    } planted[] = {
        {"a link to a file",
         [&](const fs::path& at) { fs::create_symlink(dir / "victim" / "data.ini", at); }},
        {"a link to a folder", [&](const fs::path& at) { fs::create_symlink(dir / "victim", at); }},
        {"a dangling link", [&](const fs::path& at) { fs::create_symlink(dir / "nothing", at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    std::vector<fs::path> names;
    long pid = 2147483600;
    for (const auto& plant : planted) {
        names.push_back(dir / temporaryOf(pid++));
        plant.make(names.back());
    }

    EXPECT_EQ(removeLeftoverTemporaries(dir.path()), 0u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(present(names[i])) << planted[i].what;
    EXPECT_EQ(readFile(dir / "victim" / "data.ini"), "victim's");
    EXPECT_TRUE(fs::is_symlink(names[0]));
}

// What a killed run without a window leaves in the temporary folder: its private folder with
// the working file copied from the data file, and perhaps a temporary file of its save.
fs::path killedRunFolder(const fs::path& parent, const std::string& name) {
    const auto folder = parent / name;
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    writeFile(folder / "talvinor.ini", "[TApplication.Form1]\r\nfond_Text=12\r\n");
    writeFile(folder / temporaryOf(2147483646), "[TApplication.Form1]\r\n");
    return folder;
}

TEST(PrivateFolder, IsTheUsersAloneHeldWhileItLivesAndGoesWithWhatItHolds) {
    TempDir dir;
    fs::create_directory(dir / "victim");
    writeFile(dir / "victim" / "data.ini", "victim's");
    fs::path made;
    {
        const PrivateFolder folder(dir.path());
        made = folder.path();
        const std::string name = utf8FromPath(made.filename());
        ASSERT_EQ(name.size(), std::string("talvinor-XXXXXX").size()) << name;
        EXPECT_EQ(name.substr(0, 9), "talvinor-");
        EXPECT_EQ(made.parent_path(), dir.path());
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
        writeFile(made / "talvinor.ini", "working");
        fs::create_symlink(dir / "victim", made / "to-victim");
        fs::create_symlink(dir / "victim" / "data.ini", made / "to-victim-file");

        // Held: no clean-up takes it while the run lives, also in this same process.
        EXPECT_EQ(removeLeftoverPrivateFolders(dir.path()), 0u);
        EXPECT_EQ(readFile(made / "talvinor.ini"), "working");
    }
    EXPECT_FALSE(present(made));
    EXPECT_EQ(readFile(dir / "victim" / "data.ini"), "victim's");
}

TEST(LeftoverPrivateFolders, OnlyKilledRunsOwnFoldersGoAndNeverThroughALink) {
    TempDir dir;
    fs::create_directory(dir / "victim");
    writeFile(dir / "victim" / "data.ini", "victim's");

    // Killed runs' folders, one of a run killed before it put anything there.
    const fs::path removed[] = {killedRunFolder(dir.path(), "talvinor-Kil123"),
                                killedRunFolder(dir.path(), "talvinor-0z9Q8a"),
                                dir / "talvinor-Emp123"};
    fs::create_directory(removed[2]);
    fs::permissions(removed[2], fs::perms::owner_all, fs::perm_options::replace);

    struct Kept {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> make;
    } kept[] = {
        {"a link to a folder", "talvinor-Lnk123",
         [&](const fs::path& at) { fs::create_symlink(dir / "victim", at); }},
        {"a folder others may write", "talvinor-Opn123",
         [&](const fs::path& at) {
             killedRunFolder(dir.path(), "talvinor-Opn123");
             fs::permissions(at, fs::perms::all, fs::perm_options::replace);
         }},
        {"a folder its group may write", "talvinor-Grp123",
         [&](const fs::path& at) {
             killedRunFolder(dir.path(), "talvinor-Grp123");
             fs::permissions(at, fs::perms::owner_all | fs::perms::group_all,
                             fs::perm_options::replace);
         }},
        {"a file of that name", "talvinor-Fil123",
         [](const fs::path& at) { writeFile(at, "file"); }},
        {"a longer name", "talvinor-Kil1234",
         [&](const fs::path&) { killedRunFolder(dir.path(), "talvinor-Kil1234"); }},
        {"a name of other letters", "talvinor-Ki_123",
         [&](const fs::path&) { killedRunFolder(dir.path(), "talvinor-Ki_123"); }},
        {"another program's name", "talvinos-Kil123",
         [&](const fs::path&) { killedRunFolder(dir.path(), "talvinos-Kil123"); }},
        // Folders of that name that hold what no run puts there are no run's.
        {"a folder holding links to the victim", "talvinor-Ln2123",
         [&](const fs::path& at) {
             killedRunFolder(dir.path(), "talvinor-Ln2123");
             fs::create_symlink(dir / "victim", at / "to-victim");
             fs::create_symlink(dir / "victim" / "data.ini", at / "talvinor.ini.link");
         }},
        {"a folder holding a link in the working file's name", "talvinor-Ln3123",
         [&](const fs::path& at) {
             killedRunFolder(dir.path(), "talvinor-Ln3123");
             fs::remove(at / "talvinor.ini");
             fs::create_symlink(dir / "victim" / "data.ini", at / "talvinor.ini");
         }},
        {"a folder holding a folder", "talvinor-Sub123",
         [&](const fs::path& at) {
             killedRunFolder(dir.path(), "talvinor-Sub123");
             fs::create_directory(at / "DATA");
         }},
        {"a folder holding other files", "talvinor-Oth456",
         [&](const fs::path& at) {
             killedRunFolder(dir.path(), "talvinor-Oth456");
             writeFile(at / "in.data", "data");
         }},
    };
    for (const auto& folder : kept)
        folder.make(dir / folder.name);
    // A folder of another user, where the test can make one.
    const bool root = ::geteuid() == 0;
    if (root) {
        const auto other = killedRunFolder(dir.path(), "talvinor-Oth123");
        for (const auto& entry : fs::recursive_directory_iterator(other))
            ASSERT_EQ(::lchown(entry.path().c_str(), 54321, 54321), 0);
        ASSERT_EQ(::chown(other.c_str(), 54321, 54321), 0);
    }
    const PrivateFolder live(dir.path());
    writeFile(live.path() / "talvinor.ini", "live");

    EXPECT_EQ(removeLeftoverPrivateFolders(dir.path()), std::size(removed));
    for (const auto& folder : removed)
        EXPECT_FALSE(present(folder)) << folder;
    for (const auto& folder : kept)
        EXPECT_TRUE(present(dir / folder.name)) << folder.what;
    EXPECT_TRUE(fs::is_symlink(dir / "talvinor-Lnk123"));
    EXPECT_EQ(readFile(dir / "talvinor-Opn123" / "talvinor.ini"),
              "[TApplication.Form1]\r\nfond_Text=12\r\n");
    if (root) {
        EXPECT_TRUE(present(dir / "talvinor-Oth123" / "talvinor.ini"));
    }
    EXPECT_EQ(readFile(live.path() / "talvinor.ini"), "live");
    EXPECT_EQ(readFile(dir / "victim" / "data.ini"), "victim's");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "victim"), fs::directory_iterator()), 1);
    EXPECT_EQ(removeLeftoverPrivateFolders(dir / "missing"), 0u);
}

#endif

} // namespace
} // namespace talvinor::store
