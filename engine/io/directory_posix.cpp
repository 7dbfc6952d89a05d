// The names in directories on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/io/directory.h"
#include "engine/io/error.h"

namespace halvic {

// Only '/' ends a directory part here, so JoinPath always joins with '/'.
const char* const kPathSeparators = "/";
const char kPathSeparator = '/';

long ProcessId() {
    return static_cast<long>(::getpid());
}

namespace {

// Returns false so that each call can be written as `ok || Fail(...)`, with errno saved by the
// caller where a later call could change it.
bool Fail(CError& error, const std::string& path, int err) {
    error = {path, 0, SystemReason(err)};
    return false;
}

// "" names the current working directory.
const char* DirName(const std::string& dir) {
    return dir.empty() ? "." : dir.c_str();
}

}  // namespace

// lstat describes the name itself, so a link is kLink. Any failure (missing, a missing parent, no
// search permission) leaves the default kMissing with m_bOurs false. Ownership is compared with
// the effective user.
CFileStatus StatusOf(const std::string& path) {
    CFileStatus result;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return result;
    result.m_kind = S_ISREG(status.st_mode)   ? EFileKind::kRegular
                    : S_ISLNK(status.st_mode) ? EFileKind::kLink
                    : S_ISDIR(status.st_mode) ? EFileKind::kDirectory
                                              : EFileKind::kOther;
    result.m_bOurs = status.st_uid == ::geteuid();
    return result;
}

// stat follows a link and opens nothing, so a named pipe is never waited on.
bool IsRegularFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string NotRegularKind(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::string();
    return S_ISDIR(status.st_mode)                              ? "a directory"
           : S_ISFIFO(status.st_mode)                           ? "a named pipe"
           : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
           : S_ISSOCK(status.st_mode)                           ? "a socket"
                                                                : "not a regular file";
}

// When either name cannot be looked up, this returns true. In a sticky directory, an owner of
// `path` who is neither root nor the directory's owner could only replace a `target` they own. For
// example, in a root-owned sticky /tmp, a file of uid 1000 could not replace one of uid 1001.
bool CouldReplace(const std::string& dir, const std::string& path, const std::string& target) {
    struct stat folder, by, named;
    if (::stat(DirName(dir), &folder) != 0 || ::lstat(path.c_str(), &by) != 0) return true;
    if (!(folder.st_mode & S_ISVTX) || by.st_uid == 0 || by.st_uid == folder.st_uid) return true;
    return ::lstat(target.c_str(), &named) == 0 && named.st_uid == by.st_uid;
}

bool RenameFile(const std::string& from, const std::string& to, CError& error) {
    // rename replaces `to` in one step; the error names `to`, not `from`.
    return ::rename(from.c_str(), to.c_str()) == 0 || Fail(error, to, errno);
}

bool LinkFile(const std::string& existing, const std::string& name, CError& error) {
    return ::link(existing.c_str(), name.c_str()) == 0 || Fail(error, existing, errno);
}

bool RemoveFile(const std::string& path, CError& error) {
    return ::unlink(path.c_str()) == 0 || Fail(error, path, errno);
}

bool MakeDirectory(const std::string& dir, CError& error) {
    // 0777 is narrowed by the process's umask.
    return ::mkdir(dir.c_str(), 0777) == 0 || Fail(error, dir, errno);
}

bool RemoveEmptyDirectory(const std::string& dir, CError& error) {
    return ::rmdir(dir.c_str()) == 0 || Fail(error, dir, errno);
}

bool MayWriteInDirectory(const std::string& dir, CError& error) {
    // Through "/.", a name that is not a directory fails as such.
    return ::access(JoinPath(DirName(dir), ".").c_str(), W_OK | X_OK) == 0 ||
           Fail(error, DirName(dir), errno);
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names, CError& error) {
    // `names` is emptied even when the listing fails.
    names.clear();
    DIR* stream = ::opendir(DirName(dir));
    if (stream == nullptr) return Fail(error, DirName(dir), errno);
    // readdir returns null both at the end and on an error, so errno is cleared first and read
    // right after, before closedir can change it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    int err = errno;
    ::closedir(stream);
    return err == 0 || Fail(error, DirName(dir), err);
}

bool SyncDirectory(const std::string& dir, CError& error) {
    // O_DIRECTORY makes a name that is not a directory fail at the open.
    int fd = ::open(DirName(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(error, DirName(dir), errno);
    int result = ::fsync(fd);
    int err = errno;
    ::close(fd);
    return result == 0 || Fail(error, DirName(dir), err);
}

bool WriteNewFile(const std::string& path, std::string_view bytes, bool sync, CError& error) {
    // O_CREAT with O_EXCL fails when anything, a link included, already has the name. 0644 is
    // narrowed by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Fail(error, path, errno);
    int err = 0;
    // Short writes continue from where they stopped, and EINTR retries. A write of 0 bytes becomes
    // EIO so the loop cannot spin.
    while (!bytes.empty() && err == 0) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            err = errno;
        } else if (n == 0) {
            err = EIO;
        }
    }
    if (err == 0 && sync && ::fsync(fd) != 0) err = errno;
    // A close interrupted by a signal is not counted as a failure.
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err == 0) return true;
    ::unlink(path.c_str());
    return Fail(error, path, err);
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes, CError& error) {
    bytes.clear();
    // O_NONBLOCK keeps a named pipe from blocking the open, O_NOFOLLOW refuses a link, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Fail(error, path, errno);
    struct stat status;
    int err = 0;
    if (::fstat(fd, &status) != 0) {
        err = errno;
    } else if (!S_ISREG(status.st_mode)) {
        err = EINVAL;
    } else if (static_cast<std::uint64_t>(status.st_size) > limit) {
        err = EFBIG;
    }
    char buffer[4096];
    while (err == 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, as the file may grow after fstat.
        if (bytes.size() > limit) err = EFBIG;
    }
    ::close(fd);
    return err == 0 || Fail(error, path, err);
}

}  // namespace halvic
