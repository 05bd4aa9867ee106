// What stands at a data file's or the working file's name may be no file at all: a FIFO, a
// device, a socket, a folder. Through the commands: Open (and so a recent or dropped file) says
// what it is and changes nothing; at the start the working file is set aside with one box that
// says what it was; nothing of the session is saved over one that stays.
#include "fake_view.h"
#include "session/session.h"
#include "store/file_writer.h"
#include "store/property_store.h"
#include "support/counting_automation.h"
#include "support/recording_opener.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include "support/odd_files.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::test {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;
using session::Session;
using ::testing::HasSubstr;

// What stands at the name, its links followed.
fs::file_type typeAt(const fs::path& at) {
    return fs::status(at).type();
}

class OddFileTest : public ::testing::Test {
protected:
    TempDir dir;
    CurrentDir cd{dir.path()};
    FakeView view;
    RecordingOpener opener;
    CountingAutomation automation{opener};
    Session session{view, {opener, automation, store::systemFileWriter(), [] { return 2031; }}};

    void clearFolder() {
        for (const auto& entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
    }
};

TEST_F(OddFileTest, OpenOfWhatIsNoFileSaysWhatItIsAndChangesNothing) {
    auto cases = oddFiles();
    cases.push_back({"a folder", [](const fs::path& at) { fs::create_directory(at); },
                     "это папка, а не файл данных"});
    store::Inputs inputs;
    inputs.fond = "12";
    inputs.passlist = {"4 5"};
    for (const auto& odd : cases) {
        SCOPED_TRACE(odd.name);
        clearFolder();
        view = FakeView();
        view.shownInputs = inputs;
        session.save();
        const auto working = readFile("talvinor.ini");

        odd.make("received.data");
        view.openAnswer = "received.data";
        EXPECT_EQ(session.open(), std::nullopt);
        EXPECT_EQ(view.informations, std::vector<std::string>{"Файл «received.data» не открыт: " +
                                                              std::string(odd.reason) + "."});
        EXPECT_EQ(view.shownInputs, inputs);
        EXPECT_EQ(readFile("talvinor.ini"), working);
    }
}

TEST_F(OddFileTest, AWorkingFileThatIsNoFileIsSetAsideAtTheStartWithWhatItWas) {
    for (const auto& odd : oddFiles()) {
        SCOPED_TRACE(odd.name);
        clearFolder();
        view = FakeView();
        odd.make("talvinor.ini");
        const auto kind = typeAt("talvinor.ini");

        Session start{view, {opener, automation, store::systemFileWriter(), [] { return 2031; }}};
        start.restore();
        EXPECT_EQ(view.shownInputs, store::Inputs());
        ASSERT_EQ(view.informations.size(), 1u);
        EXPECT_THAT(view.informations.front(),
                    HasSubstr("Рабочий файл «talvinor.ini» не прочитан: " +
                              std::string(odd.reason) + ". Он сохранён под именем «"));
        EXPECT_FALSE(fs::exists(fs::symlink_status("talvinor.ini")));
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator("."))
            aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_THAT(aside.front().filename().string(), HasSubstr("talvinor.ini.не-обычный-файл-"));
        EXPECT_EQ(typeAt(aside.front()), kind);

        // The end writes a working file of its own beside it.
        start.end();
        EXPECT_EQ(readFile("talvinor.ini"), designedWorkingFile);
        EXPECT_EQ(typeAt(aside.front()), kind);
    }
}

// One that another program put there after the start, or that could not be set aside: no
// command replaces it with a file of its own.
TEST_F(OddFileTest, NothingIsSavedOverAWorkingFileThatIsNoFile) {
    writeFile("other.data", "[TApplication.Form1]\r\nfond_Text=77\r\n");
    for (const auto& odd : oddFiles()) {
        SCOPED_TRACE(odd.name);
        fs::remove("talvinor.ini");
        odd.make("talvinor.ini");
        const auto kind = typeAt("talvinor.ini");
        const auto keptUnread = [](auto&& command) {
            try {
                command();
            } catch (const store::WriteError& error) {
                return error.failure() == store::WriteFailure::KeptUnread;
            }
            return false;
        };
        EXPECT_TRUE(keptUnread([&] { session.save(); }));
        EXPECT_TRUE(keptUnread([&] { session.create(); }));
        view.openAnswer = "other.data";
        EXPECT_EQ(session.open(), fs::path("other.data"));
        EXPECT_EQ(view.shownInputs.fond, "77");
        EXPECT_EQ(typeAt("talvinor.ini"), kind);
    }
}

#endif

} // namespace
} // namespace talvinor::test
