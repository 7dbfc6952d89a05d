// What interrupts do alike on every system: the registry of temporary files they remove, and the
// text they write.
#include "engine/io/interrupts.h"

#include <atomic>
#include <cstring>

namespace halvic {

namespace {

// Temporary file names kept where an interrupt handler can reach them without allocating.
constexpr int kSlots = 32;
constexpr std::size_t kPathMax = 4096;
char g_tempPaths[kSlots][kPathMax];
std::atomic<bool> g_slotUsed[kSlots];
std::atomic<const char*> g_interruptText{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read by a signal handler");

}  // namespace

int RegisterTemporaryFile(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_slotUsed[i].load()) continue;
        std::memcpy(g_tempPaths[i], path.c_str(), path.size() + 1);
        g_slotUsed[i].store(true);
        return i;
    }
    return -1;
}

void UnregisterTemporaryFile(int slot) {
    if (slot >= 0) g_slotUsed[slot].store(false);
}

void SetInterruptText(const char* text) noexcept {
    g_interruptText = text;
}

const char* InterruptText() noexcept {
    return g_interruptText;
}

void RemoveTemporaryFiles() noexcept {
    for (int i = 0; i < kSlots; ++i) {
        if (g_slotUsed[i].load()) RemoveFileNow(g_tempPaths[i]);
    }
}

}  // namespace halvic
