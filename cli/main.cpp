// halvic: converts tagged text into the record file and the six table files. The program's
// entry point is in main_posix.cpp or main_windows.cpp, which hand the arguments over as UTF-8.
#include "cli/main.h"

#include <CLI/CLI.hpp>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/command_parser.h"
#include "cli/convert_parser.h"
#include "cli/diff_parser.h"
#include "cli/dump_parser.h"
#include "cli/exit_codes.h"
#include "cli/usage.h"
#include "cli/usage_error.h"
#include "engine/io/file.h"
#include "engine/io/interrupts.h"
#include "engine/io/licence.h"

namespace {

using namespace halvic::cli;

const char* const kExitCodesHelp =
    "Exit status:\n"
    "  0  converted (or nothing was asked for)\n"
    "  1  the conversion failed; no output file was replaced (dump: a file is missing or bad, "
    "or there is no record N)\n"
    "  2  the command line was wrong\n"
    "diff, as diff and cmp: 0 the sets are the same, 1 they differ, 2 trouble (a set could not "
    "be read or converted, the output could not be written, or the command line was wrong).\n"
    "\n"
    // Paragraphs are single lines, wrapped to the terminal's width as they are printed.
    "Run without arguments, halvic asks for one file name and converts it into the current "
    "directory. 'halvic help COMMAND' shows the help of a command.\n";

// Everything but main's guards: parses the command line and runs the command.
int Run(int argc, char** argv, ECommandLine conventions);

}  // namespace

int halvic::cli::Main(int argc, char** argv, ECommandLine conventions) {
    // An interrupted conversion removes its temporary files; the targets are never touched.
    halvic::CleanUpOnInterrupt();

    try {
        return Run(argc, argv, conventions);
    } catch (const std::bad_alloc&) {
        std::cerr << "halvic: error: out of memory\n";
        return kExitFailed;
    }
}

namespace {

// Windows' own conventions: "/?" asks for help, and a '"' inside an argument is a quote that cmd
// passed on (a folder written "C:\\out\\" escapes its closing quote). Returns false when it
// reported such a quote.
bool TakeWindowsConventions(int argc, char** argv) {
    static char help[] = "--help";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "/?") argv[i] = help;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strchr(argv[i], '"') == nullptr) continue;
        std::string_view command = argv[1];
        std::cerr << "halvic: error: " << QuoteInArgumentMessage(argv[i]) << "\nRun 'halvic "
                  << (command == "convert" || command == "dump" ? argv[1] + std::string(" ")
                                                                : std::string())
                  << "--help' for more information.\n";
        return false;
    }
    return true;
}

// The program's options, set before the commands' parsers are added, which take them.
struct CProgramOptions {
    CProgramOptions()
        : m_app(
              "halvic converts a tagged text file into the record file qxase.qxd and the six "
              "table files qxm.qxd, qxa.qxd, qxn.qxd, qxi.qxd, qxc.qxd and qxs.qxd.",
              "halvic") {
        // A path that begins with '/' is a path on every system, not an option: options are "-x"
        // and "--long" everywhere.
        m_app.allow_windows_style_options(false);
        // A flag takes no value: "--strict=3" is a mistake to report, not a way to write --strict.
        m_app.option_defaults()->disable_flag_override();
        m_app.set_version_flag("--version", "halvic " HALVIC_VERSION);
        m_app.footer(kExitCodesHelp);
        m_app.formatter(std::make_shared<CHelpFormatter>());
        m_app.require_subcommand(1);
    }
    CLI::App m_app;
};

// The commands' parsers, and the program's options around them.
class CCommandLine : private CProgramOptions {
  public:
    CCommandParser* ParserOf(std::string_view name) {
        for (CCommandParser* parser : m_parsers) {
            if (parser->App()->get_name() == name) return parser;
        }
        return nullptr;
    }

    // "halvic help [COMMAND]", as "halvic [COMMAND] --help".
    int Help(int argc, char** argv) {
        if (argc > 3) {
            std::cerr << "halvic: error: help takes one COMMAND at most, and got " << (argc - 2)
                      << "\nRun 'halvic --help' for more information.\n";
            return kExitUsage;
        }
        const std::string_view word = argc == 3 ? argv[2] : "--help";
        CCommandParser* sub = ParserOf(word);
        if (sub == nullptr && word != "--help" && word != "-h") return UnknownCommand(argv[2]);
        std::cout << WrapHelp(sub ? sub->App()->help("halvic") : m_app.help(), HelpWidth());
        return kExitOk;
    }

