#include "engine/io/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/io/error.h"
#include "tests/support/files.h"

namespace halvic {
namespace {

namespace fs = std::filesystem;

// Two locks on one file in one process conflict as two processes' would: each Take opens the file
// anew, and the system holds the lock by the open file.
TEST(FileLockTest, AnExclusiveLockKeepsOutEveryOtherAndSharedOnesOnlyAnExclusiveOne) {
    using EMode = CFileLock::EMode;
    const struct {
        const char* what;
        EMode held;
        EMode wanted;
        bool taken;
    } kCases[] = {
        {"exclusive, then exclusive", EMode::kExclusive, EMode::kExclusive, false},
        {"exclusive, then shared", EMode::kExclusive, EMode::kShared, false},
        {"shared, then exclusive", EMode::kShared, EMode::kExclusive, false},
        {"shared, then shared", EMode::kShared, EMode::kShared, true},
    };
    testing::CScratchDir scratch("halvic-file-lock");
    const std::string path = (scratch.Path() / ".lock").string();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CError error;
        CFileLock held;
        ASSERT_TRUE(held.Take(path, c.held, nullptr, error)) << error.Message();
        CFileLock second;
        bool waited = false;
        EXPECT_EQ(second.Take(
                      path, c.wanted, [&waited] { waited = true; }, error, 0),
                  c.taken);
        EXPECT_EQ(second.TimedOut(), !c.taken);
        EXPECT_FALSE(second.NotPermitted());
        EXPECT_FALSE(waited);  // gave up before the first second
        if (!c.taken) {
            EXPECT_EQ(error.Message(), path + ": the lock is held by another process");
        }
        second.Release();
        held.Release();
        // Once let go of, the lock is anyone's.
        ASSERT_TRUE(second.Take(path, c.wanted, nullptr, error, 0)) << error.Message();
    }
}

TEST(FileLockTest, ReleaseRemovingCreatedRemovesOnlyALockFileItCreated) {
    testing::CScratchDir scratch("halvic-file-lock");
    const std::string path = (scratch.Path() / ".lock").string();
    CError error;
    CFileLock lock;
    ASSERT_TRUE(lock.Take(path, CFileLock::EMode::kExclusive, nullptr, error)) << error.Message();
    lock.ReleaseRemovingCreated(path);
    EXPECT_FALSE(fs::exists(path));

    testing::WriteFile(path, "");
    ASSERT_TRUE(lock.Take(path, CFileLock::EMode::kExclusive, nullptr, error)) << error.Message();
    lock.ReleaseRemovingCreated(path);
    EXPECT_TRUE(fs::exists(path));
}

// What stands where the lock file belongs is named; a missing folder is what is wrong, not the
// lock file it could not hold.
TEST(FileLockTest, ANameThatCannotBeTheLockFileFailsAndSaysWhy) {
    testing::CScratchDir scratch("halvic-file-lock");
    const fs::path folder = scratch.Path() / ".lock";
    fs::create_directory(folder);
    CError error;
    CFileLock lock;
    EXPECT_FALSE(CFileLock::Check(folder.string(), error));
    EXPECT_NE(error.Message().find("where halvic keeps its lock file"), std::string::npos)
        << error.Message();
    error = {};
    EXPECT_FALSE(lock.Take(folder.string(), CFileLock::EMode::kShared, nullptr, error));
    EXPECT_NE(error.Message().find("where halvic keeps its lock file"), std::string::npos)
        << error.Message();

    const fs::path missing = scratch.Path() / "missing";
    const std::string inMissing = (missing / ".lock").string();
    EXPECT_FALSE(CFileLock::Check(inMissing, error));
    EXPECT_EQ(error.Message().rfind(missing.string() + ": ", 0), 0u) << error.Message();
    EXPECT_FALSE(lock.Take(inMissing, CFileLock::EMode::kExclusive, nullptr, error));
    EXPECT_TRUE(lock.NotPermitted());
    EXPECT_EQ(error.Message().rfind(missing.string() + ": ", 0), 0u) << error.Message();
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace halvic
