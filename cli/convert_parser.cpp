/*
 * Registers the `convert` subcommand on a CLI11 app and binds each option directly to a field of a
 * CConvertCommand, so the command fills in as parsing goes. Validators and the needs/excludes
 * links reject bad combinations and unknown encoding names during the parse, before any option
 * function stores a value. Finish has to run after a successful parse, because it works out the
 * progress flag from the parsed quiet flag and from whether standard error is a terminal. Operands
 * returns INPUT once it has been parsed.
 */
#include "cli/convert_parser.h"

#include "engine/io/file.h"
#include "engine/io/terminal.h"

namespace halvic::cli {

namespace {

// Shown as the subcommand's help footer; status 2 comes from the command line being refused,
// before any conversion runs.
const char* const kConvertExitCodesHelp =
    "Exit status:\n"
    "  0  converted (with --check: the conversion would succeed)\n"
    "  1  the conversion failed (or would fail); no output file was replaced, unless the "
    "message says the new files are in place (--sync: the directory could not be flushed "
    "after they were)\n"
    "  2  the command line was wrong\n";

}  // namespace

CConvertParser::CConvertParser(CLI::App& app) {
    // Every option below writes into m_command, which the parser owns, so Command() holds the
    // values only after app.parse has run.
    m_pApp = app.add_subcommand(
        "convert",
        "Convert INPUT into qxase.qxd and the six table files. The files are replaced only when "
        "all seven have been written.");
    m_pApp
        ->add_option("INPUT", m_command.m_strInput,
                     "The tagged text file ('-' reads standard input)")
        ->required();
    m_pApp
        ->add_option("-o,--output-dir,--output", m_command.m_strOutputDir,
                     "Where the seven files go (default: the current directory)")
        ->type_name("DIR");
    // The quiet option is kept so that --verbose can exclude it; given together, the parse fails
    // with a message naming --verbose, as the test expects.
    auto* quiet = m_pApp->add_flag("-q,--quiet", m_command.m_bQuiet,
                                   "Print no warnings (not with --verbose)");
    m_pApp
        ->add_flag("-v,--verbose", m_command.m_bVerbose,
                   "Print a summary: records, distinct texts, bytes written, time taken (not with "
                   "--quiet)")
        ->excludes(quiet);
    m_pApp->add_flag("--check", m_command.m_bCheck,
                     "Read INPUT and report as a conversion would (warnings, errors, the "
                     "summary with --verbose, the exit status), but write nothing");
    m_pApp
        ->add_flag("--diff", m_command.m_bDiff,
                   "With --check, print what the conversion would change in DIR's set, as "
                   "'halvic diff' shows it")
        ->needs("--check");
    // The ShownEncoding check runs before this function, so ParseEncoding only sees names it
    // accepts; 'utf-16' is refused with "takes latin1, cp1252 or utf-8".
    m_pApp
        ->add_option_function<std::string>(
            "-e,--encoding",
            [this](const std::string& name) { ParseEncoding(name, m_command.m_eDiffEncoding); },
            "With --diff, how the texts' bytes are shown, as 'halvic diff' reads them: cp1252 "
            "(Windows-1252, the default), latin1 or utf-8")
        ->type_name("ENCODING")
        ->check(ShownEncoding())
        ->needs("--diff");
    m_pApp->add_flag("--strict", m_command.m_bStrict,
                     "Fail on any warning: exit status 1 and no file replaced");
    m_pApp->add_flag("--sync", m_command.m_bSync,
                     "Flush the new files to the disk before reporting success, so that a "
                     "power cut afterwards cannot lose them");
    AddWaitOption(*m_pApp, m_command.m_nWaitSeconds, "DIR");
    m_pApp
        ->add_option_function<std::string>(
            "--from",
            [this](const std::string& name) {
                // The result is ignored: the validator below has already refused any name this
                // call would not parse. The test gives "LATIN1" and gets kLatin1.
                halvic::ParseInputEncoding(name, m_command.m_eFrom);
            },
            "How INPUT's texts are read: auto (a byte-order mark decides; without one, UTF-8 "
            "when the input is valid UTF-8 with a character beyond ASCII, else bytes), bytes "
            "(each byte stored as it is), utf-8, utf-16 (little-endian unless a byte-order mark "
            "says otherwise), cp1252 (windows-1252) or latin1 (iso-8859-1). Texts are stored in "
            "Windows-1252, a character it lacks as '?'. Without --from, a file that begins with "
            "a UTF-8 or UTF-16 byte-order mark is read in that encoding, any other as bytes")
        ->type_name("ENCODING")
        ->check(CLI::Validator(
            [](std::string& value) {
                // The CLI11 convention: an empty string accepts the value, and any other string is
                // the error message; the empty description keeps the help free of extra type text.
                halvic::EInputEncoding encoding;
                if (halvic::ParseInputEncoding(value, encoding)) return std::string();
                return "takes auto, bytes, utf-8, utf-16, cp1252 or latin1, not '" + value + "'";
            },
            ""));
    m_pApp->footer(kConvertExitCodesHelp);
}

std::vector<std::string> CConvertParser::Operands() const {
    // Empty when INPUT was never filled, for example when the parse stopped before reaching it.
    if (m_command.m_strInput.empty()) return {};
    return {m_command.m_strInput};
}

std::string CConvertParser::Finish() {
    // Quiet wins regardless of the terminal, so with -q no progress line is shown even on a
    // terminal; an empty return means the command is accepted.
    m_command.m_bProgress = !m_command.m_bQuiet && IsTerminal(StandardError());
    return std::string();
}

}  // namespace halvic::cli
