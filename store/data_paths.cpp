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

void makeDataFolder(const std::filesystem::path& base) noexcept {
    std::error_code ec;
    if (std::filesystem::exists(base / "DATA", ec) || std::filesystem::exists(base / "data", ec))
        return;
    // Departure: without a data folder the snapshot would be lost without a word; make one.
    std::filesystem::create_directory(base / "DATA", ec);
}

std::filesystem::path snapshotPath(std::string_view reportName, const std::filesystem::path& base) {
    return dataFolder(base) / pathFromUtf8(std::string(reportName) + ".data");
}

} // namespace talvinor::store
