// The command line of `halvic dump`.
#pragma once

#include "cli/command_parser.h"
#include "cli/dump_command.h"

namespace halvic::cli {

class CDumpParser : public CCommandParser {
  public:
    // Adds the command to `app`.
    explicit CDumpParser(CLI::App& app);

    const CDumpCommand& Command() const { return m_command; }
    std::vector<std::string> Operands() const override;
    // Refuses an option that does not fit the format.
    std::string Finish() override;

  private:
    CDumpCommand m_command;
    // As given, until Finish reads them: the misfits are named as they were written.
    std::string m_strFormat = "text";
    std::string m_strEncoding;
    std::string m_strDelimiter;
};

}  // namespace halvic::cli
