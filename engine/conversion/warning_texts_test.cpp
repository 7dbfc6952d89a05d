/*
 * Checks the warning builders of warning_texts.h against tables of written contents and the full
 * texts expected, and checks each builder against its fast check from value_checks.h, so that a
 * content the check lets through never gets a warning. SuggestTag is held both by fixed cases and
 * by a sweep of short strings, which checks that every suggestion selects a field and is within
 * one byte of what was written. UnknownTagWarning is checked with TagHoldsBlank on the same tags,
 * since a blank picks the other kind of text. RepeatedNumberWarning and MoreWarnings are checked
 * for their wording, digit grouping and singular form.
 */
#include "engine/conversion/warning_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/format/record.h"
#include "engine/format/value_checks.h"
#include "tests/support/short_strings.h"

namespace halvic {
namespace {

using testing::ForEachString;

// One written content and the whole warning expected for it, compared byte for byte so that any
// change of wording shows here.
struct CCase {
    std::string m_strWritten;
    std::string m_strWarning;  // "" when the value is stored as written
};

// Checks each case in two ways: the builder's text must equal the expected one, and a content that
// `asWritten` accepts must expect "". The other direction is not checked, so a case like
// "SU-123456" can expect "" whatever the check says of it.
void ExpectWarnings(const std::vector<CCase>& cases,
                    const std::function<std::string(std::string_view)>& warning,
                    const std::function<bool(std::string_view)>& asWritten) {
    for (const CCase& c : cases) {
        // Streaming the written content into the failure names the case that broke, since a table
        // gives no line of its own.
        EXPECT_EQ(warning(c.m_strWritten), c.m_strWarning) << c.m_strWritten;
        // Whatever the predicate lets through, the builder must have nothing to say about.
        if (asWritten(c.m_strWritten)) {
            // The expected text is tested rather than the builder's, so a table entry that wrongly
            // expects a warning fails even when the builder agrees with it.
            EXPECT_EQ(c.m_strWarning, "") << c.m_strWritten;
        }
    }
}

// Each text is traced from how the decoder reads a content: "SU 123 456" takes its figures from
// the last six characters, "23 456", so it is stored as SU 023 456. Four figures are spread into
// six as SU120340 for "SU1234", and eight keep the first three of each half, "SU12345678" giving
// SU123567. Without two grid letters to keep, the text offers only the general form.
TEST(WarningTextsTest, GridRefWarnings) {
    ExpectWarnings(
        {
            {"", ""},
            {"SU123456", ""},
            {"VV000000", ""},
            {"EE999999", ""},
            // Read as meant although not in the plain form.
            {"SU-123456", ""},
            {"VV 000 000", ""},
            {"SU", ""},  // the corner of the square, as SU000000
            {"SU 123 456",
             "<g>SU 123 456 is stored as SU 023 456: the figures are read from its last six "
             "characters, \"23 456\"; write <g>SU123456"},
            {"su123456",
             "<g>su123456 is stored as easting 123, northing 50456, a point outside the letter "
             "grid: lower-case letters are not grid letters; write <g>SU123456"},
            {"Su123456",
             "<g>Su123456 is stored as easting 10123, northing 56456, a point outside the letter "
             "grid: lower-case letters are not grid letters; write <g>SU123456"},
            {"vv000000",
             "<g>vv000000 is stored as easting 0, northing 50000, a point outside the letter "
             "grid: lower-case letters are not grid letters; write <g>VV000000"},
            {"su 123 456",
             "<g>su 123 456 is stored as easting 23, northing 50456, a point outside the letter "
             "grid: lower-case letters are not grid letters, and the figures are read from its "
             "last six characters, \"23 456\"; write <g>SU123456"},
            // Four figures name a 1 km square, eight or ten a point finer than the 100 m stored.
            {"SU1234",
             "<g>SU1234 is stored as SU 001 234: the figures are read from its last six "
             "characters, \"SU1234\"; write <g>SU120340"},
            {"SU 12 34",
             "<g>SU 12 34 is stored as SU 012 034: the figures are read from its last six "
             "characters, \" 12 34\"; write <g>SU120340"},
            {"SU12",
             "<g>SU12 is stored as SU 001 012: the figures are read from all of it, \"SU12\"; "
             "write <g>SU100200"},
            {"SU12345678",
             "<g>SU12345678 is stored as SU 345 678: the figures are read from its last six "
             "characters, \"345678\"; write <g>SU123567"},
            {"SU1234567890",
             "<g>SU1234567890 is stored as SU 567 890: the figures are read from its last six "
             "characters, \"567890\"; write <g>SU123678"},
            {"SU\xA0"
             "123\xA0"
             "456",
             "<g>SU\\xA0123\\xA0456 is stored as SU 023 456: the figures are read from its last "
             "six characters, \"23\\xA0456\"; write <g>SU123456"},
            // No plain form to offer.
            {"SI123456",
             "<g>SI123456 is stored as easting 10123, northing 56456, a point outside the letter "
             "grid: I is not a grid letter; write two grid letters and six figures, as in "
             "<g>SU123456"},
            {"123456",
             "<g>123456 is stored as easting 123, northing 50456, a point outside the letter "
             "grid: it does not begin with two grid letters, and the figures are read from its "
             "last six characters, \"123456\"; write two grid letters and six figures, as in "
             "<g>SU123456"},
            {"S",
             "<g>S is stored as no grid reference (easting 0, northing 0): it is too short to "
             "hold two grid letters; write two grid letters and six figures, as in <g>SU123456"},
            {"SU12345",
             "<g>SU12345 is stored as SU 012 345: the figures are read from its last six "
             "characters, \"U12345\"; write two grid letters and six figures, as in "
             "<g>SU123456"},
            {"SUx123456",
             "<g>SUx123456 is stored as SU 123 456: the figures are read from its last six "
             "characters, \"123456\"; write two grid letters and six figures, as in "
             "<g>SU123456"},
        },
        GridRefWarning, GridRefAsWritten);
}

// A weight is hundredweights-quarters-pounds at 112 lb to the cwt and 28 to the qr: 2-1-7 is 224 +
// 28 + 7 = 259 lb, and 400 lb is 3-2-8 (336 + 56 + 8). The stored weight is shown normalised, so
// "12-2/14" reads "2/14" as 214 lb, and 1344 + 214 = 1558 lb is shown as 13-3-18. In "1-2-3-4" the
// last part's digits join to 34, and 112 + 56 + 34 = 202 lb is shown as 1-3-6. Parts wrap at 8
// bits: 300 becomes 44, so 300-0-0 is 44 × 112 = 4928 lb, and the largest weight is 255-255-255,
// 35,955 lb.
TEST(WarningTextsTest, WeightWarnings) {
    ExpectWarnings(
        {
            {"", ""},
            {"12-2-14", ""},
            {"12/2/14", ""},
            {"12:2:14", ""},
            // With one separator the second part is pounds, which may not be what was meant.
            {"12:2",
             "<t>12:2 is stored as 1346 lb (12-0-2): a weight of two parts is read as "
             "hundredweights and pounds; write <t>12-0-2 for 12 cwt 2 lb, or <t>12-2-0 for 12 cwt "
             "2 qr"},
            {"1-2",
             "<t>1-2 is stored as 114 lb (1-0-2): a weight of two parts is read as hundredweights "
             "and pounds; write <t>1-0-2 for 1 cwt 2 lb, or <t>1-2-0 for 1 cwt 2 qr"},
            {"3-0", ""},
            // The writer's own weight, without the unit.
            {"2-1-7 lb",
             "<t>2-1-7 lb is stored as 259 lb (2-1-7): characters other than digits and "
             "separators are skipped; write <t>2-1-7"},
            {"0-0-200", ""},
            {"255-255-255", ""},
            {"007-0-0", ""},
            {"12 - 2 - 14", ""},
            {"0", ""},
            {"0 lb", ""},
            {"14",
             "<t>14 is stored as 0 lb: a weight without a separator (- / or :) is 0; write "
             "<t>0-0-14 for 14 lb or <t>14-0-0 for 14 cwt"},
            {"400",
             "<t>400 is stored as 0 lb: a weight without a separator (- / or :) is 0; write "
             "<t>3-2-8 for 400 lb"},
            {"14 lb",
             "<t>14 lb is stored as 0 lb: a weight without a separator (- / or :) is 0; write "
             "<t>0-0-14"},
            {"3cwt",
             "<t>3cwt is stored as 0 lb: a weight without a separator (- / or :) is 0; write "
             "<t>3-0-0"},
            {"3 cwt 2 qr 14 lb",
             "<t>3 cwt 2 qr 14 lb is stored as 0 lb: a weight without a separator (- / or :) is "
             "0; write <t>3-2-14"},
            {"2 st",
             "<t>2 st is stored as 0 lb: a weight without a separator (- / or :) is 0; write "
             "<t>0-1-0"},
            {"2.1.7",
             "<t>2.1.7 is stored as 0 lb: a weight without a separator (- / or :) is 0; write "
             "<t>2-1-7"},
            {"40000 lb",
             "<t>40000 lb is stored as 0 lb: a weight without a separator (- / or :) is 0; a "
             "weight is at most 35,955 lb (255-255-255)"},
            {"-3",
             "<t>-3 is stored as 3 lb (0-0-3): the leading - is read as a separator, not as a "
             "minus sign; write hundredweights-quarters-pounds, as in <t>12-2-14"},
            {"-1-2-3",
             "<t>-1-2-3 is stored as 51 lb (0-1-23): the leading - is read as a separator, not "
             "as a minus sign; write hundredweights-quarters-pounds, as in <t>12-2-14"},
            {"300-0-0",
             "<t>300-0-0 is stored as 4928 lb (44-0-0): each part is kept to 8 bits, 0 to 255; "
             "write <t>255-180-0 (33,600 lb, no part above 255)"},
            {"256-0-0",
             "<t>256-0-0 is stored as 0 lb: each part is kept to 8 bits, 0 to 255; write "
             "<t>255-4-0 (28,672 lb, no part above 255)"},
            {"999-0-0",
             "<t>999-0-0 is stored as 25872 lb (231-0-0): each part is kept to 8 bits, 0 to 255; "
             "a weight is at most 35,955 lb (255-255-255)"},
            {"12-2/14",
             "<t>12-2/14 is stored as 1558 lb (13-3-18): the second separator is not the first "
             "one again, so \"2/14\" is read as pounds; write <t>12-2-14"},
            {"1-2-3-4",
             "<t>1-2-3-4 is stored as 202 lb (1-3-6): it has more than three parts; write "
             "hundredweights-quarters-pounds, as in <t>12-2-14"},
            {"12--14",
             "<t>12--14 is stored as 1358 lb (12-0-14): a part is empty and counts as 0; write "
             "<t>12-0-14"},
            {"12-2-",
             "<t>12-2- is stored as 1400 lb (12-2-0): a part is empty and counts as 0; write "
             "<t>12-2-0"},
            {"1.5-0-0",
             "<t>1.5-0-0 is stored as 1680 lb (15-0-0): characters other than digits and "
             "separators are skipped; write hundredweights-quarters-pounds, as in <t>12-2-14"},
        },
        WeightWarning, WeightAsWritten);
}

// Record numbers wrap at 16 bits rather than stopping at 65535: 70000 − 65536 = 4464, and
// 99999999999 leaves 59391. Digits are read only up to the first byte of 0x80 or above, which is
// why "12\xE93" is stored as 12.
TEST(WarningTextsTest, NumberWarnings) {
    ExpectWarnings(
        {
            {"", "<@> is stored as 0: it holds no digit; write a record number as digits alone"},
            {"101", ""},
            {"0101", ""},
            {"65535", ""},
            {"70000",
             "<@>70000 is stored as 4464: a record number is kept to 16 bits, so 65535 is the "
             "largest"},
            {"65536",
             "<@>65536 is stored as 0: a record number is kept to 16 bits, so 65535 is the "
             "largest"},
            {"A101",
             "<@>A101 is stored as 101: characters other than digits are skipped; write a record "
             "number as digits alone"},
            {"1,01",
             "<@>1,01 is stored as 101: characters other than digits are skipped; write a record "
             "number as digits alone"},
            {"x", "<@>x is stored as 0: it holds no digit; write a record number as digits alone"},
            {"A70000",
             "<@>A70000 is stored as 4464: characters other than digits are skipped, and a record "
             "number is kept to 16 bits, so 65535 is the largest; write a record number as digits "
             "alone"},
            // The digits end at the first byte of 0x80 or above.
            {"12\xE9"
             "3",
             "<@>12\\xE93 is stored as 12: characters other than digits are skipped, and the "
             "digits after the byte \\xE9 are not read; write a record number as digits alone"},
            {"99999999999",
             "<@>99999999999 is stored as 59391: a record number is kept to 16 "
             "bits, so 65535 is the largest"},
        },
        RecordNumberWarning, RecordNumberAsWritten);
    // The <b> value wraps the same way at 8 bits, 300 − 256 = 44, and skips non-digits, so "1.5"
    // is read as 15.
    ExpectWarnings(
        {
            {"", ""},
            {"255", ""},
            {"300", "<b>300 is stored as 44: a <b> value is kept to 8 bits, so 255 is the largest"},
            {"1.5",
             "<b>1.5 is stored as 15: characters other than digits are skipped; write a <b> value "
             "as digits alone"},
        },
        ByteValueWarning, ByteValueAsWritten);
}

// Fixed cases cover each way a tag may be near a field's: case, blanks, and one byte inserted,
// left out or replaced. They also cover ties, which give "" ("x", "lb"), closing tags, and tags
// too long or not ASCII.
TEST(WarningTextsTest, SuggestTag) {
    const struct {
        std::string m_strTag;
        std::string m_strMeant;
    } kCases[] = {
        {"L", "l"},   {"G", "g"},     {"T", "t"},  {"M", "m"},  {" l", "l"},        {"b\n", "b"},
        {"gg", "g"},  {"ll", "l"},    {"l1", "l"}, {"@@", "@"}, {"@1", "@"},        {"mx", "m"},
        {"AN", "an"}, {"x", ""},      {"1", "l"},  {"lb", ""},  {"mn", ""},         {"/l", ""},
        {"xyz", ""},  {"manicx", ""}, {"", ""},    {" ", ""},   {"a long tag", ""}, {"\xC9", ""},
    };
    // The tag is streamed into a failure, as in ExpectWarnings.
    for (const auto& c : kCases)
        EXPECT_EQ(SuggestTag(c.m_strTag), c.m_strMeant) << c.m_strTag;

    // Whatever is suggested selects a field, and is near what was written.
    ForEachString("lbgtmaics@LX/ 1", 3, [](const std::string& tag) {
        // The alphabet mixes tag letters, "@", upper case, a digit, a space and "/", so the sweep
        // reaches case slips, blanks and closing tags as well as one-letter slips.
        const std::string meant = SuggestTag(tag);
        if (meant.empty()) return;
        // "@" is allowed on its own, beside any tag that ChooseField maps to a field kind other
        // than kNone, since it begins a record rather than selecting a field.
        EXPECT_TRUE(meant == "@" || ChooseField(meant).m_eKind != CFieldChoice::kNone) << tag;
        // A suggestion may be at most one byte longer than the tag, for a byte left out.
        EXPECT_LE(meant.size(), tag.size() + 1) << tag;
        // Spaces are taken off the tag's length first, so " l" giving "l" passes: 1 + 1 ≥ 2 − 1.
        // The subtraction cannot wrap, as the count of spaces is never more than the size.
        EXPECT_GE(meant.size() + 1, tag.size() - std::count(tag.begin(), tag.end(), ' ')) << tag;
    });
}

// The warning names what the record keeps, taken from the field the suggested tag selects, and it
// adds "did you mean" only when SuggestTag finds a tag. A cut tag is shown with "..." and gets no
// suggestion. A blank tag names any tag lost inside it, and shows control bytes as \x09, \x0D and
// \x0A.
TEST(WarningTextsTest, TagWarnings) {
    const struct {
        std::string m_strTag;
        // Whether only the first bytes of the tag were kept; the cut cases here are 32 bytes long.
        bool m_bCut;
        std::string m_strWarning;
    } kCases[] = {
        {"x", false,
         "tag <x> selects no field, so no field changed: the record keeps its values from before"},
        {"L", false,
         "tag <L> selects no field, so no field changed: the record keeps its text from before; "
         "did you mean <l>?"},
        {"gg", false,
         "tag <gg> selects no field, so no field changed: the record keeps its grid reference "
         "from before; did you mean <g>?"},
        {"T", false,
         "tag <T> selects no field, so no field changed: the record keeps its weight from "
         "before; did you mean <t>?"},
        {" b", false,
         "tag < b> selects no field, so no field changed: the record keeps its <b> value from "
         "before; did you mean <b>?"},
        {"IC", false,
         "tag <IC> selects no field, so no field changed: the record keeps its <i> value from "
         "before; did you mean <ic>?"},
        {"@@", false,
         "tag <@@> selects no field, so no record begins there: the tags after it change the "
         "record before; did you mean <@>?"},
        {"/l", false,
         "tag </l> selects no field, so no field changed; a field needs no closing tag: its "
         "content runs up to the next tag"},
        // A cut tag is no slip of one key.
        {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", true,
         "tag <LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL...> selects no field, so no field changed: the "
         "record keeps its values from before"},
        // "cost < 5 pounds<b>3": the text ends at "cost", and the <b> is lost in the tag.
        {" 5 pounds<b", false,
         "tag < 5 pounds<b> holds a space, so it is probably a < inside a content: the content "
         "before it was cut at the <, and the bytes up to the next > were read as this tag, so "
         "the <b> among them was lost with its content; a content cannot hold a <: write it "
         "another way, such as \"less than\""},
        {" 5\r\n<@", false,
         "tag < 5\\x0D\\x0A<@> holds a line break, so it is probably a < inside a content: the "
         "content before it was cut at the <, and the bytes up to the next > were read as this "
         "tag, so the <@> among them was lost and no record begins there; a content cannot hold "
         "a <: write it another way, such as \"less than\""},
        {"a\tb", false,
         "tag <a\\x09b> holds a tab, so it is probably a < inside a content: the content before "
         "it was cut at the <, and the bytes up to the next > were read as this tag, whose "
         "content was ignored; a content cannot hold a <: write it another way, such as \"less "
         "than\""},
        {" and more than thirty-two bytes", true,
         "tag < and more than thirty-two bytes...> holds a space, so it is probably a < inside a "
         "content: the content before it was cut at the <, and the bytes up to the next > were "
         "read as this tag, whose content was ignored; a content cannot hold a <: write it "
         "another way, such as \"less than\""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UnknownTagWarning(c.m_strTag, c.m_bCut), c.m_strWarning) << c.m_strTag;
        // TagHoldsBlank treats every byte up to 0x20 as blank, so comparing it with these four
        // characters holds only because the cases contain no other control byte.
        EXPECT_EQ(TagHoldsBlank(c.m_strTag),
                  c.m_strTag.find_first_of(" \t\r\n") != std::string::npos)
            << c.m_strTag;
    }
}

// Counts in MoreWarnings are grouped by commas every three digits, 1234 giving "1,234". A count of
// 1 takes the singular and "here" in place of "the first here". The unknown-tag text quotes
// kListedTags, 100.
TEST(WarningTextsTest, RepeatedNumbersAndCounts) {
    // The line given is the first record's; the caller adds the repeat's own line.
    EXPECT_EQ(RepeatedNumberWarning(101, 4),
              "record number 101 again, first at line 4; each record with it is stored");
    const struct {
        EWarningKind m_eKind;
        std::uint64_t m_nCount;
        std::string m_strWarning;
    } kCases[] = {
        {EWarningKind::kGridRef, 1234,
         "1,234 more grid references are stored otherwise than written, the first here"},
        {EWarningKind::kGridRef, 1, "1 more grid reference is stored otherwise than written, here"},
        {EWarningKind::kWeight, 2,
         "2 more weights are stored otherwise than written, the first here"},
        {EWarningKind::kRecordNumber, 1000000,
         "1,000,000 more record numbers are stored otherwise than written, the first here"},
        {EWarningKind::kByteValue, 7,
         "7 more <b> values are stored otherwise than written, the first here"},
        {EWarningKind::kUnknownTag, 8999900,
         "8,999,900 more tags select no field and changed nothing, the first here; only the "
         "first 100 distinct ones are listed"},
        {EWarningKind::kRepeatedNumber, 12,
         "12 more record numbers repeat an earlier one, the first here"},
    };
    // MoreWarnings is checked only for its text; which line counts as "here" is up to the caller.
    for (const auto& c : kCases)
        EXPECT_EQ(MoreWarnings(c.m_eKind, c.m_nCount), c.m_strWarning);
}

}  // namespace
}  // namespace halvic
