#include "app/console.h"

#ifdef _WIN32
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace talvinor::app {

#ifdef _WIN32
namespace {

bool usable(DWORD stream) {
    HANDLE handle = GetStdHandle(stream);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The C stream on the console: its descriptor made anew, and the stream itself rebuilt on it
// (freopen cannot reopen a stream that never had a descriptor, as a GUI program's have not).
void bindToConsole(std::FILE* stream, DWORD standard, int descriptor) {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    SetStdHandle(standard, console);
    const int opened = _open_osfhandle(reinterpret_cast<std::intptr_t>(console), _O_TEXT);
    if (opened < 0)
        return;
    if (opened != descriptor) {
        _dup2(opened, descriptor);
        _close(opened);
    }
    if (std::FILE* onConsole = _fdopen(descriptor, "w")) {
        *stream = *onConsole;
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

} // namespace

void attachParentConsole() {
    const bool output = usable(STD_OUTPUT_HANDLE);
    const bool errors = usable(STD_ERROR_HANDLE);
    if (output && errors)
        return;
    // Denied: the process has a console already (Wine gives one to a GUI child of a console
    // program), and CONOUT$ reaches it all the same.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return;
    // The program prints UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    if (!output)
        bindToConsole(stdout, STD_OUTPUT_HANDLE, 1);
    if (!errors)
        bindToConsole(stderr, STD_ERROR_HANDLE, 2);
}
#else
void attachParentConsole() {}
#endif

} // namespace talvinor::app
