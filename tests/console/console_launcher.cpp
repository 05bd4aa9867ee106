// console_launcher MODE OUTPUT PROGRAM [ARGUMENTS...]: a console program that starts PROGRAM,
// waits for it, and writes what its own console then shows into OUTPUT (UTF-8), followed by
// "exit=<PROGRAM's exit code>" and "codepage=<the console's output code page afterwards>".
// The console's output code page is 866 (as a Russian cmd has it) before PROGRAM starts.
// MODE says what PROGRAM gets for its standard handles:
//   none     nothing (as a double click or a shell starts a GUI program)
//   console  this console's, inherited (as cmd starts a console program)
//   file     OUTPUT.bytes for both output and errors
#include <cstdio>
#include <string>
#include <windows.h>

namespace {

std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::string consoleText() {
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
        return {};
    const short width = info.dwSize.X;
    std::string text;
    for (short row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(width), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), DWORD(width), COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += utf8(line) + "\n";
    }
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4)
        return 2;
    const std::wstring mode = argv[1];
    const std::wstring output = argv[2];
    std::wstring command = L"\"" + std::wstring(argv[3]) + L"\"";
    for (int i = 4; i < argc; ++i)
        command += L" \"" + std::wstring(argv[i]) + L"\"";
    if (!GetConsoleWindow() && GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR) {
        HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (screen == INVALID_HANDLE_VALUE)
            return 4; // no console: run it in a terminal
        CloseHandle(screen);
    }
    SetConsoleOutputCP(866);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and all three left empty for "none"
    BOOL inherit = FALSE;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (mode == L"console") {
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        inherit = TRUE;
    } else if (mode == L"file") {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        file = CreateFileW((output + L".bytes").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 5;
        startup.hStdOutput = file;
        startup.hStdError = file;
        inherit = TRUE;
    } else if (mode != L"none") {
        return 2;
    }
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr,
                        &startup, &child))
        return 3;
    WaitForSingleObject(child.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);

    const std::string text = consoleText() + "exit=" + std::to_string(status) +
                             "\ncodepage=" + std::to_string(GetConsoleOutputCP()) + "\n";
    std::FILE* out = _wfopen(output.c_str(), L"wb");
    if (!out)
        return 5;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return 0;
}
