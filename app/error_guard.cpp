#include "app/error_guard.h"

#include <cstdlib>

namespace talvinor::app {

ErrorGuard::ErrorGuard(Messages& messages, Terminate terminate)
    : m_messages(&messages),
      m_terminate(terminate ? std::move(terminate) : Terminate(&ErrorGuard::terminateProcess)) {}

void ErrorGuard::terminateProcess() {
    std::_Exit(EXIT_FAILURE);
}

void ErrorGuard::report(const QString& message) noexcept {
    ErrorReportChoice choice = ErrorReportChoice::Abort;
    try {
        choice = m_messages->errorReport(generalErrorText(message));
    } catch (...) {
        // A report that cannot even be shown leaves nothing safe to return to.
    }
    if (choice == ErrorReportChoice::Abort)
        m_terminate();
}

} // namespace talvinor::app
