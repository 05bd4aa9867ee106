#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvinor::store {

// Texts are UTF-8 inside the program; these convert at the file system's edge so that
// names with Cyrillic letters work on Windows as well (where a narrow path is ANSI).
inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace talvinor::store
