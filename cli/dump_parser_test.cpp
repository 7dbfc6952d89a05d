/*
 * Drives CDumpParser through a fresh CLI::App for each table row. The first test checks what
 * Finish fills in and what it refuses; the other two check the per-value checks, which throw
 * CLI::ParseError while parsing. A Finish refusal is compared in full, but only part of a parse
 * error's text is matched. Failure output names the row's argument so the row can be found.
 */
#include "cli/dump_parser.h"

#include <gtest/gtest.h>

namespace halvic::cli {
namespace {

TEST(DumpParserTest, FillsTheCommandOrRefusesWhatDoesNotFitTheFormat) {
    const struct {
        std::vector<std::string> args;
        EDumpFormat format;
        EEncoding encoding;
        char delimiter;
        const char* refused;  // what Finish says, "" when the options go together
    } kCases[] = {
        {{"dump"}, EDumpFormat::kText, EEncoding::kCp1252, ',', ""},
        {{"dump", "-f", "CSV", "--delimiter", "tab", "--bom"},
         EDumpFormat::kCsv,
         EEncoding::kCp1252,
         '\t',
         ""},
        {{"dump", "-f", "jsonl", "-e", "UTF-8"}, EDumpFormat::kJsonl, EEncoding::kUtf8, ',', ""},
        {{"dump", "-f", "tagged", "-e", "utf-16"},
         EDumpFormat::kTagged,
         EEncoding::kUtf16,
         ',',
         ""},
        {{"dump", "--bom"},
         EDumpFormat::kText,
         EEncoding::kCp1252,
         ',',
         "--bom cannot be combined with --format text"},
        {{"dump", "-f", "jsonl", "--delimiter", ";"},
         EDumpFormat::kJsonl,
         EEncoding::kCp1252,
         ';',
         "--delimiter cannot be combined with --format jsonl"},
        {{"dump", "-f", "csv", "-e", "utf-16"},
         EDumpFormat::kCsv,
         EEncoding::kUtf16,
         ',',
         "--encoding utf-16 cannot be combined with --format csv"},
        {{"dump", "-f", "tagged", "-r", "2"},
         EDumpFormat::kTagged,
         EEncoding::kCp1252,
         ',',
         "--record cannot be combined with --format tagged"},
        {{"dump", "-f", "tagged", "-n", "0"},
         EDumpFormat::kTagged,
         EEncoding::kCp1252,
         ',',
         "--number cannot be combined with --format tagged"},
    };
    for (const auto& c : kCases) {
        // A new app and parser for each row, so no option set by an earlier row carries over into
        // m_command.
        CLI::App app;
        CDumpParser dump(app);
        // The vector form of CLI::App::parse takes the arguments last first, hence the reversal;
        // "dump" ends up at the back and is read first.
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        // There is no try here: every row must parse, and its refusal comes from Finish alone.
        app.parse(reversed);
        const std::string& line = c.args.back();
        EXPECT_EQ(dump.Finish(), c.refused) << line;
        // The fields are checked even when Finish refuses, because it sets format, encoding and
        // delimiter before it looks for a misfit; jsonl with ';' keeps ';'.
        EXPECT_EQ(dump.Command().m_format, c.format) << line;
        EXPECT_EQ(dump.Command().m_encoding, c.encoding) << line;
        EXPECT_EQ(dump.Command().m_cDelimiter, c.delimiter) << line;
    }
}

TEST(DumpParserTest, RecordNumbersAreCheckedAsTheyAreParsed) {
    // The twenty-digit case is 2^64, one past the largest uint64. Leading zeros past nineteen
    // digits are accepted, since they are dropped before the length check.
    const struct {
        const char* record;
        std::uint64_t number;  // taken when there is no fault
        const char* fault;     // part of the parse error; "" when none
    } kCases[] = {
        {"1", 1, ""},
        {"010", 10, ""},  // leading zeros are decimal, not octal
        {"0009999999999999999999", 9999999999999999999u, ""},
        {"9999999999999999999", 9999999999999999999u, ""},
        {"0", 0, "records are numbered from 1"},
        {"000", 0, "records are numbered from 1"},
        {"0x2", 0, "expected a record number, got '0x2'"},
        {" 1", 0, "expected a record number, got ' 1'"},
        {"-1", 0, "expected a record number, got '-1'"},  // not the largest number
        {"1x", 0, "expected a record number, got '1x'"},
        {"18446744073709551616", 0, "record number 18446744073709551616 is too large"},
    };
    for (const auto& c : kCases) {
        CLI::App app;
        CDumpParser dump(app);
        // Built already reversed, so it reads "dump --record VALUE".
        std::vector<std::string> reversed = {c.record, "--record", "dump"};
        std::string fault;
        try {
            // The record transform's messages surface here as a CLI::ParseError, and only a
            // substring of what() is compared.
            app.parse(reversed);
        } catch (const CLI::ParseError& error) {
            fault = error.what();
        }
        // m_nRecord is compared only for an accepted value.
        if (*c.fault == '\0') {
            EXPECT_EQ(fault, "") << c.record;
            EXPECT_EQ(dump.Command().m_nRecord, c.number) << c.record;
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.record << ": " << fault;
        }
    }
}

// --wait and --number take decimal digits alone, whatever C's conversions would make of the rest.
TEST(DumpParserTest, NumbersAreDecimalDigitsAlone) {
    // The limits of --wait (31536000) and --number (65535) are each tested one past the bound. The
    // empty value and one too long for any integer are refused too.
    const struct {
        const char* option;
        const char* value;
        int taken;  // -1 when refused
    } kCases[] = {
        {"--wait", "0", 0},
        {"--wait", "010", 10},  // not 8
        {"--wait", "09", 9},    // not refused as bad octal
        {"--wait", "0000000000000000000000031536000", 31536000},
        {"--wait", "31536001", -1},
        {"--wait", "0x2", -1},
        {"--wait", " 1", -1},
        {"--wait", "1 ", -1},
        {"--wait", "1.5", -1},
        {"--wait", "-1", -1},
        {"--wait", "+1", -1},
        {"--wait", "1e3", -1},
        {"--wait", "", -1},
        {"--wait", "99999999999999999999999", -1},
        {"--number", "010", 10},
        {"--number", "65535", 65535},
        {"--number", "65536", -1},
        {"--number", "0x10", -1},
        {"--number", "-0", -1},
        {"--number", "\t7", -1},
    };
    for (const auto& c : kCases) {
        CLI::App app;
        CDumpParser dump(app);
        std::vector<std::string> reversed = {c.value, c.option, "dump"};
        std::string fault;
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& error) {
            fault = error.what();
        }
        const std::string name = std::string(c.option) + " '" + c.value + "'";
        // A refusal must quote the value exactly as given: "not ''" for the empty value, and "not
        // '\t7'" with the tab itself.
        if (c.taken < 0) {
            // The message names the value as it was given.
            EXPECT_NE(fault.find(std::string("not '") + c.value + "'"), std::string::npos)
                << name << ": " << fault;
            continue;
        }
        EXPECT_EQ(fault, "") << name;
        const CDumpCommand& command = dump.Command();
        // One table serves both options; the row's option picks which field should hold the taken
        // value.
        EXPECT_EQ(std::string(c.option) == "--wait" ? command.m_nWaitSeconds : command.m_nNumber,
                  c.taken)
            << name;
    }
}

}  // namespace
}  // namespace halvic::cli
