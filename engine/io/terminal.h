// The terminal (the console on Windows) that the programs talk to: whether a file is one, its
// width, and lines typed there; apart from the files, as only the programs' talk needs it.
#pragma once

#include <cstddef>
#include <string>

#include "engine/io/file.h"

namespace halvic {

// Whether `file` is a terminal (a console on Windows).
bool IsTerminal(CFileHandle file);
// The width of the terminal `file` is, in columns; 0 when it is none.
std::size_t TerminalColumns(CFileHandle file);

// When standard input is a console on Windows, reads one line typed there into `line`, in UTF-8
// without its line end, whatever the console's code page (a name pasted in any script arrives
// whole), and returns kLine, or kEnd for Ctrl+Z or a closed console. Otherwise (a pipe, a file, any
// POSIX system) returns kNotConsole and reads nothing: the caller reads the bytes.
enum class EConsoleLine { kNotConsole, kLine, kEnd };
EConsoleLine ReadConsoleLine(std::string& line);

}  // namespace halvic
