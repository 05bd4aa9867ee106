// Every command of the session on a fake view, without any window: the preparation and what the
// view shows while it runs, the report with its checks and both writers, and the File commands
// on the working file and the data files.
#include "fake_view.h"
#include "session/input_views.h"
#include "session/session.h"
#include "store/file_writer.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"
#include "support/counting_automation.h"
#include "support/failing_file_writer.h"
#include "support/held_files.h"
#include "support/python_reader.h"
#include "support/recording_opener.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"

#include <algorithm>
#include <cstdint>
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

// --- the record and the fields it is made from -------------------------------------------

// Fund 5, inventory 2, files 1 to 25, 3 skipped.
store::Inputs fundFive() {
    store::Inputs inputs;
    inputs.fond = "5";
    inputs.Opic = "2";
    inputs.delo = "1";
    inputs.list = "25";
    inputs.passlist = {"3"};
    return inputs;
}

// How often the engine ran: each run starts the bar at 0 with the inventory as its maximum.
long preparationsIn(const std::vector<std::string>& events) {
    return std::count(events.begin(), events.end(), "preview hidden");
}

// The Python readers run on the Linux side only; under Wine the Windows build's reports are read
// in tests/windows.
#ifndef _WIN32
// The paragraphs of a .docx as python-docx reads them, one per line.
std::string paragraphsOf(const fs::path& docx) {
    const auto read = readDocx("paragraphs", docx);
    EXPECT_EQ(read.exitCode, 0) << read.describe();
    return read.output;
}

// The check sheet's cells as openpyxl reads them.
std::string checkSheetOf(const fs::path& xlsx) {
    const auto read = readXlsx("cells", xlsx);
    EXPECT_EQ(read.exitCode, 0) << read.describe();
    std::string sheet;
    std::size_t at = 0;
    while (at < read.output.size()) {
        const auto end = std::min(read.output.find('\n', at), read.output.size());
        const auto line = read.output.substr(at, end - at);
        if (line.starts_with("Проверка наличия!"))
            sheet += line + "\n";
        at = end + 1;
    }
    return sheet;
}

