/*
 * Tests the directory functions. It covers JoinPath's choice of separator on each system, and
 * StatusOf and IsRegularFile on files, folders and missing names, plus links and named pipes where
 * POSIX has them. It also checks that WriteNewFile refuses an existing name, that ReadSmallFile
 * keeps to its limit, and one directory's life from MakeDirectory through renames and listing to
 * RemoveEmptyDirectory. Each filesystem test works in its own testing::CScratchDir.
 */
#include "engine/io/directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/error.h"
#include "tests/support/files.h"

namespace halvic {
namespace {

namespace fs = std::filesystem;

// A path is written with one kind of separator: the one its folder already uses, else the system's.
TEST(DirectoryTest, JoinPathKeepsTheFoldersSeparator) {
    // On Windows the last separator in `dir` decides. "C:/x\\out" ends its folder part with '\\'
    // and gets '\\', while "C:\\x/out" gets '/'. "C:" ends in ':', so nothing is added. Elsewhere
    // a backslash is an ordinary byte and '/' is added.
    const struct {
        const char* dir;
        const char* name;
        const char* joined;
    } kCases[] = {
        {"", "a.txt", "a.txt"},
        {"out/", "a.txt", "out/a.txt"},
        {"/", "a.txt", "/a.txt"},
        {"a/b", "c", "a/b/c"},
#ifdef _WIN32
        {"C:\\out", "a.txt", "C:\\out\\a.txt"},
        {"C:\\out\\", "a.txt", "C:\\out\\a.txt"},
        {"C:/x\\out", "a.txt", "C:/x\\out\\a.txt"},
        {"C:\\x/out", "a.txt", "C:\\x/out/a.txt"},
        {"C:", "a.txt", "C:a.txt"},
#else
        {"a\\b", "c", "a\\b/c"},  // a backslash is part of a name here
#endif
    };
    for (const auto& c : kCases)
        EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
    // A folder with no separator at all is joined with the system's separator.
    EXPECT_EQ(JoinPath("out", "a.txt"), std::string("out") + kPathSeparator + "a.txt");
}

TEST(DirectoryTest, StatusOfTellsWhatANameIsWithoutFollowingALink) {
    testing::CScratchDir scratch("halvic-directory");
    const fs::path dir = scratch.Path();
    testing::WriteFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(StatusOf((dir / "missing").string()).m_kind, EFileKind::kMissing);
    // A name under a missing folder also counts as missing, not as an error.
    EXPECT_EQ(StatusOf((dir / "missing" / "deeper").string()).m_kind, EFileKind::kMissing);
    EXPECT_EQ(StatusOf((dir / "file").string()).m_kind, EFileKind::kRegular);
    // The file was made by this process's user, so m_bOurs holds.
    EXPECT_TRUE(StatusOf((dir / "file").string()).m_bOurs);
    EXPECT_EQ(StatusOf((dir / "folder").string()).m_kind, EFileKind::kDirectory);
    EXPECT_TRUE(IsRegularFile((dir / "file").string()));
    EXPECT_FALSE(IsRegularFile((dir / "folder").string()));
    EXPECT_FALSE(IsRegularFile((dir / "missing").string()));
#ifndef _WIN32
    fs::create_symlink(dir / "file", dir / "link");
    EXPECT_EQ(StatusOf((dir / "link").string()).m_kind, EFileKind::kLink);
    // StatusOf reports the link itself, while IsRegularFile follows it to "file".
    EXPECT_TRUE(IsRegularFile((dir / "link").string()));  // followed here
    ASSERT_TRUE(testing::MakeFifo(dir / "fifo"));
    // The pipe is only looked up, never opened, so these calls return without a writer.
    EXPECT_EQ(StatusOf((dir / "fifo").string()).m_kind, EFileKind::kOther);
    EXPECT_FALSE(IsRegularFile((dir / "fifo").string()));
    // A link is moved and removed itself, never the file it leads to.
    CError error;
    ASSERT_TRUE(RenameFile((dir / "link").string(), (dir / "moved").string(), error))
        << error.Message();
    EXPECT_EQ(StatusOf((dir / "moved").string()).m_kind, EFileKind::kLink);
    ASSERT_TRUE(RemoveFile((dir / "moved").string(), error)) << error.Message();
    EXPECT_EQ(StatusOf((dir / "moved").string()).m_kind, EFileKind::kMissing);
    // The target still holds "x" after its link was moved and removed.
    EXPECT_EQ(testing::ReadFile(dir / "file"), "x");
#endif
}

TEST(DirectoryTest, WriteNewFileNeverReplacesAndReadSmallFileKeepsToItsLimit) {
    testing::CScratchDir scratch("halvic-directory");
    const std::string path = (scratch.Path() / "note").string();
    CError error;
    ASSERT_TRUE(WriteNewFile(path, "first", true, error)) << error.Message();
    // The name exists, so the create fails, and the message starts with the path.
    EXPECT_FALSE(WriteNewFile(path, "second", false, error));
    EXPECT_EQ(error.Message().rfind(path, 0), 0u) << error.Message();

    std::string bytes;
    // The limit equals the 5-byte size, so the read succeeds; with 4 the size check fails it.
    ASSERT_TRUE(ReadSmallFile(path, 5, bytes, error)) << error.Message();
    EXPECT_EQ(bytes, "first");
    EXPECT_FALSE(ReadSmallFile(path, 4, bytes, error));                       // one byte too many
    // A folder opens for reading but fstat shows it is not a regular file.
    EXPECT_FALSE(ReadSmallFile(scratch.Path().string(), 100, bytes, error));  // a folder
    EXPECT_FALSE(ReadSmallFile(path + ".missing", 100, bytes, error));
}

TEST(DirectoryTest, NamesAreMadeListedMovedAndRemoved) {
    testing::CScratchDir scratch("halvic-directory");
    const std::string dir = (scratch.Path() / "sub").string();
    CError error;
    ASSERT_TRUE(MakeDirectory(dir, error)) << error.Message();
    EXPECT_FALSE(MakeDirectory(dir, error));  // already there
    ASSERT_TRUE(MayWriteInDirectory(dir, error)) << error.Message();
    ASSERT_TRUE(WriteNewFile(JoinPath(dir, "a"), "a", false, error)) << error.Message();
    ASSERT_TRUE(RenameFile(JoinPath(dir, "a"), JoinPath(dir, "b"), error)) << error.Message();
    ASSERT_TRUE(WriteNewFile(JoinPath(dir, "c"), "c", false, error)) << error.Message();
    // A rename replaces what is under the new name.
    ASSERT_TRUE(RenameFile(JoinPath(dir, "c"), JoinPath(dir, "b"), error)) << error.Message();
    EXPECT_EQ(testing::ReadFile(fs::path(dir) / "b"), "c");

    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(dir, names, error)) << error.Message();
    // Only "b" remains, and "." and ".." are left out.
    EXPECT_EQ(names, std::vector<std::string>{"b"});
    EXPECT_TRUE(SyncDirectory(dir, error)) << error.Message();

    // rmdir refuses a folder that holds a name, and "b" stays.
    EXPECT_FALSE(RemoveEmptyDirectory(dir, error));  // it holds "b"
    EXPECT_TRUE(fs::exists(fs::path(dir) / "b"));
    ASSERT_TRUE(RemoveFile(JoinPath(dir, "b"), error)) << error.Message();
    // The name is already gone, so a second removal fails.
    EXPECT_FALSE(RemoveFile(JoinPath(dir, "b"), error));
    ASSERT_TRUE(RemoveEmptyDirectory(dir, error)) << error.Message();
    // Once the folder is removed, both listing and the write check fail on it.
    EXPECT_FALSE(ListDirectory(dir, names, error));
    EXPECT_FALSE(MayWriteInDirectory(dir, error));
}

}  // namespace
}  // namespace halvic
