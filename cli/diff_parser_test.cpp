/*
 * Checks that `diff` arguments reach CDiffCommand, with case-insensitive format names, that
 * standard input for both sides is refused by Finish and not by the parse, and that a UTF-16
 * display encoding is refused during the parse.
 */
#include "cli/diff_parser.h"

#include <gtest/gtest.h>

namespace halvic::cli {
namespace {

TEST(DiffParserTest, FillsTheCommandOrRefusesStandardInputTwice) {
    const struct {
        std::vector<std::string> args;
        EDiffFormat format;
        EEncoding encoding;
        bool quiet;
        // An empty string means Finish accepts the command.
        const char* refused;
    } kCases[] = {
        {{"diff", "a", "b"}, EDiffFormat::kText, EEncoding::kCp1252, false, ""},
        {{"diff", "-", "b", "-f", "JSONL", "-e", "latin1", "-q"},
         EDiffFormat::kJsonl,
         EEncoding::kLatin1,
         true,
         ""},
        {{"diff", "-", "-"},
         EDiffFormat::kText,
         EEncoding::kCp1252,
         false,
         "diff reads standard input for OLD or NEW, not both"},
    };
    for (const auto& c : kCases) {
        CLI::App app;
        CDiffParser diff(app);
        // CLI11's vector parse reads from the back, hence the reversal.
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        app.parse(reversed);
        EXPECT_EQ(diff.Finish(), c.refused) << c.args[1];
        EXPECT_EQ(diff.Command().m_show.m_format, c.format) << c.args[1];
        EXPECT_EQ(diff.Command().m_show.m_encoding, c.encoding) << c.args[1];
        EXPECT_EQ(diff.Command().m_show.m_bQuiet, c.quiet) << c.args[1];
        // Both operands come back in order, including "-", even in the refused case.
        EXPECT_EQ(diff.Operands(), (std::vector<std::string>{c.args[1], c.args[2]}));
    }
}

TEST(DiffParserTest, TextsAreNotShownInUtf16) {
    CLI::App app;
    CDiffParser diff(app);
    // Already reversed: the command line is `diff a b -e utf-16`, so the operands are read before
    // the encoding is refused.
    std::vector<std::string> reversed = {"utf-16", "-e", "b", "a", "diff"};
    try {
        app.parse(reversed);
        ADD_FAILURE() << "utf-16 was taken";
    } catch (const CLI::ParseError& error) {
        EXPECT_NE(std::string(error.what()).find("takes latin1, cp1252 or utf-8, not 'utf-16'"),
                  std::string::npos)
            << error.what();
    }
    // What was given before the fault still names the operands in the message.
    EXPECT_EQ(diff.Operands(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace halvic::cli
