/*
 * Registers the dump subcommand's operand and options with a CLI::App and checks each value as it
 * is parsed. The format, encoding and delimiter are kept as text until Finish turns them into the
 * CDumpCommand. After a successful parse, Finish refuses options that are valid alone but do not
 * fit the chosen format. Operands gives DIR back to the usage-error message when the parse fails.
 */
#include "cli/dump_parser.h"

namespace halvic::cli {

namespace {

// The footer of dump's help; the three numbers are kExitOk, kExitFailed and kExitUsage.
const char* const kDumpExitCodesHelp =
    "Exit status:\n"
    "  0  every record was printed\n"
    "  1  a file is missing or bad (the records before the fault were printed), there is no "
    "record N, the output could not be written or memory ran out\n"
    "  2  the command line was wrong\n";

}  // namespace

CDumpParser::CDumpParser(CLI::App& app) {
    m_pApp = app.add_subcommand(
        "dump",
        "Print the records of qxase.qxd in DIR, one line each, in file order and numbered from 1, "
        "with the texts of the six table files. Files that a conversion cannot have written are "
        "reported with the file, the byte offset and the fault; the records before it are still "
        "printed.");
    m_pApp->add_option("DIR", m_command.m_strDir,
                       "The directory holding the seven files (default: the current directory)");
    // IsMember with ignore_case, used as a transform, replaces the value with the listed member,
    // so "-f CSV" reaches m_strFormat as "csv". Finish compares that spelling and quotes it in its
    // refusals.
    m_pApp
        ->add_option("-f,--format", m_strFormat,
                     "text (the default): readable lines, control characters and bytes not valid "
                     "in the encoding as \\xHH, a backslash as \\\\ and a quote as \\\"; jsonl: "
                     "one JSON object per line; csv: RFC 4180 with a header row. text, jsonl and "
                     "csv write UTF-8; tagged: the tagged text that converts back into the same "
                     "seven files, byte for byte")
        ->type_name("FORMAT")
        ->transform(
            CLI::IsMember({"text", "jsonl", "csv", "tagged"}, CLI::ignore_case).description(""));
    // A check, unlike a transform, leaves the value as written, so m_strEncoding keeps "UTF-8" and
    // Finish parses it again; the encoding parsed here is thrown away.
    m_pApp
        ->add_option("-e,--encoding", m_strEncoding,
                     "With --format text, jsonl or csv, how texts' bytes are read: cp1252 "
                     "(Windows-1252, as a conversion stores them; the default), latin1 (ISO "
                     "8859-1) or utf-8. In text, a byte that is not valid stays \\xHH; in jsonl "
                     "and csv it becomes U+FFFD and a warning counts them. With --format tagged, "
                     "what the texts are written in: cp1252 (the default), the bytes as they are; "
                     "utf-8 or utf-16, after a byte-order mark, which a conversion reads back into "
                     "the same files")
        ->type_name("ENCODING")
        ->check(CLI::Validator(
            [](std::string& value) {
                EEncoding encoding;
                if (ParseEncoding(value, encoding)) return std::string();
                return "takes latin1, cp1252, utf-8 or utf-16, not '" + value + "'";
            },
            ""));
    m_pApp->add_flag("--bom", m_command.m_bByteOrderMark,
                     "With --format csv, begin with a UTF-8 byte-order mark, so that spreadsheet "
                     "programs on Windows read the accents as UTF-8");
    m_pApp
        ->add_option("--delimiter", m_strDelimiter,
                     "With --format csv, what separates the fields: ',' (the default), ';' (for "
                     "spreadsheet programs whose locale separates lists with ';') or tab. A field "
                     "holding it is quoted")
        ->type_name("DELIMITER")
        ->check(CLI::Validator(
            [](std::string& value) {
                char delimiter;
                if (ParseCsvDelimiter(value, delimiter)) return std::string();
                return "takes ',', ';' or 'tab', not '" + value + "'";
            },
            ""));
    AddWaitOption(*m_pApp, m_command.m_nWaitSeconds, "DIR");
    // This is a transform, so rewriting value changes what CLI11 converts: "010" reaches the
    // unsigned conversion as "10", and "0009999999999999999999" as nineteen digits.
    m_pApp
        ->add_option("-r,--record", m_command.m_nRecord,
                     "Print only record N (from 1; not with --number)")
        ->type_name("N")
        ->transform(CLI::Validator(
            [](std::string& value) {
                // Decimal digits only: the conversion to an unsigned number would take "-1" as
                // the largest number, and "010" as octal.
                std::string digits = value;
                // Any non-digit refuses the value, as with "0x2", " 1" or "-1"; "000" comes back
                // as "0", so zero in any spelling gets the next message.
                if (!DropLeadingZeros(digits))
                    return std::string("expected a record number, got '" + value + "'");
                if (digits == "0") return std::string("records are numbered from 1");
                // Nor would it notice a number too large for 64 bits.
                if (digits.size() > 19) return "record number " + value + " is too large";
                value = digits;
                return std::string();
            },
            ""));
    // DecimalNumber bounds --number to 0..65535, and -1 stays the default that prints every
    // number. The excludes call makes the parse itself refuse --record together with --number.
    m_pApp
        ->add_option("-n,--number", m_command.m_nNumber,
                     "Print only the records whose number is N (all of them; not with --record)")
        ->type_name("N")
        ->transform(DecimalNumber(0, 65535))
        ->excludes("--record");
    m_pApp->footer(kDumpExitCodesHelp);
}

// On a failed parse, main passes these operands to the usage-error message; an empty m_strDir
// means no DIR was given.
std::vector<std::string> CDumpParser::Operands() const {
    if (m_command.m_strDir.empty()) return {};
    return {m_command.m_strDir};
}

std::string CDumpParser::Finish() {
    m_command.m_format = m_strFormat == "csv"      ? EDumpFormat::kCsv
                         : m_strFormat == "jsonl"  ? EDumpFormat::kJsonl
                         : m_strFormat == "tagged" ? EDumpFormat::kTagged
                                                   : EDumpFormat::kText;
    // The return values are ignored because the checks already accepted these strings. An empty
    // string leaves the CDumpCommand defaults (cp1252 and ',').
    if (!m_strEncoding.empty()) ParseEncoding(m_strEncoding, m_command.m_encoding);
    if (!m_strDelimiter.empty()) ParseCsvDelimiter(m_strDelimiter, m_command.m_cDelimiter);
    // Each later test overwrites misfit, so only one option is named. With --bom, --delimiter ';'
    // and --format jsonl all given, --delimiter is reported; utf-16 outranks both.
    const char* misfit = nullptr;  // an option that does not fit the format
    if (m_command.m_bByteOrderMark && m_command.m_format != EDumpFormat::kCsv) misfit = "--bom";
    if (!m_strDelimiter.empty() && m_command.m_format != EDumpFormat::kCsv) misfit = "--delimiter";
    if (m_command.m_encoding == EEncoding::kUtf16 && m_command.m_format != EDumpFormat::kTagged)
        misfit = "--encoding utf-16";
    if (misfit != nullptr)
        return misfit + std::string(" cannot be combined with --format ") + m_strFormat;
    // m_nNumber >= 0 catches "-n 0" too, since 0 is a valid number and only -1 means unset.
    // --record and --number never both arrive here because of excludes.
    if (m_command.m_format == EDumpFormat::kTagged &&
        (m_command.m_nRecord != 0 || m_command.m_nNumber >= 0)) {
        // Some records alone do not convert back into the same files.
        return std::string("--") + (m_command.m_nRecord != 0 ? "record" : "number") +
               " cannot be combined with --format tagged";
    }
    // An empty string tells main that the options fit; otherwise main prints the refusal and exits
    // with kExitUsage.
    return std::string();
}

}  // namespace halvic::cli
