#include "cli/progress_line.h"

#include <chrono>
#include <ostream>

#include "engine/format/field_text.h"
#include "engine/io/interrupts.h"

namespace halvic::cli {

namespace {

// Back to the start of the line, and the line erased.
const char* const kClearLine = "\r\033[K";

// `value` with one decimal, its whole part with thousands separators as every count a person
// reads ("1,234.5").
std::string WithTenths(double value) {
    const auto tenths = static_cast<std::uint64_t>(value * 10 + 0.5);
    return WithThousands(tenths / 10) + "." + static_cast<char>('0' + tenths % 10);
}

std::string Megabytes(std::uint64_t bytes) {
    return WithTenths(static_cast<double>(bytes) / 1e6) + " MB";
}

}  // namespace

std::string ProgressText(std::uint64_t read, std::uint64_t total, double seconds) {
    double rate = seconds > 0 ? static_cast<double>(read) / seconds : 0;
    const std::string speed =
        (rate < 1e7 ? WithTenths(rate / 1e6)
                    : WithThousands(static_cast<std::uint64_t>(rate / 1e6 + 0.5))) +
        " MB/s";
    std::string text =
        Megabytes(read) + (total > 0 ? " of " + Megabytes(total) : " read") + ", " + speed;
    if (total > read && rate > 0) {
        auto left = static_cast<std::uint64_t>(static_cast<double>(total - read) / rate + 0.5);
        text += ", " + (left >= 60 ? WithThousands(left / 60) + " min " : std::string()) +
                std::to_string(left % 60) + " s left";
    }
    return text;
}

CProgressLine::CProgressLine(std::ostream& terminal, const CConvertProgress& progress)
    : m_terminal(terminal), m_progress(progress) {
    try {
        m_thread = std::thread(&CProgressLine::Run, this);
    } catch (const std::system_error&) {
        // No thread, no progress line: the conversion itself does not need one.
    }
}

CProgressLine::~CProgressLine() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_bShown) m_terminal << kClearLine << std::flush;
    SetInterruptText(nullptr);
}

void CProgressLine::Run() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    // A conversion that ends within a second shows nothing.
    if (m_stopped.wait_until(lock, start + std::chrono::seconds(1), [this] { return m_bStop; })) {
        return;
    }
    do {
        std::uint64_t read = m_progress.m_nRead;
        if (read == 0) continue;  // still waiting for another conversion, or for input
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m_terminal << "\rhalvic: " << ProgressText(read, m_progress.m_nTotal, seconds) << "\033[K"
                   << std::flush;
        if (!m_bShown) SetInterruptText(kClearLine);  // an interrupt clears it too
        m_bShown = true;
    } while (!m_stopped.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_bStop; }));
}

}  // namespace halvic::cli
