#include "engine/format/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/io/byte_stream.h"
#include "engine/io/error.h"
#include "engine/text/tag_file.h"
#include "tests/support/hex.h"

namespace halvic {
namespace {

using testing::Hex;
using testing::Unhex;

std::string Written(const std::function<void(CByteSink&)>& write) {
    CMemorySink sink(3);  // a tiny buffer, so that fields cross flushes
    write(sink);
    return Hex(sink.Bytes());
}

TEST(RecordTest, FieldWriters) {
    const struct {
        const char* name;
        std::function<void(CByteSink&)> write;
        std::string hex;
    } kCases[] = {
        {"byte 0", [](CByteSink& s) { WriteByteField(s, 'b', 0); }, ""},
        {"byte 7", [](CByteSink& s) { WriteByteField(s, 'b', 7); }, "02 07"},
        {"word 0", [](CByteSink& s) { WriteWordField(s, 't', 0); }, ""},
        {"word 255", [](CByteSink& s) { WriteWordField(s, 't', 255); }, "14 FF"},
        {"word 256", [](CByteSink& s) { WriteWordField(s, 't', 256); }, "34 00 01"},
        {"word 65535", [](CByteSink& s) { WriteWordField(s, 'e', 65535); }, "25 FF FF"},
        {"long 0", [](CByteSink& s) { WriteLongField(s, '_', 0); }, ""},
        {"long 256", [](CByteSink& s) { WriteLongField(s, '_', 256); }, "3F 00 01"},
        {"long 65535", [](CByteSink& s) { WriteLongField(s, '_', 65535); }, "3F FF FF"},
        {"long 65536", [](CByteSink& s) { WriteLongField(s, '_', 65536); }, "5F 00 00 01 00"},
        {"long -1", [](CByteSink& s) { WriteLongField(s, '_', -1); }, "3F FF FF"},
        {"long -65536", [](CByteSink& s) { WriteLongField(s, '_', -65536); }, ""},
        {"long -65535", [](CByteSink& s) { WriteLongField(s, '_', -65535); }, "1F 01"},
        {"text empty", [](CByteSink& s) { WriteTextField(s, 'l', ""); }, ""},
        {"text A", [](CByteSink& s) { WriteTextField(s, 'l', "A"); }, "6C 41 00"},
        {"text 8-bit", [](CByteSink& s) { WriteTextField(s, 'l', "\xE9"); }, "6C E9 00"},
        {"terminated empty", [](CByteSink& s) { WriteTerminatedText(s, ""); }, "00"},
        {"terminated ab", [](CByteSink& s) { WriteTerminatedText(s, "ab"); }, "61 62 00"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Written(c.write), c.hex) << c.name;
}

TEST(RecordTest, WriteLeavesOutZeroFieldsButNeverTheIdentifiers) {
    CRecord empty;
    EXPECT_EQ(Written([&](CByteSink& s) { empty.Write(s); }),
              "A4 06 00 00 00 00 00 00 00 00 00 00 00 00 00");

    CRecord record;
    record.m_nNumber = 7;
    record.m_strText = "Ab";
    record.m_nWeight = 300;
    record.m_nEasting = 12345;
    record.m_nNorthing = 5;
    record.m_tableIds = {1, 0, 0, 0, 0, 2};
    EXPECT_EQ(Written([&](CByteSink& s) { record.Write(s); }),
              Hex(Unhex("1F 07, 6C 41 62 00, 34 2C 01, 25 39 30, 0E 05, "
                        "A4 06 01 00 00 00 00 00 00 00 00 00 02 00, 00")));
}

// A rule for ReadFields that notes the pairs it is given, as "tag=content".
struct CNotedPairs {
    std::vector<std::string> m_pairs;
    const CRecord* m_pRecord = nullptr;
    void Apply(std::string_view tag, std::string_view content, CRecord& record) {
        m_pairs.push_back(std::string(tag) + "=" + std::string(content));
        m_pRecord = &record;
    }
};

// ReadFields reads one group: the pairs after its "@" up to the next "@", which it hands back to
// the reader, or up to an empty tag or the end of the input, which it does not.
TEST(RecordTest, ReadFieldsReadsOneGroupAndHandsBackTheNextAt) {
    const std::string kLong(510, '1');
    const struct {
        std::string input;  // from the "@" pair that starts the group
        std::int32_t number;
        std::uint16_t stored;
        std::vector<std::string> pairs;
        std::string next;  // the pair the reader hands out next, "" when none
        bool pushedBack;
    } kCases[] = {
        {"<@>1<l>a<c>b<@>2<l>c", 1, 1, {"l=a", "c=b"}, "@=2", true},
        {"<@>1<l>x<l>y", 70000, 4464, {"l=x", "l=y"}, "", false},       // to the end of the input
        {"<@>1<@>2", -1, 65535, {}, "@=2", true},                       // a group with no pair
        {"<@>1<l>a<>junk<@>2", 1, 1, {"l=a"}, "@=2", false},            // an empty tag ends it
        {"<@>1<><l>y", 0, 0, {}, "l=y", false},                         // and is not handed back
        {"<@>1<l>a<@>" + kLong + "2<l>b", 1, 1, {"l=a"}, "@=2", true},  // the last chunk only
    };
    for (const auto& c : kCases) {
        CMemorySource source(c.input);
        CTagFile reader(source);
        std::string_view tag;
        std::string_view content;
        ASSERT_TRUE(reader.ReadTag(tag, content));
        CRecord record;
        CNotedPairs rule;
        record.ReadFields(c.number, reader, rule);
        EXPECT_EQ(record.m_nNumber, c.stored) << c.input;
        EXPECT_EQ(rule.m_pairs, c.pairs) << c.input;
        if (!c.pairs.empty()) {
            EXPECT_EQ(rule.m_pRecord, &record) << c.input;
        }
        EXPECT_EQ(reader.m_bPushedBack != 0, c.pushedBack) << c.input;
        std::string next;
        if (reader.ReadTag(tag, content)) next = std::string(tag) + "=" + std::string(content);
        EXPECT_EQ(next, c.next) << c.input;
    }
}

}  // namespace
}  // namespace halvic
