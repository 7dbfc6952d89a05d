// The files of a conversion on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/io/error.h"
#include "engine/io/file.h"
#include "engine/io/interrupts.h"

namespace halvic {

CFileHandle OpenRegularFile(const std::string& path, bool& notRegular, CError& error) {
    notRegular = false;
    // Not blocking: opening a named pipe would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = {path, 0, SystemReason(errno)};
        return kNoFile;
    }
    struct stat info {};
    int err = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (err != 0 || !S_ISREG(info.st_mode)) {
        if (err != 0) error = {path, 0, SystemReason(err)};
        notRegular = err == 0;
        ::close(fd);
        return kNoFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return fd;
}

std::size_t ReadFromFile(CFileHandle file, unsigned char* buffer, std::size_t capacity,
                         const std::string& name) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(file), buffer, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        throw CFailure({name, 0, SystemReason(errno)});
    }
}

void SeekFile(CFileHandle file, std::uint64_t offset, const std::string& name) {
    if (::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) < 0)
        throw CFailure({name, 0, SystemReason(errno)});
}

bool RegularFileSize(CFileHandle file, std::uint64_t& size) {
    struct stat info {};
    if (::fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

void TruncateFile(const std::string& path, std::uint64_t size) {
    (void)::truncate(path.c_str(), static_cast<off_t>(size));
}

std::uint64_t FilePosition(CFileHandle file) {
    off_t at = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

void WriteToFile(CFileHandle file, const unsigned char* data, std::size_t size,
                 const std::string& name) {
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(file), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CFailure({name, 0, SystemReason(errno)});
        }
        if (n == 0) throw CFailure({name, 0, SystemReason(EIO)});
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void CloseFile(CFileHandle file) {
    ::close(static_cast<int>(file));
}

CFileHandle StandardInput() {
    return STDIN_FILENO;
}

CFileHandle StandardOutput() {
    return STDOUT_FILENO;
}

CFileHandle StandardError() {
    return STDERR_FILENO;
}

bool CInputFile::Open(const std::string& path, CError& error) {
    Close();
    m_strName = path;
    if (path.empty()) {
        error = {"(empty file name)", 0, SystemReason(ENOENT)};
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = {path, 0, SystemReason(errno)};
        return false;
    }
    m_file = fd;
    m_bOwned = true;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    NoteSize(path);
    return true;
}

void CInputFile::OpenStandardInput() {
    Close();
    m_strName = "<stdin>";
    m_file = STDIN_FILENO;
    m_bOwned = false;
    NoteSize("/dev/stdin");
#ifdef F_SETPIPE_SZ
    // A pipe of 1 MB rather than 64 KB: the writer and halvic take turns far less often. Refused
    // for anything but a pipe, or beyond the system's limit, which changes nothing.
    ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

namespace {

// Gives the new file `fd` the old file's permission bits, and its owner and group where this
// process may: a group it is not a member of cannot be kept, and then the group gets no access at
// all rather than the old group's access for another group. Only root may give a file away.
bool CarryPermissions(int fd, const struct stat& old, int& err) {
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        err = errno;
        return false;
    }
    mode_t mode = old.st_mode & 0777;
    uid_t owner =
        ::geteuid() == 0 && old.st_uid != now.st_uid ? old.st_uid : static_cast<uid_t>(-1);
    gid_t group = old.st_gid != now.st_gid ? old.st_gid : static_cast<gid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
        ::fchown(fd, owner, group) != 0 && group != static_cast<gid_t>(-1)) {
        mode &= ~static_cast<mode_t>(070);
    }
    if (::fchmod(fd, mode) != 0) {
        err = errno;
        return false;
    }
    return true;
}

}  // namespace

bool CReplacingFile::Create(const std::string& target, const std::string& temp, CError& error,
                            bool ownerOnly) {
    Discard();
    m_strTarget = target;
    // A directory cannot be renamed over. Found only at the renames, it would fail the run with
    // some targets already replaced; found here, it fails the run before any is.
    struct stat status;
    if (::lstat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = {target, 0, SystemReason(EISDIR)};
        return false;
    }
    // The old file's permissions pass to the new one only from a regular file of the user who
    // converts (for root, also of the directory's owner, whose file root keeps as it was). A link
    // leads to someone else's file, and a file someone else put there is theirs: neither gives
    // the new file its owner, group or mode. Such a file still caps the mode, so that the new
    // file is never open to more people than the old one or than a new file is.
    struct stat old;
    mode_t mode = ownerOnly ? 0600 : 0666;  // less the umask
    bool replacing = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && old.st_uid != ::geteuid()) {
        std::string::size_type slash = target.rfind('/');
        std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        struct stat folder;
        replacing =
            ::geteuid() == 0 && ::stat(dir.c_str(), &folder) == 0 && folder.st_uid == old.st_uid;
        if (!replacing) mode &= old.st_mode;
    }
    // Registered before it exists, so that no moment is left in which an interrupt could leave
    // the file behind. Owner-only until it has the old file's owner, group and bits.
    int slot = RegisterTemporaryFile(temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    replacing ? 0600 : mode);
    int err = errno;
    if (fd >= 0 && replacing && !CarryPermissions(fd, old, err)) {
        ::close(fd);
        ::unlink(temp.c_str());
        fd = -1;
    }
    if (fd < 0) {
        UnregisterTemporaryFile(slot);
        // A directory name near the system's limit may leave room for the target's name but not
        // for the temporary's: name the file that could not be created.
        error = {err == ENAMETOOLONG ? temp : target, 0, SystemReason(err)};
        return false;
    }
    m_file = fd;
    m_nSlot = slot;
    m_strTemp = temp;
    return true;
}

void CReplacingFile::Finish(bool sync) {
    Flush();
    if (m_file != kNoFile) {
        int fd = static_cast<int>(m_file);
        m_file = kNoFile;
        if (sync && ::fsync(fd) != 0) {
            int err = errno;
            ::close(fd);
            throw CFailure({m_strTarget, 0, SystemReason(err)});
        }
        if (::close(fd) != 0 && errno != EINTR) {
            throw CFailure({m_strTarget, 0, SystemReason(errno)});
        }
    }
}

void CReplacingFile::Discard() {
    if (m_file != kNoFile) {
        ::close(static_cast<int>(m_file));
        m_file = kNoFile;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
    UnregisterTemporaryFile(m_nSlot);
    m_nSlot = -1;
}

}  // namespace halvic
