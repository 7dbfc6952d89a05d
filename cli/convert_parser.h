// The command line of `halvic convert`.
#pragma once

#include "cli/command_parser.h"
#include "cli/convert_command.h"

namespace halvic::cli {

class CConvertParser : public CCommandParser {
  public:
    // Adds the command to `app`.
    explicit CConvertParser(CLI::App& app);

    const CConvertCommand& Command() const { return m_command; }
    std::vector<std::string> Operands() const override;
    // Shows the progress line when standard error is a terminal and warnings are wanted.
    std::string Finish() override;

  private:
    CConvertCommand m_command;
};

}  // namespace halvic::cli
