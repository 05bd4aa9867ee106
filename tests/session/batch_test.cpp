// Reports of data files without a window: what each file leaves in the folder, which reports the
// choice makes, the failures named with their reasons, and the one line printed per file.
#include "session/batch.h"
#include "store/data_paths.h"
#include "store/property_store.h"
#include "store/utf8_path.h"
#include "support/counting_automation.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
