#include "store/data_paths.h"
#include "store/utf8_path.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

TEST(SnapshotPath, ReportNameAndExtensionInTheDataFolder) {
    TempDir dir;
    const std::string name = "\xD0\x90_12_3_\xD0\xB7\xD0\xB0\xD0\xB2"; // "А_12_3_зав"
    const auto path = snapshotPath(name, dir.path());
    EXPECT_EQ(path, dir / "DATA" / pathFromUtf8(name + ".data"));
    EXPECT_EQ(utf8FromPath(path.filename()), name + ".data");
    EXPECT_EQ(utf8FromPath(snapshotPath("x")),
              utf8FromPath(std::filesystem::path("DATA") / "x.data")); // the platform's separator
}

} // namespace
} // namespace talvinor::store
