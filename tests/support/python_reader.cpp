#include "support/python_reader.h"

namespace talvinor::test {

namespace {

const std::filesystem::path supportFolder = TALVINOR_SUPPORT_DIR;

} // namespace

ProcessResult runPythonReader(const std::filesystem::path& script,
                              const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {TALVINOR_PYTHON, script.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The readers print UTF-8 whatever the locale of the test run.
    return runProgram(command, {"PYTHONIOENCODING=utf-8", "PYTHONDONTWRITEBYTECODE=1"});
}

ProcessResult readXlsx(const std::string& mode, const std::filesystem::path& file) {
    return runPythonReader(supportFolder / "read_xlsx.py", {mode, file.string()});
}

ProcessResult readDocx(const std::string& mode, const std::filesystem::path& file,
                       const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {mode, file.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runPythonReader(supportFolder / "read_docx.py", arguments);
}

std::vector<std::string> splitTabs(const std::string& line) {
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

} // namespace talvinor::test
