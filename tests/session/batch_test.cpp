// Reports of data files without a window: what each file leaves in the folder, which reports the
// choice makes, the failures named with their reasons, and the one line printed per file.
#include "session/batch.h"
#include "store/data_paths.h"
#include "store/property_store.h"
#include "store/utf8_path.h"
#include "support/counting_automation.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include "support/odd_files.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace talvinor::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string duplicateWarning = "Обращаю внимание,что дело 10 присутствует в нескольких "
                                     "списках. Результат может быть некоректным.";

// A data file with fund 12, inventory 3, files 1 to the last and 10 in two lists, with the given
// check boxes and prefix.
std::string dataFile(bool toExcel, bool toWord, const std::string& prefix = {},
                     const std::string& last = "25") {
    return "[TApplication.Form1]\r\ndelo_Text=1\r\nfond_Text=12\r\nlist_Text=" + last +
           "\r\nOpic_Text=3\r\nprefix_Text=" + prefix +
           "\r\ntoExcel_Checked=" + std::string(toExcel ? "1" : "0") +
           "\r\ntoWord_Checked=" + (toWord ? "1" : "0") +
           "\r\n\r\n[TApplication.Form1.obnlist_Lines]\r\nCount=1\r\nItem0=10\r\n"
           "\r\n[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=4 5 10\r\n";
}

class Batch : public ::testing::Test {
protected:
    Batch() : m_automation(m_opener) {
        fs::create_directory(m_folder / "DATA");
        fs::create_directory(m_scratch / "private");
    }

    session::BatchOutcome report(const std::string& bytes, session::BatchChoice choice = {}) {
        writeFile(m_scratch / "in.data", bytes);
        return reportFile(m_scratch / "in.data", choice);
    }
    session::BatchOutcome reportFile(const fs::path& file, session::BatchChoice choice = {}) {
        return session::reportDataFile(file, choice, seams());
    }
    session::BatchSeams seams() {
        return {m_automation, store::systemFileWriter(), [] { return 2031; },
                m_scratch / "private" / "talvinor.ini"};
    }
    // A file of the current folder; names are UTF-8, as everywhere in the program.
    fs::path here(const std::string& name) const {
        return fs::current_path() / store::pathFromUtf8(name);
    }

    TempDir m_folder;
    TempDir m_scratch;
    CurrentDir m_current{m_folder.path()};
    RecordingOpener m_opener;
    CountingAutomation m_automation;
};

TEST_F(Batch, WritesTheReportsAndTheSnapshotButNeverTheWorkingFileNorABoxNorAnOpening) {
    const std::string working = "[TApplication.Form1]\r\nfond_Text=99\r\n";
    writeFile(m_folder / "talvinor.ini", working);

    const auto outcome = report(dataFile(true, true));

    EXPECT_TRUE(outcome.done) << outcome.reason;
    EXPECT_THAT(outcome.documents,
                ElementsAre(here("_12_3_заверитель.xlsx"), here("_12_3_заверитель.docx")));
    EXPECT_TRUE(fs::exists(here("_12_3_заверитель.xlsx")));
    EXPECT_TRUE(fs::exists(here("_12_3_заверитель.docx")));
    EXPECT_TRUE(fs::exists(store::snapshotPath("_12_3_заверитель")));
    EXPECT_EQ(readFile(m_folder / "talvinor.ini"), working);
    // The duplicate warning is kept; no completion notice joins it.
    EXPECT_THAT(outcome.warnings, ElementsAre(duplicateWarning));
    EXPECT_THAT(m_opener.opened, IsEmpty());
}

