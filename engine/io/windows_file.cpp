// Opening, writing and naming files at the Windows system calls, for engine/io's Windows units.
#include "engine/io/windows_file.h"

#include <algorithm>

#include "engine/io/windows_text.h"

namespace halvic {

// Inverse of FromHandle for every handle but INVALID_HANDLE_VALUE, which FromHandle turns into
// kNoFile.
HANDLE AsHandle(CFileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

CFileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<CFileHandle>(handle);
}

// Fills `error` with the path, a zero second field and the system's reason for `err`, and returns
// false so that a caller can end with `return Fail(...)`.
bool Fail(CError& error, const std::string& path, DWORD err) {
    error = {path, 0, SystemReason(static_cast<int>(err))};
    return false;
}

bool IsDirectoryW(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A reparse point such as a directory link is not counted as a directory here, and neither is
    // a name whose attributes cannot be read.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                DWORD& err, SECURITY_ATTRIBUTES* security) {
    std::wstring wide = Utf16(path);
    HANDLE file = ::CreateFileW(wide.c_str(), access, share, security, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        err = ::GetLastError();
        // `err` is set only when the open fails, and a refusal of a real directory becomes
        // kErrorDirectoryNotSupported.
        if (err == ERROR_ACCESS_DENIED && IsDirectoryW(wide)) err = kErrorDirectoryNotSupported;
    }
    return file;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size, DWORD& err) {
    while (size > 0) {
        DWORD n = 0;
        // Each call writes at most 1u << 30 bytes, so the count fits a DWORD; a 3 GiB buffer takes
        // at least three calls.
        DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::WriteFile(file, data, wanted, &n, nullptr)) {
            err = ::GetLastError();
            return false;
        }
        // A call that succeeds while writing nothing would loop forever, so it ends the write as
        // ERROR_WRITE_FAULT.
        if (n == 0) {
            err = ERROR_WRITE_FAULT;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

namespace {

// The path of `file` as the system resolved it, into `path`; its length, or 0.
DWORD FinalPath(HANDLE file, wchar_t (&path)[kWidePathMax]) {
    DWORD size = ::GetFinalPathNameByHandleW(file, path, kWidePathMax, FILE_NAME_NORMALIZED);
    // A result of kWidePathMax or more is the buffer size needed, not a length, so it becomes 0,
    // like a failure's 0.
    return size < kWidePathMax ? size : 0;
}

}  // namespace

bool IsOwnNameOf(HANDLE file, const wchar_t* path) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) {
        return false;
    }
    // A reparse point opened without being followed is always its own name.
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    wchar_t full[kWidePathMax];
    wchar_t* name = nullptr;
    DWORD size = ::GetFullPathNameW(path, kWidePathMax, full, &name);
    // `name` points at the last component inside `full`; a path ending in a separator has none,
    // and the check fails.
    if (size == 0 || size >= kWidePathMax || name == nullptr) return false;
    wchar_t own[kWidePathMax];
    DWORD ownSize = FinalPath(file, own);
    // The folder resolved as the file is, through any link the user reaches it by.
    const wchar_t first = *name;
    *name = L'\0';
    // Writing a terminator at `name` leaves the folder's path in `full` without a copy, and the
    // character is put back at once.
    HANDLE folder = ::CreateFileW(full, 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    *name = first;
    if (folder == INVALID_HANDLE_VALUE) return false;
    wchar_t expected[kWidePathMax];
    DWORD expectedSize = FinalPath(folder, expected);
    ::CloseHandle(folder);
    // `size` counts `full` without its terminator, so the name is what lies past `name`:
    // C:\d\f.txt has size 10 and name at 5, which gives 5.
    const DWORD nameSize = size - static_cast<DWORD>(name - full);
    if (ownSize == 0 || expectedSize == 0 || expectedSize + nameSize + 1 >= kWidePathMax) {
        return false;
    }
    // A resolved root may already end in a separator; anywhere else one goes between the folder
    // and the name.
    if (expected[expectedSize - 1] != L'\\') expected[expectedSize++] = L'\\';
    std::copy(name, name + nameSize, expected + expectedSize);
    expectedSize += nameSize;
    // Lengths are passed, so neither buffer needs a terminator; case is ignored.
    return ::CompareStringOrdinal(own, static_cast<int>(ownSize), expected,
                                  static_cast<int>(expectedSize), TRUE) == CSTR_EQUAL;
}

HANDLE OpenOwnName(const wchar_t* path, DWORD access, DWORD& err) {
    // FILE_READ_ATTRIBUTES lets IsOwnNameOf read the attribute tag, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself.
    HANDLE file = ::CreateFileW(path, access | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        err = ::GetLastError();
    } else if (!IsOwnNameOf(file, path)) {
        ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        err = kLeadsElsewhere;
    }
    return file;
}

DWORD RemoveOwnName(const wchar_t* path) {
    DWORD err = 0;
    HANDLE file = OpenOwnName(path, DELETE, err);
    if (file == INVALID_HANDLE_VALUE) return err;
    // The file goes once every handle to it is closed; kShareAll lets others hold it open longer.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        err = ::GetLastError();
    }
    ::CloseHandle(file);
    // Returns 0 when the name was marked for removal, otherwise the system's error or
    // kLeadsElsewhere.
    return err;
}

}  // namespace halvic
