// The lock file on POSIX systems: flock, and a byte range lock that the Windows build sees.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/io/directory.h"
#include "engine/io/error.h"
#include "engine/io/file_lock.h"

namespace halvic {

namespace {

bool Fail(CError& error, const std::string& path, int err) {
    error = {path, 0, SystemReason(err)};
    return false;
}

// What a name that should be the lock file is instead, in words.
const char* KindInWords(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// The lock that the Windows build takes with LockFileEx, which Wine and Samba turn into a byte
// range lock of the host on the lock file's first byte, and that flock does not see: taken
// as well as the flock of earlier releases (flock first, by every process, so that two never
// wait for each other). Held by the open file, as flock is, not by the process. A lock file
// opened for reading only (another user's) can be locked for reading only, which still keeps
// out a conversion of the Windows build; where the system has no such locks, flock alone
// serves. Returns 0, EAGAIN while another holds it, or the system's error code.
int LockFirstByte(int fd, bool exclusive, bool block) {
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    for (;;) {
        if (::fcntl(fd, block ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return 0;
        if (errno == EBADF && range.l_type == F_WRLCK) {
            range.l_type = F_RDLCK;
        } else if (errno == EAGAIN || errno == EACCES || errno == EINTR) {
            return EAGAIN;
        } else if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
            return 0;
        } else {
            return errno;
        }
    }
}

}  // namespace

bool CFileLock::Take(const std::string& path, EMode mode, const std::function<void()>& onWait,
                     CError& error, int waitSeconds) {
    Release();
    m_bNotPermitted = false;
    m_bTimedOut = false;
    // Checked before the open as well as after it, so that a device is never opened at all.
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return NotALockFile(error, path, KindInWords(status.st_mode));
    }
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // Opened for writing too where it may be, for a conversion: only then can it take the byte
    // range lock for writing (it never writes the file).
    auto open = [&path, mode, flags](int more) {
        int fd = -1;
        if (mode == EMode::kExclusive) {
            fd = ::open(path.c_str(), O_RDWR | flags | more, 0666);
            if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) return fd;
        }
        return ::open(path.c_str(), O_RDONLY | flags | more, 0666);
    };
    // A failed conversion removes the lock file it created, perhaps while this one waited for
    // it: a lock taken on a file no longer under its name is taken again.
    for (;;) {
        int fd = open(O_CREAT | O_EXCL);
        const bool created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = open(O_CREAT);
        // A lock file created by another user may be opened but not "created" again where the
        // system protects files in shared directories.
        if (fd < 0 && errno == EACCES) {
            fd = open(0);
            // No lock file there yet: what stopped the first open is the reason.
            if (fd < 0 && errno == ENOENT) errno = EACCES;
        }
        if (fd < 0) {
            int err = errno;
            if (err == ELOOP) return NotALockFile(error, path, KindInWords(S_IFLNK));
            m_bNotPermitted =
                err == EACCES || err == EPERM || err == EROFS || err == ENOENT || err == ENOTDIR;
            // What could not be created is the lock file, but what is wrong is the directory: it is
            // missing, or not one, or may not be written.
            std::string::size_type slash = path.rfind('/');
            std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
            bool dirAtFault = err == ENOENT || err == ENOTDIR ||
                              (m_bNotPermitted && ::lstat(path.c_str(), &status) != 0);
            return Fail(error, dirAtFault ? dir : path, err);
        }
        if (::fstat(fd, &status) != 0) {
            int err = errno;
            ::close(fd);
            return Fail(error, path, err);
        }
        if (!S_ISREG(status.st_mode)) {
            ::close(fd);
            return NotALockFile(error, path, KindInWords(status.st_mode));
        }
        // Whoever may read the set must be able to take the lock shared, whatever the umask
        // of the user who made the lock file: it holds nothing. Its owner widens an old one.
        if (status.st_uid == ::geteuid() && (status.st_mode & 0444) != 0444) {
            ::fchmod(fd, (status.st_mode & 07777) | 0444);
        }
        const int operation = mode == EMode::kShared ? LOCK_SH : LOCK_EX;
        int err = Retry(
            [fd, operation](bool block) {
                if (::flock(fd, operation | (block ? 0 : LOCK_NB)) != 0) {
                    return errno == EWOULDBLOCK || errno == EINTR ? kBusy : errno;
                }
                int rangeErr = LockFirstByte(fd, operation == LOCK_EX, block);
                if (rangeErr != 0) ::flock(fd, LOCK_UN);
                return rangeErr == EAGAIN ? kBusy : rangeErr;
            },
            onWait, waitSeconds);
        if (err == kTimedOutCode) {
            ::close(fd);
            return GiveUp(path, error);
        }
        if (err != 0) {
            ::close(fd);
            return Fail(error, path, err);
        }
        struct stat named;
        if (::lstat(path.c_str(), &named) == 0 && named.st_ino == status.st_ino &&
            named.st_dev == status.st_dev) {
            m_file = fd;
            m_bCreated = created;
            return true;
        }
        ::close(fd);
    }
}

bool CFileLock::Check(const std::string& path, CError& error) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        std::string::size_type slash = path.rfind('/');
        return MayWriteInDirectory(slash == std::string::npos ? "" : path.substr(0, slash), error);
    }
    if (!S_ISREG(status.st_mode)) return NotALockFile(error, path, KindInWords(status.st_mode));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Fail(error, path, errno);
    ::close(fd);
    return true;
}

void CFileLock::ReleaseRemovingCreated(const std::string& path) {
    // Removed under the lock: a process that waits for it takes it again on a new file.
    if (m_file != kNoFile && m_bCreated) ::unlink(path.c_str());
    Release();
}

}  // namespace halvic
