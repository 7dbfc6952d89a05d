// The command line of `halvic diff`.
#pragma once

#include "cli/command_parser.h"
#include "cli/diff_command.h"

namespace halvic::cli {

class CDiffParser : public CCommandParser {
  public:
    // Adds the command to `app`.
    explicit CDiffParser(CLI::App& app);

    const CDiffCommand& Command() const { return m_command; }
    std::vector<std::string> Operands() const override;
    // Refuses standard input for both sets.
    std::string Finish() override;

  private:
    CDiffCommand m_command;
    std::string m_strFormat = "text";
    std::string m_strEncoding;
};

}  // namespace halvic::cli
