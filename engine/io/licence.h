// Where the licence's text is for the running program, for --version to name it.
#pragma once

#include <filesystem>
#include <string>

namespace halvic {

// The licence's text installed with the program at `program`: the Debian package's (or a
// `cmake --install` tree's) PREFIX/share/doc/PACKAGE/copyright beside PREFIX/bin, or on Windows
// LICENSE.txt in the folder above bin\, where the installer and the ZIP put it. Empty when there
// is neither, as for a program run from its build folder.
std::filesystem::path InstalledLicenceFile(const std::filesystem::path& program,
                                           const std::string& package);

// The running program's own file; empty when the system does not say.
std::filesystem::path RunningProgram();

// The line --version prints under the version: the licence, and where its text is for the
// running program of package `package` ("halvic" or "halvic-gui").
std::string LicenceLine(const std::string& package);

}  // namespace halvic
