// Every command of the session on a fake view, without any window: the preparation and what the
// view shows while it runs, the report with its checks and both writers, and the File commands
// on the working file and the data files.
#include "fake_view.h"
#include "session/input_views.h"
#include "session/session.h"
#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "support/counting_automation.h"
#include "support/failing_file_writer.h"
#include "support/recording_opener.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"

#include <algorithm>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::test {
namespace {

namespace fs = std::filesystem;
using session::Session;
using ::testing::HasSubstr;

const std::string duplicateWarning = "Обращаю внимание,что дело 10 присутствует в нескольких "
                                     "списках. Результат может быть некоректным.";

// Fund 12, inventory 3, files 1 to 25, a few numbers in every list; 10 stands in two lists.
store::Inputs workedExample() {
    store::Inputs inputs;
    inputs.fond = "12";
    inputs.Opic = "3";
    inputs.delo = "1";
    inputs.list = "25";
    inputs.literalist = {"3 3 7"};
    inputs.obnlist = {"10"};
    inputs.outlist = {"11-12"};
    inputs.passlist = {"4 5 10"};
    inputs.neobnlist = {"6"};
    inputs.unolist = {"20 3а"};
    return inputs;
}

// The inputs of the sample working file.
store::Inputs sampleInputs() {
    store::Inputs inputs;
    inputs.fond = "12";
    inputs.Opic = "3";
    inputs.delo = "1";
    inputs.list = "250";
    inputs.literalist = {"12 12"};
    inputs.outlist = {"15 20-22"};
    return inputs;
}

// Every field different from the designed values.
store::Inputs fullInputs() {
    store::Inputs inputs = workedExample();
    inputs.prefix = "Р-7";
    inputs.obnlist = {"10", "вторая строка"};
    inputs.unolist = {""};
    inputs.toExcel = false;
    return inputs;
}

std::string notice(const fs::path& document) {
    return "Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" +
           store::utf8FromPath(document);
}

class SessionTest : public ::testing::Test {
protected:
    TempDir dir;
    CurrentDir cd{dir.path()};
    FakeView view;
    RecordingOpener opener;
    CountingAutomation automation{opener};
    Session session{view, {opener, automation, store::systemFileWriter(), [] { return 2031; }}};

    fs::path here(const std::string& name) const {
        return fs::current_path() / store::pathFromUtf8(name);
    }
    std::size_t filesHere() const {
        return std::size_t(std::distance(fs::recursive_directory_iterator("."),
                                         fs::recursive_directory_iterator()));
    }
};

// --- Подготовка ------------------------------------------------------------------------

TEST_F(SessionTest, PrepareShowsWhatTheEngineReturnsForTheViewsInputs) {
    view.shownInputs = workedExample();
    bool hiddenDuringWarning = false;
    view.onInformation = [&](const std::string&) { hiddenDuringWarning = !view.previewVisible; };
    session.prepare();

    const auto expected = engine::prepare(session::preparationInput(workedExample()));
    EXPECT_EQ(view.preview, expected.preview);
    EXPECT_EQ(session.preview(), expected.preview);
    EXPECT_EQ(session.globals(), expected.globals);
    EXPECT_EQ(view.informations, std::vector<std::string>{duplicateWarning});
    EXPECT_TRUE(hiddenDuringWarning);
    EXPECT_TRUE(view.previewVisible);
    EXPECT_EQ(view.progressMax, 25);
    EXPECT_EQ(view.progress, 25);
    // Cleared and hidden before the bar starts; filled, then shown, at the end.
    ASSERT_GE(view.events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(view.events.begin(), view.events.begin() + 3),
              (std::vector<std::string>{"clear preview", "preview hidden", "range 0 25"}));
    EXPECT_EQ(std::vector<std::string>(view.events.end() - 2, view.events.end()),
              (std::vector<std::string>{"show preview", "preview visible"}));

    // A second run replaces the preview rather than adding to it.
    session.prepare();
    EXPECT_EQ(view.preview, expected.preview);
    EXPECT_EQ(view.informations.size(), 2u);
}

TEST_F(SessionTest, PrepareOfTheDesignedValuesShowsTheEnginesHeaderLine) {
    session.prepare();
    const auto expected = engine::prepare(session::preparationInput(store::Inputs()));
    ASSERT_EQ(view.preview, expected.preview);
    EXPECT_EQ(view.preview.front(), "\t\t\t\tФонд 0 опись 0");
    EXPECT_TRUE(view.informations.empty());
}

// Too many items, or one number with so many letter-suffixed items that the reports would
// write hundreds of megabytes of apostrophes.
TEST_F(SessionTest, AnOversizedInventoryIsRefusedAndChangesNothing) {
    std::string apostrophes;
    for (int i = 0; i < 48'064; ++i)
        apostrophes += "1 ";
    for (const auto& [delo, list, literalist] :
         {std::tuple{"1", "2000001", std::string("3 3 7")}, {"1", "1", apostrophes}}) {
        SCOPED_TRACE(list);
        view.shownInputs = workedExample();
        session.prepare();
        const auto preview = view.preview;
        const auto globals = session.globals();
        view.informations.clear();
        view.events.clear();

        view.shownInputs.delo = delo;
        view.shownInputs.list = list;
        view.shownInputs.literalist = {literalist};
        session.prepare();
        ASSERT_EQ(view.informations.size(), 1u);
        EXPECT_THAT(view.informations[0], testing::StartsWith("Опись слишком велика"));
        EXPECT_EQ(view.preview, preview);
        EXPECT_EQ(session.preview(), preview);
        EXPECT_EQ(session.globals(), globals);
        EXPECT_EQ(view.progressMax, 25);
        EXPECT_TRUE(view.previewVisible);
        EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "preview hidden"), 0);
    }
}

