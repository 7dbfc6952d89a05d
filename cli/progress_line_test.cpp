/*
 * Checks the line ProgressText makes from bytes read, the total and the seconds so far. A total of
 * 0 leaves out the total and the time left, and reaching the total leaves out the time left.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace halvic::cli {
namespace {

TEST(ProgressTextTest, SaysWhatIsReadHowFastAndHowLongItTakesStill) {
    const struct {
        std::uint64_t read, total;
        double seconds;
        const char* text;
    } kCases[] = {
        {50'000'000, 200'000'000, 1.0, "50.0 MB of 200.0 MB, 50 MB/s, 3 s left"},
        {1'500'000, 0, 2.0, "1.5 MB read, 0.8 MB/s"},
        {2'000'000, 200'000'000, 2.0, "2.0 MB of 200.0 MB, 1.0 MB/s, 3 min 18 s left"},
        {200'000'000, 200'000'000, 4.0, "200.0 MB of 200.0 MB, 50 MB/s"},
        // Counts of a thousand and more with separators, as in every message.
        {1'234'560'000, 98'765'432'100, 1000.0,
         "1,234.6 MB of 98,765.4 MB, 1.2 MB/s, 1,316 min 41 s left"},
        {5'000'000'000, 0, 2.0, "5,000.0 MB read, 2,500 MB/s"},
    };
    // For example, 2,000,000 bytes in 2 s is 1.0 MB/s. The 198 MB left take 198 s at that rate,
    // shown as 3 min 18 s.
    for (const auto& c : kCases)
        EXPECT_EQ(ProgressText(c.read, c.total, c.seconds), c.text);
}

}  // namespace
}  // namespace halvic::cli
