/*
 * Runs a typed-name conversion on a worker thread, or inline when no thread can start. The worker
 * stores the outcome and then sets the done flag. The dialog's thread polls Done, Waiting,
 * ShowProgress and Permille, and reads Outcome only after Done. The destructor joins the worker.
 */
#include "app/background_conversion.h"

#include <algorithm>
#include <system_error>

namespace halvic::app {

CBackgroundConversion::CBackgroundConversion(const std::string& typed, EReading reading) {
    try {
        m_worker = std::thread([this, typed, reading] { Run(typed, reading); });
    } catch (const std::system_error&) {
        // std::thread throws system_error when no thread can be created; the conversion then runs
        // here, so Done is already true when the constructor returns.
        Run(typed, reading);
    }
}

CBackgroundConversion::~CBackgroundConversion() {
    if (m_worker.joinable()) m_worker.join();
}

void CBackgroundConversion::Run(const std::string& typed, EReading reading) {
    m_outcome = ConvertTypedName(
        typed, [this] { m_bWaited = true; }, &m_progress, reading);
    // Set only after m_outcome is stored, so a thread that sees Done also sees the whole outcome.
    m_bDone = true;
}

bool CBackgroundConversion::ShowProgress() {
    if (m_progress.m_nRead == 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_bReading) {  // a second of reading, not of waiting for another conversion
        m_bReading = true;
        m_readingSince = now;
    }
    return now - m_readingSince >= std::chrono::seconds(1);
}

int CBackgroundConversion::Permille() const {
    const std::uint64_t total = m_progress.m_nTotal;
    if (total == 0) return -1;
    // For example, 512 of 1000 bytes read gives 512, while a full read gives 1000, which is capped
    // to 999.
    return static_cast<int>(std::min<std::uint64_t>(999, m_progress.m_nRead * 1000 / total));
}

}  // namespace halvic::app
