// Working and data files beyond the bounds of the window's controls, through the commands: a
// refused working file goes out of the way at the start and one box says where; Open of a
// refused data file says why and changes nothing.
#include "fake_view.h"
#include "session/session.h"
#include "store/file_writer.h"
#include "store/property_store.h"
#include "store/utf8_path.h"
#include "support/child_process.h"
#include "support/counting_automation.h"
#include "support/recording_opener.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace talvinor::test {
namespace {

namespace fs = std::filesystem;
using session::Session;
using ::testing::HasSubstr;

struct RefusedFile {
    const char* name;
    std::string bytes;
    const char* reason; // words of the box
};

std::vector<RefusedFile> refusedFiles() {
    std::string tooLarge = sampleWorkingFile + "\r\n[Foreign]\r\n;";
    tooLarge.resize(std::size_t(store::maxFileSize) + 1, 'c');
    return {
        {"larger than the program reads", tooLarge,
         "его размер 4194305 байт, а программа читает файлы не больше 4194304 байт"},
        {"a list beyond its bound",
         sampleWorkingFile + "\r\n[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=" +
             std::string(store::maxListLength + 1, '1') + "\r\n",
         "список «Пропущенные» в нём длиннее 65536 знаков (65537)"},
        {"a list of too many lines",
         "[TApplication.Form1.unolist_Lines]\r\nCount=1001\r\n" + std::string(9000, ' ') + "\r\n",
         "в списке «Непринятые» больше 1000 строк (1001)"},
        {"an edit beyond its bound",
         "[TApplication.Form1]\r\nprefix_Text=" + std::string(store::maxTextLength + 1, 'p') +
             "\r\n",
         "поле «Префикс» в нём длиннее 32767 знаков (32768)"},
    };
}

class RefusedFileTest : public ::testing::Test {
protected:
    TempDir dir;
    CurrentDir cd{dir.path()};
    FakeView view;
    RecordingOpener opener;
    CountingAutomation automation{opener};
    Session session{view, {opener, automation, store::systemFileWriter(), [] { return 2031; }}};

    // The files of the folder but the working file.
    std::vector<fs::path> othersHere() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().filename() != "talvinor.ini")
                files.push_back(entry.path().filename());
        return files;
    }
};

TEST_F(RefusedFileTest, ARefusedWorkingFileIsSetAsideAndTheStartKeepsTheDesignedValues) {
    for (const auto& file : refusedFiles()) {
        SCOPED_TRACE(file.name);
        for (const auto& entry : fs::directory_iterator("."))
            fs::remove(entry.path());
        view = FakeView();
        writeFile("talvinor.ini", file.bytes);

        Session start{view, {opener, automation, store::systemFileWriter(), [] { return 2031; }}};
        start.restore();
        EXPECT_EQ(view.shownInputs, store::Inputs());
        EXPECT_EQ(view.shownPlace, store::WindowPlace());
        ASSERT_EQ(view.informations.size(), 1u);
        EXPECT_FALSE(fs::exists("talvinor.ini"));
        const auto aside = othersHere();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(readFile(aside.front()) == file.bytes);
        const auto& box = view.informations.front();
        EXPECT_THAT(box, HasSubstr("Рабочий файл «talvinor.ini» не прочитан: "));
        EXPECT_THAT(box, HasSubstr(file.reason));
        EXPECT_THAT(box, HasSubstr("«" + fs::absolute(aside.front()).string() + "»"));

        // The end writes a working file of the designed values beside the one set aside.
        start.end();
        EXPECT_EQ(readFile("talvinor.ini"), designedWorkingFile);
        EXPECT_TRUE(readFile(aside.front()) == file.bytes);
    }
}

