/*
 * Checks that parsing `convert` options fills CConvertCommand field by field, and that missing
 * prerequisites, excluded pairs, unknown encodings, out-of-range waits and a missing INPUT are
 * refused with a recognizable message.
 */
#include "cli/convert_parser.h"

#include <gtest/gtest.h>

namespace halvic::cli {
namespace {

TEST(ConvertParserTest, FillsTheCommand) {
    CLI::App app;
    CConvertParser convert(app);
    const std::vector<std::string> args = {"convert", "in.txt", "-q",      "-o",     "out",
                                           "--from",  "LATIN1", "--check", "--diff", "-e",
                                           "utf-8",   "--wait", "30"};
    // CLI11's parse overload that takes a vector reads the arguments from its back, so they are
    // given in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    // Finish is called as the program would call it, after the parse; an empty string means
    // nothing was refused.
    EXPECT_EQ(convert.Finish(), "");
    const CConvertCommand& command = convert.Command();
    EXPECT_EQ(command.m_strInput, "in.txt");
    EXPECT_EQ(command.m_strOutputDir, "out");
    EXPECT_TRUE(command.m_bQuiet);
    // Because -q was given, this holds whether or not the test's standard error is a terminal.
    EXPECT_FALSE(command.m_bProgress) << "no progress line without warnings";
    EXPECT_TRUE(command.m_bCheck && command.m_bDiff);
    EXPECT_EQ(command.m_eDiffEncoding, EEncoding::kUtf8);
    EXPECT_EQ(command.m_eFrom, EInputEncoding::kLatin1);
    EXPECT_EQ(command.m_nWaitSeconds, 30);
    EXPECT_EQ(convert.Operands(), std::vector<std::string>{"in.txt"});
}

TEST(ConvertParserTest, RefusesOptionsThatNeedOthersAndUnknownValues) {
    const struct {
        std::vector<std::string> args;
        // Only a substring is compared, so the test does not depend on CLI11's wording around the
        // message.
        const char* fault;  // part of the parse error
    } kCases[] = {
        {{"convert", "in.txt", "--diff"}, "--check"},
        {{"convert", "in.txt", "--check", "-e", "utf-8"}, "--diff"},
        {{"convert", "in.txt", "-q", "-v"}, "--verbose"},
        {{"convert", "in.txt", "--from", "ebcdic"},
         "takes auto, bytes, utf-8, utf-16, cp1252 or latin1, not 'ebcdic'"},
        {{"convert", "in.txt", "--check", "--diff", "-e", "utf-16"},
         "takes latin1, cp1252 or utf-8, not 'utf-16'"},
        {{"convert", "in.txt", "--wait", "-1"}, "takes a number from 0 to 31536000, not '-1'"},
        {{"convert", "in.txt", "--wait", "0x2"}, "takes a number from 0 to 31536000, not '0x2'"},
        {{"convert"}, "INPUT"},
    };
    for (const auto& c : kCases) {
        // A fresh app and parser for each case, since a parsed app keeps the state of its last
        // parse.
        CLI::App app;
        CConvertParser convert(app);
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        try {
            app.parse(reversed);
            // Reached only if the parse accepted the arguments; the last argument labels the case.
            ADD_FAILURE() << c.args.back() << " was taken";
        } catch (const CLI::ParseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos)
                << c.args.back() << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace halvic::cli
