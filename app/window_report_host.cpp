#include "app/window_report_host.h"

#include "app/main_window.h"
#include "app/progress_bar.h"
#include "store/data_paths.h"

namespace talvinor::app {

void WindowReportHost::setProgressRange(int minimum, int maximum) {
    m_window.express().setProgressRange(minimum, maximum);
}

void WindowReportHost::setProgressPosition(int position) {
    m_window.express().setProgressPosition(position);
}

int WindowReportHost::progressMaximum() const {
    return m_window.express().progressMaximum();
}

std::filesystem::path WindowReportHost::workingFile() const {
    return m_window.workingFile();
}

void WindowReportHost::saveWorkingFile() {
    m_window.saveSession();
}

std::filesystem::path WindowReportHost::dataFolder() const {
    return store::dataFolder();
}

void WindowReportHost::information(const std::string& text) {
    m_window.messages().information(QString::fromStdString(text));
}

automation::DocumentOpener& WindowReportHost::opener() {
    return m_window.opener();
}

int WindowReportHost::currentYear() const {
    return m_window.currentYear();
}

} // namespace talvinor::app