TEST_F(SessionTest, AReportOfFieldsThePreviewDoesNotShowPreparesThemFirst) {
    fs::create_directory("DATA");
    writeFile(u8"DATA/пять.data", "[TApplication.Form1]\r\nfond_Text=5\r\nOpic_Text=2\r\n"
                                  "delo_Text=1\r\nlist_Text=40\r\n"
                                  "[TApplication.Form1.passlist_Lines]\r\nCount=1\r\n"
                                  "Item0=3 30-35\r\n");
    store::Inputs changed = fundFive();
    changed.list = "40";
    changed.passlist = {"3 30-35"};
    struct Case {
        const char* name;
        std::function<void(Session&, FakeView&)> before; // what happened before the report
    } cases[] = {
        {"fields changed after «Подготовка»",
         [&](Session& s, FakeView& v) {
             v.shownInputs = fundFive();
             s.prepare();
             v.shownInputs = changed;
         }},
        {"no «Подготовка» in this session",
         [&](Session&, FakeView& v) { v.shownInputs = changed; }},
        {"«Создать ...» cleared the preview",
         [&](Session& s, FakeView& v) {
             v.shownInputs = changed;
             s.prepare();
             s.create();
             v.shownInputs = changed;
         }},
        {"«Открыть ...» cleared the preview",
         [&](Session& s, FakeView& v) {
             v.shownInputs = changed;
             s.prepare();
             v.openAnswer = u8"DATA/пять.data";
             s.open();
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = fs::current_path() / ("case" + std::to_string(index++));
        fs::create_directories(folder / "DATA");
        fs::copy_file(u8"DATA/пять.data", folder / u8"DATA/пять.data");
        CurrentDir inCase(folder);
        FakeView caseView;
        Session caseSession(caseView,
                            {opener, automation, store::systemFileWriter(), [] { return 2031; }});
        c.before(caseSession, caseView);
        ASSERT_EQ(caseView.shownInputs, changed);
        caseView.events.clear();

        const auto written = caseSession.report();
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(preparationsIn(caseView.events), 1);
        // Figures, preview and globals are those of the fields as they are.
        const auto fresh = engine::prepare(session::preparationInput(changed));
        EXPECT_EQ(caseSession.globals(), fresh.globals);
        EXPECT_EQ(caseSession.preview(), fresh.preview);
        EXPECT_EQ(caseView.preview, fresh.preview);
        EXPECT_FALSE(caseView.previewStale);
        EXPECT_THAT(paragraphsOf(written[1]),
                    HasSubstr("Всего в опись внесена 33 (тридцать три) ед.хр. с № 1 по № 40"));
        const auto sheet = checkSheetOf(written[0]);
        EXPECT_THAT(sheet, HasSubstr("'Всего в наличии: 33 ед.хр.'"));
        EXPECT_THAT(sheet, HasSubstr(" 40 int "));
        EXPECT_THAT(sheet, HasSubstr("'п35'"));
        EXPECT_THAT(readFile(u8"DATA/_5_2_заверитель.data"), HasSubstr("list_Text=40\r\n"));
    }
}

// Only what the engine reads counts: the numbers and each list's first line.
#endif

TEST_F(SessionTest, AReportOfFieldsThePreviewShowsWritesWithoutPreparingAgain) {
    const struct {
        const char* name;
        void (*change)(store::Inputs&);
    } cases[] = {
        {"nothing changed", [](store::Inputs&) {}},
        {"the prefix", [](store::Inputs& in) { in.prefix = "Р"; }},
        {"a box", [](store::Inputs& in) { in.toWord = false; }},
        {"a later line of a list", [](store::Inputs& in) { in.passlist = {"3", "30-35"}; }},
        {"changed and changed back", [](store::Inputs& in) { in.list = "25"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.shownInputs = fundFive();
        session.prepare();
        view.shownInputs.list = "40";
        session.inputsChanged();
        view.shownInputs.list = "25";
        c.change(view.shownInputs);
        session.inputsChanged();
        EXPECT_FALSE(view.previewStale);
        view.events.clear();
        EXPECT_FALSE(session.report().empty());
        EXPECT_EQ(preparationsIn(view.events), 0);
    }
}

TEST_F(SessionTest, TheReportsPreparationWarnsAsTheButtonDoesAndARefusedOneWritesNothing) {
    fs::create_directory("DATA");
    // Not prepared: the duplicate warning comes before the documents' notices.
    view.shownInputs = workedExample();
    session.report();
    EXPECT_EQ(view.informations,
              (std::vector<std::string>{duplicateWarning, notice(here("_12_3_заверитель.xlsx")),
                                        notice(here("_12_3_заверитель.docx"))}));

    // Too large to prepare: refused with the engine's message, and nothing is written.
    for (const auto& entry : fs::directory_iterator("."))
        fs::remove_all(entry.path());
    fs::create_directory("DATA");
    const auto preview = view.preview;
    opener.opened.clear();
    view.informations.clear();
    view.shownInputs.list = "2000001";
    EXPECT_TRUE(session.report().empty());
    ASSERT_EQ(view.informations.size(), 1u);
    EXPECT_THAT(view.informations[0], testing::StartsWith("Опись слишком велика"));
    EXPECT_EQ(filesHere(), 1u) << "only the data folder";
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(view.preview, preview);
    EXPECT_TRUE(view.previewStale);
}

TEST_F(SessionTest, TheFormatAndTheNameAreCheckedBeforeTheReportPrepares) {
    for (const auto& change : std::vector<std::function<void(store::Inputs&)>>{
             [](store::Inputs& in) { in.toExcel = in.toWord = false; },
             [](store::Inputs& in) { in.prefix = "a/b"; }}) {
        view.shownInputs = workedExample();
        change(view.shownInputs);
        view.events.clear();
        view.informations.clear();
        EXPECT_TRUE(session.report().empty());
        EXPECT_EQ(preparationsIn(view.events), 0);
        EXPECT_EQ(view.informations.size(), 1u);
        EXPECT_TRUE(view.preview.empty());
        EXPECT_FALSE(fs::exists("talvinor.ini"));
    }
}

// The preview's notice follows the fields: on when they differ from what it shows, off when
// they match again, when it is prepared anew, or when there is no preview.
TEST_F(SessionTest, ThePreviewSaysWhenTheFieldsNoLongerMatchIt) {
    fs::create_directory("DATA");
    writeFile("DATA/a.data", sampleWorkingFile);
    struct Step {
        const char* name;
        std::function<void(Session&, FakeView&)> act;
        bool stale;
    } steps[] = {
        {"an edit with no preview",
         [](Session& s, FakeView& v) {
             v.shownInputs.delo = "1";
             v.shownInputs.list = "40";
             s.inputsChanged();
         },
         false},
        {"«Подготовка»", [](Session& s, FakeView&) { s.prepare(); }, false},
        {"the last file number",
         [](Session& s, FakeView& v) {
             v.shownInputs.list = "41";
             s.inputsChanged();
         },
         true},
        {"changed back",
         [](Session& s, FakeView& v) {
             v.shownInputs.list = "40";
             s.inputsChanged();
         },
         false},
        {"the prefix and a box",
         [](Session& s, FakeView& v) {
             v.shownInputs.prefix = "Р";
             v.shownInputs.toExcel = false;
             s.inputsChanged();
         },
         false},
        {"a list's second line",
         [](Session& s, FakeView& v) {
             v.shownInputs.obnlist = {"", "7"};
             s.inputsChanged();
         },
         false},
        {"a list's first line",
         [](Session& s, FakeView& v) {
             v.shownInputs.obnlist = {"7"};
             s.inputsChanged();
         },
         true},
        {"a refused «Подготовка»",
         [](Session& s, FakeView& v) {
             v.shownInputs.list = "2000001";
             s.prepare();
         },
         true},
        {"«Подготовка» again",
         [](Session& s, FakeView& v) {
             v.shownInputs.list = "40";
             s.prepare();
         },
         false},
        {"the fund, then «Создать ...»",
         [](Session& s, FakeView& v) {
             v.shownInputs.fond = "9";
             s.inputsChanged();
             s.create();
         },
         false},
        {"«Подготовка», an edit, then «Открыть ...»",
         [](Session& s, FakeView& v) {
             s.prepare();
             v.shownInputs.delo = "2";
             s.inputsChanged();
             v.openAnswer = "DATA/a.data";
             s.open();
         },
         false},
        {"an edit after «Открыть ...»",
         [](Session& s, FakeView& v) {
             v.shownInputs.delo = "3";
             s.inputsChanged();
         },
         false},
        {"the report", [](Session& s, FakeView&) { s.report(); }, false},
        {"the inventory after the report",
         [](Session& s, FakeView& v) {
             v.shownInputs.Opic = "8";
             s.inputsChanged();
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(session, view);
        EXPECT_EQ(view.previewStale, step.stale);
        EXPECT_EQ(session.previewStale(), step.stale);
    }
    // Told once per change, not at every keystroke.
    EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "preview stale"), 5);
}

// --- questions before inputs are lost -------------------------------------------------------

const std::string newQuestion = "Очистить поля описи? Введённые номера и списки будут потеряны.";

TEST_F(SessionTest, NewAsksWhenAFieldItClearsHoldsAnything) {
    const struct {
        const char* name;
        void (*change)(store::Inputs&);
        bool asks;
    } cases[] = {
        {"the designed values", [](store::Inputs&) {}, false},
        {"the prefix and the boxes only",
         [](store::Inputs& in) {
             in.prefix = "Р-7";
             in.toExcel = in.toWord = false;
         },
         false},
        {"the fund", [](store::Inputs& in) { in.fond = "12"; }, true},
        {"the inventory", [](store::Inputs& in) { in.Opic = "3"; }, true},
        {"the first file", [](store::Inputs& in) { in.delo = "1"; }, true},
        {"the last file", [](store::Inputs& in) { in.list = ""; }, true},
        {"a list's empty line", [](store::Inputs& in) { in.unolist = {""}; }, true},
        {"a list", [](store::Inputs& in) { in.literalist = {"3"}; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "Да" : "Нет");
            fs::remove("talvinor.ini");
            view.questions.clear();
            view.confirmAnswer = yes;
            view.shownInputs = store::Inputs();
            c.change(view.shownInputs);
            session.prepare();
            const store::Inputs typed = view.shownInputs;
            session.create();
            EXPECT_EQ(view.questions,
                      c.asks ? std::vector<std::string>{newQuestion} : std::vector<std::string>{});
            if (c.asks && !yes) {
                // «Нет»: nothing changes and nothing is written.
                EXPECT_EQ(view.shownInputs, typed);
                EXPECT_FALSE(view.preview.empty());
                EXPECT_FALSE(fs::exists("talvinor.ini"));
                continue;
            }
            store::Inputs cleared;
            cleared.prefix = typed.prefix;
            cleared.toExcel = typed.toExcel;
            cleared.toWord = typed.toWord;
            EXPECT_EQ(view.shownInputs, cleared);
            EXPECT_TRUE(view.preview.empty());
            EXPECT_TRUE(fs::exists("talvinor.ini"));
        }
    }
}

const std::string openQuestion =
    "Открыть другой файл? Изменения в полях описи, не сохранённые в файле, будут потеряны.";

TEST_F(SessionTest, OpenAsksBeforeItReplacesInputsChangedSinceTheyWereLastReadOrWritten) {
    fs::create_directory("DATA");
    writeFile("DATA/a.data", sampleWorkingFile);
    const store::WindowPlace moved{10, 20, 700, 500};
    struct Case {
        const char* name;
        std::function<void(Session&, FakeView&)> before;
        bool asks;
    } cases[] = {
        {"a first start, untouched", [](Session&, FakeView&) {}, false},
        {"a first start, typed into", [](Session&, FakeView& v) { v.shownInputs.passlist = {"4"}; },
         true},
        {"restored, untouched", [](Session& s, FakeView&) { s.restore(); }, false},
        {"restored, then typed into",
         [](Session& s, FakeView& v) {
             s.restore();
             v.shownInputs.prefix = "Р";
         },
         true},
        {"restored, then the window moved",
         [&](Session& s, FakeView& v) {
             s.restore();
             v.shownPlace = moved;
         },
         false},
        {"typed, then saved",
         [](Session& s, FakeView& v) {
             v.shownInputs.fond = "77";
             s.save();
         },
         false},
        {"typed, then saved as",
         [](Session& s, FakeView& v) {
             v.shownInputs.fond = "77";
             v.saveAnswer = "DATA/b.data";
             s.saveAs();
         },
         false},
        {"typed, then reported",
         [](Session& s, FakeView& v) {
             v.shownInputs.fond = "77";
             s.report();
         },
         false},
        {"opened, then a box unticked",
         [](Session& s, FakeView& v) {
             s.openDataFile("DATA/a.data");
             v.shownInputs.toWord = !v.shownInputs.toWord;
         },
         true},
        {"opened, untouched", [](Session& s, FakeView&) { s.openDataFile("DATA/a.data"); }, false},
        {"a refused New left the edits",
         [](Session& s, FakeView& v) {
             v.shownInputs.fond = "77";
             v.confirmAnswer = false;
             s.create();
             v.confirmAnswer = true;
         },
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "Да" : "Нет");
            const auto folder = dir / ("case" + std::to_string(index++));
            fs::create_directories(folder / "DATA");
            fs::copy_file("DATA/a.data", folder / "DATA/a.data");
            writeFile(folder / "talvinor.ini", "[TApplication.Form1]\r\nfond_Text=1\r\n");
            CurrentDir inCase(folder);
            FakeView caseView;
            Session caseSession(
                caseView, {opener, automation, store::systemFileWriter(), [] { return 2031; }});
            c.before(caseSession, caseView);
            caseView.questions.clear();
            const store::Inputs typed = caseView.shownInputs;
            const std::string working = readFile("talvinor.ini");
            caseView.confirmAnswer = yes;
            caseView.openAnswer = "DATA/a.data";
            const auto opened = caseSession.open();
            EXPECT_EQ(caseView.questions,
                      c.asks ? std::vector<std::string>{openQuestion} : std::vector<std::string>{});
            if (c.asks && !yes) {
                EXPECT_EQ(opened, std::nullopt);
                EXPECT_EQ(caseView.shownInputs, typed);
                EXPECT_EQ(readFile("talvinor.ini"), working);
                continue;
            }
            EXPECT_EQ(opened, fs::path("DATA/a.data"));
            EXPECT_EQ(caseView.shownInputs, sampleInputs());
            EXPECT_EQ(readFile("talvinor.ini"), sampleWorkingFile);
        }
    }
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

// The edits stay: a name that does not exist must not put the saved values back over them.
TEST_F(SessionTest, OpenOfAMissingNameSaysSoAndChangesNothing) {
    view.shownInputs = sampleInputs();
    session.save();
    view.shownInputs = workedExample();
    session.prepare();
    const auto preview = view.preview;
    const int progress = view.progress;
    view.informations.clear();

    for (const char* typed : {"DATA/нет такого.data", "DATA/нет такого"}) {
        SCOPED_TRACE(typed);
        view.openAnswer = store::pathFromUtf8(typed);
        EXPECT_EQ(session.open(), std::nullopt);
        EXPECT_EQ(view.informations,
                  std::vector<std::string>{std::string("Файл «") + typed + "» не найден."});
        view.informations.clear();
        EXPECT_EQ(view.shownInputs, workedExample());
        EXPECT_EQ(view.preview, preview);
        EXPECT_EQ(session.preview(), preview);
        EXPECT_EQ(view.progress, progress);
        EXPECT_TRUE(view.questions.empty());
        EXPECT_EQ(readFile("talvinor.ini"), sampleWorkingFile);
        EXPECT_FALSE(fs::exists("DATA"));
    }
    // Without the dialog (a recent file gone, a drop): the same.
    EXPECT_EQ(session.openDataFile(store::pathFromUtf8("нет такого.data")), std::nullopt);
    EXPECT_EQ(view.informations, std::vector<std::string>{"Файл «нет такого.data» не найден."});
    EXPECT_EQ(view.shownInputs, workedExample());
}

// Save as adds ".data" to a name typed without one; Open finds the file by the same name.
TEST_F(SessionTest, OpenTakesTheDataExtensionAsSaveAsAddsIt) {
    fs::create_directory("DATA");
    writeFile(u8"DATA/Фонд пять.data", "[TApplication.Form1]\r\nfond_Text=5\r\n");
    writeFile(u8"DATA/Фонд шесть", "[TApplication.Form1]\r\nfond_Text=6\r\n");
    writeFile(u8"DATA/Фонд шесть.data", "[TApplication.Form1]\r\nfond_Text=66\r\n");
    writeFile(u8"DATA/Фонд семь.v2.data", "[TApplication.Form1]\r\nfond_Text=7\r\n");
    const struct {
        const char* typed;
        const char* opened;
        const char* fond;
    } cases[] = {
        {"DATA/Фонд пять", "DATA/Фонд пять.data", "5"},
        {"DATA/Фонд пять.data", "DATA/Фонд пять.data", "5"},
        // The name as typed comes first.
        {"DATA/Фонд шесть", "DATA/Фонд шесть", "6"},
        // A name with an extension of its own is taken as it is, as Save as writes it.
        {"DATA/Фонд семь.v2", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        view.shownInputs = store::Inputs();
        session.save();
        view.informations.clear();
        view.openAnswer = store::pathFromUtf8(c.typed);
        const auto opened = session.open();
        if (!c.opened) {
            EXPECT_EQ(opened, std::nullopt);
            EXPECT_EQ(view.informations,
                      std::vector<std::string>{std::string("Файл «") + c.typed + "» не найден."});
            continue;
        }
        EXPECT_EQ(opened, store::pathFromUtf8(c.opened));
        EXPECT_EQ(view.shownInputs.fond, c.fond);
        EXPECT_EQ(readFile("talvinor.ini"), readFile(store::pathFromUtf8(c.opened)));
        EXPECT_TRUE(view.informations.empty());
    }
}

// 3,000 random bytes named like a data file.
TEST_F(SessionTest, OpenRefusesAFileWithoutInventoryDataAndChangesNothing) {
    fs::create_directory("DATA");
    std::string noise(3000, '\0');
    std::uint32_t state = 7;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    writeFile(u8"DATA/мусор.data", noise);
    view.shownInputs = sampleInputs();
    session.save();
    view.shownInputs = workedExample();
    session.prepare();
    const auto preview = view.preview;
    view.informations.clear();

    view.openAnswer = store::pathFromUtf8("DATA/мусор.data");
    EXPECT_EQ(session.open(), std::nullopt);
    EXPECT_EQ(view.informations, std::vector<std::string>{
                                     "Файл «DATA/мусор.data» не открыт: в нём нет данных описи."});
    // Refused before any question: there is nothing to lose.
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(view.shownInputs, workedExample());
    EXPECT_EQ(view.preview, preview);
    EXPECT_EQ(readFile("talvinor.ini"), sampleWorkingFile);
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
    std::vector<fs::path> live;
    for (const auto& folder : cleaned) {
        writeFile(folder / leftoverOf(gone), "partial");
        writeFile(folder / leftoverOf(::getpid()), "partial"); // a killed copy's, whose id runs
        live.push_back(folder / leftoverOf(2147483646));       // a copy that runs elsewhere
        writeFile(folder / "talvinor.ini.tmp", "not ours");
    }
    writeFile(dir / "other" / leftoverOf(gone), "not a folder of the program");
    const HeldFiles held(live);

    FakeView view;
    RecordingOpener opener;
    CountingAutomation automation(opener);
    Session session(view, {opener, automation, store::systemFileWriter(), [] { return 2031; }});
    session.removeLeftovers();
    for (const auto& folder : cleaned) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder / leftoverOf(gone)));
        EXPECT_FALSE(fs::exists(folder / leftoverOf(::getpid())));
        EXPECT_TRUE(fs::exists(folder / leftoverOf(2147483646)));
        EXPECT_TRUE(fs::exists(folder / "talvinor.ini.tmp"));
    }
    EXPECT_TRUE(fs::exists(dir / "other" / leftoverOf(gone)));
    // The link and its file are left as they were.
    EXPECT_TRUE(fs::is_symlink(dir / "work" / "talvinor.ini"));
    session.restore();
    EXPECT_EQ(view.shownInputs, sampleInputs());
}
#endif

TEST(SessionStart, RemovesThePrivateFoldersOfKilledReportsButNoneThatARunHolds) {
    TempDir dir;
    fs::create_directories(dir / "work" / "DATA");
    fs::create_directories(dir / "tmp");
    CurrentDir cd(dir / "work");
    // As a killed report leaves its folder: the data file's copy and a save's temporary file.
    const auto killed = dir / "tmp" / "talvinor-Kil123";
    fs::create_directory(killed);
    fs::permissions(killed, fs::perms::owner_all, fs::perm_options::replace);
    writeFile(killed / "talvinor.ini", sampleWorkingFile);
    writeFile(killed / ".talvinor-2147483646-0123456789abcdef.tmp", "partial");
    const store::PrivateFolder running(dir / "tmp");

    FakeView view;
    RecordingOpener opener;
    CountingAutomation automation(opener);
    struct Case {
        const char* what;
        fs::path privateFolders;
        bool removed;
    } cases[] = {{"none looked for", {}, false}, {"the temporary folder", dir / "tmp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session::Seams seams{opener, automation, store::systemFileWriter(), [] { return 2031; }};
        seams.privateFolders = c.privateFolders;
        Session session(view, seams);
        session.removeLeftovers();
        EXPECT_EQ(fs::exists(killed), !c.removed);
        EXPECT_TRUE(fs::is_directory(running.path()));
    }
}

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
