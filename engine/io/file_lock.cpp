// What the lock file does alike on every system: waiting for the lock, and what its failures say.
#include "engine/io/file_lock.h"

#include <chrono>
#include <thread>

namespace halvic {

CFileLock::~CFileLock() {
    Release();
}

void CFileLock::Release() {
    // Closing the file lets go of its lock.
    if (m_file != kNoFile) CloseFile(m_file);
    m_file = kNoFile;
}

bool CFileLock::GiveUp(const std::string& path, CError& error) {
    m_bTimedOut = true;
    error = {path, 0, "the lock is held by another process"};
    return false;
}

bool CFileLock::NotALockFile(CError& error, const std::string& path, const char* what) {
    error = {
        path, 0,
        std::string("is ") + what + " where halvic keeps its lock file; remove it and try again"};
    return false;
}

int CFileLock::Retry(const std::function<int(bool block)>& attempt,
                     const std::function<void()>& onWait, int waitSeconds) {
    auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
        // Once said, an endless wait is left to the system; a limited one is asked on.
        const bool block = told && waitSeconds < 0;
        int result = attempt(block);
        if (result != kBusy) return result;
        auto waited = std::chrono::steady_clock::now() - start;
        if (waitSeconds >= 0 && waited >= std::chrono::seconds(waitSeconds)) return kTimedOutCode;
        if (!told && waited >= std::chrono::seconds(1)) {
            told = true;
            if (onWait) onWait();
        } else if (!block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(told ? 50 : 10));
        }
    }
}

}  // namespace halvic
