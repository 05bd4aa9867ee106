#include "app/desktop_opener.h"

#include <system_error>

// windows.h must come before shellapi.h.
// clang-format off
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace talvinor::app {

// Departure: ShellExecuteW with the wide path instead of "cmd.exe /c" and code page 1251.
void DesktopOpener::open(const std::filesystem::path& document) noexcept {
    try {
        std::error_code error;
        std::filesystem::path full = std::filesystem::absolute(document, error);
        if (error)
            full = document;
        // The wide path reaches the shell unchanged, so every name opens, Cyrillic included.
        const std::wstring name = full.wstring();
        ShellExecuteW(nullptr, L"open", name.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } catch (...) {
        // Opening is a convenience; the document is written whether or not it opens.
    }
}

} // namespace talvinor::app
