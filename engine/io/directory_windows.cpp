// The names in folders on Windows: UTF-8 paths become UTF-16 at the system calls.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <vector>

#include "engine/io/directory.h"
#include "engine/io/error.h"
#include "engine/io/windows_file.h"
#include "engine/io/windows_text.h"

namespace halvic {

namespace {

// A file another program holds open without letting it be deleted cannot be renamed, replaced or
// removed; Windows often says only "Access is denied." for that, as for a read-only file.
bool FailInUse(CError& error, const std::string& path, DWORD err) {
    if (err == ERROR_ACCESS_DENIED) {
        DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
            return Fail(error, path, err);
        }
    } else if (err != ERROR_SHARING_VIOLATION) {
        return Fail(error, path, err);
    }
    error = {path, 0,
             SystemReason(ERROR_SHARING_VIOLATION) +
                 " (another program has it open; close it and convert again)"};
    return false;
}

// "" names the current working directory.
std::string DirName(const std::string& dir) {
    return dir.empty() ? "." : dir;
}

bool FailName(CError& error, const std::string& path, DWORD err) {
    if (err != kLeadsElsewhere) return Fail(error, path, err);
    error = {path, 0, "is a link to a file elsewhere; left as it is"};
    return false;
}

// The user this process runs as, and the owner its new files get (for an administrator, the
// Administrators group), as SIDs; empty when the system does not say.
struct COwners {
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_owner;
};

const COwners& ThisUser() {
    static const COwners owners = [] {
        COwners result;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return result;
        auto read = [token](TOKEN_INFORMATION_CLASS what, std::vector<unsigned char>& sid) {
            DWORD size = 0;
            ::GetTokenInformation(token, what, nullptr, 0, &size);
            std::vector<unsigned char> info(size);
            if (size == 0 || !::GetTokenInformation(token, what, info.data(), size, &size)) return;
            PSID found = what == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
            const auto* bytes = static_cast<const unsigned char*>(found);
            sid.assign(bytes, bytes + ::GetLengthSid(found));
        };
        read(TokenUser, result.m_user);
        read(TokenOwner, result.m_owner);
        ::CloseHandle(token);
        return result;
    }();
    return owners;
}

// Whether the file `path` (a link itself, not what it leads to) belongs to the user this process
// runs as. A file system that keeps no owners (FAT) holds nobody else's files; a file whose
// owner cannot be read is not taken for the user's.
bool OwnedByThisUser(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD err = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                  nullptr, nullptr, &descriptor);
    ::CloseHandle(file);
    CLocalMemory held(descriptor);
    if (err == ERROR_NOT_SUPPORTED || (err == ERROR_SUCCESS && owner == nullptr)) return true;
    if (err != ERROR_SUCCESS) return false;
    const COwners& us = ThisUser();
    for (const std::vector<unsigned char>* sid : {&us.m_user, &us.m_owner}) {
        if (!sid->empty() && ::EqualSid(owner, const_cast<unsigned char*>(sid->data()))) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* const kPathSeparators = "/\\:";
const char kPathSeparator = '\\';

long ProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

CFileStatus StatusOf(const std::string& path) {
    CFileStatus result;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(Utf16(path).c_str(), GetFileExInfoStandard, &data)) return result;
    DWORD attributes = data.dwFileAttributes;
    result.m_kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EFileKind::kLink
                    : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EFileKind::kDirectory
                    : (attributes & FILE_ATTRIBUTE_DEVICE)      ? EFileKind::kOther
                                                                : EFileKind::kRegular;
    if (result.m_kind == EFileKind::kRegular) {
        // Under Wine a symbolic link of the host looks like a plain file.
        DWORD err = 0;
        HANDLE file = OpenOwnName(Utf16(path).c_str(), 0, err);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        if (err == kLeadsElsewhere) result.m_kind = EFileKind::kLink;
    }
    result.m_bOurs = OwnedByThisUser(Utf16(path));
    return result;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string NotRegularKind(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf16(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "a directory"
           : (attributes & FILE_ATTRIBUTE_DEVICE)  ? "a device"
                                                   : std::string();
}

bool CouldReplace(const std::string&, const std::string&, const std::string&) {
    return true;
}

bool RenameFile(const std::string& from, const std::string& to, CError& error) {
    // Renamed through the handle that was checked, so that nothing put under the name meanwhile
    // is moved instead; the new name as the system takes it, a full path of its own form.
    std::wstring source = Utf16(from);
    DWORD err = 0;
    HANDLE file = OpenOwnName(source.c_str(), DELETE | SYNCHRONIZE, err);
    if (file == INVALID_HANDLE_VALUE) {
        return err == kLeadsElsewhere ? FailName(error, from, err) : FailInUse(error, to, err);
    }
    std::wstring wide = Utf16(to);
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    full.resize(size);
    if (full.rfind(L"\\\\?\\", 0) == 0) {
        full.erase(0, 4);
    } else if (full.rfind(L"\\\\", 0) == 0) {
        full.replace(0, 2, L"UNC\\");
    }
    full.insert(0, L"\\??\\");
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::copy(full.begin(), full.end(), rename->FileName);
    bool ok = ::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                           static_cast<DWORD>(buffer.size()));
    err = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    return ok || FailInUse(error, to, err);
}

bool LinkFile(const std::string& existing, const std::string& name, CError& error) {
    // A file another program holds open without letting it be deleted cannot be replaced, and a
    // second name of it could not be removed again: it is found here, before the name is made.
    DWORD err = 0;
    HANDLE file =
        OpenFile(existing, DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, err);
    if (file == INVALID_HANDLE_VALUE) return FailInUse(error, existing, err);
    ::CloseHandle(file);
    return ::CreateHardLinkW(Utf16(name).c_str(), Utf16(existing).c_str(), nullptr) ||
           Fail(error, existing, ::GetLastError());
}

bool RemoveFile(const std::string& path, CError& error) {
    DWORD err = RemoveOwnName(Utf16(path).c_str());
    return err == 0 || FailName(error, path, err);
}

bool MakeDirectory(const std::string& dir, CError& error) {
    return ::CreateDirectoryW(Utf16(dir).c_str(), nullptr) || Fail(error, dir, ::GetLastError());
}

bool RemoveEmptyDirectory(const std::string& dir, CError& error) {
    return ::RemoveDirectoryW(Utf16(dir).c_str()) || Fail(error, dir, ::GetLastError());
}

// A folder's permissions are its access list, which only an attempt to write answers for sure:
// only what it is is checked.
bool MayWriteInDirectory(const std::string& dir, CError& error) {
    EFileKind kind = StatusOf(DirName(dir)).m_kind;
    if (kind == EFileKind::kDirectory || kind == EFileKind::kLink) return true;
    // What Windows says of a path through a file as well as of a missing folder.
    return Fail(error, DirName(dir), ERROR_PATH_NOT_FOUND);
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names, CError& error) {
    names.clear();
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(Utf16(DirName(dir) + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return Fail(error, DirName(dir), ::GetLastError());
    do {
        std::string name = Utf8(found.cFileName);
        if (name != "." && name != "..") names.push_back(std::move(name));
    } while (::FindNextFileW(find, &found));
    DWORD err = ::GetLastError();
    ::FindClose(find);
    return err == ERROR_NO_MORE_FILES || Fail(error, DirName(dir), err);
}

bool SyncDirectory(const std::string&, CError&) {
    // Windows keeps a folder's names in its file system's journal and offers no way to flush
    // them on their own; the files themselves are flushed.
    return true;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, bool sync, CError& error) {
    DWORD err = 0;
    HANDLE file = OpenFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, err);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, path, err);
    bool ok = WriteAll(file, bytes.data(), bytes.size(), err);
    if (ok && sync && !::FlushFileBuffers(file)) {
        err = ::GetLastError();
        ok = false;
    }
    ::CloseHandle(file);
    if (ok) return true;
    RemoveOwnName(Utf16(path).c_str());
    return Fail(error, path, err);
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes, CError& error) {
    bytes.clear();
    DWORD err = 0;
    HANDLE file =
        OpenFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, err);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, path, err);
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || !::GetFileSizeEx(file, &size)) {
        err = ::GetLastError();
    } else if (::GetFileType(file) != FILE_TYPE_DISK ||
               (info.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        err = ERROR_INVALID_PARAMETER;
    } else if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
        err = ERROR_FILE_TOO_LARGE;
    }
    char buffer[4096];
    while (err == 0) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            err = ::GetLastError();
        } else if (n == 0) {
            break;
        } else {
            bytes.append(buffer, n);
            if (bytes.size() > limit) err = ERROR_FILE_TOO_LARGE;
        }
    }
    ::CloseHandle(file);
    return err == 0 || Fail(error, path, err);
}

}  // namespace halvic
