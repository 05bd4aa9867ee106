#include "store/data_paths.h"

#include "store/file_writer.h"
#include "store/utf8_path.h"

#include <algorithm>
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

std::vector<std::filesystem::path> temporaryFolders(const std::filesystem::path& workingFile,
                                                    const std::filesystem::path& base) {
    const auto here = base.empty() ? std::filesystem::path(".") : base;
    const auto target = finalTarget(workingFile.is_absolute() ? workingFile : here / workingFile);
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : {here, target.parent_path(), here / "DATA", here / "data"}) {
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            continue;
        const bool known = std::any_of(folders.begin(), folders.end(), [&](const auto& seen) {
            std::error_code same;
            return std::filesystem::equivalent(seen, folder, same);
        });
        if (!known)
            folders.push_back(folder);
    }
    return folders;
}

} // namespace talvinor::store
