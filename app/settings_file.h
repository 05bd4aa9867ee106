#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::app {

// The user's settings file holds a handful of lines; anything larger is not ours.
constexpr std::uintmax_t maxSettingsFileBytes = 65536;

// What reading the settings file found.
struct SettingsFileRead {
    enum class Outcome {
        Missing, // no file there (a first run): the first store creates it
        Read,    // a sound file, whole in bytes
        Refused, // not a file to read or to write over: reason says why
    };
    Outcome outcome = Outcome::Missing;
    std::string bytes;  // the whole file, when read
    std::string reason; // in Russian (UTF-8), when refused
};

// Reads the settings file only when it is sound: every symbolic link on the way to it belongs
// to the running user or to root, and what they lead to is a regular file of at most
// maxSettingsFileBytes bytes. The type is checked before the file is opened and again on the
// open file, which is opened without waiting, so neither a FIFO nor a device can block it.
SettingsFileRead readSettingsFile(const std::filesystem::path& file);

// The recent data files in the bytes of a settings file, laid out as Qt's settings class lays
// out a list: the section "RecentDataFiles" with "size=N" and "1\file=..." to "N\file=...",
// values in its quoting. Entries are taken in their order up to the size; empty and repeated
// ones are skipped, and what does not read as one text (a list, a variant) too.
std::vector<std::string> recentFilesIn(std::string_view settings);

// The settings file's bytes with the list replaced by the given entries; every other line of
// the file stays.
std::string withRecentFiles(std::string_view settings, const std::vector<std::string>& files);

// A text as Qt's settings class writes it into an INI value, and a value read back the way it
// reads one; nothing for a value that it would not read as one text.
std::string qtIniValue(std::string_view text);
std::optional<std::string> fromQtIniValue(std::string_view written);

} // namespace talvinor::app
