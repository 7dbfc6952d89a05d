/*
 * Checks the start chosen from the arguments, the version and help texts, and how a given file
 * splits into folder and name, with the cases that differ between Windows and Linux kept apart.
 */
#include "app/gui_command_line.h"

#include <gtest/gtest.h>

namespace halvic::app {
namespace {

// Only an exact option in the first place counts: "--helpful.txt", and "--help" after a file name,
// both open the dialog.
TEST(ParseGuiArgumentsTest, HelpAndVersionOrAFileName) {
    const struct {
        std::vector<std::string> arguments;
        EGuiStart start;
    } kCases[] = {
        {{}, EGuiStart::kDialog},
        {{"in.txt"}, EGuiStart::kDialog},
        {{"--help"}, EGuiStart::kHelp},
        {{"-h"}, EGuiStart::kHelp},
        {{"--version"}, EGuiStart::kVersion},
        {{"--helpful.txt"}, EGuiStart::kDialog},  // a file name, whatever it looks like
        {{"in.txt", "--help"}, EGuiStart::kDialog},
#ifdef _WIN32
        {{"/?"}, EGuiStart::kHelp},
#else
        {{"/?"}, EGuiStart::kDialog},  // a file "?" in the root folder
#endif
    };
    for (const auto& c : kCases) {
        std::string shown;
        // The arguments, joined with spaces, go into the failure message so that a failing case is
        // named.
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        EXPECT_EQ(ParseGuiArguments(c.arguments), c.start) << shown;
    }
    // Run from the build folder: the licence's text is in the sources.
    EXPECT_EQ(GuiVersionText(), "halvic-gui " HALVIC_VERSION
                                "\nReleased under the MIT licence (see LICENSE in the sources).\n");
    // rfind from position 0 can only match at the start, so this checks that the help begins with
    // its usage line.
    EXPECT_EQ(GuiHelpText().rfind("Usage: halvic-gui [FILE]\n", 0), 0u);
}

// A trailing separator keeps the whole text as the name, and on Linux a backslash is part of a
// name.
TEST(SplitGivenFileTest, FolderAndName) {
    const struct {
        const char* file;
        const char* folder;
        const char* name;
    } kCases[] = {
        {"in.txt", "", "in.txt"},
        {"/home/me/in.txt", "/home/me", "in.txt"},
        {"data/my in.txt", "data", "my in.txt"},
        {"/in.txt", "/", "in.txt"},
        {"data/", "", "data/"},
#ifdef _WIN32
        {"C:\\Users\\me\\in.txt", "C:\\Users\\me", "in.txt"},
        {"C:\\in.txt", "C:\\", "in.txt"},
        {"C:in.txt", "C:", "in.txt"},
        {"\\\\server\\share\\in.txt", "\\\\server\\share", "in.txt"},
        {"Z:/tmp/in.txt", "Z:/tmp", "in.txt"},
#else
        {"a\\b.txt", "", "a\\b.txt"},  // a name on Linux
#endif
    };
    for (const auto& c : kCases) {
        CGivenFile given = SplitGivenFile(c.file);
        EXPECT_EQ(given.m_strFolder, c.folder) << c.file;
        EXPECT_EQ(given.m_strName, c.name) << c.file;
    }
}

}  // namespace
}  // namespace halvic::app
