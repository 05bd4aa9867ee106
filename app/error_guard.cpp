#include "app/error_guard.h"

#include <cstdlib>

namespace talvinor::app {

QString errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const store::WriteError& writeError) {
        // The program's own file errors reach the user in Russian.
        return fileErrorText(writeError);
    } catch (const automation::DocumentWriteError& writeError) {
        // The built-in document server's too.
        return fileErrorText(writeError.cause());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("Неизвестная ошибка");
}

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