TEST_F(SessionTest, AFailingBoxEndsThePreparationWithThePreviewShownAgain) {
    view.onInformation = [](const std::string&) { throw std::runtime_error("Нет места на диске"); };
    view.shownInputs = workedExample();
    EXPECT_THROW(session.prepare(), std::runtime_error);
    EXPECT_TRUE(view.previewVisible);
    EXPECT_EQ(session.globals(), engine::EngineGlobals());
    EXPECT_TRUE(session.preview().empty());
}

// --- Сформировать отчет ------------------------------------------------------------------

TEST_F(SessionTest, AReportWritesBothDocumentsWithSnapshotNoticesAndOpenings) {
    fs::create_directory("data");
    view.shownInputs = workedExample();
    session.prepare();
    view.informations.clear();
    std::vector<std::size_t> openedAtNotice;
    view.onInformation = [&](const std::string&) {
        openedAtNotice.push_back(opener.opened.size());
    };
    session.report();

    const fs::path xlsx = here("_12_3_заверитель.xlsx");
    const fs::path docx = here("_12_3_заверитель.docx");
    EXPECT_EQ(view.informations, (std::vector<std::string>{notice(xlsx), notice(docx)}));
    // Each document is opened once its notice has been closed.
    EXPECT_EQ(openedAtNotice, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(opener.opened, (std::vector<fs::path>{xlsx, docx}));
    EXPECT_EQ(automation.created, std::vector<std::string>{"Word.Application"});
    EXPECT_EQ(view.progress, 100);
    // The working file holds the view's inputs, and the snapshot is that file.
    const std::string working = readFile("talvinor.ini");
    EXPECT_THAT(working, HasSubstr("fond_Text=12\r\n"));
    EXPECT_EQ(readFile(u8"data/_12_3_заверитель.data"), working);
}

TEST_F(SessionTest, AReportChecksTheBoxesAndTheNameBeforeWritingAnything) {
    fs::create_directory("DATA");
    struct Case {
        const char* name;
        void (*change)(store::Inputs&);
        std::string informationPart;
    } cases[] = {
        {"neither box", [](store::Inputs& in) { in.toExcel = in.toWord = false; },
         "Не выбран формат выходного файла."},
        {"slash in prefix", [](store::Inputs& in) { in.prefix = "../A"; }, "поле «Префикс»"},
        {"colon in fond", [](store::Inputs& in) { in.fond = "12:1"; }, "символ «:»"},
        {"star in Opic", [](store::Inputs& in) { in.Opic = "3*"; }, "поле «Опись»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.informations.clear();
        view.shownInputs = store::Inputs();
        c.change(view.shownInputs);
        session.report();
        ASSERT_EQ(view.informations.size(), 1u);
        EXPECT_THAT(view.informations[0], HasSubstr(c.informationPart));
        EXPECT_EQ(filesHere(), 1u) << "only the data folder";
        EXPECT_TRUE(automation.created.empty());
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_EQ(view.progress, 0);
    }
}

TEST_F(SessionTest, EachBoxAloneRunsItsWriterOnly) {
    for (const bool excel : {true, false}) {
        SCOPED_TRACE(excel ? "spreadsheet" : "word");
        opener.opened.clear();
        automation.created.clear();
        view.shownInputs.toExcel = excel;
        view.shownInputs.toWord = !excel;
        session.report();
        const fs::path document = here(excel ? "_0_0_заверитель.xlsx" : "_0_0_заверитель.docx");
        EXPECT_EQ(opener.opened, std::vector<fs::path>{document});
        EXPECT_EQ(automation.created.size(), excel ? 0u : 1u);
        // No data folder: the snapshot makes "DATA" rather than being lost without a word (by
        // its name as listed: a file system blind to case finds "data" as well).
        EXPECT_TRUE(fs::is_regular_file(u8"DATA/_0_0_заверитель.data"));
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.is_directory())
                folders.push_back(store::utf8FromPath(entry.path().filename()));
        EXPECT_EQ(folders, std::vector<std::string>{"DATA"});
        fs::remove(document);
        fs::remove_all("DATA");
    }
}

TEST_F(SessionTest, AFailedSpreadsheetEndsTheReportBeforeWord) {
    fs::create_directory("data");
    fs::create_directory(u8"_0_0_заверитель.xlsx");
    try {
        session.report();
        FAIL() << "the report went on";
    } catch (const store::WriteError& error) {
        EXPECT_THAT(error.what(), HasSubstr("_0_0_заверитель.xlsx"));
    }
    EXPECT_TRUE(view.informations.empty());
    EXPECT_TRUE(automation.created.empty());
    EXPECT_FALSE(fs::exists(u8"_0_0_заверитель.docx"));
    // The snapshot was made before the document failed.
    EXPECT_EQ(readFile(u8"data/_0_0_заверитель.data"), readFile("talvinor.ini"));
}

TEST_F(SessionTest, AFailedSaveOfTheWorkingFileEndsTheReportBeforeItsSnapshot) {
    fs::create_directory("data");
    fs::create_directory("talvinor.ini");
    EXPECT_THROW(session.report(), store::WriteError);
    EXPECT_TRUE(fs::is_empty("data"));
    EXPECT_TRUE(view.informations.empty());
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(SessionTest, WordMissingSaysSoWithTheBarFull) {
    automation.unavailable = true;
    session.report();
    EXPECT_EQ(view.informations,
              (std::vector<std::string>{notice(here("_0_0_заверитель.xlsx")),
                                        "Microsoft Word не установлен на данном компьютере."}));
    EXPECT_EQ(view.progress, view.progressMax);
    EXPECT_EQ(opener.opened, std::vector<fs::path>{here("_0_0_заверитель.xlsx")});
}

TEST_F(SessionTest, TheCertificateWithoutItsTemplateNamesIt) {
    try {
        session.certificate();
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("sha.docx"));
    }
    EXPECT_EQ(automation.created, std::vector<std::string>{"Word.Application"});
    EXPECT_FALSE(fs::exists("talvinor.ini"));
}

// --- the working file and the File commands ---------------------------------------------

TEST_F(SessionTest, RestoreReadsTheWorkingFileAndAMissingOneChangesNothing) {
    session.restore();
    EXPECT_EQ(view.shownInputs, store::Inputs());
    EXPECT_EQ(view.shownPlace, store::WindowPlace());
    EXPECT_FALSE(fs::exists("talvinor.ini"));

    std::string file = sampleWorkingFile;
    file.replace(file.find("Form1_Left=331"), 14, "Form1_Left=120");
    writeFile("talvinor.ini", file);
    session.restore();
    EXPECT_EQ(view.shownInputs, sampleInputs());
    EXPECT_EQ(view.shownPlace, (store::WindowPlace{120, 71, 782, 570}));
}

TEST_F(SessionTest, SaveWritesTheViewsInputsAndPlace) {
    view.shownInputs = sampleInputs();
    session.save();
    EXPECT_EQ(firstDifference(sampleWorkingFile, readFile("talvinor.ini")), "");

    view.shownPlace = {200, 150, 900, 600};
    session.save();
    EXPECT_THAT(readFile("talvinor.ini"), HasSubstr("Form1_Height=600\r\nForm1_Left=200\r\n"));
}

TEST_F(SessionTest, NewClearsAllButThePrefixAndTheBoxesResetsThePreviewAndSaves) {
    view.shownInputs = fullInputs();
    session.prepare();
    ASSERT_FALSE(view.preview.empty());
    view.shownPlace = {10, 20, 700, 500};
    session.create();

    store::Inputs cleared;
    cleared.prefix = fullInputs().prefix;
    cleared.toExcel = fullInputs().toExcel;
    EXPECT_EQ(view.shownInputs, cleared);
    EXPECT_TRUE(view.preview.empty());
    EXPECT_TRUE(session.preview().empty());
    EXPECT_EQ(view.progress, view.progressMin);
    store::SessionFile saved;
    store::restore("talvinor.ini", saved);
    EXPECT_EQ(saved, (store::SessionFile{cleared, {10, 20, 700, 500}}));
}

TEST_F(SessionTest, NewWhoseSaveFailsShowsTheClearedInputsAndThrows) {
    fs::create_directory("talvinor.ini");
    view.shownInputs = fullInputs();
    EXPECT_THROW(session.create(), store::WriteError);
    EXPECT_EQ(view.shownInputs.fond, "0");
    EXPECT_TRUE(view.shownInputs.passlist.empty());
}

TEST_F(SessionTest, BothDialogsAskForDataFilesInTheDataFolder) {
    struct Case {
        const char* folderThatExists;
        const char* expectedFolder;
    } cases[] = {{nullptr, "DATA"},
#ifdef _WIN32
                 // A file system blind to case finds "DATA" in either.
                 {"data", "DATA"},
#else
                 {"data", "data"},
#endif
                 {"DATA", "DATA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedFolder);
        if (c.folderThatExists)
            fs::create_directory(c.folderThatExists);
        view.openRequests.clear();
        view.saveRequests.clear();
        session.open();
        session.saveAs();
        ASSERT_EQ(view.openRequests.size(), 1u);
        ASSERT_EQ(view.saveRequests.size(), 1u);
        EXPECT_EQ(view.openRequests[0].title, "Открыть существующий файл ...");
        EXPECT_EQ(view.saveRequests[0].title, "Сохранить файл как ...");
        // Open also offers every file; Save as only data files.
        EXPECT_EQ(view.openRequests[0].filter, "Данные|*.data|Все файлы|*");
        EXPECT_EQ(view.saveRequests[0].filter, "Данные|*.data");
        for (const auto& request : {view.openRequests[0], view.saveRequests[0]})
            EXPECT_EQ(request.folder, fs::path(c.expectedFolder));
        // Cancelled: nothing is read or written.
        EXPECT_FALSE(fs::exists("talvinor.ini"));
        EXPECT_EQ(view.shownInputs, store::Inputs());
        if (c.folderThatExists)
            fs::remove(c.folderThatExists);
    }
}

TEST_F(SessionTest, SaveAsThenOpenGiveBackTheInputsAndThePlace) {
    fs::create_directory("DATA");
    view.shownInputs = fullInputs();
    view.shownPlace = {150, 100, 950, 620};
    view.saveAnswer = u8"DATA/опись 3.data";
    session.saveAs();
    const std::string saved = readFile("talvinor.ini");
    EXPECT_EQ(readFile(u8"DATA/опись 3.data"), saved);

    session.prepare();
    session.create();
    view.shownPlace = {400, 300, 700, 500};
    view.openAnswer = u8"DATA/опись 3.data";
    session.open();
    EXPECT_EQ(view.shownInputs, fullInputs());
    EXPECT_EQ(view.shownPlace, (store::WindowPlace{150, 100, 950, 620}));
    EXPECT_EQ(readFile("talvinor.ini"), saved);
    EXPECT_TRUE(view.preview.empty());
    EXPECT_EQ(view.progress, view.progressMin);
}

TEST_F(SessionTest, OpenOfAMissingNameReloadsTheWorkingFileAndClearsThePreview) {
    view.shownInputs = sampleInputs();
    session.save();
    view.shownInputs = workedExample();
    session.prepare();
    ASSERT_GT(view.progress, 0);

    view.openAnswer = u8"DATA/нет такого.data";
    session.open();
    EXPECT_EQ(view.shownInputs, sampleInputs());
    EXPECT_TRUE(view.preview.empty());
    EXPECT_TRUE(session.preview().empty());
    EXPECT_EQ(view.progress, view.progressMin);
    EXPECT_EQ(readFile("talvinor.ini"), sampleWorkingFile);
    EXPECT_FALSE(fs::exists("DATA"));
}

TEST_F(SessionTest, SaveAsAddsTheDataExtensionOnlyWhenTheNameHasNone) {
    fs::create_directory("DATA");
    const struct {
        const char* typed;
        const char* written; // what saveAs reports; null when no copy was made
    } cases[] = {
        {"DATA/опись", "DATA/опись.data"},       {"DATA/опись.data", "DATA/опись.data"},
        {"DATA/опись.v2", "DATA/опись.v2"},      {"DATA/опись.DATA", "DATA/опись.DATA"},
        {"DATA/.скрытый", "DATA/.скрытый.data"}, {"нет папки/опись", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        view.saveAnswer = store::pathFromUtf8(c.typed);
        const auto written = session.saveAs();
        if (!c.written) {
            EXPECT_EQ(written, std::nullopt);
            continue;
        }
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, store::pathFromUtf8(c.written));
        EXPECT_EQ(readFile(*written), readFile("talvinor.ini"));
    }
    EXPECT_FALSE(fs::exists(store::pathFromUtf8("DATA/опись")));
    view.saveAnswer.reset();
    EXPECT_EQ(session.saveAs(), std::nullopt);
}

TEST_F(SessionTest, OpenTellsWhichDataFileItOpened) {
    fs::create_directory("DATA");
    writeFile("DATA/a.data", sampleWorkingFile);
    view.openAnswer = "DATA/a.data";
    EXPECT_EQ(session.open(), fs::path("DATA/a.data"));
    EXPECT_EQ(view.shownInputs, sampleInputs());
    // A name that does not exist opens nothing; a cancelled dialog neither.
    view.openAnswer = u8"DATA/нет такого.data";
    EXPECT_EQ(session.open(), std::nullopt);
    view.openAnswer.reset();
    EXPECT_EQ(session.open(), std::nullopt);
    // Without the dialog: the same copy and the same reload.
    view.shownInputs = store::Inputs();
    EXPECT_EQ(session.openDataFile("DATA/a.data"), fs::path("DATA/a.data"));
    EXPECT_EQ(view.shownInputs, sampleInputs());
    EXPECT_EQ(readFile("talvinor.ini"), sampleWorkingFile);
}

// The error report's OK leaves the program running so that the inputs can be saved elsewhere:
// Save as must then write the chosen file although the working file cannot be written.
TEST_F(SessionTest, SaveAsWritesTheChosenFileWhenTheWorkingFileCannotBeWritten) {
    fs::create_directory("DATA");
    fs::create_directory("talvinor.ini");
    view.shownInputs = sampleInputs();
    view.saveAnswer = "DATA/x.data";
    EXPECT_THROW(session.saveAs(), store::WriteError);
    EXPECT_EQ(readFile("DATA/x.data"), sampleWorkingFile);
    EXPECT_TRUE(fs::is_directory("talvinor.ini"));
}

TEST_F(SessionTest, TheEndSavesOnceOnly) {
    view.shownInputs = sampleInputs();
    session.end();
    EXPECT_EQ(readFile("talvinor.ini"), sampleWorkingFile);
    fs::remove("talvinor.ini");
    session.end();
    EXPECT_FALSE(fs::exists("talvinor.ini"));
    // The commands still save.
    session.save();
    EXPECT_TRUE(fs::exists("talvinor.ini"));
}

TEST(SessionEnd, AFailedEndSaveLeavesTheSessionGoingAndTheNextEndSavesTheLaterEdits) {
    TempDir dir;
    CurrentDir cd(dir.path());
    FakeView view;
    RecordingOpener opener;
    bool refuse = true;
    int attempts = 0;
    FailingFileWriter files([&](store::WriteStep step, const fs::path&) {
        attempts += step == store::WriteStep::CreateTemporary;
        return refuse && step == store::WriteStep::Rename;
    });
    CountingAutomation automation(opener, files);
    Session session(view, {opener, automation, files, [] { return 2031; }});
    view.shownInputs = sampleInputs();

    EXPECT_THROW(session.end(), store::WriteError);
    EXPECT_FALSE(fs::exists("talvinor.ini"));
    // Failed twice: each end tries again.
    EXPECT_THROW(session.end(), store::WriteError);
    EXPECT_EQ(attempts, 2);

    refuse = false;
    view.shownInputs.fond = "99"; // typed after the failed saves
    session.end();
    EXPECT_THAT(readFile("talvinor.ini"), HasSubstr("fond_Text=99\r\n"));
    // Saved once it succeeded: the end after it writes nothing.
    session.end();
    EXPECT_EQ(attempts, 3);
}

#ifndef _WIN32
// The name a killed save of the given process leaves behind.
std::string leftoverOf(long pid) {
    return ".talvinor-" + std::to_string(pid) + "-0123456789abcdef.tmp";
}

// A process id that no process has any more.
long goneProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(SessionStart, RemovesLeftoversBesideTheWorkingFilesTargetInTheDataFolderAndHere) {
    TempDir dir;
    fs::create_directories(dir / "work" / "DATA");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "other");
    writeFile(dir / "elsewhere" / "real.ini", sampleWorkingFile);
    fs::create_symlink("../elsewhere/real.ini", dir / "work" / "talvinor.ini");
    CurrentDir cd(dir / "work");

    const long gone = goneProcess();
    const fs::path cleaned[] = {dir / "work", dir / "work" / "DATA", dir / "elsewhere"};
    for (const auto& folder : cleaned) {
        writeFile(folder / leftoverOf(gone), "partial");
        writeFile(folder / leftoverOf(::getpid()), "being written"); // a copy that runs
        writeFile(folder / "talvinor.ini.tmp", "not ours");
    }
    writeFile(dir / "other" / leftoverOf(gone), "not a folder of the program");

    FakeView view;
    RecordingOpener opener;
    CountingAutomation automation(opener);
    Session session(view, {opener, automation, store::systemFileWriter(), [] { return 2031; }});
    session.removeLeftovers();
    for (const auto& folder : cleaned) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder / leftoverOf(gone)));
        EXPECT_TRUE(fs::exists(folder / leftoverOf(::getpid())));
        EXPECT_TRUE(fs::exists(folder / "talvinor.ini.tmp"));
    }
    EXPECT_TRUE(fs::exists(dir / "other" / leftoverOf(gone)));
    // The link and its file are left as they were.
    EXPECT_TRUE(fs::is_symlink(dir / "work" / "talvinor.ini"));
    session.restore();
    EXPECT_EQ(view.shownInputs, sampleInputs());
}
#endif

