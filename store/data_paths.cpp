#include "store/data_paths.h"

#include <system_error>

namespace talvinor::store {

std::filesystem::path workingFilePath() {
    return pathFromUtf8(kWorkingFileName);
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

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace talvinor::store
