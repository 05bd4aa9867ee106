#pragma once

#include <string_view>

namespace talvinor::app {

// On Windows the program is a GUI program, so started from a console it has no standard
// streams. Where the program that started it has a console, what the program prints goes
// there; streams redirected to a file or a pipe stay as they are. Elsewhere nothing to do.
// The console's code page is left as it was.
void attachParentConsole();

enum class ConsoleStream { output, errors };

// Writes UTF-8 text to standard output or standard error: on a Windows console as UTF-16
// characters, whatever the console's code page; to a pipe or a file as the UTF-8 bytes.
void writeText(ConsoleStream stream, std::string_view utf8);

} // namespace talvinor::app
