#include "store/data_paths.h"

#include "store/utf8_path.h"

#include <system_error>

namespace talvinor::store {

std::filesystem::path workingFilePath() {
    return pathFromUtf8(workingFileName);
}

std::filesystem::path dataFolder(const std::filesystem::path& base) {
    std::error_code ec;
    if (!std::filesystem::is_directory(base / "DATA", ec) &&
        std::filesystem::is_directory(base / "data", ec))
        return base / "data";
    return base / "DATA";
}

std::filesystem::path snapshotPath(std::string_view reportName, const std::filesystem::path& base) {
    return dataFolder(base) / pathFromUtf8(std::string(reportName) + ".data");
}

} // namespace talvinor::store
