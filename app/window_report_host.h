#pragma once

#include "reports/report_steps.h"

namespace talvinor::app {

class TForm1;

// The window's side of the shared report steps: the progress bar `express`, the property
// store's working file and Save, the data folder, the information box, the document opener
// and the clock of the main window.
class WindowReportHost final : public reports::ReportHost {
public:
    explicit WindowReportHost(TForm1& window) : m_window(window) {}

    void setProgressRange(int minimum, int maximum) override;
    void setProgressPosition(int position) override;
    int progressMaximum() const override;
    std::filesystem::path workingFile() const override;
    void saveWorkingFile() override;
    std::filesystem::path dataFolder() const override;
    void information(const std::string& text) override;
    automation::DocumentOpener& opener() override;
    int currentYear() const override;

private:
    TForm1& m_window;
};

} // namespace talvinor::app
