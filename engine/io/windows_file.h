// Opening, writing and naming files at the Windows system calls: what the Windows units of files,
// folders, locks and interrupts share. Windows only; paths are UTF-8, UTF-16 at the calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "engine/io/error.h"
#include "engine/io/file.h"

namespace halvic {

// "An operation is not supported on a directory."; newer than the compiler's headers.
constexpr DWORD kErrorDirectoryNotSupported = 336;

HANDLE AsHandle(CFileHandle file);
CFileHandle FromHandle(HANDLE handle);

bool Fail(CError& error, const std::string& path, DWORD err);

bool IsDirectoryW(const std::wstring& path);

// Opens `path` as a file. Windows refuses a directory with "Access is denied.", which would send
// the user looking for a permission problem: it is told what the name is instead.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                DWORD& err, SECURITY_ATTRIBUTES* security = nullptr);

// Others may go on reading, writing, renaming or removing a file halvic reads, as they may on
// other systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WriteAll(HANDLE file, const char* data, std::size_t size, DWORD& err);

// Room for a path in the checks below, which allocate nothing: an interrupt handler calls them.
constexpr DWORD kWidePathMax = 4096;

// An error of halvic's own (bit 29 marks one): a name that leads to a file elsewhere.
constexpr DWORD kLeadsElsewhere = 0x20000001;

// Whether `file`, opened by the name `path` without following a reparse point, is that name's own
// file: a reparse point is (removing or renaming it touches the link, not what it leads to), and
// so is a plain file whose resolved path is the name's. Under Wine a symbolic link of the host
// shows as a plain file and opens the file it leads to, anywhere: its resolved path is elsewhere,
// and removing or renaming it would remove or move that file. Allocates nothing.
bool IsOwnNameOf(HANDLE file, const wchar_t* path);

// Opens the name `path` itself (a reparse point is not followed) with `access` when it is the
// name's own file (IsOwnNameOf); otherwise returns INVALID_HANDLE_VALUE with `err` set, to
// kLeadsElsewhere for a name that leads elsewhere. Allocates nothing.
HANDLE OpenOwnName(const wchar_t* path, DWORD access, DWORD& err);

// Removes the name `path` through the handle that was checked, so that nothing put under the name
// meanwhile is removed instead. Allocates nothing.
DWORD RemoveOwnName(const wchar_t* path);

// Memory the system allocated with LocalAlloc, freed when it goes.
struct CLocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using CLocalMemory = std::unique_ptr<void, CLocalFree>;

}  // namespace halvic
