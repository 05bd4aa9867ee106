#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::store {

// The working file, relative: the file of that name in the current folder at each use.
inline constexpr std::string_view workingFileName = "talvinor.ini";
std::filesystem::path workingFilePath();

// The folder of the data files, where the file dialogs open and the report snapshots go,
// inside base (the current folder when base is empty). The program names it "DATA" in one
// place and "data" in another, which on Windows is one folder; on a file system that tells
// letter case apart it is whichever of the two exists, "DATA" when both or neither do, so
// the dialogs and the snapshots meet in one folder.
std::filesystem::path dataFolder(const std::filesystem::path& base = {});

// Makes "DATA" inside base when neither "DATA" nor "data" is there, so that a report's
// snapshot has a folder to go to; a folder that cannot be made is left to the copy, which then
// fails silently.
void makeDataFolder(const std::filesystem::path& base = {}) noexcept;

// The data snapshot that a report leaves behind: the data folder, then the report name (UTF-8)
// and ".data".
std::filesystem::path snapshotPath(std::string_view reportName,
                                   const std::filesystem::path& base = {});

// The folders where a save that was killed may have left its temporary files: the current
// folder (base), the folder of the working file's final target when the working file is a
// link, and the data folder under both its names. Only folders that exist, each once.
std::vector<std::filesystem::path> temporaryFolders(const std::filesystem::path& workingFile,
                                                    const std::filesystem::path& base = {});

} // namespace talvinor::store
