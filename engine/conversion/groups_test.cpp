#include "engine/conversion/groups.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/conversion_checks.h"
#include "tests/support/short_strings.h"

namespace halvic {
namespace {

// Applies <tag>content to a fresh record, with the readers of the usual forms or only the
// decoders' general steps: the record, and how many warnings were noted.
struct CApplied {
    CRecord m_record;
    std::size_t m_nWarnings = 0;
};
CApplied Apply(std::string_view tag, std::string_view content, bool usualForms) {
    // One reader for every call, which only asks it for the tag's line: a reader's buffers
    // made for each of some 300,000 pairs made this test take minutes under the sanitizers.
    static CMemorySource s_source("");
    static const CTagFile s_reader(s_source);
    const CTagFile& reader = s_reader;
    CGroupNotes notes;
    CApplied applied;
    if (usualForms) {
        ApplyField<true>(tag, content, reader, 0, applied.m_record, notes);
    } else {
        ApplyField<false>(tag, content, reader, 0, applied.m_record, notes);
    }
    std::vector<CWarning> warnings;
    notes.m_values.AddWarnings("in.txt", warnings);
    applied.m_nWarnings = warnings.size();
    return applied;
}

// Every string of up to `longest` bytes over `alphabet`.
std::vector<std::string> Strings(const std::string& alphabet, std::size_t longest) {
    std::vector<std::string> all;
    testing::ForEachString(alphabet, longest,
                           [&](const std::string& text) { all.push_back(text); });
    return all;
}

// A value field and a record number are decoded, and warned of, as their plain rules say, whatever
// shortcut the loop over the pairs takes for the usual forms, and without any.
TEST(GroupsTest, ValueFieldsFollowThePlainRules) {
    for (bool usual : {true, false}) {
        SCOPED_TRACE(usual ? "with the usual forms' readers" : "with the general steps alone");
        std::vector<std::string> weights = Strings("029-/", 7);
        for (const std::string& more : Strings("15:x ", 5))
            weights.push_back(more);
        for (const char* written :
             {"255-255-255", "256-0-0", "300-1-1", "1-300-1", "1-1-300", "999-9", "0-0-0",
              "12-2/14", "1234-1-1", "01-02-003", "012-1-1"})
            weights.push_back(written);
        for (const std::string& weight : weights) {
            const CApplied applied = Apply("t", weight, usual);
            ASSERT_EQ(applied.m_record.m_nWeight, ParseWeight(weight)) << weight;
            const bool warns = !WeightAsWritten(weight) && WeightWarns(weight);
            ASSERT_EQ(applied.m_nWarnings, warns ? 1u : 0u) << weight;
        }

        std::vector<std::string> references = Strings("SIe9", 8);
        for (char east : kGridLetters) {
            for (char north : kGridLetters)
                references.push_back(std::string{east, north} + "123456");
        }
        for (const char* written : {"SU123456", "VV000000", "EE999999", "su123456", "SU12345",
                                    "SU1234567", "SU 12345", "IU123456", "AB12345x"})
            references.push_back(written);
        for (const std::string& reference : references) {
            const CApplied applied = Apply("g", reference, usual);
            std::uint16_t easting = 0;
            std::uint16_t northing = 0;
            ParseGridRef(reference, easting, northing);
            ASSERT_EQ(applied.m_record.m_nEasting, easting) << reference;
            ASSERT_EQ(applied.m_record.m_nNorthing, northing) << reference;
            const bool warns = !GridRefAsWritten(reference) && GridRefWarns(reference);
            ASSERT_EQ(applied.m_nWarnings, warns ? 1u : 0u) << reference;
        }

        std::vector<std::string> numbers = Strings("059x ", 4);
        for (const char* written :
             {"255", "256", "65535", "65536", "99999", "100000", "000255", "4294967296"})
            numbers.push_back(written);
        for (const std::string& number : numbers) {
            const CApplied applied = Apply("b", number, usual);
            ASSERT_EQ(applied.m_record.m_nBValue, static_cast<std::uint8_t>(ParseDigits(number)))
                << number;
            ASSERT_EQ(applied.m_nWarnings, ByteValueAsWritten(number) ? 0u : 1u) << number;

            CRecord record;
            CValueNotes notes;
            if (usual) {
                StartRecord(number, 1, record, notes);
            } else {
                record.m_nNumber =
                    static_cast<std::uint16_t>(RecordNumber<false>(number, 1, notes));
            }
            ASSERT_EQ(record.m_nNumber, static_cast<std::uint16_t>(ParseDigits(number))) << number;
            std::vector<CWarning> warnings;
            notes.AddWarnings("in.txt", warnings);
            ASSERT_EQ(warnings.size(), RecordNumberAsWritten(number) ? 0u : 1u) << number;
        }
    }
}

// A part's loop over the pairs hands out the groups the plain loop reads with CRecord::ReadFields,
// where the reader's blocks end anywhere.
TEST(GroupsTest, ReadGroupsAgreesWithReadFields) {
    const std::string kLong(510, '1');
    std::vector<std::string> inputs = {
        "",
        "<@>1<l>a<c>b<@>2<l>c",
        "<@>1<>junk<@>2<l>y",         // an empty tag ends a group; the next "@" starts one
        "<@>1<><l>y<@>2",             // after an empty tag, anything but "@" stops
        "<@>1<l>a<>",                 // an empty tag at the end of the input
        "<@>1<l>a<",                  // a '<' at the end: no pair
        "<@>1<@>2<@>",                // groups without pairs, the last "@" at the end
        "<l>x<@>1",                   // a first tag other than "@"
        "<@>1<x\n>y<@>2<ab",          // a tag with a line break; one left unclosed
        "<@>1<l>a<@>" + kLong + "2",  // a pushed-back "@" gives its last chunk only
        "<@>1<l>a<@>" + kLong + "\n2<c>x",
        "<@>1\r\n<l>" + kLong + kLong + "\r\n<" + std::string(40, 'm') + ">z\n<@>2",
    };
    std::mt19937 random(20261213);
    for (int i = 0; i < 100; ++i)
        inputs.push_back(testing::RandomConversionInput(random));
    for (const std::string& input : inputs) {
        for (std::size_t block : {std::size_t{1} << 18, std::size_t{7}, std::size_t{511}}) {
            for (std::size_t step : {SIZE_MAX, std::size_t{3}}) {
                ASSERT_EQ(testing::GroupsDifference(input, block, step), "")
                    << "block " << block << ", step " << step << ": " << input.substr(0, 60);
            }
        }
    }
}

}  // namespace
}  // namespace halvic
