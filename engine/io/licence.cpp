/*
 * Finds the licence text installed with the running program and builds the --version line from it.
 * InstalledLicenceFile tries two places under the install prefix in order. LicenceLine falls back
 * to pointing at the sources when the program's own path or an installed file is unknown.
 */
#include "engine/io/licence.h"

#include <system_error>

namespace halvic {

std::filesystem::path InstalledLicenceFile(const std::filesystem::path& program,
                                           const std::string& package) {
    // The prefix is two levels above the program file: /usr/bin/halvic gives /usr.
    const std::filesystem::path prefix = program.parent_path().parent_path();
    const std::filesystem::path candidates[] = {
        prefix / "share" / "doc" / package / "copyright",
        prefix / "LICENSE.txt",
    };
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        // The error_code turns an unreadable path into "not here" rather than an exception; a
        // folder of that name does not count.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
    }
    return {};
}

std::string LicenceLine(const std::string& package) {
    const std::filesystem::path program = RunningProgram();
    const std::filesystem::path file =
        program.empty() ? std::filesystem::path() : InstalledLicenceFile(program, package);
    if (file.empty()) return "Released under the MIT licence (see LICENSE in the sources).";
    // u8string: the console shows UTF-8 (on Windows the programs switch it to UTF-8).
    return "Released under the MIT licence: see " + file.u8string() + ".";
}

}  // namespace halvic
