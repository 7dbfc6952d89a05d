// The files of a conversion on Windows: UTF-8 paths become UTF-16 at the system calls.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "engine/io/error.h"
#include "engine/io/file.h"
#include "engine/io/interrupts.h"
#include "engine/io/windows_file.h"
#include "engine/io/windows_text.h"

namespace halvic {

CFileHandle OpenRegularFile(const std::string& path, bool& notRegular, CError& error) {
    notRegular = false;
    DWORD err = 0;
    HANDLE file =
        OpenFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, err);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(error, path, err);
        return kNoFile;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        notRegular = true;
        ::CloseHandle(file);
        return kNoFile;
    }
    return FromHandle(file);
}

std::size_t ReadFromFile(CFileHandle file, unsigned char* buffer, std::size_t capacity,
                         const std::string& name) {
    DWORD n = 0;
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (::ReadFile(AsHandle(file), buffer, wanted, &n, nullptr)) return n;
    DWORD err = ::GetLastError();
    // The writer of a pipe has closed it: the end of the input, not a failure.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    throw CFailure({name, 0, SystemReason(static_cast<int>(err))});
}

void SeekFile(CFileHandle file, std::uint64_t offset, const std::string& name) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(AsHandle(file), at, nullptr, FILE_BEGIN))
        throw CFailure({name, 0, SystemReason(static_cast<int>(::GetLastError()))});
}

bool RegularFileSize(CFileHandle file, std::uint64_t& size) {
    LARGE_INTEGER length{};
    if (::GetFileType(AsHandle(file)) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(AsHandle(file), &length)) {
        return false;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

void TruncateFile(const std::string& path, std::uint64_t size) {
    HANDLE file = ::CreateFileW(Utf16(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
    ::CloseHandle(file);
}

std::uint64_t FilePosition(CFileHandle file) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(AsHandle(file), zero, &at, FILE_CURRENT)) return 0;
    return static_cast<std::uint64_t>(at.QuadPart);
}

void WriteToFile(CFileHandle file, const unsigned char* data, std::size_t size,
                 const std::string& name) {
    DWORD err = 0;
    if (!WriteAll(AsHandle(file), reinterpret_cast<const char*>(data), size, err)) {
        throw CFailure({name, 0, SystemReason(static_cast<int>(err))});
    }
}

void CloseFile(CFileHandle file) {
    ::CloseHandle(AsHandle(file));
}

CFileHandle StandardInput() {
    return FromHandle(::GetStdHandle(STD_INPUT_HANDLE));
}

CFileHandle StandardOutput() {
    return FromHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
}

CFileHandle StandardError() {
    return FromHandle(::GetStdHandle(STD_ERROR_HANDLE));
}

bool CInputFile::Open(const std::string& path, CError& error) {
    Close();
    m_strName = path;
    if (path.empty()) {
        error = {"(empty file name)", 0, SystemReason(ERROR_FILE_NOT_FOUND)};
        return false;
    }
    DWORD err = 0;
    HANDLE file =
        OpenFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, err);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, path, err);
    m_file = FromHandle(file);
    m_bOwned = true;
    NoteSize(path);
    return true;
}

void CInputFile::OpenStandardInput() {
    Close();
    m_strName = "<stdin>";
    m_file = FromHandle(::GetStdHandle(STD_INPUT_HANDLE));
    m_bOwned = false;
    // Standard input has no path for the test seam to cut.
    NoteSize("");
}

namespace {
// What a new file takes over from the file it replaces: its owner, its group and its access list,
// and whether that list is protected from the entries the folder passes on.
struct CSecurity {
    CLocalMemory m_descriptor;  // what the pointers point into
    PSID m_owner = nullptr;
    PSID m_group = nullptr;
    PACL m_dacl = nullptr;
    bool m_bProtected = false;
};

// Reads the security of the file `path`; `found` stays false when there is no file there to
// replace, or only a link (a reparse point, or under Wine a link of the host): what it leads to
// is someone else's file, whose permissions say nothing of the new one. Returns the system's
// error code.
DWORD ReadSecurity(const std::string& path, CSecurity& security, bool& found) {
    found = false;
    DWORD err = 0;
    // Reading a descriptor is refused neither by another program's sharing nor for a folder.
    std::wstring wide = Utf16(path);
    HANDLE file = OpenFile(path, READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, err);
    if (file == INVALID_HANDLE_VALUE) {
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? 0 : err;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        err = ::GetLastError();
    } else if (!(info.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
               IsOwnNameOf(file, wide.c_str())) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        err = ::GetSecurityInfo(
            file, SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &security.m_owner, &security.m_group, &security.m_dacl, nullptr, &descriptor);
        security.m_descriptor.reset(descriptor);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (err == ERROR_SUCCESS &&
            !::GetSecurityDescriptorControl(descriptor, &control, &revision))
            err = ::GetLastError();
        security.m_bProtected = (control & SE_DACL_PROTECTED) != 0;
        found = err == ERROR_SUCCESS;
    }
    ::CloseHandle(file);
    return err;
}

// A descriptor whose access list lets only the user this process runs as open the file.
DWORD OwnerOnlyDescriptor(CLocalMemory& descriptor) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return ::GetLastError();
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    LPWSTR sid = nullptr;
    bool ok = ::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
              ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    DWORD err = ok ? 0 : ::GetLastError();
    ::CloseHandle(token);
    if (!ok) return err;
    std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR result = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &result, nullptr)) {
        return ::GetLastError();
    }
    descriptor.reset(result);
    return 0;
}

