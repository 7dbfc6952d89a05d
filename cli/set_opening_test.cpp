/*
 * Tests SetDirectory, OpenSet and OpenSetOrEmpty against real files in a temporary directory made
 * for each test. The first test checks which names stand for the directory that holds them. The
 * second checks which directories open as an empty set. Each test makes its files first, then runs
 * a table of cases through the function.
 */
#include "cli/set_opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace halvic::cli {
namespace {

namespace fs = std::filesystem;

// A directory of its own, removed with everything in it.
class CTempDir {
  public:
    // A random number in the name makes a clash with another run's directory unlikely.
    CTempDir()
        : m_path(fs::temp_directory_path() /
                 ("halvic-set-opening-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(m_path);
    }
    ~CTempDir() {
        // The error_code form of remove_all reports a failure there instead of throwing, so the
        // destructor does not throw.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::string Path(const std::string& name = "") const {
        return name.empty() ? m_path.string() : (m_path / name).string();
    }

  private:
    fs::path m_path;
};

TEST(SetDirectoryTest, OneOfTheSevenFilesStandsForItsDirectory) {
    CTempDir dir;
    std::ofstream(dir.Path("qxm.qxd")) << "";
    std::ofstream(dir.Path("notes.txt")) << "";
    fs::create_directory(dir.Path("qxa.qxd"));
    const struct {
        std::string named;
        std::string set;
    } kCases[] = {
        {dir.Path("qxm.qxd"), dir.Path()},
        {dir.Path("qxa.qxd"), dir.Path("qxa.qxd")},  // a directory, whatever its name
        {dir.Path("qxn.qxd"), dir.Path("qxn.qxd")},  // missing: the set says what is missing
        {dir.Path("notes.txt"), dir.Path("notes.txt")},
        {dir.Path(), dir.Path()},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(SetDirectory(c.named), c.set) << c.named;
}

// A missing directory and one with none of the files open as empty through OpenSetOrEmpty. The
// same empty directory given to OpenSet fails, and so does one holding only some of the files.
TEST(OpenSetTest, OnlyADirectoryWithoutAnyOfTheFilesIsAnEmptySet) {
    CTempDir dir;
    fs::create_directory(dir.Path("empty"));
    fs::create_directory(dir.Path("partial"));
    std::ofstream(dir.Path("partial/qxm.qxd")) << "";
    const struct {
        std::string dir;
        bool orEmpty;
        bool opened;
    } kCases[] = {
        {dir.Path("empty"), true, true},
        {dir.Path("missing"), true, true},
        {dir.Path("empty"), false, false},
        {dir.Path("partial"), true, false},  // a set with files missing is not a first one
    };
    for (const auto& c : kCases) {
        CConvertedSet empty;
        COutputSetReader reader;
        std::ostringstream err;
        CError error;
        const bool opened = c.orEmpty ? OpenSetOrEmpty(c.dir, empty, reader, err, error)
                                      : OpenSet(c.dir, reader, err, error);
        ASSERT_EQ(opened, c.opened) << c.dir << ": " << error.Message();
        if (opened) {
            CRecord record;
            // An opened set, empty or made empty, gives no record and no failure.
            EXPECT_FALSE(reader.Next(record)) << c.dir;
            EXPECT_FALSE(reader.Failed()) << c.dir;
        } else {
            // On failure the message names the directory it was about.
            EXPECT_NE(error.Message().find(c.dir), std::string::npos) << error.Message();
        }
        // In every case nothing is written to err: no waiting message and no warning.
        EXPECT_EQ(err.str(), "") << c.dir;
    }
}

}  // namespace
}  // namespace halvic::cli
