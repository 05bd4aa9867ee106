#pragma once

namespace talvinor::app {

// On Windows the program is a GUI program, so started from a console it has no standard
// streams. Where the program that started it has a console, what the program prints goes
// there; streams redirected to a file or a pipe stay as they are. Elsewhere nothing to do.
void attachParentConsole();

} // namespace talvinor::app
