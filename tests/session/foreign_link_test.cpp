// The window's commands in a folder shared with a colleague who plants links: nothing of the
// colleague's reaches the victim's files through them, the saves that the window reports name
// the link, and a snapshot that was not made is told to the view (the window says nothing).
#include "fake_view.h"
#include "session/session.h"
#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "support/child_process.h"
#include "support/counting_automation.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace talvinor::test {
namespace {

namespace fs = std::filesystem;
using session::Session;

#ifndef _WIN32
constexpr unsigned victim = 54321;
constexpr unsigned colleague = 54322;

// What a write refused at the colleague's link names: 0 when it is that link of the colleague's.
int refusedAt(const std::function<void()>& command, const fs::path& link) {
    try {
        command();
        return 1;
    } catch (const store::WriteError& error) {
        if (error.failure() != store::WriteFailure::ForeignLink || !error.refusedLink())
            return 2;
        return error.refusedLink()->link == link && error.refusedLink()->owner == colleague ? 0 : 3;
    } catch (...) {
        return 4;
    }
}

TEST(ForeignLinks, TheWindowsCommandsNeverWriteThroughAColleaguesLink) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the commands as the victim beside a colleague";
    struct Case {
        const char* what;
        unsigned owner;     // whose link
        const char* link;   // in the shared folder
        const char* linkTo; // in the victim's home
        // The commands, as the victim in the shared folder; 0 when they did as the case says.
        std::function<int(Session&, FakeView&, const fs::path& home)> commands;
        const char* madeInHome; // what the victim's home gains; null for nothing
    };
    const Case cases[] = {
        {"Open over talvinor.ini -> ~/.bashrc, then the end's save", colleague, "talvinor.ini",
         ".bashrc",
         [](Session& session, FakeView& view, const fs::path&) {
             view.openAnswer = "inventory.data";
             session.open();
             return refusedAt([&] { session.end(); }, "talvinor.ini");
         },
         nullptr},
        {"a dangling talvinor.ini -> an autostart entry, at the end", colleague, "talvinor.ini",
         ".config/autostart/evil.desktop",
         [](Session& session, FakeView&, const fs::path&) {
             session.restore();
             return refusedAt([&] { session.end(); }, "talvinor.ini");
         },
         nullptr},
        {"«Создать ...» through the colleague's link", colleague, "talvinor.ini", ".bashrc",
         [](Session& session, FakeView&, const fs::path&) {
             return refusedAt([&] { session.create(); }, "talvinor.ini");
         },
         nullptr},
        {"the report's snapshot through the colleague's link", colleague,
         "DATA/_12_3_заверитель.data", ".bashrc",
         [](Session& session, FakeView& view, const fs::path&) {
             view.openAnswer = "inventory.data";
             session.open();
             session.prepare();
             auto inputs = view.inputs();
             inputs.toExcel = true;
             inputs.toWord = false;
             view.setInputs(inputs);
             if (session.report().size() != 1)
                 return 10;
             if (view.lostSnapshots.size() != 1 ||
                 view.lostSnapshots.front().first !=
                     store::pathFromUtf8("DATA/_12_3_заверитель.data"))
                 return 11;
             // The window's boxes say nothing of it: only the completion notice was shown.
             if (view.informations.size() != 1)
                 return 12;
             return refusedAt([&] { std::rethrow_exception(view.lostSnapshots.front().second); },
                              store::pathFromUtf8("DATA/_12_3_заверитель.data"));
         },
         nullptr},
        {"the victim's own talvinor.ini into a synced folder, made at the end", victim,
         "talvinor.ini", "synced.ini",
         [](Session& session, FakeView& view, const fs::path&) {
             view.openAnswer = "inventory.data";
             session.open();
             session.end();
             return 0;
         },
         "synced.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir base;
        fs::permissions(base.path(), fs::perms(0755));
        const fs::path home = base / "home";
        const fs::path shared = base / "shared";
        fs::create_directories(home / ".config" / "autostart");
        writeFile(home / ".bashrc", "victim's own\n");
        for (const auto& mine :
             {home, home / ".config", home / ".config" / "autostart", home / ".bashrc"})
            ASSERT_EQ(::chown(mine.c_str(), victim, victim), 0);
        fs::create_directories(shared / "DATA");
        fs::permissions(shared, fs::perms::all);
        fs::permissions(shared / "DATA", fs::perms::all);
        writeFile(shared / "inventory.data",
                  "[TApplication.Form1]\r\nfond_Text=12\r\nOpic_Text=3\r\n"
                  "delo_Text=1\r\nlist_Text=5\r\necho INJECTED #\r\n");
        const fs::path at = shared / store::pathFromUtf8(c.link);
        const fs::path to = home / store::pathFromUtf8(c.linkTo);
        ASSERT_EQ(runAs(c.owner, [&] { return ::symlink(to.c_str(), at.c_str()) == 0 ? 0 : 1; }),
                  0);

        const int outcome = runAs(victim, [&] {
            CurrentDir cd{shared};
            FakeView view;
            RecordingOpener opener;
            CountingAutomation automation{opener};
            Session session{view,
                            {opener, automation, store::systemFileWriter(), [] { return 2031; }}};
            try {
                return c.commands(session, view, home);
            } catch (...) {
                return 20;
            }
        });
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(readFile(home / ".bashrc"), "victim's own\n");
        EXPECT_FALSE(fs::exists(home / ".config" / "autostart" / "evil.desktop"));
        EXPECT_TRUE(fs::is_symlink(at));
        std::size_t inHome = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home))
            ++inHome;
        EXPECT_EQ(inHome, c.madeInHome ? 3u : 2u);
        if (c.madeInHome) {
            EXPECT_NE(readFile(home / c.madeInHome).find("fond_Text=12"), std::string::npos);
        }
    }
}
#endif

} // namespace
} // namespace talvinor::test
