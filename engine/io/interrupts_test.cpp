#include "engine/io/interrupts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#endif

namespace halvic {
namespace {

namespace fs = std::filesystem;

// What an interrupt removes: the temporaries registered and not yet unregistered, nothing else.
TEST(InterruptsTest, RemovesTheTemporaryFilesStillRegistered) {
    testing::CScratchDir scratch("halvic-interrupts");
    const fs::path kept = scratch.Path() / "kept.tmp";
    const fs::path left = scratch.Path() / "left.tmp";
    const fs::path other = scratch.Path() / "other";
    for (const fs::path& path : {kept, left, other})
        testing::WriteFile(path, "x");
    const int keptSlot = RegisterTemporaryFile(kept.string());
    const int leftSlot = RegisterTemporaryFile(left.string());
    ASSERT_GE(keptSlot, 0);
    ASSERT_GE(leftSlot, 0);
    EXPECT_NE(keptSlot, leftSlot);
    UnregisterTemporaryFile(keptSlot);  // in its target's place now

    RemoveTemporaryFiles();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(other));
    UnregisterTemporaryFile(leftSlot);

    // A name too long for the room kept for it is not registered at all.
    EXPECT_EQ(RegisterTemporaryFile(std::string(5000, 'a')), -1);
    UnregisterTemporaryFile(-1);  // what a failed registration hands back is harmless
}

#ifndef _WIN32
int g_nDelivered = 0;
extern "C" void CountSignal(int) {
    ++g_nDelivered;
}

// The interrupt that comes while it is held waits, and comes once it is let go of: at the end of
// the holder, or, when that keeps it held, at ReleaseInterrupts.
TEST(InterruptsTest, AnInterruptWaitsWhileItIsHeld) {
    struct sigaction counting {};
    counting.sa_handler = CountSignal;
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGTERM, &counting, &old), 0);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept held" : "let go of at the end");
        g_nDelivered = 0;
        {
            CInterruptsHeld held;
            EXPECT_FALSE(held.Pending());
            pthread_kill(pthread_self(), SIGTERM);
            EXPECT_TRUE(held.Pending());
            EXPECT_EQ(g_nDelivered, 0);
            if (keep) held.KeepHeld();
        }
        EXPECT_EQ(g_nDelivered, keep ? 0 : 1);
        ReleaseInterrupts();
        EXPECT_EQ(g_nDelivered, 1);
    }
    sigaction(SIGTERM, &old, nullptr);
}
#endif

}  // namespace
}  // namespace halvic
