// talvinor.com: the program for a console. cmd and PowerShell run a .com before an .exe of the
// same name, wait for a console program and take its exit code, while talvinor.exe, a GUI
// program, is started and left to run. This starts talvinor.exe beside it with the same
// arguments and the same standard handles, waits for it and ends with its exit code.
#include <string>
#include <windows.h>

namespace {

// The command line after the program's own name, as the shell passed it (quotes and all).
const wchar_t* argumentsOf(const wchar_t* line) {
    bool quoted = false;
    for (; *line; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t'))
            break;
    }
    return line;
}

// The folder of this program, with its trailing backslash.
std::wstring ownFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Ctrl+C reaches both programs on the console; the starter waits for the program to end.
BOOL WINAPI ignoreBreak(DWORD) {
    return TRUE;
}

} // namespace

int wmain() {
    const std::wstring program = ownFolder() + L"talvinor.exe";
    std::wstring command = L"\"" + program + L"\"" + argumentsOf(GetCommandLineW());
    SetConsoleCtrlHandler(ignoreBreak, TRUE);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &child)) {
        const std::wstring text = L"talvinor: не удаётся запустить " + program + L"\n";
        DWORD written = 0;
        HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(errors, &mode))
            WriteConsoleW(errors, text.data(), DWORD(text.size()), &written, nullptr);
        return 2;
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    return int(status);
}
