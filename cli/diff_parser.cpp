/*
 * Registers the `diff` subcommand. OLD, NEW and the quiet flag go straight into a CDiffCommand,
 * while the format and encoding are held as strings until Finish runs. Finish has to run after the
 * parse: it refuses standard input for both sides, then turns the strings into the enum values.
 * Operands reports whichever operands were filled, even after a failed parse.
 */
#include "cli/diff_parser.h"

namespace halvic::cli {

namespace {

// Status 1 means the sets differ, not a failure, so scripts can tell difference from trouble.
const char* const kDiffExitCodesHelp =
    "Exit status:\n"
    "  0  no difference\n"
    "  1  the sets differ\n"
    "  2  trouble: a set could not be read or converted, the output could not be written, or the "
    "command line was wrong\n";

}  // namespace

CDiffParser::CDiffParser(CLI::App& app) {
    m_pApp = app.add_subcommand(
        "diff",
        "Show what differs between the sets OLD and NEW: records added, removed and changed, "
        "matched by their number in order (the second record numbered 12 with the second), then "
        "a summary. Each is a directory holding the seven files, or a tagged text file read as "
        "'convert --check' reads it ('-' reads standard input).");
    m_pApp->add_option("OLD", m_command.m_strOld, "The set before")->required();
    m_pApp->add_option("NEW", m_command.m_strNew, "The set after")->required();
    // With ignore_case, the transform replaces the value with the listed spelling, so "JSONL" is
    // stored as "jsonl" and Finish can compare it exactly; the empty description keeps the set out
    // of the help.
    m_pApp
        ->add_option("-f,--format", m_strFormat,
                     "text (the default): a line per record added (+) or removed (-) as dump "
                     "shows it, and per record changed (~) its number and each field changed as "
                     "old \xE2\x86\x92 new; jsonl: one JSON object per difference, then one "
                     "with the summary")
        ->type_name("FORMAT")
        ->transform(CLI::IsMember({"text", "jsonl"}, CLI::ignore_case).description(""));
    m_pApp
        ->add_option("-e,--encoding", m_strEncoding,
                     "How texts' bytes are read, as dump reads them: cp1252 (Windows-1252, the "
                     "default), latin1 or utf-8")
        ->type_name("ENCODING")
        ->check(ShownEncoding());
    m_pApp->add_flag("-q,--quiet", m_command.m_show.m_bQuiet, "Print only the summary");
    m_pApp->footer(kDiffExitCodesHelp);
}

std::vector<std::string> CDiffParser::Operands() const {
    std::vector<std::string> operands;
    // Skips an empty operand, so when the parse stops early only the operands actually read are
    // returned.
    for (const std::string* operand : {&m_command.m_strOld, &m_command.m_strNew}) {
        if (!operand->empty()) operands.push_back(*operand);
    }
    return operands;
}

std::string CDiffParser::Finish() {
    // Checked before the format and encoding are applied, so a refused command keeps the defaults
    // of CDiffShow.
    if (m_command.m_strOld == "-" && m_command.m_strNew == "-")
        return "diff reads standard input for OLD or NEW, not both";
    m_command.m_show.m_format = m_strFormat == "jsonl" ? EDiffFormat::kJsonl : EDiffFormat::kText;
    // The result is ignored: ShownEncoding has already refused any name this call would not parse.
    if (!m_strEncoding.empty()) ParseEncoding(m_strEncoding, m_command.m_show.m_encoding);
    return std::string();
}

}  // namespace halvic::cli
