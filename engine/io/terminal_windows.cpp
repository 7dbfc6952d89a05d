// The console on Windows.
#include <windows.h>

#include <string>

#include "engine/io/terminal.h"
#include "engine/io/windows_file.h"
#include "engine/io/windows_text.h"

namespace halvic {

bool IsTerminal(CFileHandle file) {
    DWORD mode = 0;
    return ::GetConsoleMode(AsHandle(file), &mode) != 0;
}

EConsoleLine ReadConsoleLine(std::string& line) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return EConsoleLine::kNotConsole;
    // The console hands out a line once Enter is pressed, in pieces when it is longer than the
    // buffer; nothing at all when it is closed.
    std::wstring typed;
    wchar_t buffer[1024];
    while (typed.empty() || typed.back() != L'\n') {
        DWORD count = 0;
        if (!::ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &count,
                            nullptr) ||
            count == 0)
            break;
        typed.append(buffer, count);
    }
    // Ctrl+Z, then Enter, ends a console's input.
    if (typed.empty() || typed.front() == L'\x1A') return EConsoleLine::kEnd;
    while (!typed.empty() && (typed.back() == L'\n' || typed.back() == L'\r'))
        typed.pop_back();
    line = Utf8(typed);
    return EConsoleLine::kLine;
}

std::size_t TerminalColumns(CFileHandle file) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(AsHandle(file), &info)) return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace halvic
