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

int Run(int argc, char** argv, ECommandLine conventions) {
    if (argc == 1) return RunPrompt(std::cin, std::cerr);
    if (conventions == ECommandLine::kWindows) {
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
            return kExitUsage;
        }
    }

    CLI::App app{
        "halvic converts a tagged text file into the record file qxase.qxd and the six "
        "table files qxm.qxd, qxa.qxd, qxn.qxd, qxi.qxd, qxc.qxd and qxs.qxd.",
        "halvic"};
    // A path that begins with '/' is a path on every system, not an option: options are "-x" and
    // "--long" everywhere.
    app.allow_windows_style_options(false);
    // A flag takes no value: "--strict=3" is a mistake to report, not a way to write --strict.
    app.option_defaults()->disable_flag_override();
    app.set_version_flag("--version", "halvic " HALVIC_VERSION);
    app.footer(kExitCodesHelp);
    app.formatter(std::make_shared<CHelpFormatter>());  // before the commands, which take it
    app.require_subcommand(1);

    CConvertParser convert(app);
    CDumpParser dump(app);
    CDiffParser diff(app);
    CCommandParser* const kParsers[] = {&convert, &dump, &diff};

    const std::vector<std::string> kCommands = {"convert", "diff", "dump", "help"};
    auto parserOf = [&kParsers](std::string_view name) -> CCommandParser* {
        for (CCommandParser* parser : kParsers) {
            if (parser->App()->get_name() == name) return parser;
        }
        return nullptr;
    };
    // "halvic help [COMMAND]" is "halvic [COMMAND] --help".
    if (std::string_view(argv[1]) == "help" && argc <= 3) {
        CCommandParser* sub = argc == 3 ? parserOf(argv[2]) : nullptr;
        if (argc == 2 || sub != nullptr) {
            std::cout << WrapHelp(sub ? sub->App()->help("halvic") : app.help(), HelpWidth());
            return kExitOk;
        }
    }
    // A first word that is no command is named, with the commands there are and the one that
    // was probably meant, rather than reported as a missing command.
    std::string first = argv[1] == std::string("help") && argc == 3 ? argv[2] : argv[1];
    if (first[0] != '-' && parserOf(first) == nullptr) {
        std::cerr << "halvic: error: unknown command '" << first << "'\n";
        std::error_code ignored;
        std::string nearest = NearestName(first, kCommands);
        if (std::filesystem::is_regular_file(std::filesystem::u8path(first), ignored)) {
            std::cerr << "Did you mean 'halvic convert " << first << "'?\n";
        } else if (!nearest.empty()) {
            std::cerr << "Did you mean '" << nearest << "'?\n";
        }
        std::cerr << "The commands are convert, diff, dump and help. Run 'halvic --help' for more "
                     "information.\n";
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << WrapHelp(app.help(), HelpWidth());
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << WrapHelp(app.help("", CLI::AppFormatMode::All), HelpWidth());
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        std::cout << "halvic " HALVIC_VERSION "\n" << halvic::LicenceLine("halvic") << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        CCommandParser* parser = parserOf(first);
        CLI::App* sub = parser ? parser->App() : nullptr;
        std::vector<std::string> extras = sub ? sub->remaining() : app.remaining();
        std::vector<std::string> operands =
            parser ? parser->Operands() : std::vector<std::string>();
        std::cerr << "halvic: error: "
                  << UsageErrorMessage(error, sub ? first : std::string(), operands, extras, sub)
                  << "\n";
        // An option that is nearly one of the command's.
        std::vector<std::string> options;
        for (const CLI::Option* option : (sub ? sub : &app)->get_options()) {
            for (const std::string& name : option->get_lnames())
                options.push_back("--" + name);
        }
        for (const std::string& extra : extras) {
            std::string nearest = extra.rfind("--", 0) == 0 ? NearestName(extra, options) : "";
            if (!nearest.empty()) std::cerr << "Did you mean '" << nearest << "'?\n";
        }
        std::cerr << "Run 'halvic " << (sub ? first + " " : std::string())
                  << "--help' for more information.\n";
        return kExitUsage;
    }

    for (CCommandParser* parser : kParsers) {
        if (!parser->App()->parsed()) continue;
        const std::string misfit = parser->Finish();
        if (misfit.empty()) break;
        std::cerr << "halvic: error: " << misfit << "\nRun 'halvic " << parser->App()->get_name()
                  << " --help' for more information.\n";
        return kExitUsage;
    }
    if (convert.App()->parsed()) return RunConvert(convert.Command(), std::cerr);
    CDescriptorSink out(halvic::StandardOutput(), "standard output");
    if (diff.App()->parsed()) return RunDiff(diff.Command(), out, std::cerr);
    if (dump.App()->parsed()) return RunDump(dump.Command(), out, std::cerr);
    return kExitUsage;
}

}  // namespace