TEST_F(RefusedFileTest, OpenOfARefusedFileSaysWhyAndChangesNothing) {
    store::Inputs inputs;
    inputs.fond = "12";
    inputs.list = "25";
    inputs.passlist = {"4 5"};
    for (const auto& file : refusedFiles()) {
        SCOPED_TRACE(file.name);
        view.shownInputs = inputs;
        session.save();
        const auto working = readFile("talvinor.ini");
        session.prepare();
        const auto preview = view.preview;
        ASSERT_FALSE(preview.empty());
        view.informations.clear();

        writeFile("received.data", file.bytes);
        view.openAnswer = "received.data";
        session.open();
        ASSERT_EQ(view.informations.size(), 1u);
        EXPECT_EQ(view.informations.front(),
                  "Файл «received.data» не открыт: " + std::string(file.reason) + ".");
        EXPECT_EQ(view.shownInputs, inputs);
        EXPECT_EQ(view.preview, preview);
        EXPECT_EQ(session.preview(), preview);
        EXPECT_EQ(readFile("talvinor.ini"), working);
    }
}

TEST_F(RefusedFileTest, OpenOfAMissingNameOverARefusedWorkingFileSaysItIsNotFound) {
    view.shownInputs.fond = "12";
    // Another program put a file beyond the bound in the working file's place.
    const auto refused = refusedFiles().front().bytes;
    writeFile("talvinor.ini", refused);
    view.openAnswer = store::pathFromUtf8("нет такого.data");
    session.open();
    // The missing name is said first; the working file is not read at all.
    ASSERT_EQ(view.informations.size(), 1u);
    EXPECT_EQ(view.informations.front(), "Файл «нет такого.data» не найден.");
    EXPECT_EQ(view.shownInputs.fond, "12");
    EXPECT_TRUE(readFile("talvinor.ini") == refused);
}

#ifndef _WIN32
// A working file that cannot be set aside (its folder is not the user's) is the user's own file
// behind a link: nothing of this session may be saved over it, at close, by New, by Open or by
// Save as, and both boxes say so.
TEST(RefusedWorkingFileKept, NothingIsSavedOverARefusedFileThatCouldNotBeSetAside) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder that the user may not write";
    constexpr unsigned user = 54321;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path work = dir / "work"; // root's, 0755: nothing in it can be renamed
    const fs::path home = dir / "home"; // the user's
    fs::create_directories(work);
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), user, user), 0);
    const std::string refused =
        sampleWorkingFile +
        "\r\n[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=" + std::string(72'887, '1') +
        "\r\n";
    writeFile(home / "real.ini", refused);
    ASSERT_EQ(::chown((home / "real.ini").c_str(), user, user), 0);
    fs::create_symlink(home / "real.ini", work / "talvinor.ini");
    writeFile(home / "other.data", "[TApplication.Form1]\r\nfond_Text=77\r\n");
    ASSERT_EQ(::chown((home / "other.data").c_str(), user, user), 0);

    // Each failed check is a bit of the child's exit code.
    const int failed = runAs(user, [&] {
        CurrentDir cd{work};
        FakeView view;
        RecordingOpener opener;
        CountingAutomation automation{opener};
        Session session{view, {opener, automation, store::systemFileWriter(), [] { return 2031; }}};
        int bits = 0;
        session.restore();
        if (view.informations.size() != 1 ||
            view.informations.front().find("ничего не сохранит поверх него") == std::string::npos)
            bits |= 1;
        auto keptOnSave = [&](auto&& command) {
            try {
                command();
            } catch (const store::WriteError& error) {
                return error.failure() == store::WriteFailure::KeptUnread;
            }
            return false;
        };
        if (!keptOnSave([&] { session.end(); }))
            bits |= 2;
        if (!keptOnSave([&] { session.create(); }))
            bits |= 4;
        view.openAnswer = home / "other.data";
        if (session.open() != home / "other.data" || view.shownInputs.fond != "77")
            bits |= 8;
        view.saveAnswer = home / "saved.data";
        if (!keptOnSave([&] { session.saveAs(); }) ||
            readFile(home / "saved.data").find("fond_Text=77") == std::string::npos)
            bits |= 16;
        if (readFile(home / "real.ini") != refused)
            bits |= 32;
        return bits;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(readFile(home / "real.ini") == refused);
    EXPECT_TRUE(fs::is_symlink(work / "talvinor.ini"));
}
#endif

} // namespace
} // namespace talvinor::test
