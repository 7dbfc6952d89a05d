// The names in directories: paths joined, names looked up, renamed, linked and removed, folders
// made, listed and flushed, and the small files written or read whole by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/error.h"

namespace halvic {

// The characters that end the directory part of a path: "/", and on Windows "\\" and ":" too.
extern const char* const kPathSeparators;

// The separator that joins a folder and a name: "/", and on Windows "\\".
extern const char kPathSeparator;

// `name` inside `dir` ("" is the current working directory), joined with kPathSeparator, or with
// the '/' that `dir` is written with on Windows, so that a path is never written with both.
std::string JoinPath(const std::string& dir, const std::string& name);

// A number that tells this process from the others writing into the same directory.
long ProcessId();

// What a name in a directory is, without following a symbolic link (a reparse point on Windows,
// and under Wine a link of the host too).
enum class EFileKind { kMissing, kRegular, kLink, kDirectory, kOther };

struct CFileStatus {
    EFileKind m_kind = EFileKind::kMissing;
    bool m_bOurs = false;  // owned by the user this process runs as (on Windows, or its group
                           // of administrators when it runs as one)
};

// The status of `path` itself (a link is not followed); a name that cannot be looked up counts
// as missing.
CFileStatus StatusOf(const std::string& path);
// Whether `path` names a regular file, a link to one followed; looked up without opening it, as
// opening a named pipe would wait for a writer or cut off the one there is.
bool IsRegularFile(const std::string& path);
// What `path` leads to (a link followed) when it is there and not a regular file, as a message
// names it: "a directory", "a named pipe", "a device", "a socket"; "" otherwise. It looks and
// opens nothing: a named pipe is not waited on.
std::string NotRegularKind(const std::string& path);
// Whether the owner of `path` could have renamed a file over `target`, or removed it, in directory
// `dir`: not where `dir` lets each user change only their own names (it is sticky, as /tmp is),
// that owner is neither root nor `dir`'s owner, and `target` is missing or not theirs. True where
// the system cannot tell (Windows).
bool CouldReplace(const std::string& dir, const std::string& path, const std::string& target);
// Renames `from` to `to`, replacing `to` when it exists (a link there is replaced, not followed).
// A link at `from` is moved itself, never the file it leads to; where that cannot be told apart
// (a link of the host under Wine, which opens what it leads to), it is left and the rename fails.
bool RenameFile(const std::string& from, const std::string& to, CError& error);
// Gives the file `existing` the second name `name`. Fails on file systems without such links.
bool LinkFile(const std::string& existing, const std::string& name, CError& error);
// Removes the name `path`; a link is removed itself, never the file it leads to, or, as with
// RenameFile, left with a failure.
bool RemoveFile(const std::string& path, CError& error);
// Makes directory `dir`, whose parent exists; on failure fills `error`.
bool MakeDirectory(const std::string& dir, CError& error);
// Removes directory `dir` when it is empty; one that holds anything stays, and the call fails.
bool RemoveEmptyDirectory(const std::string& dir, CError& error);
// Whether the user may create files in directory `dir`, asked without writing there (where the
// system cannot tell without writing, true); otherwise fills `error` with the reason.
bool MayWriteInDirectory(const std::string& dir, CError& error);
// The names in directory `dir` ("" is the current working directory), "." and ".." left out.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names, CError& error);
// Flushes the names of `dir` to the disk: renames and removals in it then survive a power cut.
bool SyncDirectory(const std::string& dir, CError& error);
// Creates `path` (never through a link, failing if it exists) holding `bytes`, flushed to the disk
// first when `sync` is set.
bool WriteNewFile(const std::string& path, std::string_view bytes, bool sync, CError& error);
// Reads `path` whole when it is a regular file (not a link) of at most `limit` bytes.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes, CError& error);

}  // namespace halvic
