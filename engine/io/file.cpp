// What the files of a conversion do alike on every system.
#include "engine/io/file.h"

#include <atomic>

#include "engine/io/interrupts.h"

namespace halvic {

namespace {

// Constant-initialised: a test variant's seam may set it before main().
std::atomic<std::uint64_t> g_nInputCutAt{UINT64_MAX};

}  // namespace

const char* const kTruncatedReason = "the file was truncated while it was being read";

CInputFile::~CInputFile() {
    Close();
}

void CInputFile::NoteSize(const std::string& seamPath) {
    m_nRead = 0;
    m_nCutAt = UINT64_MAX;
    m_bRegular = RegularFileSize(m_file, m_nSize);
    if (!m_bRegular) return;
    m_strSeamPath = seamPath;
    m_nCutAt = g_nInputCutAt.load();
}

void CutInputsForTesting(std::uint64_t size) {
    g_nInputCutAt.store(size);
}

std::size_t CInputFile::Read(unsigned char* buffer, std::size_t capacity) {
    if (m_nRead >= m_nCutAt) {
        TruncateFile(m_strSeamPath, m_nCutAt);
        m_nCutAt = UINT64_MAX;
    }
    std::size_t n = ReadFromFile(m_file, buffer, capacity, m_strName);
    m_nRead += n;
    // A regular file reads to its end, which lies at least where it lay when it was opened,
    // whatever another program appends meanwhile.
    if (n == 0 && m_bRegular && FilePosition(m_file) < m_nSize)
        throw CFailure({m_strName, 0, kTruncatedReason});
    return n;
}

void CInputFile::Close() {
    if (m_bOwned && m_file != kNoFile) CloseFile(m_file);
    m_file = kNoFile;
    m_bOwned = false;
}

CReplacingFile::~CReplacingFile() {
    Discard();
}

void CReplacingFile::Release() {
    UnregisterTemporaryFile(m_nSlot);
    m_nSlot = -1;
    m_strTemp.clear();
}

void CReplacingFile::Drain(const unsigned char* data, std::size_t size) {
    WriteToFile(m_file, data, size, m_strTarget);
}

}  // namespace halvic
