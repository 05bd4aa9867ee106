#include "app/console.h"

#include <cstdio>

#ifdef _WIN32
#include <algorithm>
#include <string>
#include <windows.h>
#endif

namespace talvinor::app {

#ifdef _WIN32
namespace {

bool usable(DWORD stream) {
    HANDLE handle = GetStdHandle(stream);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool onConsoleDevice(DWORD stream) {
    return GetFileType(GetStdHandle(stream)) == FILE_TYPE_CHAR;
}

// The standard handle on the console, which is what the program's own output uses, and the
// C stream reopened on it for what else prints (Qt's warnings). No stream object is copied:
// its layout is the runtime's own. Wine's runtime cannot reopen a stream that never had a
// descriptor, as a GUI program's have not; there only the program's own output shows.
void bindToConsole(std::FILE* stream, DWORD standard) {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    SetStdHandle(standard, console);
    if (std::freopen("CONOUT$", "w", stream))
        std::setvbuf(stream, nullptr, _IONBF, 0);
}

// WriteConsoleW takes a bounded number of characters at a time on older consoles.
constexpr DWORD consoleChunk = 8192;

void writeToConsole(HANDLE handle, std::string_view utf8) {
    if (utf8.empty())
        return;
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (size <= 0)
        return;
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
    for (std::size_t at = 0; at < text.size();) {
        const DWORD count = DWORD(std::min<std::size_t>(text.size() - at, consoleChunk));
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.data() + at, count, &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

void writeBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD count = DWORD(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(handle, bytes.data(), count, &written, nullptr) || written == 0)
            return;
        bytes.remove_prefix(written);
    }
}

} // namespace

void attachParentConsole() {
    const bool output = usable(STD_OUTPUT_HANDLE);
    const bool errors = usable(STD_ERROR_HANDLE);
    // Handles of a console that this GUI process is not attached to (talvinor.com passes its
    // own) take characters only once it is.
    const bool consoleHandles = (output && onConsoleDevice(STD_OUTPUT_HANDLE)) ||
                                (errors && onConsoleDevice(STD_ERROR_HANDLE));
    if (output && errors && !consoleHandles)
        return;
    // Denied: the process has a console already (Wine gives one to a GUI child of a console
    // program), and CONOUT$ reaches it all the same.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return;
    if (!output)
        bindToConsole(stdout, STD_OUTPUT_HANDLE);
    if (!errors)
        bindToConsole(stderr, STD_ERROR_HANDLE);
}

void writeText(ConsoleStream stream, std::string_view utf8) {
    // What the C stream holds goes first, so that lines keep their order.
    std::fflush(stream == ConsoleStream::output ? stdout : stderr);
    HANDLE handle =
        GetStdHandle(stream == ConsoleStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        writeToConsole(handle, utf8);
    else
        writeBytes(handle, utf8);
}
#else
void attachParentConsole() {}

void writeText(ConsoleStream stream, std::string_view utf8) {
    std::FILE* file = stream == ConsoleStream::output ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}
#endif

} // namespace talvinor::app
