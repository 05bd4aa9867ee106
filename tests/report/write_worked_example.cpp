// write_worked_example FOLDER: writes the worked example's two reports, as the program's own
// writers make them, into FOLDER/Опись №3 (made anew), and prints the completion notices. The
// same inputs on Linux and on Windows (under Wine, where Word is missing and the program's
// factory hands the report to the built-in document server) give files that
// tests/windows/compare_reports.sh compares and reads with the Python readers.
#include "automation/automation_default.h"
#include "fake_report_host.h"
#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "store/utf8_path.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace talvinor;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        // The folder's name is ASCII (argv is in the ANSI code page on Windows); the Cyrillic
        // part comes from here.
        const fs::path folder = fs::path(argv[1]) / store::pathFromUtf8("Опись №3");
        fs::remove_all(folder);
        fs::create_directories(folder / "data");
        fs::current_path(folder);

        test::FakeReportHost host;
        host.year = 2031; // the same date placeholders whenever it runs
        host.workingFileContent = "[TApplication.Form1]\r\nfond_Text=12\r\nOpic_Text=3\r\n";
        const auto texts = test::workedExampleTexts();
        const auto globals = test::workedExampleResult().globals;
        reports::reporttoexcel(host, texts, globals);
        if (!automation::initializeAutomation())
            throw std::runtime_error("automation cannot be used");
        const auto factory = automation::makeDefaultAutomationFactory(host.documents);
        reports::reporttoword(host, texts, globals, *factory);
        for (const auto& notice : host.notices)
            std::printf("%s\n", notice.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
