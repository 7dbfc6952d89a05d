// The files of a conversion: an input read in large blocks, and outputs that replace their targets
// only when the whole conversion has succeeded. Each system has its own implementation
// (file_posix.cpp, file_windows.cpp); paths are UTF-8 on every system.
#pragma once

#include <cstdint>
#include <string>

#include "engine/io/byte_stream.h"
#include "engine/io/error.h"

namespace halvic {

// A file open at the system: a descriptor on POSIX systems, a HANDLE on Windows.
using CFileHandle = std::intptr_t;
inline constexpr CFileHandle kNoFile = -1;

// Opens `path` for reading when it is a regular file (a link to one is followed). Otherwise
// returns kNoFile and fills `error` with the system's reason, or, for a name that is neither a
// regular file nor a folder, sets `notRegular` instead.
CFileHandle OpenRegularFile(const std::string& path, bool& notRegular, CError& error);
// Reads up to `capacity` bytes of `file`, 0 at its end; throws CFailure naming `name`.
std::size_t ReadFromFile(CFileHandle file, unsigned char* buffer, std::size_t capacity,
                         const std::string& name);
// Writes all of `data` to `file`; throws CFailure naming `name`.
void WriteToFile(CFileHandle file, const unsigned char* data, std::size_t size,
                 const std::string& name);
// Moves the position of `file` to byte `offset`; throws CFailure naming `name`.
void SeekFile(CFileHandle file, std::uint64_t offset, const std::string& name);
// Sets `size` to the size of `file` and returns true when it is a regular file (a disk file on
// Windows); false for a pipe, a device or a console.
bool RegularFileSize(CFileHandle file, std::uint64_t& size);
// The byte `file` reads next; 0 when the system cannot tell.
std::uint64_t FilePosition(CFileHandle file);
// Cuts the file at `path` to `size` bytes, if it can (the test seam of CInputFile).
void TruncateFile(const std::string& path, std::uint64_t size);
// The test seam of CInputFile: a regular file opened for input from now on is cut to `size` bytes
// once `size` bytes of it have been read, as another program might cut it; UINT64_MAX cuts none
// (the default). Only tests set it (halvic's test variant, seamed/halvic: cli/test_seams.cpp); the
// shipped programs never do.
void CutInputsForTesting(std::uint64_t size);
void CloseFile(CFileHandle file);
CFileHandle StandardInput();
CFileHandle StandardOutput();
CFileHandle StandardError();

// Why a file cut short by another program while halvic read it fails.
extern const char* const kTruncatedReason;

// An existing file, or standard input, opened for reading. A regular file that ends before the
// size it had when it was opened was cut short by another program while it was read: Read throws
// CFailure (kTruncatedReason) rather than hand out its first part as if it were the whole.
class CInputFile : public CByteSource {
  public:
    CInputFile() = default;
    ~CInputFile() override;
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    // Opens `path` read-only; on failure returns false and fills `error`.
    bool Open(const std::string& path, CError& error);
    // Reads standard input instead of a file.
    void OpenStandardInput();
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override;
    void Close();
    // The name used in messages: the path, or "<stdin>".
    const std::string& Name() const { return m_strName; }
    // Whether it is a regular file, and its size when it was opened.
    bool Regular() const { return m_bRegular; }
    std::uint64_t Size() const { return m_nSize; }

  private:
    // Notes the size of a regular file, and where the test seam cuts it (CutInputsForTesting).
    void NoteSize(const std::string& seamPath);

    CFileHandle m_file = kNoFile;
    bool m_bOwned = false;
    std::string m_strName;
    bool m_bRegular = false;
    std::uint64_t m_nSize = 0;  // of a regular file, when it was opened
    std::uint64_t m_nRead = 0;
    std::uint64_t m_nCutAt = UINT64_MAX;
    std::string m_strSeamPath;
};

// An output written to a temporary file beside its target, to be put in its place by the caller
// (see output_set.h). A file that is never put in place leaves nothing behind.
class CReplacingFile : public CByteSink {
  public:
    CReplacingFile() = default;
    ~CReplacingFile() override;

    // Creates the temporary file `temp` for `target`. When the target is a file already, the
    // temporary takes its permissions (its permission bits, on Windows its access list) and,
    // where the system allows, its owner and group from the start, so that a replaced file is
    // never readable by more people than the old one. A target that is a link, or on POSIX
    // systems a file of another user (for root: of a user other than the directory's owner),
    // passes on nothing: the new file is the converting user's, with the usual mode (which such
    // a file's bits narrow).
    // On failure returns false and fills `error`, which names the target. With `ownerOnly`, a
    // new file is its user's alone whatever the umask (on POSIX systems: a spool in a folder all
    // users share).
    bool Create(const std::string& target, const std::string& temp, CError& error,
                bool ownerOnly = false);
    // Writes what is buffered and closes the temporary file, first flushing it to the disk when
    // `sync` is set (throws CFailure on a failure).
    void Finish(bool sync);
    // The temporary is in the target's place now, or belongs to someone else: it is no longer
    // removed when this object goes.
    void Release();
    // Removes the temporary file, if any.
    void Discard();

    const std::string& Target() const { return m_strTarget; }
    const std::string& Temp() const { return m_strTemp; }

  protected:
    void Drain(const unsigned char* data, std::size_t size) override;

  private:
    CFileHandle m_file = kNoFile;
    int m_nSlot = -1;
    std::string m_strTarget;
    std::string m_strTemp;
};

}  // namespace halvic