// The writer a run uses: the private working file is never flushed to disk; the report and the
// snapshot are, each once, and so each of their folders.
TEST_F(Batch, OnlyTheReportAndTheSnapshotWaitForTheDiskEachOnce) {
    class FlushRecorder final : public store::ScratchFolderWriter {
    public:
        using ScratchFolderWriter::ScratchFolderWriter;
        mutable std::vector<fs::path> flushed;

    protected:
        bool refuses(store::WriteStep step, const fs::path& target) const override {
            if (step == store::WriteStep::Flush)
                flushed.push_back(target);
            return false;
        }
    };
    const FlushRecorder files(m_scratch / "private");
    const session::BatchSeams run{m_automation, files, [] { return 2031; },
                                  m_scratch / "private" / "talvinor.ini"};
    writeFile(m_scratch / "in.data", dataFile(true, false));
    const auto outcome = session::reportDataFile(m_scratch / "in.data", {}, run);
    ASSERT_TRUE(outcome.done) << outcome.reason;
    EXPECT_TRUE(fs::exists(m_scratch / "private" / "talvinor.ini"));
    std::vector<std::string> names;
    for (const auto& target : files.flushed)
        names.push_back(store::utf8FromPath(target.parent_path().filename()) + "/" +
                        store::utf8FromPath(target.filename()));
    const std::string folder = store::utf8FromPath(m_folder.path().filename());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre(folder + "/_12_3_заверитель.xlsx",
                                                       "DATA/_12_3_заверитель.data"));
}

