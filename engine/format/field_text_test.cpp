/*
 * Checks the text forms of field values: tag display, thousands grouping and counts, weights, and
 * grid references. Most tests sweep whole ranges and read the written text back through
 * ParseWeight and ParseGridRef from decoders.h. The round trips show that each written content
 * decodes to the value it was written for. They also show that WeightContent refuses exactly the
 * weights above 35,955 lb.
 */
#include "engine/format/field_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/format/decoders.h"

namespace halvic {
namespace {

// The cases sit at the escape boundaries: a byte-order mark above 0x7F, the backslash shown as
// \x5C, control bytes below 0x20, and 0x7F itself.
TEST(FieldTextTest, ShowsTagsWithUnprintableBytesInHex) {
    const struct {
        const char* tag;
        bool cut;
        const char* shown;
    } kCases[] = {
        {"l", false, "<l>"},
        {"", false, "<>"},
        {"a b", false, "<a b>"},
        {"\xEF\xBB\xBF@", false, "<\\xEF\\xBB\\xBF@>"},
        {"back\\slash", false, "<back\\x5Cslash>"},
        {"\r\n\t", false, "<\\x0D\\x0A\\x09>"},
        {"\x7F", false, "<\\x7F>"},
        {"abcdefgh", true, "<abcdefgh...>"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ShowTag(c.tag, c.cut), c.shown) << c.tag;
    // Built with its length, the view keeps the zero byte, where a plain C string would end.
    EXPECT_EQ(ShowTag(std::string_view("a\0b", 3), false), "<a\\x00b>");
}

// The largest 64-bit value checks grouping over all twenty digits.
TEST(FieldTextTest, GroupsThousandsWithCommas) {
    const struct {
        std::uint64_t number;
        const char* shown;
    } kCases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {65535, "65,535"},
        {8999900, "8,999,900"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(WithThousands(c.number), c.shown);
    // Zero takes the plural noun.
    EXPECT_EQ(Counted(0, "record", "records"), "0 records");
    EXPECT_EQ(Counted(1, "record", "records"), "1 record");
    EXPECT_EQ(Counted(1000, "byte", "bytes"), "1,000 bytes");
}

TEST(FieldTextTest, ShowsWeightsInHundredweightsQuartersAndPounds) {
    EXPECT_EQ(WeightInCwt(1414), "12-2-14");
    EXPECT_EQ(WeightInCwt(0), "0-0-0");
    EXPECT_EQ(WeightInCwt(27), "0-0-27");
    // 65535 = 585*112 + 15, so the hundredweights here go past 255, which the loop below stays
    // clear of.
    EXPECT_EQ(WeightInCwt(65535), "585-0-15");
    // The inverse of the decoder wherever the hundredweights fit its 8 bits.
    for (unsigned pounds = 0; pounds < 256 * 112; ++pounds) {
        // Below 256*112 = 28672 lb the hundredweights stay under 256, the 8 bits ParseWeight
        // keeps, so reading the text back gives the same pounds.
        ASSERT_EQ(ParseWeight(WeightInCwt(static_cast<std::uint16_t>(pounds))), pounds);
    }
}

// For 20123, 5920: e=20 and n=5 give letter indexes 1*5+4=9 (U) and 0*5+0=0 (V).
TEST(FieldTextTest, ShowsGridReferencesInsideTheLetterGrid) {
    const struct {
        std::uint16_t easting, northing;
        const char* reference;  // nullptr: outside the grid
    } kCases[] = {
        {14123, 6456, "SU 123 456"}, {0, 0, "VV 000 000"}, {24999, 24999, "EE 999 999"},
        {20123, 5920, "UV 123 920"}, {25000, 0, nullptr},  {0, 25000, nullptr},
        {65535, 65535, nullptr},
    };
    for (const auto& c : kCases) {
        std::string reference;
        bool inside = GridReference(c.easting, c.northing, reference);
        EXPECT_EQ(inside, c.reference != nullptr) << c.easting << " " << c.northing;
        // The text is compared only when a reference was expected, so a point accepted in error is
        // never compared with nullptr.
        if (inside && c.reference) {
            EXPECT_EQ(reference, c.reference);
        }
    }
    // The inverse of the decoder on every pair of square letters.
    for (std::uint16_t e = 0; e < 25; ++e) {
        for (std::uint16_t n = 0; n < 25; ++n) {
            // The figures vary by square, (e*37)%1000 east and 999-n north, so each square's
            // digits differ and reach 999.
            std::uint16_t easting = static_cast<std::uint16_t>(e * 1000 + (e * 37) % 1000);
            std::uint16_t northing = static_cast<std::uint16_t>(n * 1000 + 999 - n);
            std::string reference;
            ASSERT_TRUE(GridReference(easting, northing, reference));
            std::uint16_t parsedEasting = 0;
            std::uint16_t parsedNorthing = 0;
            std::string typed = reference;  // as typed in a <g> tag: no spaces
            // The decoder reads two letters and then six figures, so the spaces GridReference adds
            // are removed first.
            typed.erase(std::remove(typed.begin(), typed.end(), ' '), typed.end());
            ParseGridRef(typed, parsedEasting, parsedNorthing);
            EXPECT_EQ(parsedEasting, easting) << reference;
            EXPECT_EQ(parsedNorthing, northing) << reference;
        }
    }
}

// The content GridContent writes need not match the original text, since several letter pairs can
// reach one point; only the decoded point must match.
TEST(FieldTextTest, EveryPointAGridReferenceGivesHasOne) {
    // Every content of two letters, grid or not, and figures at the ends of their range.
    const std::string letters = std::string(kGridLetters) + "I";
    for (char a : letters) {
        for (char b : letters) {
            // The figure sets sit at the ends of their range, so they exercise the 0 and 999
            // bounds of both figure checks.
            for (const char* figures : {"000000", "999999", "000999", "999000", "500250"}) {
                std::string reference = std::string{a, b} + figures;
                std::uint16_t easting = 0, northing = 0;
                ParseGridRef(reference, easting, northing);
                std::string content;
                ASSERT_TRUE(GridContent(easting, northing, content)) << reference;
                std::uint16_t e2 = 0, n2 = 0;
                ParseGridRef(content, e2, n2);
                EXPECT_EQ(e2, easting) << reference << " -> " << content;
                EXPECT_EQ(n2, northing) << reference << " -> " << content;
            }
        }
    }
}

// The loop covers every 16-bit weight. A content exists only up to 255*112 + 255*28 + 255 = 35955,
// and each one written must decode back to its weight.
TEST(FieldTextTest, EveryWeightUpTo35955PoundsHasATag) {
    std::string content;
    for (unsigned pounds = 0; pounds <= 65535; ++pounds) {
        bool written = WeightContent(static_cast<std::uint16_t>(pounds), content);
        ASSERT_EQ(written, pounds <= 35955) << pounds;
        if (written) {
            ASSERT_EQ(ParseWeight(content), pounds) << content;
        }
    }
}

}  // namespace
}  // namespace halvic