// Gives the new file `file` the old file's access list, and its owner and group where this
// process may: giving a file to another user takes a privilege, and then the file stays the
// converting user's. A list that was not protected gets the entries the folder passes on now, in
// place of those the old file got from it: they stay the folder's, changed when the folder's are.
DWORD CarrySecurity(HANDLE file, const CSecurity& old) {
    const SECURITY_INFORMATION list =
        DACL_SECURITY_INFORMATION | (old.m_bProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const SECURITY_INFORMATION kAlso[] = {OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                                          GROUP_SECURITY_INFORMATION, 0};
    DWORD err = 0;
    for (SECURITY_INFORMATION also : kAlso) {
        err = ::SetSecurityInfo(file, SE_FILE_OBJECT, list | also, old.m_owner, old.m_group,
                                old.m_dacl, nullptr);
        if (err == ERROR_SUCCESS) break;
    }
    return err;
}

// Gives the temporary `file` the security of the file it replaces. Renaming it into place needs
// the right to delete it, which that security may not give the user who converts: then the
// target could not be replaced either, and the temporary gets its owner-only list back, so that
// it can be removed.
DWORD TakeSecurity(HANDLE file, const std::string& temp, const CSecurity& old,
                   PSECURITY_DESCRIPTOR ownerOnly) {
    DWORD err = CarrySecurity(file, old);
    if (err == ERROR_SUCCESS) {
        HANDLE removable =
            OpenFile(temp, DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, err);
        if (removable != INVALID_HANDLE_VALUE) {
            ::CloseHandle(removable);
            return ERROR_SUCCESS;
        }
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (::GetSecurityDescriptorDacl(ownerOnly, &present, &dacl, &defaulted)) {
        ::SetSecurityInfo(file, SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, dacl, nullptr);
    }
    return err;
}

}  // namespace

// A user's temporary folder is theirs already: `ownerOnly` changes nothing here.
bool CReplacingFile::Create(const std::string& target, const std::string& temp, CError& error,
                            bool) {
    Discard();
    m_strTarget = target;
    // A directory cannot be replaced. Found only at the renames, it would fail the run late;
    // found here, it fails the run before anything is written.
    if (IsDirectoryW(Utf16(target))) return Fail(error, target, kErrorDirectoryNotSupported);
    // A file that replaces another takes its owner, group and access list, as one replaced with
    // ReplaceFileW does, so that it is never open to more people than the old one; a file that
    // did not exist takes the folder's permissions, as every new file on Windows does.
    CSecurity old;
    bool replacing = false;
    DWORD err = ReadSecurity(target, old, replacing);
    if (err != ERROR_SUCCESS) return Fail(error, target, err);
    // Until it has the old file's list, only the user who converts may open it: nobody else can
    // hold it open meanwhile to read what it will hold.
    CLocalMemory ownerOnly;
    if (replacing && (err = OwnerOnlyDescriptor(ownerOnly)) != ERROR_SUCCESS) {
        return Fail(error, target, err);
    }
    SECURITY_ATTRIBUTES security{sizeof security, ownerOnly.get(), FALSE};
    // Registered before it exists, so that no moment is left in which an interrupt could leave
    // the file behind.
    int slot = RegisterTemporaryFile(temp);
    // Sharing delete lets an interrupt remove the file while it is still being written.
    HANDLE file = OpenFile(
        temp, GENERIC_WRITE | (replacing ? READ_CONTROL | WRITE_DAC | WRITE_OWNER : 0),
        FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, err, replacing ? &security : nullptr);
    if (file != INVALID_HANDLE_VALUE && replacing &&
        (err = TakeSecurity(file, temp, old, ownerOnly.get())) != ERROR_SUCCESS) {
        ::CloseHandle(file);
        RemoveOwnName(Utf16(temp).c_str());
        file = INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        UnregisterTemporaryFile(slot);
        return Fail(error, err == ERROR_FILENAME_EXCED_RANGE ? temp : target, err);
    }
    m_file = FromHandle(file);
    m_nSlot = slot;
    m_strTemp = temp;
    return true;
}

void CReplacingFile::Finish(bool sync) {
    Flush();
    if (m_file != kNoFile) {
        HANDLE file = AsHandle(m_file);
        m_file = kNoFile;
        DWORD err = 0;
        if (sync && !::FlushFileBuffers(file)) err = ::GetLastError();
        if (!::CloseHandle(file) && err == 0) err = ::GetLastError();
        if (err != 0) throw CFailure({m_strTarget, 0, SystemReason(static_cast<int>(err))});
    }
}

void CReplacingFile::Discard() {
    if (m_file != kNoFile) {
        ::CloseHandle(AsHandle(m_file));
        m_file = kNoFile;
    }
    if (!m_strTemp.empty()) {
        RemoveOwnName(Utf16(m_strTemp).c_str());
        m_strTemp.clear();
    }
    UnregisterTemporaryFile(m_nSlot);
    m_nSlot = -1;
}

}  // namespace halvic