// --- every file through the given writer ---------------------------------------------------

TEST(SessionWriter, EveryFileGoesThroughTheGivenWriterAndOnlyTheWorkingFileAndDocumentsReport) {
    struct Case {
        const char* name;
        std::string refused; // the one file whose write fails
        std::function<void(Session&, FakeView&)> act;
        bool reported; // the error escapes to the general report
    } cases[] = {
        {"save", "talvinor.ini", [](Session& s, FakeView&) { s.save(); }, true},
        {"new", "talvinor.ini", [](Session& s, FakeView&) { s.create(); }, true},
        {"end", "talvinor.ini", [](Session& s, FakeView&) { s.end(); }, true},
        {"report's save", "talvinor.ini", [](Session& s, FakeView&) { s.report(); }, true},
        {"spreadsheet", "_0_0_заверитель.xlsx", [](Session& s, FakeView&) { s.report(); }, true},
        {"word document", "_0_0_заверитель.docx",
         [](Session& s, FakeView& v) {
             v.shownInputs.toExcel = false;
             s.report();
         },
         true},
        {"report's snapshot", "DATA/_0_0_заверитель.data",
         [](Session& s, FakeView& v) {
             v.shownInputs.toWord = false; // each writer makes its own snapshot
             s.report();
         },
         false},
        {"open's copy", "talvinor.ini",
         [](Session& s, FakeView& v) {
             writeFile("DATA/chosen.data", "[TApplication.Form1]\r\nfond_Text=55\r\n");
             v.openAnswer = "DATA/chosen.data";
             s.open();
         },
         false},
        {"save as copy", "DATA/copy.data",
         [](Session& s, FakeView& v) {
             v.saveAnswer = "DATA/copy.data";
             s.saveAs();
         },
         false},
    };
    TempDir dir;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = dir / ("case" + std::to_string(index++));
        fs::create_directories(folder / "DATA");
        CurrentDir cd(folder);
        FakeView view;
        RecordingOpener opener;
        int faults = 0;
        FailingFileWriter files([&](store::WriteStep step, const fs::path& target) {
            const bool fail = step == store::WriteStep::Rename &&
                              fs::absolute(target) == fs::absolute(store::pathFromUtf8(c.refused));
            faults += fail;
            return fail;
        });
        CountingAutomation automation(opener, files);
        Session session(view, {opener, automation, files, [] { return 2031; }});

        bool escaped = false;
        try {
            c.act(session, view);
        } catch (const std::exception& error) {
            // A WriteError, or the document server's error around one.
            escaped = true;
            EXPECT_THAT(error.what(),
                        HasSubstr(store::utf8FromPath(store::pathFromUtf8(c.refused).filename())));
        }
        EXPECT_EQ(faults, 1) << "the file was not written through the given writer";
        EXPECT_EQ(escaped, c.reported);
    }
}

} // namespace
} // namespace talvinor::test
