// The lock file on Windows: a lock on its first byte, which Wine and Samba pass to the host.
#include <windows.h>

#include "engine/io/directory.h"
#include "engine/io/error.h"
#include "engine/io/file_lock.h"
#include "engine/io/windows_file.h"

namespace halvic {

namespace {

// What a name that should be the lock file is instead, in words.
const char* KindInWords(EFileKind kind) {
    return kind == EFileKind::kDirectory ? "a folder" : "a link or a device";
}

}  // namespace

bool CFileLock::Take(const std::string& path, EMode mode, const std::function<void()>& onWait,
                     CError& error, int waitSeconds) {
    Release();
    m_bNotPermitted = false;
    m_bTimedOut = false;
    CFileStatus status = StatusOf(path);
    if (status.m_kind != EFileKind::kMissing && status.m_kind != EFileKind::kRegular) {
        return NotALockFile(error, path, KindInWords(status.m_kind));
    }
    DWORD err = 0;
    // The lock is on a byte range, and the file is never written. A conversion opens it for
    // writing too where it may: Wine and Samba then lock the byte for writing on the host as
    // well, where the Linux build sees it (for reading only, they lock it for reading).
    // Created hidden, as Explorer then shows the seven files without it (an existing file keeps
    // its attributes).
    bool created = false;
    auto open = [&path, &err, &created](DWORD access) {
        // A failed conversion holds the file to itself for a moment while it removes it (see
        // ReleaseRemovingCreated): opened again then, it is gone or another's to wait for.
        for (int attempt = 0;; ++attempt) {
            HANDLE file = OpenFile(path, access, kShareAll, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, err);
            created = file != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
            if (file != INVALID_HANDLE_VALUE || err != ERROR_SHARING_VIOLATION || attempt == 500)
                return file;
            ::Sleep(2);
        }
    };
    HANDLE file = open(GENERIC_READ | (mode == EMode::kExclusive ? GENERIC_WRITE : 0));
    if (file == INVALID_HANDLE_VALUE && mode == EMode::kExclusive && err == ERROR_ACCESS_DENIED) {
        file = open(GENERIC_READ);
    }
    if (file == INVALID_HANDLE_VALUE) {
        m_bNotPermitted =
            err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT || err == ERROR_PATH_NOT_FOUND;
        // What could not be created is the lock file, but what is wrong is the folder: it is
        // missing, or not one, or may not be written.
        std::string::size_type slash = path.find_last_of(kPathSeparators);
        std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        bool dirAtFault = err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY ||
                          (m_bNotPermitted && StatusOf(path).m_kind == EFileKind::kMissing);
        return Fail(error, dirAtFault ? dir : path, err);
    }
    DWORD flags = mode == EMode::kShared ? 0 : LOCKFILE_EXCLUSIVE_LOCK;
    int result = Retry(
        [file, flags](bool block) {
            OVERLAPPED at{};
            if (::LockFileEx(file, flags | (block ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &at)) {
                return 0;
            }
            DWORD err = ::GetLastError();
            return err == ERROR_LOCK_VIOLATION ? kBusy : static_cast<int>(err);
        },
        onWait, waitSeconds);
    if (result == kTimedOutCode) {
        ::CloseHandle(file);
        return GiveUp(path, error);
    }
    if (result != 0) {
        ::CloseHandle(file);
        return Fail(error, path, static_cast<DWORD>(result));
    }
    m_file = FromHandle(file);
    m_bCreated = created;
    return true;
}

bool CFileLock::Check(const std::string& path, CError& error) {
    CFileStatus status = StatusOf(path);
    if (status.m_kind == EFileKind::kMissing) {
        std::string::size_type slash = path.find_last_of(kPathSeparators);
        return MayWriteInDirectory(slash == std::string::npos ? "" : path.substr(0, slash), error);
    }
    if (status.m_kind != EFileKind::kRegular) {
        return NotALockFile(error, path, KindInWords(status.m_kind));
    }
    DWORD err = 0;
    HANDLE file = OpenFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, err);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, path, err);
    ::CloseHandle(file);
    return true;
}

void CFileLock::ReleaseRemovingCreated(const std::string& path) {
    const bool created = m_file != kNoFile && m_bCreated;
    Release();
    if (!created) return;
    // Removed only when no other process holds it open, waiting for the lock (it would see the
    // file "pending deletion" and fail): only then does a handle that shares nothing open, and
    // it takes the file with it as it is closed.
    DWORD err = 0;
    HANDLE file = OpenFile(path, DELETE, 0, OPEN_EXISTING,
                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, err);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

}  // namespace halvic
