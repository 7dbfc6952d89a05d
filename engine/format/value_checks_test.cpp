#include "engine/format/value_checks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>

#include "engine/conversion/warning_texts.h"
#include "engine/format/decoders.h"
#include "tests/support/short_strings.h"

namespace halvic {
namespace {

using testing::ForEachString;

// A content as a warning quotes it: bytes outside printable ASCII as \xHH.
std::string Quoted(const std::string& content) {
    std::string quoted;
    for (char ch : content) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            quoted.push_back(ch);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            quoted += hex;
        }
    }
    return quoted;
}

// A warning names what was written, then what is stored, on one line.
void ExpectWarningShape(const std::string& warning, char tag, const std::string& content) {
    const std::string opening = std::string("<") + tag + ">" + Quoted(content) + " is stored as ";
    EXPECT_EQ(warning.compare(0, opening.size(), opening), 0) << warning;
    EXPECT_EQ(warning.find_first_of("\r\n"), std::string::npos) << warning;
}

// The grid letters' positions as the published 5 x 5 arrangement gives them: columns from the
// west, rows from the south, no I.
int LetterColumn(char letter) {
    return static_cast<int>(kGridLetters.find(letter)) % 5;
}
int LetterRow(char letter) {
    return static_cast<int>(kGridLetters.find(letter)) / 5;
}

TEST(ValueChecksTest, GridRefPredicateAgreesWithTheDecoder) {
    // Every plain form is decoded as written, and draws no warning.
    for (char first : kGridLetters) {
        for (char second : kGridLetters) {
            for (const char* figures : {"000000", "123456", "999999", "090010"}) {
                const std::string written = std::string{first, second} + figures;
                ASSERT_TRUE(GridRefAsWritten(written)) << written;
                EXPECT_EQ(GridRefWarning(written), "") << written;
                std::uint16_t easting = 0, northing = 0;
                ParseGridRef(written, easting, northing);
                const int east = LetterColumn(first) * 5 + LetterColumn(second);
                const int north = LetterRow(first) * 5 + LetterRow(second);
                EXPECT_EQ(easting, east * 1000 + std::stoi(written.substr(2, 3))) << written;
                EXPECT_EQ(northing, north * 1000 + std::stoi(written.substr(5, 3))) << written;
            }
        }
    }
    // Any other content: a warning that quotes it, or none when a plain form stores the same.
    auto check = [](const std::string& content) {
        const std::string warning = GridRefWarning(content);
        if (GridRefAsWritten(content)) {
            EXPECT_EQ(warning, "") << content;
            return;
        }
        if (!warning.empty()) {
            ExpectWarningShape(warning, 'g', content);
            return;
        }
        std::uint16_t easting = 0, northing = 0;
        ParseGridRef(content, easting, northing);
        ASSERT_GE(content.size(), 2u) << content;
        // Silent only for a reference whose letters are grid letters, once in upper case.
        std::string plain{static_cast<char>(std::toupper(content[0])),
                          static_cast<char>(std::toupper(content[1]))};
        ASSERT_TRUE(GridRefAsWritten(plain + "000000")) << content;
        EXPECT_EQ(easting / 1000, LetterColumn(plain[0]) * 5 + LetterColumn(plain[1])) << content;
        EXPECT_EQ(northing / 1000, LetterRow(plain[0]) * 5 + LetterRow(plain[1])) << content;
    };
    for (const std::string letters : {"SU", "Su", "sU", "SI", "S1", "S ", "1S", "VV", "EE"}) {
        ForEachString("07 -", 7, [&](const std::string& rest) { check(letters + rest); });
    }
    ForEachString("SUsI09 -\xE9", 4, check);
}

