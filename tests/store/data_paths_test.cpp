#include "store/data_paths.h"
#include "store/utf8_path.h"
#include "support/temp_dir.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace talvinor::store {
namespace {

using test::CurrentDir;
using test::TempDir;
using test::writeFile;

bool caseSensitive(const std::filesystem::path& dir) {
    writeFile(dir / "probe", "");
    const bool sensitive = !std::filesystem::exists(dir / "PROBE");
    std::filesystem::remove(dir / "probe");
    return sensitive;
}

TEST(DataFolder, WhicheverOfTheTwoNamesExists) {
    struct Case {
        const char* name;
        bool upperFolder;
        bool lowerFolder;
        bool upperIsAFile;
        const char* expected;
    };
    const Case cases[] = {
        {"neither", false, false, false, "DATA"},
        {"DATA only", true, false, false, "DATA"},
        {"data only", false, true, false, "data"},
        {"both", true, true, false, "DATA"},
        {"a file named DATA beside the folder data", false, true, true, "data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!caseSensitive(dir.path()) && (c.lowerFolder || c.upperIsAFile))
            continue; // the two names are one folder on this file system
        if (c.upperFolder)
            std::filesystem::create_directory(dir / "DATA");
        if (c.lowerFolder)
            std::filesystem::create_directory(dir / "data");
        if (c.upperIsAFile)
            writeFile(dir / "DATA", "");
        EXPECT_EQ(dataFolder(dir.path()), dir / c.expected);
    }
}

TEST(DataFolder, RelativeToTheCurrentFolderByDefault) {
    TempDir dir;
    CurrentDir here(dir.path());
    EXPECT_EQ(dataFolder(), std::filesystem::path("DATA"));
    EXPECT_EQ(workingFilePath(), std::filesystem::path("talvinor.ini"));
    if (caseSensitive(dir.path())) {
        std::filesystem::create_directory("data");
        EXPECT_EQ(dataFolder(), std::filesystem::path("data"));
    }
}

TEST(DataFolder, MadeOnlyWhenNeitherNameExists) {
    struct Case {
        const char* name;
        const char* folderThatExists; // or nullptr
        bool fileNamedData;           // a file "DATA" stands in the way
        bool madeUpper;               // "DATA" is a folder afterwards
    };
    const Case cases[] = {
        {"neither", nullptr, false, true},
        {"DATA already", "DATA", false, true},
        {"data already", "data", false, false},
        {"a file named DATA", nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const bool lower = c.folderThatExists && std::string(c.folderThatExists) == "data";
        if (lower && !caseSensitive(dir.path()))
            continue; // the two names are one folder on this file system
        if (c.folderThatExists)
            std::filesystem::create_directory(dir / c.folderThatExists);
        if (c.fileNamedData)
            writeFile(dir / "DATA", "");
        makeDataFolder(dir.path());
        EXPECT_EQ(std::filesystem::is_directory(dir / "DATA"), c.madeUpper);
        if (lower) {
            EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
        }
        // Whatever was there stays; the snapshot then goes where the dialogs open.
        EXPECT_EQ(snapshotPath("x", dir.path()).parent_path(), dataFolder(dir.path()));
    }
}

TEST(SnapshotPath, ReportNameAndExtensionInTheDataFolder) {
    TempDir dir;
    const std::string name = "\xD0\x90_12_3_\xD0\xB7\xD0\xB0\xD0\xB2"; // "А_12_3_зав"
    const auto path = snapshotPath(name, dir.path());
    EXPECT_EQ(path, dir / "DATA" / pathFromUtf8(name + ".data"));
    EXPECT_EQ(utf8FromPath(path.filename()), name + ".data");
    EXPECT_EQ(utf8FromPath(snapshotPath("x")),
              utf8FromPath(std::filesystem::path("DATA") / "x.data")); // the platform's separator
}

#ifndef _WIN32
TEST(TemporaryFolders, BesideTheWorkingFilesTargetInTheDataFolderAndHere) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> arrange;
        std::vector<std::string> expected; // relative to the folder, "." for itself
    };
    const Case cases[] = {
        {"a plain working file and no data folder",
         [](const fs::path& dir) { writeFile(dir / "talvinor.ini", ""); },
         {"."}},
        {"no working file, DATA",
         [](const fs::path& dir) { fs::create_directory(dir / "DATA"); },
         {".", "DATA"}},
        {"a link to a file in another folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "elsewhere");
             writeFile(dir / "elsewhere" / "real.ini", "");
             fs::create_symlink("elsewhere/real.ini", dir / "talvinor.ini");
         },
         {".", "elsewhere"}},
        {"a chain of links ends in the last folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "one");
             fs::create_directories(dir / "two");
             writeFile(dir / "two" / "real.ini", "");
             fs::create_symlink("../two/real.ini", dir / "one" / "link.ini");
             fs::create_symlink("one/link.ini", dir / "talvinor.ini");
         },
         {".", "two"}},
        {"a link within the folder counts it once",
         [](const fs::path& dir) {
             writeFile(dir / "real.ini", "");
             fs::create_symlink("real.ini", dir / "talvinor.ini");
         },
         {"."}},
        {"a dangling link into a folder that exists",
         [](const fs::path& dir) {
             fs::create_directory(dir / "elsewhere");
             fs::create_symlink("elsewhere/gone.ini", dir / "talvinor.ini");
         },
         {".", "elsewhere"}},
        {"a dangling link into a folder that does not",
         [](const fs::path& dir) { fs::create_symlink("missing/gone.ini", dir / "talvinor.ini"); },
         {"."}},
        {"a loop of links",
         [](const fs::path& dir) {
             fs::create_symlink("b.ini", dir / "talvinor.ini");
             fs::create_symlink("talvinor.ini", dir / "b.ini");
         },
         {"."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.arrange(dir.path());
        std::vector<fs::path> expected;
        for (const auto& name : c.expected)
            expected.push_back(fs::canonical(dir / name));
        std::vector<fs::path> found;
        for (const auto& folder : temporaryFolders("talvinor.ini", dir.path()))
            found.push_back(fs::canonical(folder));
        EXPECT_EQ(found, expected);
    }
}

TEST(TemporaryFolders, BothNamesOfTheDataFolder) {
    TempDir dir;
    if (!caseSensitive(dir.path()))
        GTEST_SKIP() << "the two names are one folder on this file system";
    std::filesystem::create_directory(dir / "DATA");
    std::filesystem::create_directory(dir / "data");
    EXPECT_EQ(temporaryFolders("talvinor.ini", dir.path()),
              (std::vector<std::filesystem::path>{dir.path(), dir / "DATA", dir / "data"}));
    // Relative to the current folder by default.
    CurrentDir here(dir.path());
    EXPECT_EQ(temporaryFolders("talvinor.ini"),
              (std::vector<std::filesystem::path>{".", "./DATA", "./data"}));
}
#endif

} // namespace
} // namespace talvinor::store
