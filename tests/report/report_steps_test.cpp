#include "fake_report_host.h"
#include "reports/report_steps.h"
#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace talvinor::reports {
namespace {

using test::CurrentDir;
using test::FakeReportHost;
using test::TempDir;

ReportInputs inputs(std::string prefix, std::string fond, std::string opic) {
    ReportInputs in;
    in.prefix = std::move(prefix);
    in.fond = std::move(fond);
    in.Opic = std::move(opic);
    return in;
}

TEST(ReportName, JoinsTheFieldsAsTyped) {
    EXPECT_EQ(reportName(inputs("", "12", "3")), "_12_3_заверитель");
    EXPECT_EQ(reportName(inputs("5", "12", "3")), "5_12_3_заверитель");
    EXPECT_EQ(reportName(inputs(" Р ", "", "")), " Р ___заверитель");
}

TEST(ReportName, RefusesCharactersThatCannotStandInAFileName) {
    struct Case {
        ReportInputs in;
        std::string expectedPart;
    } cases[] = {
        {inputs("../x", "1", "2"), "символ «/»: он стоит в поле «Префикс»"},
        {inputs("", "1\\2", "3"), "«\\»"},
        {inputs("", "1", "a:b"), "поле «Опись»"},
        {inputs("", "1\t", "3"), "управляющий символ (код 9)"},
        // The edges of the control characters: 31 and DEL are refused, space and ~ are not.
        {inputs("", "1", "\x1f"), "управляющий символ (код 31)"},
        {inputs("\x7f", "1", "2"), "управляющий символ (код 127)"},
        {inputs("\x01", "1", "2"), "управляющий символ (код 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.prefix + "|" + c.in.fond + "|" + c.in.Opic);
        auto problem = reportNameProblem(c.in);
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.expectedPart), std::string::npos) << *problem;
    }
    for (const char* ch : {"*", "?", "\"", "<", ">", "|"})
        EXPECT_TRUE(reportNameProblem(inputs(ch, "1", "2")).has_value()) << ch;
    EXPECT_FALSE(reportNameProblem(inputs("Р-1 (а).", "12", "3")).has_value());
    EXPECT_FALSE(reportNameProblem(inputs(" ~", "1 2", "~ ")).has_value());
}

TEST(ReportName, RefusesAStemThatWindowsReservesForADevice) {
    for (const char* prefix : {"NUL.", "con.x", "Aux.1", "prn.", "COM1.a", "lpt9.", "nul .x"}) {
        SCOPED_TRACE(prefix);
        const auto problem = reportNameProblem(inputs(prefix, "12", "3"));
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find("поле «Префикс»"), std::string::npos) << *problem;
    }
    // A device name that does not stand alone before the first dot is an ordinary name.
    for (const char* prefix : {"NUL", "CON", "con_1.", "COM0.", "COM10.", "LPT.", "xNUL.", ".NUL"})
        EXPECT_FALSE(reportNameProblem(inputs(prefix, "12", "3")).has_value()) << prefix;
    EXPECT_FALSE(reportNameProblem(inputs("", "NUL.", "3")).has_value());
}

// Windows counts UTF-16 units; the longest path of a report with a short name is the
// temporary file (".talvinor-<10 digits>-<16>.tmp", 41 characters) in the data folder:
// folder + "/DATA/" + 41.
TEST(ReportPath, APathLongerThanWindowsTakesStopsTheReport) {
    auto folderOf = [](std::size_t units, const std::string& character, std::size_t size) {
        std::string folder = "/";
        for (std::size_t i = 1; i < units; i += size)
            folder += character;
        return std::filesystem::path(store::pathFromUtf8(folder));
    };
    // A name in the data folder, in the platform's separator.
    auto inData = [](const std::string& name) {
        return store::utf8FromPath(std::filesystem::path("DATA") / store::pathFromUtf8(name));
    };
    struct Case {
        const char* name;
        std::filesystem::path folder;
        std::string prefix;
        std::string length; // in the message; empty when the report may go ahead
        std::string file;   // the file the message names
    } cases[] = {
        {"at the limit", folderOf(212, "a", 1), "", "", ""},
        {"one past it", folderOf(213, "a", 1), "", "260", inData("_12_3_заверитель.data")},
        {"Cyrillic counts one each", folderOf(212, "ж", 1), "", "", ""},
        {"Cyrillic past it", folderOf(213, "ж", 1), "", "260", ".data"},
        {"beyond the basic plane counts two", folderOf(213, "😀", 2), "", "260", ".data"},
        {"a long prefix", folderOf(10, "a", 1), std::string(250, 'p'), "282",
         std::string(250, 'p') + "_12_3_заверитель.xlsx"},
        {"the snapshot's name is the longest", folderOf(10, "a", 1), std::string(225, 'p'), "262",
         inData(std::string(225, 'p') + "_12_3_заверитель.data")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = reportPathProblem(inputs(c.prefix, "12", "3"), c.folder, 259);
        if (c.length.empty()) {
            EXPECT_FALSE(problem.has_value()) << *problem;
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find("займёт " + c.length + " символов"), std::string::npos) << *problem;
        EXPECT_NE(problem->find("не больше 259"), std::string::npos) << *problem;
        EXPECT_NE(problem->find(c.file + "»"), std::string::npos) << *problem;
    }
    // Without a limit of Windows' nothing is refused here.
    EXPECT_FALSE(reportPathProblem(inputs("", "12", "3"), folderOf(1000, "a", 1), SIZE_MAX));
}

TEST(DatePlaceholder, CarriesTheYear) {
    EXPECT_EQ(datePlaceholder(2026), "__.__.2026");
}

TEST(ReportRun, SharedStepsInOrderWithSnapshotAndNotice) {
    TempDir dir;
    CurrentDir cd(dir.path());
    std::filesystem::create_directory("data");
    FakeReportHost host;
    {
        ReportRun run(host, inputs("", "12", "3"));
        EXPECT_EQ(run.name(), "_12_3_заверитель");
        EXPECT_EQ(test::readFile(u8"data/_12_3_заверитель.data"), host.workingFileContent);
        run.finish(".xlsx");
    }
    const auto document = std::filesystem::current_path() / u8"_12_3_заверитель.xlsx";
    const std::vector<std::string> expected = {
        "range 0 100", "position 5", "save", "position 100",
        "info Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" +
            store::utf8FromPath(document)};
    EXPECT_EQ(host.events, expected);
    ASSERT_EQ(host.documents.opened.size(), 1u);
    EXPECT_EQ(host.documents.opened[0], document);
}

TEST(ReportRun, FailedSaveEndsTheReportBeforeTheSnapshot) {
    TempDir dir;
    CurrentDir cd(dir.path());
    std::filesystem::create_directory("data");
    FakeReportHost host;
    host.failSave = true;
    EXPECT_THROW(ReportRun(host, inputs("", "1", "2")).finish(".xlsx"), store::WriteError);
    EXPECT_TRUE(std::filesystem::is_empty("data"));
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(host.documents.opened.empty());
}

} // namespace
} // namespace talvinor::reports