// The weight a person reads in `content`, when it is separated parts or a plain 0.
bool MeantPounds(const std::string& content, std::uint64_t& pounds) {
    static const std::regex kSeparated(R"(\s*(\d+)\s*[-/:]\s*(\d+)\s*(?:[-/:]\s*(\d+)\s*)?)");
    std::smatch parts;
    if (std::regex_match(content, parts, kSeparated)) {
        const std::uint64_t first = std::stoull(parts[1]);
        const std::uint64_t second = std::stoull(parts[2]);
        pounds = parts[3].matched ? 112 * first + 28 * second + std::stoull(parts[3])
                                  : 112 * first + second;
        // Two parts may be hundredweights and pounds or hundredweights and quarters.
        return parts[3].matched || second == 0;
    }
    pounds = 0;
    return !content.empty() && content.find_first_not_of('0') == std::string::npos;
}

TEST(ValueChecksTest, WeightPredicateAgreesWithTheDecoder) {
    for (int hundredweights : {0, 1, 12, 255}) {
        for (int quarters : {0, 3, 255}) {
            for (int pounds : {0, 27, 255}) {
                for (char separator : {'-', '/', ':'}) {
                    const std::string sep(1, separator);
                    const std::string three = std::to_string(hundredweights) + sep +
                                              std::to_string(quarters) + sep +
                                              std::to_string(pounds);
                    const std::string two =
                        std::to_string(hundredweights) + sep + std::to_string(pounds);
                    EXPECT_TRUE(WeightAsWritten(three)) << three;
                    EXPECT_FALSE(WeightAsWritten(two)) << two;
                    EXPECT_EQ(ParseWeight(three), 112 * hundredweights + 28 * quarters + pounds);
                    EXPECT_EQ(ParseWeight(two), 112 * hundredweights + pounds);
                    EXPECT_EQ(WeightWarning(three), "") << three;
                    EXPECT_EQ(WeightWarning(two).empty(), pounds == 0) << two;
                }
            }
        }
    }
    // Silent exactly when the weight stored is the weight meant.
    ForEachString("0256-/ x", 6, [](const std::string& content) {
        const std::string warning = WeightWarning(content);
        std::uint64_t meant = 0;
        const bool silent =
            content.empty() || (MeantPounds(content, meant) && meant == ParseWeight(content));
        EXPECT_EQ(warning.empty(), silent) << content << ": " << warning;
        if (WeightAsWritten(content)) {
            EXPECT_TRUE(silent) << content;
        }
        if (!warning.empty()) ExpectWarningShape(warning, 't', content);
    });
}

TEST(ValueChecksTest, NumberPredicatesAgreeWithTheDecoder) {
    const struct {
        char m_cTag;
        std::uint32_t m_nLargest;  // the record keeps the low bits of the number read
        bool (*m_asWritten)(std::string_view);
        std::string (*m_warning)(std::string_view);
    } kFields[] = {
        {'@', 65535, RecordNumberAsWritten, RecordNumberWarning},
        {'b', 255, ByteValueAsWritten, ByteValueWarning},
    };
    ForEachString("02356x,\xE9", 5, [&](const std::string& content) {
        const bool digits = content.find_first_not_of("0123456789") == std::string::npos;
        const std::uint64_t value = digits && !content.empty() ? std::stoull(content) : 0;
        for (const auto& field : kFields) {
            const std::uint32_t stored =
                static_cast<std::uint32_t>(ParseDigits(content)) & field.m_nLargest;
            // An empty record number is stored as 0, seldom what was meant.
            const bool meant =
                digits && value <= field.m_nLargest && !(content.empty() && field.m_cTag == '@');
            EXPECT_EQ(field.m_asWritten(content), meant) << content;
            const std::string warning = field.m_warning(content);
            EXPECT_EQ(warning.empty(), field.m_asWritten(content)) << content;
            if (warning.empty()) {
                EXPECT_EQ(stored, value) << content;
                continue;
            }
            ExpectWarningShape(warning, field.m_cTag, content);
            EXPECT_NE(warning.find(" is stored as " + std::to_string(stored) + ":"),
                      std::string::npos)
                << warning;
        }
    });
}

}  // namespace
}  // namespace halvic