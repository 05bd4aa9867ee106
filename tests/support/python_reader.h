#pragma once

#include "support/child_process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace talvinor::test {

// Runs a Python script with Debian's interpreter (the one that has openpyxl and python-docx).
ProcessResult runPythonReader(const std::filesystem::path& script,
                              const std::vector<std::string>& arguments);

// The independent readers beside this support, which read a written file with openpyxl,
// python-docx and Python's own zipfile; their first argument is a mode, described at the top
// of each script.
ProcessResult readXlsx(const std::string& mode, const std::filesystem::path& file);
ProcessResult readDocx(const std::string& mode, const std::filesystem::path& file,
                       const std::vector<std::string>& more = {});

// The fields of one line of a reader that separates them by TAB.
std::vector<std::string> splitTabs(const std::string& line);

} // namespace talvinor::test
