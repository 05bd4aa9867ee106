#pragma once

#include "store/file_writer.h"

#include <QString>

namespace talvinor::app {

// The program's own file errors in Russian, worded from the reason and always naming the
// file (its full path): what the general error report shows for a file that could not be
// written.
QString fileErrorText(const store::WriteError& error);

} // namespace talvinor::app
