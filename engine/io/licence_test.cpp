#include "engine/io/licence.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/files.h"

namespace halvic {
namespace {

// Each layout as the packages lay it out, and the file --version names for a program in it.
TEST(InstalledLicenceFileTest, FindsTheTextWhereThePackagesPutIt) {
    const struct {
        const char* what;
        std::vector<const char*> files;  // made under the prefix; a name ending in / a folder
        const char* package;
        const char* found;  // under the prefix; "" for none
    } kCases[] = {
        {"the Debian package",
         {"share/doc/halvic/copyright"},
         "halvic",
         "share/doc/halvic/copyright"},
        {"the dialog's own package",
         {"share/doc/halvic-gui/copyright"},
         "halvic-gui",
         "share/doc/halvic-gui/copyright"},
        {"only the other package installed", {"share/doc/halvic/copyright"}, "halvic-gui", ""},
        {"the Windows installer or ZIP", {"LICENSE.txt"}, "halvic", "LICENSE.txt"},
        {"both: the package's first",
         {"LICENSE.txt", "share/doc/halvic/copyright"},
         "halvic",
         "share/doc/halvic/copyright"},
        {"a build folder", {}, "halvic", ""},
        {"a folder where the file would be", {"LICENSE.txt/"}, "halvic", ""},
    };
    for (const auto& c : kCases) {
        testing::CScratchDir dir("licence");
        const std::filesystem::path prefix = dir.Path() / "prefix";
        std::filesystem::create_directories(prefix / "bin");
        for (const std::string file : c.files) {
            if (file.back() == '/') {
                std::filesystem::create_directories(prefix / file);
                continue;
            }
            std::filesystem::create_directories((prefix / file).parent_path());
            std::ofstream(prefix / file) << "MIT\n";
        }
        const std::filesystem::path found =
            InstalledLicenceFile(prefix / "bin" / "halvic", c.package);
        const std::filesystem::path expected =
            *c.found == '\0' ? std::filesystem::path() : (prefix / c.found).lexically_normal();
        EXPECT_EQ(found, expected) << c.what;
    }
}

// The test program runs from the build folder: no licence beside it, so the line names the
// sources'; and the running program is this one.
TEST(InstalledLicenceFileTest, TheRunningProgramAndItsLine) {
    const std::string name = RunningProgram().filename().string();
    EXPECT_EQ(name.rfind("halvic_engine_tests", 0), 0u) << name;
    EXPECT_EQ(LicenceLine("halvic"),
              "Released under the MIT licence (see LICENSE in the sources).");
}

}  // namespace
}  // namespace halvic