// The run's private working file is written once, when the data file is opened: nothing reads
// it after the report, so the snapshot gets the bytes a save would have given it, as the
// window's snapshot has them, without a second write of the working file; the second report
// does not write the same snapshot again, and every folder is synced before the file's outcome
// comes back.
TEST_F(Batch, ThePrivateWorkingFileAndTheSnapshotAreWrittenOnceEachAndTheFoldersSynced) {
    class WriteRecorder final : public store::ScratchFolderWriter {
    public:
        using ScratchFolderWriter::ScratchFolderWriter;
        mutable std::map<fs::path, int> writes;

    protected:
        bool refuses(store::WriteStep step, const fs::path& target) const override {
            if (step == store::WriteStep::CreateTemporary)
                ++writes[fs::absolute(target)];
            return false;
        }
    };
    const struct {
        const char* name;
        session::BatchChoice choice;
    } cases[] = {{"--xlsx", {true, false}}, {"--docx", {false, true}}, {"both", {true, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path working = m_scratch / "private" / "talvinor.ini";
        const WriteRecorder files(m_scratch / "private");
        const session::BatchSeams run{m_automation, files, [] { return 2031; }, working};
        const std::string data = dataFile(true, true, "", "30") + "[Другое]\r\nключ=1\r\n";
        writeFile(m_scratch / "in.data", data);
        const auto outcome = session::reportDataFile(m_scratch / "in.data", c.choice, run);
        ASSERT_TRUE(outcome.done) << outcome.reason;
        EXPECT_EQ(files.writes[working], 1);
        EXPECT_EQ(readFile(working), data);
        const fs::path snapshot = fs::absolute(store::snapshotPath("_12_3_заверитель"));
        EXPECT_EQ(files.writes[snapshot], 1);
        EXPECT_EQ(files.unsyncedFolders(), 0u);
        // What a save of the opened file with the report's boxes ticked would have written.
        store::SessionFile session;
        ASSERT_FALSE(store::restoreFromBytes(data, session));
        session.inputs.toExcel = c.choice.xlsx;
        session.inputs.toWord = c.choice.docx;
        EXPECT_EQ(readFile(snapshot), store::saveToBytes(data, session));
    }
}

TEST_F(Batch, TheChoiceOverridesTheFilesBoxesAndTheSnapshotRecordsIt) {
    struct Case {
        const char* name;
        bool fileExcel, fileWord;
        session::BatchChoice choice;
        std::vector<std::string> documents;
        const char* snapshotBoxes;
    };
    const Case cases[] = {
        {"the file's boxes", true, false, {}, {".xlsx"}, "toExcel_Checked=1\r\ntoWord_Checked=0"},
        {"the file's other box",
         false,
         true,
         {},
         {".docx"},
         "toExcel_Checked=0\r\ntoWord_Checked=1"},
        {"--xlsx", false, true, {true, false}, {".xlsx"}, "toExcel_Checked=1\r\ntoWord_Checked=0"},
        {"--docx", true, true, {false, true}, {".docx"}, "toExcel_Checked=0\r\ntoWord_Checked=1"},
        {"both",
         false,
         false,
         {true, true},
         {".xlsx", ".docx"},
         "toExcel_Checked=1\r\ntoWord_Checked=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> expected;
        for (const auto& extension : c.documents)
            expected.push_back(here("_12_3_заверитель" + extension));
        const auto outcome = report(dataFile(c.fileExcel, c.fileWord), c.choice);
        EXPECT_TRUE(outcome.done) << outcome.reason;
        EXPECT_EQ(outcome.documents, expected);
        EXPECT_THAT(readFile(store::snapshotPath("_12_3_заверитель")), HasSubstr(c.snapshotBoxes));
    }
}

TEST_F(Batch, AFailingFileIsNamedWithItsReasonAndWritesNoDocument) {
    fs::create_directory(m_scratch / "folder.data");
    fs::create_directory(m_folder.path() / store::pathFromUtf8("x_12_3_заверитель.xlsx"));
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nothing: the path given is not a written file
        fs::path path;
        session::BatchChoice choice;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", std::nullopt, m_scratch / "missing.data", {}, "файл не найден"},
        {"a folder", std::nullopt, m_scratch / "folder.data", {}, "это папка"},
        {"no report chosen", dataFile(false, false), {}, {}, "Не выбран формат выходного файла."},
        {"a refused name",
         dataFile(true, true, "a/b"),
         {},
         {},
         "Имя отчета не может содержать символ «/»"},
        {"an inventory too large",
         dataFile(true, true, {}, "3000000"),
         {},
         {true, false},
         "не более 2000000"},
        {"a folder in the workbook's place",
         dataFile(true, true, "x"),
         {},
         {},
         "x_12_3_заверитель.xlsx"},
        {"a field beyond its bound",
         dataFile(true, true, std::string(store::maxTextLength + 1, 'P')),
         {},
         {},
         "» не открыт: поле «Префикс» в нём длиннее"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = c.bytes ? report(*c.bytes, c.choice) : reportFile(c.path, c.choice);
        EXPECT_FALSE(outcome.done);
        EXPECT_THAT(outcome.reason, HasSubstr(c.reason));
        EXPECT_THAT(outcome.documents, IsEmpty());
        EXPECT_FALSE(fs::exists(here("_12_3_заверитель.xlsx")));
    }
}

#ifndef _WIN32
// A FIFO opened to read waits for a writer for good, and the files after it were never reported.
TEST_F(Batch, WhatIsNoFileIsRefusedWithWhatItIsAndTheNextFileIsReported) {
    for (const auto& odd : oddFiles()) {
        SCOPED_TRACE(odd.name);
        const fs::path at = m_scratch / "odd.data";
        fs::remove(at);
        odd.make(at);
        // Held open by a writer, so that a reader that opens it at all does not wait.
        std::optional<HeldFifo> held;
        if (fs::is_fifo(at))
            held.emplace(at);
        const auto outcome = reportFile(at);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.reason, odd.reason);
        EXPECT_THAT(outcome.documents, IsEmpty());
    }
    EXPECT_TRUE(fs::is_empty(m_folder / "DATA"));
    EXPECT_TRUE(report(dataFile(true, false)).done);
}
#endif

// Two files of one report name in one run: the later one would replace the earlier one's
// documents and snapshot, and both were called done.
TEST_F(Batch, ALaterFileOfAnEarlierOnesReportNameFailsBeforeItWritesAnything) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        session::BatchChoice choice;
        bool secondDone;
    };
    const Case cases[] = {
        {"the same fund and inventory",
         dataFile(true, false),
         dataFile(true, false, {}, "30"),
         {},
         false},
        {"the other document of the same name: the snapshot is shared",
         dataFile(true, false),
         dataFile(false, true, {}, "30"),
         {},
         false},
        {"the same name, both documents asked",
         dataFile(true, true),
         dataFile(true, true, {}, "30"),
         {true, true},
         false},
        {"another prefix", dataFile(true, false), dataFile(true, false, "P", "30"), {}, true},
    // Windows file names are one name in either letter case.
#ifdef _WIN32
        {"a prefix in another letter case",
         dataFile(true, false, "p"),
         dataFile(true, false, "P", "30"),
         {},
         false},
#else
        {"a prefix in another letter case",
         dataFile(true, false, "p"),
         dataFile(true, false, "P", "30"),
         {},
         true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(m_folder.path()))
            fs::remove_all(entry.path());
        fs::create_directory(m_folder / "DATA");
        writeFile(m_scratch / "a.data", c.first);
        writeFile(m_scratch / "b.data", c.second);
        writeFile(m_scratch / "c.data", dataFile(true, false, "другой"));
        session::BatchRun run(c.choice, seams());

        const auto first = run.report(m_scratch / "a.data", "a.data");
        ASSERT_TRUE(first.done) << first.reason;
        std::map<fs::path, std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder.path()))
            if (entry.is_regular_file())
                written[entry.path()] = readFile(entry.path());

        const auto second = run.report(m_scratch / "b.data", "b.data");
        EXPECT_EQ(second.done, c.secondDone) << second.reason;
        if (!c.secondDone) {
            EXPECT_EQ(second.reason, "отчёт «" + store::utf8FromPath(first.documents.front()) +
                                         "» уже записан в этом запуске по файлу «a.data»; второй "
                                         "файл с тем же фондом и описью не записан");
            EXPECT_THAT(second.documents, IsEmpty());
            // The earlier file's documents and snapshot are as it wrote them, and nothing else
            // was written.
            std::map<fs::path, std::string> now;
            for (const auto& entry : fs::recursive_directory_iterator(m_folder.path()))
                if (entry.is_regular_file())
                    now[entry.path()] = readFile(entry.path());
            EXPECT_TRUE(now == written);
        }
        // The run goes on with the files after it.
        EXPECT_TRUE(run.report(m_scratch / "c.data", "c.data").done);
    }
}

