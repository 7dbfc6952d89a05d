/*
 * Tests of ConvertFile through real files in a scratch directory: each test writes tagged input,
 * converts it and reads back the seven files, the result's flags, warnings and error message. Old
 * outputs go in first where a test must show that a failure left them untouched. Failures are
 * forced by wrong paths, strict warnings, a commit hook that fails the replacement, and a lock
 * held by another conversion. Two tests compare whole outputs: with the bundled example's expected
 * files and with a reference conversion.
 */
#include "engine/conversion/convert_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/file_lock.h"
#include "engine/io/threads.h"
#include "tests/support/conversion_checks.h"
#include "tests/support/files.h"
#include "tests/support/hex.h"
#include "tests/support/reference_convert.h"

namespace halvic {
namespace {

namespace fs = std::filesystem;
using testing::FirstDifference;
using testing::Hex;
using testing::ListFiles;
using testing::RandomConversionInput;
using testing::ReadFile;
using testing::Unhex;
using testing::WriteFile;

// Hex of the bytes the symbolic-link test expects between the record file's first two bytes and
// its last.
const char* const kEmptyIds = "A4 06 00 00 00 00 00 00 00 00 00 00 00 00";

// The options of a conversion into `dir`.
CConvertOptions Into(const std::string& dir) {
    CConvertOptions options;
    options.m_strOutputDir = dir;
    return options;
}

// Record file first, then each table file in table order: the names a successful conversion leaves
// in the output directory.
std::vector<std::string> OutputNames() {
    std::vector<std::string> names{kRecordFileName};
    for (std::size_t i = 0; i < kTableCount; ++i)
        names.push_back(TableFileName(i));
    return names;
}

// m_dir is declared after m_scratch, so it is initialized from a scratch directory that already
// exists; SetUp then makes its empty "out".
class ConvertFileTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(m_dir / "out"); }

    testing::CFileList OutFiles() { return ListFiles(m_dir / "out"); }

    // Each target gets a content of its own, so comparing OutFiles before and after shows any file
    // replaced, added or removed.
    void PutOldOutputs() {
        for (const std::string& name : OutputNames())
            WriteFile(m_dir / "out" / name, "old " + name);
    }

    testing::CScratchDir m_scratch{"halvic-convert"};
    const fs::path m_dir = m_scratch.Path();
};

TEST_F(ConvertFileTest, WritesAllSevenFiles) {
    PutOldOutputs();
    WriteFile(m_dir / "in.txt", "<@>1<l>First text<c>alpha\r\n<@>2<m>beta");
    CConvertResult result =
        ConvertFile((m_dir / "in.txt").string(), Into((m_dir / "out").string()));
    ASSERT_TRUE(result.m_bOk) << result.m_error.Message();
    auto files = OutFiles();
    ASSERT_EQ(files.size(), 7u);
    EXPECT_EQ(ReadFile(m_dir / "out/qxc.qxd"), std::string("alpha\0", 6));
    EXPECT_EQ(ReadFile(m_dir / "out/qxm.qxd"), std::string("beta\0", 5));
    EXPECT_EQ(ReadFile(m_dir / "out/qxs.qxd"), "");
    EXPECT_EQ(result.m_summary.m_nRecords, 2u);
    // The 11 is the six bytes of qxc.qxd plus the five of qxm.qxd, so this holds only when the
    // other tables are empty.
    EXPECT_EQ(result.m_summary.m_nBytesWritten, ReadFile(m_dir / "out/qxase.qxd").size() + 11);
}

TEST_F(ConvertFileTest, FailuresLeaveTheOldOutputsAndNoTemporaryFile) {
    fs::create_directories(m_dir / "a-directory");
    WriteFile(m_dir / "in.txt", "<@>1<l>x");
    // Each case fails before anything is written: a missing input, a directory as input, an empty
    // name, a missing output directory (m_bMakeOutputDir is off) and a regular file as output
    // directory.
    const struct {
        std::string input;
        std::string outputDir;
        std::string message;
    } kCases[] = {
        {(m_dir / "missing.txt").string(), (m_dir / "out").string(),
         (m_dir / "missing.txt").string() + ": " + testing::Reasons().m_strNoFile},
        {(m_dir / "a-directory").string(), (m_dir / "out").string(),
         (m_dir / "a-directory").string() + ": " + testing::Reasons().m_strIsFolder},
        {"", (m_dir / "out").string(), "(empty file name): " + testing::Reasons().m_strNoFile},
        {(m_dir / "in.txt").string(), (m_dir / "no-such-dir").string(),
         (m_dir / "no-such-dir").string() + ": " + testing::Reasons().m_strNoFolder},
        {(m_dir / "in.txt").string(), (m_dir / "in.txt").string(),
         (m_dir / "in.txt").string() + ": " + testing::Reasons().m_strFileAsFolder},
    };
    PutOldOutputs();
    auto before = OutFiles();
    for (const auto& c : kCases) {
        CConvertResult result = ConvertFile(c.input, Into(c.outputDir));
        EXPECT_FALSE(result.m_bOk);
        EXPECT_EQ(result.m_error.Message(), c.message);
        EXPECT_EQ(OutFiles(), before);
    }
}

