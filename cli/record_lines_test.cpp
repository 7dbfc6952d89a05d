#include "cli/record_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace halvic::cli {
namespace {

// Texts as text and jsonl show them: read as Windows-1252 unless told otherwise, as a conversion
// stores them; a byte not valid in the encoding is \xHH in text, U+FFFD (counted) in jsonl.
TEST(RecordLinesTest, TextsAreShownInTheirEncoding) {
    const struct {
        std::string bytes;
        const CDecoding decoding;
        std::string escaped, json;
        std::uint64_t invalid;
    } kCases[] = {
        {"\x80 \x8C \x93q\x94 caf\xE9", CDecoding(),
         "\"\xE2\x82\xAC \xC5\x92 \xE2\x80\x9Cq\xE2\x80\x9D caf\xC3\xA9\"",
         "\"\xE2\x82\xAC \xC5\x92 \xE2\x80\x9Cq\xE2\x80\x9D caf\xC3\xA9\"", 0},
        {"\x81\x8D\x8F\x90\x9D", CDecoding(), "\"\\x81\\x8D\\x8F\\x90\\x9D\"",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", 5},
        {"\x80 \x9D caf\xE9", CDecoding{EEncoding::kLatin1}, "\"\\x80 \\x9D caf\xC3\xA9\"",
         "\"\\u0080 \\u009D caf\xC3\xA9\"", 0},
        {"caf\xC3\xA9 \x80", CDecoding{EEncoding::kUtf8}, "\"caf\xC3\xA9 \\x80\"",
         "\"caf\xC3\xA9 \xEF\xBF\xBD\"", 1},
        // Controls as bytes or escapes in every encoding; a quote and a backslash escaped.
        {"a\tb\x7F\"\\", CDecoding(), "\"a\\x09b\\x7F\\\"\\\\\"", "\"a\\tb\\u007F\\\"\\\\\"", 0},
    };
    for (const auto& c : kCases) {
        std::string escaped, json;
        AppendEscaped(escaped, c.bytes, c.decoding);
        EXPECT_EQ(escaped, c.escaped) << c.bytes;
        CDecoding decoding = c.decoding;
        AppendJsonString(json, c.bytes, decoding);
        EXPECT_EQ(json, c.json) << c.bytes;
        EXPECT_EQ(decoding.m_nInvalid, c.invalid) << c.bytes;
    }
}

}  // namespace
}  // namespace halvic::cli
