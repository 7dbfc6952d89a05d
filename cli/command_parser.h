// One command's part of the command line: its subcommand on the parser, which fills the
// command's settings, and what is checked once the whole line is parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace halvic::cli {

class CCommandParser {
  public:
    virtual ~CCommandParser() = default;
    CCommandParser(const CCommandParser&) = delete;
    CCommandParser& operator=(const CCommandParser&) = delete;

    // The command's parser, a subcommand of the one it was added to.
    CLI::App* App() const { return m_pApp; }
    // The words given for the command's operands, for the message of a line that did not parse.
    virtual std::vector<std::string> Operands() const = 0;
    // After a parse that chose this command: completes its settings from what was given; returns
    // "" or why the options given do not go together.
    virtual std::string Finish() { return std::string(); }

  protected:
    CCommandParser() = default;

    CLI::App* m_pApp = nullptr;
};

// --wait SECONDS: how long to wait for another conversion into `dir` (as the help names it).
void AddWaitOption(CLI::App& command, int& seconds, const std::string& dir);

// A whole number from `min` to `max` written in decimal digits alone, as a transform: leading
// zeros are dropped, since CLI11's conversion would take "010" as octal; anything else ("0x2",
// " 1", "1.5", "-1") is refused: "takes a number from MIN to MAX, not 'VALUE'".
CLI::Validator DecimalNumber(std::uint64_t min, std::uint64_t max);
// `value` without its leading zeros when it is decimal digits alone ("007" is "7", "000" is
// "0"); otherwise false.
bool DropLeadingZeros(std::string& value);

// The encodings texts are shown in by diff and convert --check --diff: those dump reads them in.
CLI::Validator ShownEncoding();

}  // namespace halvic::cli
