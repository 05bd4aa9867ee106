// console_launcher PROGRAM OUTPUT: a console program that starts PROGRAM without any standard
// handles (as a double click or a shell starts a GUI program), waits for it, and writes what its
// own console then shows into OUTPUT (UTF-8).
#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and all three left empty
    PROCESS_INFORMATION child{};
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child))
        return 3;
    WaitForSingleObject(child.hProcess, 60000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
        return 4; // no console: run it in a terminal
    const short width = info.dwSize.X;
    std::string text;
    for (short row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(width), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), DWORD(width), COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0,
                                             nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), size, nullptr,
                            nullptr);
        text += utf8 + "\n";
    }
    std::FILE* out = _wfopen(argv[2], L"wb");
    if (!out)
        return 5;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return 0;
}