// A conversion that fails leaves none of the directories it made, however far it got: only those
// it made, and only as far as they hold nothing else.
TEST_F(ConvertFileTest, AFailedConversionRemovesTheDirectoriesItMade) {
    PutOldOutputs();
    const auto before = OutFiles();
    WriteFile(m_dir / "plain.txt", "no tag at all\n");
    WriteFile(m_dir / "warned.txt", "<@>1<x>y\n");
    WriteFile(m_dir / "good.txt", "<@>1<l>x\n");
    // Failures at three stages: no record converted, a warning under strict, and a commit failing
    // after all seven were written; "out/new" shows that the existing "out" is kept.
    const struct {
        const char* input;
        const char* outputDir;
        bool strict;
        bool commitFails;
        const char* stays;  // the directory left, which held something else; "" for none
    } kCases[] = {
        {"plain.txt", "new/a/b", false, false, ""},
        {"warned.txt", "new/a", true, false, ""},
        {"good.txt", "new", false, true, ""},
        {"good.txt", "out/new/deeper", false, true, ""},
        {"plain.txt", "out/new", false, false, ""},
        // Put there by someone else while the conversion ran.
        {"good.txt", "new/a/b", false, true, "new/a"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.input) + " into " + c.outputDir);
        CConvertOptions options = Into((m_dir / c.outputDir).string());
        options.m_bMakeOutputDir = true;
        options.m_bStrict = c.strict;
        if (c.commitFails) {
            // Fails only the commit's replace step; first it puts a file into the stays directory,
            // so removing the made directories must stop at one that now holds something.
            options.m_output.m_commitHook = [&c, this](ECommitStep step, std::size_t) {
                if (*c.stays != 0) WriteFile(m_dir / c.stays / "other.txt", "someone else's");
                return step == ECommitStep::kReplace ? "Input/output error" : "";
            };
        }
        CConvertResult result = ConvertFile((m_dir / c.input).string(), options);
        EXPECT_FALSE(result.m_bOk);
        EXPECT_TRUE(result.m_bMadeOutputDir);
        if (*c.stays != 0) {
            EXPECT_EQ(ListFiles(m_dir / c.stays),
                      testing::CFileList({{"other.txt", "someone else's"}}));
            // Clears what the conversion had to leave, so the next case starts with no "new".
            fs::remove_all(m_dir / "new");
        }
        EXPECT_FALSE(fs::exists(m_dir / "new"));
        EXPECT_EQ(OutFiles(), before);
    }
    // A check makes none either.
    CConvertOptions check = Into((m_dir / "new/a").string());
    check.m_bMakeOutputDir = true;
    check.m_bCheckOnly = true;
    // A check succeeds and reports the directory as made, yet makes none.
    CConvertResult checked = ConvertFile((m_dir / "good.txt").string(), check);
    EXPECT_TRUE(checked.m_bOk) << checked.m_error.Message();
    EXPECT_TRUE(checked.m_bMadeOutputDir);
    EXPECT_FALSE(fs::exists(m_dir / "new"));
}

