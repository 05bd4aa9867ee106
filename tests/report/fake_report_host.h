#pragma once

#include "reports/report_steps.h"
#include "support/recording_opener.h"
#include "support/worked_example.h"

#include <filesystem>
#include <string>
#include <vector>

namespace talvinor::test {

// The window's texts a report reads after the preparation of the worked example.
inline reports::ReportInputs workedExampleTexts() {
    const auto in = workedExampleInput();
    reports::ReportInputs texts;
    texts.fond = in.fond;
    texts.Opic = in.Opic;
    texts.delo = in.delo;
    texts.list = in.list;
    texts.preview = workedExampleResult().preview;
    return texts;
}

// Records what the shared report steps ask of the one who runs the report.
class FakeReportHost : public reports::ReportHost {
public:
    void setProgressRange(int minimum, int maximum) override;
    void setProgressPosition(int position) override;
    int progressMaximum() const override { return maximum; }
    // Writes workingFileContent to "talvinor.ini" and copies it to "data/<name>.data".
    void saveSnapshot(const std::string& reportName) override;
    void information(const std::string& text) override;
    automation::DocumentOpener& opener() override { return documents; }
    int currentYear() const override { return year; }

    // Every event in order: "range 0 100", "position 5", "save", "info <text>", "open <path>".
    std::vector<std::string> events;
    std::vector<int> positions;
    std::vector<std::string> notices;
    RecordingOpener documents;
    int minimum = 0;
    int maximum = 0;
    int year = 2026;
    std::string workingFileContent = "[TApplication.Form1]\r\n";
    bool failSave = false;
};

} // namespace talvinor::test
