#include "engine/io/threads.h"

#include <atomic>

namespace halvic {

namespace {

// Constant-initialised: a test variant's seam may set it before main().
std::atomic<long> g_nAllowed{-1};

}  // namespace

bool ThreadStartRefusedForTesting() {
    long allowed = g_nAllowed.load();
    for (;;) {
        if (allowed < 0) return false;
        if (allowed == 0) return true;
        if (g_nAllowed.compare_exchange_weak(allowed, allowed - 1)) return false;
    }
}

void SetThreadStartsAllowedForTesting(long allowed) {
    g_nAllowed.store(allowed < 0 ? -1 : allowed);
}

}  // namespace halvic
