#include "app/window_report_host.h"

#include "app/main_window.h"
#include "app/progress_bar.h"
#include "store/data_paths.h"
#include "store/file_writer.h"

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

void WindowReportHost::saveSnapshot(const std::string& reportName) {
    m_window.saveSession();
    store::copyFile(m_window.workingFile(), store::snapshotPath(reportName));
}

void WindowReportHost::information(const std::string& text) {
    m_window.messages().information(QString::fromStdString(text));
}

reports::DocumentOpener& WindowReportHost::opener() {
    return m_window.opener();
}

int WindowReportHost::currentYear() const {
    return m_window.currentYear();
}

} // namespace talvinor::app