// A conversion that waits for the lock of a directory that another one made, and then removes as
// it fails, makes the directory again and converts into it.
TEST_F(ConvertFileTest, AConversionWaitingInADirectoryRemovedMeanwhileMakesItAgain) {
    WriteFile(m_dir / "good.txt", "<@>1<l>x\n");
    const std::string fresh = (m_dir / "fresh").string();
    const std::string lockPath = (m_dir / "fresh" / kLockFileName).string();
    std::vector<std::string> made;
    CError error;
    ASSERT_TRUE(MakeOutputDirectory(fresh, made, error)) << error.Message();
    ASSERT_EQ(made, std::vector<std::string>{fresh});
    // The failing conversion's lock, as its set takes it.
    CFileLock first;
    // Held like a failing conversion's set holds it, until ReleaseRemovingCreated, so the second
    // conversion must wait.
    ASSERT_TRUE(first.Take(
        lockPath, CFileLock::EMode::kExclusive, [] {}, error))
        << error.Message();
    std::promise<void> waiting;
    CConvertResult second;
    std::thread conversion([&] {
        CConvertOptions options = Into(fresh);
        options.m_bMakeOutputDir = true;
        // A promise's value can be set once; the counter keeps later waits from setting it again.
        int told = 0;
        options.m_output.m_onWait = [&] {
            if (++told == 1) waiting.set_value();
        };
        second = ConvertFile((m_dir / "good.txt").string(), options);
    });
    // Bounded, so a conversion that never waits fails the expectation instead of blocking this
    // wait.
    const bool waited =
        waiting.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(waited) << "it never said that it waits";
#ifndef _WIN32
    // The directory gone before the lock is let go, which the system allows: the waiting one then
    // finds no directory for certain (otherwise only when the removal comes first).
    ::unlink(lockPath.c_str());
    ::rmdir(fresh.c_str());
#endif
    // Releasing the lock and removing the made directory is what a failing conversion does; the
    // waiting one finds its directory missing and goes round Open's loop to make it again.
    first.ReleaseRemovingCreated(lockPath);
    RemoveMadeDirectories(made);
    conversion.join();
    EXPECT_TRUE(second.m_bOk) << second.m_error.Message();
#ifndef _WIN32
    // Only where the directory was removed before the lock was let go is it certain that the
    // second conversion made it.
    EXPECT_TRUE(second.m_bMadeOutputDir);
#endif
    EXPECT_EQ(ListFiles(m_dir / "fresh").size(), OutputNames().size());
}

// The record file's target is a link to a file outside the directory: replacing it must keep that
// file and leave a regular file where the link was.
TEST_F(ConvertFileTest, ASymbolicLinkTargetIsReplacedNotWrittenThrough) {
    WriteFile(m_dir / "elsewhere", "keep me");
    std::error_code ec;
    fs::create_symlink(m_dir / "elsewhere", m_dir / "out" / kRecordFileName, ec);
    if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    WriteFile(m_dir / "in.txt", "<@>1");
    ASSERT_TRUE(ConvertFile((m_dir / "in.txt").string(), Into((m_dir / "out").string())).m_bOk);
    EXPECT_EQ(ReadFile(m_dir / "elsewhere"), "keep me");
    EXPECT_FALSE(fs::is_symlink(m_dir / "out" / kRecordFileName));
    EXPECT_EQ(Hex(ReadFile(m_dir / "out" / kRecordFileName)),
              std::string("1F 01 ") + kEmptyIds + " 00");
}

TEST_F(ConvertFileTest, BundledExampleGivesItsExpectedFiles) {
    fs::path examples = fs::path(HALVIC_SOURCE_DIR) / "examples";
    CConvertResult result =
        ConvertFile((examples / "sample.txt").string(), Into((m_dir / "out").string()));
    ASSERT_TRUE(result.m_bOk) << result.m_error.Message();
    EXPECT_TRUE(result.m_warnings.empty());
    for (const std::string& name : OutputNames()) {
        EXPECT_EQ(Hex(ReadFile(m_dir / "out" / name)), Hex(ReadFile(examples / "expected" / name)))
            << name;
    }
}

// Through the real files, on inputs large enough for many reading blocks and output buffers,
// and one that fills a table part of the way through.
TEST_F(ConvertFileTest, AgreesWithAPlainReferenceConversion) {
    // A fixed seed, so a failing input is the same on every run.
    std::mt19937 random(7);
    // Large enough to be converted in parts.
    std::string large;
    // 9 << 20 is 9,437,184 bytes of random input.
    while (large.size() < (9 << 20))
        large += RandomConversionInput(random, true);
    std::string full = "<@>1";
    // 66000 records whose <a> values run 0 to 65599, then 0 to 399 again for the last 400.
    for (int i = 0; i < 66000; ++i)
        full += "<@>" + std::to_string(i) + "\n<a>" + std::to_string(i % 65600) + "<l>x\n";
    for (const std::string* input : {&large, &full}) {
        std::string path = (m_dir / "in.txt").string();
        WriteFile(path, *input);
        CConvertResult result = ConvertFile(path, Into((m_dir / "out").string()));
        testing::CConversionOutput actual;
        // Success compares files and warnings, failure the message, so the reference must fail
        // where ConvertFile fails.
        if (result.m_bOk) {
            actual.m_strRecords = ReadFile(m_dir / "out" / kRecordFileName);
            for (std::size_t i = 0; i < kTableCount; ++i)
                actual.m_tables[i] = ReadFile(m_dir / "out" / TableFileName(i));
            actual.m_warnings = testing::WarningMessages(result.m_warnings);
        } else {
            actual.m_strError = result.m_error.Message();
        }
        EXPECT_EQ(testing::OutputDifference(actual, testing::ReferenceConvert(*input, path)), "");
    }
}

}  // namespace
}  // namespace halvic