TEST_F(Batch, EachFileStartsFromTheDesignedValuesNotFromTheFileBefore) {
    // The first file's lists and prefix must not reach the second, which has none.
    ASSERT_TRUE(report(dataFile(true, false, "P")).done);
    const auto outcome = report("[TApplication.Form1]\r\nfond_Text=12\r\nOpic_Text=3\r\n"
                                "toWord_Checked=0\r\n");
    ASSERT_TRUE(outcome.done) << outcome.reason;
    const std::string snapshot = readFile(store::snapshotPath("_12_3_заверитель"));
    EXPECT_THAT(snapshot, HasSubstr("delo_Text=0\r\n"));
    EXPECT_THAT(snapshot, ::testing::Not(HasSubstr("_Lines]")));
    EXPECT_THAT(outcome.warnings, IsEmpty());
}

TEST(BatchProgressLine, OneLinePerFileWithTheDocumentsOrTheReason) {
    session::BatchOutcome done;
    done.done = true;
    done.documents = {"/a/x.xlsx", "/a/x.docx"};
    done.warnings = {"предупреждение"};
    EXPECT_EQ(session::progressLine("in.data", done),
              "in.data: готово: /a/x.xlsx, /a/x.docx; предупреждение");

    session::BatchOutcome failed;
    failed.reason = "первая строка\r\n\r\nвторая";
    EXPECT_EQ(session::progressLine("in.data", failed), "in.data: ошибка: первая строка вторая");
}

} // namespace
} // namespace talvinor::test
