// The warnings of what a conversion stores otherwise than written: contents that the fast checks
// beside the decoders (engine/format/value_checks.h) refuse, tags that select no field, record
// numbers seen again, characters a decoder stored as "?". Built only for the warnings shown, off
// the readers' loops. A builder decodes a content as the record does and returns "" when the value
// stored is the value meant after all (`12 - 2 - 14`, `SU-123456`).
//
// Warnings are texts without the input's name and line, which the caller adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text/input_encoding.h"

namespace halvic {

// A tag that holds a space, a tab or a line break: selecting no field, it is almost always a `<`
// written inside a content, which the reader takes for the start of a tag.
inline bool TagHoldsBlank(std::string_view tag) {
    for (char ch : tag) {
        if (static_cast<unsigned char>(ch) <= 0x20) return true;
    }
    return false;
}

// The warnings of contents stored otherwise than written, or "" when the value stored is the one
// meant after all. `content` is the content as the reader hands it out. A record number or b value
// that its predicate refuses always has a warning.
std::string GridRefWarning(std::string_view content);
std::string WeightWarning(std::string_view content);
// Whether those two are not "", told without building the warning: for the contents that are only
// counted. Fast twins of the builders, held by ConversionTest.AgreesWithAPlainReferenceConversion
// and the conversion fuzz target, whose reference builds every warning it counts.
bool GridRefWarns(std::string_view content);
bool WeightWarns(std::string_view content);
std::string RecordNumberWarning(std::string_view content);
std::string ByteValueWarning(std::string_view content);

// The tag meant by `tag`, a tag that selects no field, when it differs from one that does (or from
// "@") only in case, in blanks around it, or by one byte inserted, left out or replaced: "L" gives
// "l", "gg" "g", "@@" "@", "mx" "m" (a one-letter tag goes before the longer pieces of "manics").
// "" when there is no such tag, or more than one as near ("x", "lb"), or `tag` is long or a
// closing tag ("/l").
std::string SuggestTag(std::string_view tag);

// The warning of a tag that selects no field (`cut`: only its first bytes were kept). A tag that
// holds a blank and suggests no other is taken for a `<` inside a content: BlankTagWarning.
std::string UnknownTagWarning(std::string_view tag, bool cut);
std::string BlankTagWarning(std::string_view tag, bool cut);

// The warning of a record number that an earlier record, at `firstLine`, has too.
std::string RepeatedNumberWarning(std::uint16_t number, std::uint64_t firstLine);

// The kinds of warnings, each shown in full for its first kShownPerKind cases and then counted.
enum class EWarningKind : std::uint8_t {
    kGridRef,
    kWeight,
    kRecordNumber,
    kByteValue,
    kUnknownTag,  // counts the uses of tags beyond the distinct ones listed
    kRepeatedNumber,
    // A decoded input's characters stored as "?", by CDecodingFault::EKind.
    kUnmappable,
    kInvalidUtf8,
    kOddLength,
    kLoneSurrogate,
};
inline constexpr std::size_t kWarningKinds = 10;

inline constexpr std::uint64_t kShownPerKind = 10;

// Distinct tags that select no field listed with their warnings (CTagNotes); the uses of any other
// are only counted.
inline constexpr std::size_t kListedTags = 100;

// The last warning of a kind: `count` more cases than were shown, the first of them on the line
// the caller gives it.
std::string MoreWarnings(EWarningKind kind, std::uint64_t count);

// The kind of warning of what a decoder stored as "?", and the warning.
EWarningKind DecodingWarningKind(const CDecodingFault& fault);
std::string DecodingWarning(const CDecodingFault& fault);

// The warning of an input stored as it is that holds UTF-8 beyond ASCII, the first such `text`.
std::string Utf8LookAlikeWarning(std::string_view text);

}  // namespace halvic
