/*
 * Decides from the command line whether halvic-gui shows its help, its version or the dialog, and
 * builds those two texts. It also splits a given file into the folder the outputs go to and the
 * name put in the edit box. Only the first argument is looked at: anything else, an unknown option
 * included, counts as a file name and opens the dialog.
 */
#include "app/gui_command_line.h"

#include "engine/format/value_table.h"
#include "engine/io/licence.h"
#include "engine/set/output_set.h"

namespace halvic::app {

EGuiStart ParseGuiArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return EGuiStart::kDialog;
    const std::string& first = arguments.front();
#ifdef _WIN32
    if (first == "/?") return EGuiStart::kHelp;
#endif
    if (first == "--help" || first == "-h") return EGuiStart::kHelp;
    if (first == "--version") return EGuiStart::kVersion;
    return EGuiStart::kDialog;
}

// The table names follow the record file's name, joined by commas with "and" before the last one:
// with three tables, "R, T0, T1 and T2".
std::string GuiHelpText() {
    std::string files = kRecordFileName;
    for (std::size_t i = 0; i < kTableCount; ++i)
        files += (i + 1 == kTableCount ? " and " : ", ") + TableFileName(i);
    return "Usage: halvic-gui [FILE]\n\n"
           "Opens a dialog that asks for the name of a tagged text file and converts it\n"
           "into " +
           files +
           " in the\n"
           "current folder. Given FILE, the dialog opens with FILE's name in its edit box,\n"
           "and the files go to FILE's own folder.\n\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n\n"
           "The command line, halvic, converts without a dialog: see halvic --help.\n";
}

std::string GuiVersionText() {
    return "halvic-gui " HALVIC_VERSION "\n" + LicenceLine("halvic-gui") + "\n";
}

CGivenFile SplitGivenFile(const std::string& file) {
#ifdef _WIN32
    const char* separators = "/\\:";
#else
    const char* separators = "/";
#endif
    const std::string::size_type last = file.find_last_of(separators);
    // With no separator, or with one at the very end, the whole text is the name: "data/" gives an
    // empty folder and the name "data/".
    if (last == std::string::npos || last + 1 == file.size()) return {"", file};
    // The root keeps its separator ("/", "C:\\"), as does a drive's current folder ("C:").
    bool root = last == 0;
#ifdef _WIN32
    // On Windows, "C:in.txt" splits after its colon into "C:". In "C:\in.txt" the last separator
    // sits at index 2 after a drive's colon, so the folder keeps it as "C:\".
    root = root || file[last] == ':' || (last == 2 && file[1] == ':');
#endif
    const std::string::size_type folderEnd = root ? last + 1 : last;
    return {file.substr(0, folderEnd), file.substr(last + 1)};
}

}  // namespace halvic::app