    // A first word that is no command is named, with the commands there are and the one that
    // was probably meant, rather than reported as a missing command.
    static int UnknownCommand(const std::string& first) {
        std::cerr << "halvic: error: unknown command '" << first << "'\n";
        std::error_code ignored;
        std::string nearest = NearestName(first, {"convert", "diff", "dump", "help"});
        if (std::filesystem::is_regular_file(std::filesystem::u8path(first), ignored)) {
            std::cerr << "Did you mean 'halvic convert " << first << "'?\n";
        } else if (!nearest.empty()) {
            std::cerr << "Did you mean '" << nearest << "'?\n";
        }
        std::cerr << "The commands are convert, diff, dump and help. Run 'halvic --help' for more "
                     "information.\n";
        return kExitUsage;
    }

    // Parses the arguments and runs the command they name.
    int Parse(int argc, char** argv) {
        const std::string first = argv[1];
        try {
            m_app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            std::cout << WrapHelp(m_app.help(), HelpWidth());
            return kExitOk;
        } catch (const CLI::CallForAllHelp&) {
            std::cout << WrapHelp(m_app.help("", CLI::AppFormatMode::All), HelpWidth());
            return kExitOk;
        } catch (const CLI::CallForVersion&) {
            std::cout << "halvic " HALVIC_VERSION "\n" << halvic::LicenceLine("halvic") << "\n";
            return kExitOk;
        } catch (const CLI::ParseError& error) {
            return ParseFailed(error, ParserOf(first));
        }
        for (CCommandParser* parser : m_parsers) {
            if (!parser->App()->parsed()) continue;
            const std::string misfit = parser->Finish();
            if (misfit.empty()) break;
            std::cerr << "halvic: error: " << misfit << "\nRun 'halvic "
                      << parser->App()->get_name() << " --help' for more information.\n";
            return kExitUsage;
        }
        if (m_convert.App()->parsed()) return RunConvert(m_convert.Command(), std::cerr);
        CDescriptorSink out(halvic::StandardOutput(), "standard output");
        if (m_diff.App()->parsed()) return RunDiff(m_diff.Command(), out, std::cerr);
        if (m_dump.App()->parsed()) return RunDump(m_dump.Command(), out, std::cerr);
        return kExitUsage;
    }

  private:
    // The parser's refusal in the program's words, with an option that was probably meant.
    int ParseFailed(const CLI::ParseError& error, CCommandParser* parser) {
        CLI::App* sub = parser ? parser->App() : nullptr;
        std::vector<std::string> extras = sub ? sub->remaining() : m_app.remaining();
        std::vector<std::string> operands =
            parser ? parser->Operands() : std::vector<std::string>();
        const std::string name = sub ? sub->get_name() : std::string();
        std::cerr << "halvic: error: " << UsageErrorMessage(error, name, operands, extras, sub)
                  << "\n";
        std::vector<std::string> options;
        for (const CLI::Option* option : (sub ? sub : &m_app)->get_options()) {
            for (const std::string& long_name : option->get_lnames())
                options.push_back("--" + long_name);
        }
        for (const std::string& extra : extras) {
            std::string nearest = extra.rfind("--", 0) == 0 ? NearestName(extra, options) : "";
            if (!nearest.empty()) std::cerr << "Did you mean '" << nearest << "'?\n";
        }
        std::cerr << "Run 'halvic " << (sub ? name + " " : std::string())
                  << "--help' for more information.\n";
        return kExitUsage;
    }

    CConvertParser m_convert{m_app};
    CDumpParser m_dump{m_app};
    CDiffParser m_diff{m_app};
    CCommandParser* const m_parsers[3] = {&m_convert, &m_dump, &m_diff};
};

int Run(int argc, char** argv, ECommandLine conventions) {
    if (argc == 1) return RunPrompt(std::cin, std::cerr);
    if (conventions == ECommandLine::kWindows && !TakeWindowsConventions(argc, argv))
        return kExitUsage;
    CCommandLine line;
    const std::string first = argv[1];
    if (first == "help") return line.Help(argc, argv);
    if (first[0] != '-' && line.ParserOf(first) == nullptr)
        return CCommandLine::UnknownCommand(first);
    return line.Parse(argc, argv);
}

}  // namespace
