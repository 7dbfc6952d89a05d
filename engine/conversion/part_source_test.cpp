#include "engine/conversion/part_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/text/tag_file.h"

namespace halvic {
namespace {

// Groups over several blocks of the rest (2 MB each), none of them repeating with the block size.
std::string LargeInput() {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < 7 * (std::size_t{1} << 20) + 12345; ++i)
        bytes += "<@>" + std::to_string(i) + "\n<l>text " + std::to_string(i * 7919) + "\n";
    return bytes;
}

// Parts cut at group starts, then the rest read or lent after a part that would reach too far:
// every byte once, in order, and how far the reading has got told as it goes (a stream as it is
// read, an input in memory as its parts are joined and its rest lent).
TEST(PartSourceTest, PartsAndTheRestGiveEveryByteOnceAndTellHowFarTheyGot) {
    const std::string input = LargeInput();
    CPartSizes sizes;
    sizes.m_nPartSize = 100000;
    sizes.m_nLargestPart = 1 << 20;
    // A run without group starts longer than the largest part ends the parts.
    const std::string bytes = input.substr(0, 300000) + std::string(3 << 20, 'x') + input;
    for (bool inMemory : {true, false}) {
        CMemorySource stream(bytes, 70000);
        std::unique_ptr<CPartSource> source;
        if (inMemory) {
            source = std::make_unique<CMemoryParts>(bytes, sizes);
        } else {
            source = std::make_unique<CStreamParts>(stream, sizes);
        }
        std::vector<std::uint64_t> reached;
        source->OnReached([&reached](std::uint64_t end) { reached.push_back(end); });
        std::string joined;
        CPartBytes part;
        CPartSource::EResult result;
        while ((result = source->Next(part)) == CPartSource::kPart) {
            if (!joined.empty()) {
                EXPECT_EQ(FindPartStart(bytes, joined.size()), joined.size()) << inMemory;
            }
            joined.append(part.m_bytes);
            EXPECT_EQ(part.m_nEnd, joined.size());
            source->Done(part);
            source->Joined(part.m_nEnd);
        }
        ASSERT_EQ(result, CPartSource::kTooFar) << inMemory;
        const std::size_t partsEnd = joined.size();
        EXPECT_GT(partsEnd, 0u) << inMemory;
        EXPECT_LE(partsEnd, 300000u) << inMemory;
        CByteSource& rest = source->Rest();
        if (inMemory) {
            ASSERT_TRUE(rest.Lends());
            for (std::string_view block = rest.Lend(); !block.empty(); block = rest.Lend())
                joined.append(block);
        } else {
            unsigned char buffer[100000];
            for (std::size_t n; (n = rest.Read(buffer, sizeof buffer)) != 0;)
                joined.append(reinterpret_cast<const char*>(buffer), n);
        }
        EXPECT_TRUE(joined == bytes) << inMemory;
        ASSERT_FALSE(reached.empty());
        EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end())) << inMemory;
        EXPECT_EQ(reached.back(), bytes.size()) << inMemory;
    }
}

// A group longer than a part's usual buffer but shorter than the largest part, across where a
// part would end: its part reads on until a group starts, in reads of any size, and every byte
// comes once.
TEST(PartSourceTest, APartWhoseEndLiesFarOnReadsOnToIt) {
    CPartSizes sizes;
    sizes.m_nPartSize = 100000;
    sizes.m_nLargestPart = 1 << 20;
    const std::string input = LargeInput().substr(0, 2 << 20);
    const std::string bytes =
        input.substr(0, 90000) + "<@>long\n<l>" + std::string(500000, 'y') + "\n" + input;
    for (std::size_t readSize : {std::size_t{1000}, std::size_t{70000}, bytes.size()}) {
        CMemorySource stream(bytes, readSize);
        CStreamParts source(stream, sizes);
        std::string joined;
        std::size_t longest = 0;
        CPartBytes part;
        CPartSource::EResult result;
        while ((result = source.Next(part)) == CPartSource::kPart) {
            joined.append(part.m_bytes);
            longest = std::max(longest, part.m_bytes.size());
            EXPECT_EQ(FindPartStart(bytes, joined.size()), joined.size()) << readSize;
            source.Done(part);
        }
        EXPECT_EQ(result, CPartSource::kEnd) << readSize;
        EXPECT_TRUE(joined == bytes) << readSize;
        EXPECT_GT(longest, 500000u) << readSize;
    }
}

}  // namespace
}  // namespace halvic
