#pragma once

#include "app/file_error_text.h"
#include "app/messages.h"
#include "automation/document_server.h"
#include "store/file_writer.h"

#include <exception>
#include <functional>
#include <utility>

namespace talvinor::app {

// The message of an error that ended a command: the program's own file errors in Russian (the
// built-in document server's too), any other error's own message.
QString errorMessage(std::exception_ptr error);

// Every handler of the window runs inside this: an exception that escapes the handler ends
// it there and becomes the general error report, so none crosses Qt's event loop. OK returns
// to the window; Abort ends the program at once.
class ErrorGuard {
public:
    using Terminate = std::function<void()>;

    // terminate ends the program (an empty one: terminateProcess); tests pass one that records
    // the call instead.
    ErrorGuard(Messages& messages, Terminate terminate);

    // Runs the handler; returns false when it ended with an exception (after the report).
    template <typename Handler> bool run(Handler&& handler) noexcept {
        try {
            std::forward<Handler>(handler)();
            return true;
        } catch (...) {
            report(errorMessage(std::current_exception()));
        }
        return false;
    }

    // The program's own way to end at once: no save, no clean-up of the windows.
    static void terminateProcess();

private:
    void report(const QString& message) noexcept;

    Messages* m_messages;  // shows the report; never null
    Terminate m_terminate; // called on Abort; never empty
};

} // namespace talvinor::app
