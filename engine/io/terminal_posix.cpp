// The terminal on POSIX systems.
#include <sys/ioctl.h>
#include <unistd.h>

#include "engine/io/terminal.h"

namespace halvic {

bool IsTerminal(CFileHandle file) {
    return ::isatty(static_cast<int>(file)) == 1;
}

// On POSIX systems no console is read here: the caller reads standard input's bytes itself.
EConsoleLine ReadConsoleLine(std::string&) {
    return EConsoleLine::kNotConsole;
}

std::size_t TerminalColumns(CFileHandle file) {
    winsize size{};
    // A file that is not a terminal, or a failed size query, gives 0 columns.
    if (!IsTerminal(file) || ::ioctl(static_cast<int>(file), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace halvic
