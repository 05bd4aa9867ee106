#pragma once

#include "automation/document_opener.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace talvinor::automation::testing {

// An opener that only remembers what it was asked to open.
class RecordingOpener : public DocumentOpener {
public:
    void open(const std::filesystem::path& document) noexcept override {
        opened.push_back(document);
    }
    std::vector<std::filesystem::path> opened;
};

struct CommandResult {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs a command and collects its standard output line by line.
inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::string output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = output.find('\n', start);
        result.lines.push_back(output.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}

// The independent reader of tests/docx/docx_check.py on a written file.
inline CommandResult readBack(const std::string& mode, const std::filesystem::path& file) {
    return runCommand(std::string(TALVINOR_PYTHON) + " '" + DOCX_CHECK_SCRIPT + "' " + mode + " '" +
                      file.string() + "' 2>&1");
}

inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = line.find('\t', start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

} // namespace talvinor::automation::testing
