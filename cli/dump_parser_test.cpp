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
        CLI::App app;
        CDumpParser dump(app);
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        app.parse(reversed);
        const std::string& line = c.args.back();
        EXPECT_EQ(dump.Finish(), c.refused) << line;
        EXPECT_EQ(dump.Command().m_format, c.format) << line;
        EXPECT_EQ(dump.Command().m_encoding, c.encoding) << line;
        EXPECT_EQ(dump.Command().m_cDelimiter, c.delimiter) << line;
    }
}

TEST(DumpParserTest, RecordNumbersAreCheckedAsTheyAreParsed) {
    const struct {
        const char* record;
        std::uint64_t number;  // taken when there is no fault
        const char* fault;     // part of the parse error; "" when none
    } kCases[] = {
        {"1", 1, ""},
        {"9999999999999999999", 9999999999999999999u, ""},
        {"0", 0, "records are numbered from 1"},
        {"-1", 0, "expected a record number, got '-1'"},  // not the largest number
        {"1x", 0, "expected a record number, got '1x'"},
        {"18446744073709551616", 0, "record number 18446744073709551616 is too large"},
    };
    for (const auto& c : kCases) {
        CLI::App app;
        CDumpParser dump(app);
        std::vector<std::string> reversed = {c.record, "--record", "dump"};
        std::string fault;
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& error) {
            fault = error.what();
        }
        if (*c.fault == '\0') {
            EXPECT_EQ(fault, "") << c.record;
            EXPECT_EQ(dump.Command().m_nRecord, c.number) << c.record;
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.record << ": " << fault;
        }
    }
}

}  // namespace
}  // namespace halvic::cli
