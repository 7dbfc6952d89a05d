// End-to-end tests of `halvic`: exit statuses, whole messages, and the output files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/end_to_end.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace halvic {
namespace {

namespace fs = std::filesystem;
using testing::CFileList;
using testing::CProcessOptions;
using testing::CProcessResult;
using testing::ListFiles;
using testing::OutputNames;
using testing::PutOldOutputs;
using testing::Quoted;
using testing::ReadFile;
using testing::Reasons;
using testing::RunProcess;
using testing::WriteFile;

// `err` with the time a conversion took ("in 0.012 s") as "in T s", since it differs from run to
// run.
std::string WithoutTime(std::string err) {
    // Finds the first " in " and the " s\n" after it, and replaces the text between them only if
    // it is made of digits and dots: "983 bytes written in 0.012 s\n" becomes "983 bytes written
    // in T s\n". Without " in ", `from` is npos, the second search also gives npos, and the
    // message is returned unchanged. If the first " in " belongs to other words, a non-digit comes
    // before `to` and the message also stays as it was.
    const std::string::size_type from = err.find(" in ");
    const std::string::size_type to = err.find(" s\n", from);
    if (to != std::string::npos && err.find_first_not_of("0123456789.", from + 4) == to)
        err.replace(from + 4, to - from - 4, "T");
    return err;
}

// Each test runs the real binary in a fresh scratch directory that holds a copy of the sample
// catalogue, a few small inputs and a full set of old outputs in out/. The tests then check that
// failures leave those old outputs untouched.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_dir / "out");
        fs::create_directories(m_dir / "a-directory");
        fs::copy_file(fs::path(HALVIC_SOURCE_DIR) / "examples/sample.txt", m_dir / "sample.txt");
        WriteFile(m_dir / "warn.txt", "<@>1\n<x>a\n<l>y\n<x>b\n<Q>c\n<>\n<m>z\n");
        WriteFile(m_dir / "first.txt", "\n<l>x<@>1");
        PutOldOutputs(m_dir / "out");
        m_old = ListFiles(m_dir / "out");
        // Every later comparison of out/ against m_old only means something if one old file was
        // put there for each output name.
        ASSERT_EQ(m_old.size(), OutputNames().size());
    }

    // `args` and `options` are taken by value so the binary's path and the default working
    // directory can be filled in. Relative names such as sample.txt and out then resolve inside
    // the scratch directory.
    CProcessResult Run(std::vector<std::string> args, CProcessOptions options = {}) {
        args.insert(args.begin(), HALVIC_BIN);
        if (options.m_strWorkDir.empty()) options.m_strWorkDir = m_dir.string();
        return RunProcess(args, options);
    }

    // A command line that halvic refuses: status 2, the whole message, and every old file as it
    // was.
    void ExpectRefused(const std::vector<std::string>& args, const std::string& err) {
        // Status 2 means the command line itself was refused. Such a refusal must come before any
        // file in out/ is touched.
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 2) << err;
        EXPECT_EQ(result.m_strErr, err);
        EXPECT_EQ(ListFiles(m_dir / "out"), m_old) << err;
    }

    // Compares byte for byte with the expected files kept in the source tree, and names the file
    // that differs.
    void ExpectSampleOutputs(const fs::path& dir) {
        for (const std::string& name : OutputNames()) {
            EXPECT_EQ(ReadFile(dir / name),
                      ReadFile(fs::path(HALVIC_SOURCE_DIR) / "examples/expected" / name))
                << name;
        }
    }

    // m_scratch must stay declared before m_dir: members are initialised in declaration order, and
    // m_dir reads its path from m_scratch.
    testing::CScratchDir m_scratch{"halvic-cli"};
    const fs::path m_dir = m_scratch.Path();
    CFileList m_old;  // the old outputs in out/, which every failure must leave as they are
};

TEST_F(CliTest, ConvertsAFileAndStandardInput) {
    CProcessResult fromFile = Run({"convert", "sample.txt", "-o", "out"});
    EXPECT_EQ(fromFile.m_nExitCode, 0);
    EXPECT_EQ(fromFile.m_strOut, "");
    EXPECT_EQ(fromFile.m_strErr, "");
    ExpectSampleOutputs(m_dir / "out");
    // out/ already held one old file per output name, so any extra entry after the commit is a
    // leftover temporary file.
    EXPECT_EQ(ListFiles(m_dir / "out").size(), OutputNames().size()) << "a temporary file was left";

    // Without -o the outputs land in the working directory, so the stdin run works in a folder of
    // its own to keep its files apart from out/.
    fs::create_directories(m_dir / "piped");
    CProcessOptions piped;
    piped.m_strStdin = ReadFile(m_dir / "sample.txt");
    piped.m_strWorkDir = (m_dir / "piped").string();
    // "-" names standard input as the INPUT.
    CProcessResult fromStdin = Run({"convert", "-"}, piped);
    EXPECT_EQ(fromStdin.m_nExitCode, 0);
    EXPECT_EQ(fromStdin.m_strErr, "");
    ExpectSampleOutputs(m_dir / "piped");
}

// The cases run in order and all write to out/. The last one leaves seven empty files there, which
// the verbose run below is then compared against.
TEST_F(CliTest, WarningsAndSummary) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {{"convert", "warn.txt", "-o", "out"},
         "halvic: warning: warn.txt:2: tag <x> selects no field, so no field changed: the record "
         "keeps its values from before\n"
         "halvic: warning: warn.txt:5: tag <Q> selects no field, so no field changed: the record "
         "keeps its values from before\n"
         "halvic: warning: warn.txt:7: tag <m> follows an empty tag <> but is not <@>; the rest "
         "of the input was ignored\n"},
        {{"convert", "--quiet", "warn.txt", "-o", "out"}, ""},
        {{"convert", "-", "-o", "out"},
         "halvic: warning: <stdin>: the file is empty, so the seven files become empty\n"},
    };
    // The third case gives no stdin text. Its empty input is only a warning and still exits 0,
    // unlike a non-empty file that yields no record.
    for (const auto& c : kCases) {
        CProcessResult result = Run(c.args);
        EXPECT_EQ(result.m_nExitCode, 0) << c.args[1];
        EXPECT_EQ(result.m_strErr, c.err) << c.args[1];
    }

    // Windows replaces no file that is open: there, the old set is not compared after the commit.
#ifdef _WIN32
    const std::string kAgainstReplaced;
#else
    // 12 added and nothing else, because the previous case left out/ with empty files, so every
    // record of the sample is new.
    const std::string kAgainstReplaced =
        "halvic: against the files replaced: 12 added, 0 removed, 0 changed, 0 unchanged\n";
#endif
    // The record count, byte count and per-table text counts come from the sample. Only the
    // elapsed time is masked.
    CProcessResult verbose = Run({"convert", "-v", "sample.txt", "-o", "out"});
    EXPECT_EQ(verbose.m_nExitCode, 0);
    EXPECT_EQ(WithoutTime(verbose.m_strErr),
              "halvic: 12 records, 983 bytes written in T s\n"
              "halvic: distinct texts: m 6 a 6 n 6 i 9 c 3 s 2\n" +
                  kAgainstReplaced);
}

// A file that is not empty but gives no record is a mistake: converting it would replace a
// catalogue with seven empty files.
TEST_F(CliTest, AFileThatGivesNoRecordReplacesNothing) {
    // The shared middle of every "first tag" message. The first tag is everything up to the first
    // '>', shown with its control and high bytes escaped as \xNN.
    const std::string kNothing = ", not <@>, so no record was converted and no file was replaced; ";
    const struct {
        const char* name;
        std::string input;
        std::string err;
    } kCases[] = {
        {"bom.txt", "\xEF\xBB\xBF<@>1<l>x",
         "bom.txt:1: the first tag is <\\xEF\\xBB\\xBF<@>" + kNothing +
             "the file begins with a byte-order mark (EF BB BF): save it without one"},
        {"blank.txt", "\r\n<@>1<l>x",
         "blank.txt:1: the first tag is <\\x0D\\x0A<@>" + kNothing +
             "the file begins with a blank line: it must begin with <@>"},
        {"space.txt", " <@>1",
         "space.txt:1: the first tag is < <@>" + kNothing +
             "the file begins with a space: it must begin with <@>"},
        {"title.txt", "Catalogue 1921\r\n<@>1<l>x",
         "title.txt:1: the first tag is <Catalogue 1921\\x0D\\x0A<@>" + kNothing +
             "text comes before the first <@>: the file must begin with <@>"},
        {"text.txt", "<l>x<@>1",
         "text.txt:1: the first tag is <l>" + kNothing +
             "every record begins with <@>, and so must the file"},
        // With no '>' at all, the whole file would be its first tag.
        {"plain.txt", "no markup at all",
         "plain.txt: no record was converted, since the file holds no tag, and no file was "
         "replaced"},
        {"long.txt", std::string(100, 'x') + "\n",
         "long.txt: no record was converted, since the file holds no tag, and no file was "
         "replaced"},
    };
    // A non-empty input that yields no record fails with status 1 and must replace none of the old
    // outputs.
    for (const auto& c : kCases) {
        WriteFile(m_dir / c.name, c.input);
        std::vector<std::string> args = {"convert", c.name, "-o", "out"};
        // A file with a byte-order mark is read in its encoding unless bytes are asked for.
        if (std::string(c.name) == "bom.txt") args.insert(args.end(), {"--from", "bytes"});
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 1) << c.name;
        EXPECT_EQ(result.m_strErr, "halvic: error: " + c.err + "\n");
        EXPECT_EQ(ListFiles(m_dir / "out"), m_old) << c.name;
    }
    // At the prompt a dragged, quoted path is taken without its quotes, and a name with a space
    // is quoted in messages.
    for (const char* typed : {"'my file.txt' \n", "  \"my file.txt\"\n"}) {
        CProcessOptions options;
        options.m_strStdin = typed;
        options.m_strWorkDir = m_dir.string();
        CProcessResult missing = RunProcess({HALVIC_BIN}, options);
        EXPECT_EQ(missing.m_nExitCode, 1);
        // "Filename: " is the prompt itself, written to stderr before the error.
        EXPECT_EQ(missing.m_strErr, "Filename: halvic: error: " + Quoted("my file.txt") + ": " +
                                        Reasons().m_strNoFile + "\n");
    }
    // The prompt says so too.
    CProcessOptions typed;
    // Runs after the loop above because text.txt is written there. kCases[4] is the text.txt
    // entry, so reordering kCases would break this expectation.
    typed.m_strStdin = "text.txt\n";
    typed.m_strWorkDir = m_dir.string();
    CProcessResult prompt = RunProcess({HALVIC_BIN}, typed);
    EXPECT_EQ(prompt.m_nExitCode, 1);
    EXPECT_EQ(prompt.m_strErr, "Filename: halvic: error: " + kCases[4].err + "\n");
}

// A fileSizeLimit of -1 sets no limit. A limit of 100 bytes makes writing the first output fail
// mid-commit with the system's "File too large" message.
TEST_F(CliTest, FailuresReplaceNothingAndLeaveNoTemporaryFile) {
    const struct {
        std::vector<std::string> args;
        long fileSizeLimit;
        std::string err;
    } kCases[] = {
        {{"convert", "missing.txt", "-o", "out"},
         -1,
         "halvic: error: missing.txt: " + Reasons().m_strNoFile + "\n"},
        {{"convert", "a-directory", "-o", "out"},
         -1,
         "halvic: error: a-directory: " + Reasons().m_strIsFolder + "\n"},
        {{"convert", "sample.txt", "-o", "sample.txt/sub"},
         -1,
         "halvic: error: sample.txt/sub: " + Reasons().m_strFileAsFolder + "\n"},
        {{"convert", "sample.txt", "-o", "sample.txt"},
         -1,
         "halvic: error: sample.txt: " + Reasons().m_strFileAsFolder + "\n"},
        {{"convert", "sample.txt", "-o", "out"},
         100,
         "halvic: error: out/qxase.qxd: File too large\n"},
        // A directory made for the output is removed again: "outt", a typo, is not left behind.
        {{"convert", "sample.txt", "-o", "outt/new"},
         100,
         "halvic: error: " + testing::InFolder("outt/new", "qxase.qxd") + ": File too large\n"},
        {{"convert", "plain.txt", "-o", "outt"},
         -1,
         "halvic: error: plain.txt: no record was converted, since the file holds no tag, and "
         "no file was replaced\n"},
        {{"convert", "--strict", "--quiet", "warn.txt", "-o", "outt/new"},
         -1,
         "halvic: error: warn.txt: 3 warnings, and any warning fails a strict conversion: no "
         "file was replaced\n"},
        {{"convert", "--verbose", "plain.txt", "-o", "out/new"},
         -1,
         "halvic: error: plain.txt: no record was converted, since the file holds no tag, and "
         "no file was replaced\n"},
    };
    // plain.txt is used by several cases, so it is written once before the loop.
    WriteFile(m_dir / "plain.txt", "no tag at all\n");
    for (const auto& c : kCases) {
        // Cases that need a file size limit are skipped where the test support cannot set one.
        if (c.fileSizeLimit >= 0 && !testing::kCanLimitFileSize) continue;
        CProcessOptions options;
        options.m_nFileSizeLimit = c.fileSizeLimit;
        CProcessResult result = Run(c.args, options);
        EXPECT_EQ(result.m_nExitCode, 1) << c.err;
        EXPECT_EQ(result.m_strErr, c.err);
        EXPECT_EQ(ListFiles(m_dir / "out"), m_old) << c.err;
        // Neither a directory made for the output and then abandoned, nor one for a run refused
        // before writing, may remain.
        EXPECT_FALSE(fs::exists(m_dir / "outt")) << c.err;
    }
}

// Every case must fail with status 2 and leave out/ unchanged. Arguments written as Windows
// options ("/o", "/q", "/strict") count as extra INPUTs. The hint about how options are written is
// added only when one of them names a known option, which is why "/tmp/out" gets none.
TEST_F(CliTest, CommandLineErrorsExitWithTwo) {
    const std::string kConvertHelp = "Run 'halvic convert --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {{"convert"}, "halvic: error: convert takes one INPUT, and got none\n" + kConvertHelp},
        {{"bogus"},
         "halvic: error: unknown command 'bogus'\nThe commands are convert, diff, dump and help. "
         "Run "
         "'halvic --help' for more information.\n"},
        {{"convert", "a.txt", "b.txt"},
         "halvic: error: convert takes one INPUT, and got 2: a.txt b.txt\n" + kConvertHelp},
        {{"convert", "sample.txt", "--quiet", "--verbose"},
         "halvic: error: convert takes --quiet or --verbose, not both\n" + kConvertHelp},
        {{"convert", "sample.txt", "--strict=3"},
         "halvic: error: convert --strict takes no value\n" + kConvertHelp},
        {{"convert", "sample.txt", "--frobnicate"},
         "halvic: error: convert has no option --frobnicate\n" + kConvertHelp},
        {{"convert", "-x"}, "halvic: error: convert has no option -x\n" + kConvertHelp},
        {{"convert", "sample.txt", "-o"},
         "halvic: error: convert --output-dir needs its DIR\n" + kConvertHelp},
        {{"convert", "sample.txt", "-o", "a", "--output", "b"},
         "halvic: error: convert --output-dir is given 2 times, and takes one value\n" +
             kConvertHelp},
        {{"--output-dir", "x"},
         "halvic: error: halvic has no option --output-dir\nRun 'halvic --help' for more "
         "information.\n"},
        {{"convert", "sample.txt", "--from", "ebcdic"},
         "halvic: error: convert --from takes auto, bytes, utf-8, utf-16, cp1252 or latin1, not "
         "'ebcdic'\n" +
             kConvertHelp},
        {{"convert", "sample.txt", "--wait", "-1"},
         "halvic: error: convert --wait takes a number from 0 to 31536000, not '-1'\n" +
             kConvertHelp},
        // An option written as Windows programs write theirs is a path: how it is written.
        {{"convert", "sample.txt", "/o", "out"},
         "halvic: error: convert takes one INPUT, and got 3: sample.txt /o out; options are "
         "written -o DIR or --output DIR on every system\n" +
             kConvertHelp},
        {{"convert", "/Output-Dir:out", "sample.txt"},
         "halvic: error: convert takes one INPUT, and got 2: /Output-Dir:out sample.txt; options "
         "are written -o DIR or --output-dir DIR on every system\n" +
             kConvertHelp},
        {{"convert", "sample.txt", "/q"},
         "halvic: error: convert takes one INPUT, and got 2: sample.txt /q; options are written "
         "-q or --quiet on every system\n" +
             kConvertHelp},
        {{"convert", "sample.txt", "/strict"},
         "halvic: error: convert takes one INPUT, and got 2: sample.txt /strict; options are "
         "written --strict on every system\n" +
             kConvertHelp},
#ifndef _WIN32  // on Windows "/?" asks for the help
        {{"convert", "sample.txt", "/?", "x"},
         "halvic: error: convert takes one INPUT, and got 3: sample.txt /? x; options are written "
         "-h or --help on every system\n" +
             kConvertHelp},
#endif
        {{"convert", "sample.txt", "/tmp/out"},
         "halvic: error: convert takes one INPUT, and got 2: sample.txt /tmp/out\n" + kConvertHelp},
        {{"dump", "out", "/f", "csv"},
         "halvic: error: dump takes one DIR, and got 3: out /f csv; options are written -f FORMAT "
         "or --format FORMAT on every system\nRun 'halvic dump --help' for more information.\n"},
        {{"diff", "out", "out", "/q"},
         "halvic: error: diff takes OLD and NEW, and got 3: out out /q; options are written -q or "
         "--quiet on every system\nRun 'halvic diff --help' for more information.\n"},
        {{"dump", "out", "--wait", "soon"},
         "halvic: error: dump --wait takes a number from 0 to 31536000, not 'soon'\nRun 'halvic "
         "dump --help' for more information.\n"},
    };
    for (const auto& c : kCases)
        ExpectRefused(c.args, c.err);
}

// Names are UTF-8 on the command line of every system (UTF-16 on Windows's, converted), and reach
// the files whole: a name the system would spell differently fails to open or lands elsewhere.
TEST_F(CliTest, NonAsciiInputAndOutputFolder) {
    // Names are spelled as UTF-8 bytes so the test does not depend on the source file's encoding.
    // fs::u8path turns them into native paths for the copy.
    const std::string input = "M\xC3\xBChle \xE2\x82\xAC.txt";  // "Mühle €.txt"
    const std::string folder = "Ausgabe \xC3\xBC\xE2\x82\xAC";  // "Ausgabe ü€"
    fs::copy_file(m_dir / "sample.txt", m_dir / fs::u8path(input));
    fs::create_directories(m_dir / fs::u8path(folder));
    CProcessResult result = Run({"convert", input, "-o", folder});
    EXPECT_EQ(result.m_nExitCode, 0);
    EXPECT_EQ(result.m_strErr, "");
    ExpectSampleOutputs(m_dir / fs::u8path(folder));

    // The input was copied only into the scratch directory, not into the folder, so this path does
    // not exist.
    CProcessResult missing = Run({"convert", folder + "/" + input});
    EXPECT_EQ(missing.m_nExitCode, 1);
    // Quoted, for the space in it.
    EXPECT_EQ(missing.m_strErr, "halvic: error: " + Quoted(folder + "/" + input) + ": " +
                                    Reasons().m_strNoFile + "\n");
}

// A suggestion is given only for a near spelling or a file name used as a command. "frob" gets the
// plain list of commands.
TEST_F(CliTest, AMistakeOnTheCommandLineSaysWhatWasProbablyMeant) {
    const std::string kCommands =
        "The commands are convert, diff, dump and help. Run 'halvic --help' for more "
        "information.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {{"frob"}, "halvic: error: unknown command 'frob'\n" + kCommands},
        {{"frob", "convert"}, "halvic: error: unknown command 'frob'\n" + kCommands},
        {{"conver", "sample.txt"},
         "halvic: error: unknown command 'conver'\nDid you mean 'convert'?\n" + kCommands},
        {{"help", "dmup"},
         "halvic: error: unknown command 'dmup'\nDid you mean 'dump'?\n" + kCommands},
        {{"help", "dump", "csv"},
         "halvic: error: help takes one COMMAND at most, and got 2\nRun 'halvic --help' for "
         "more information.\n"},
        {{"sample.txt", "-o", "out"},
         "halvic: error: unknown command 'sample.txt'\nDid you mean 'halvic convert "
         "sample.txt'?\n" +
             kCommands},
        {{"convert", "sample.txt", "--verbos"},
         "halvic: error: convert has no option --verbos\nDid you mean "
         "'--verbose'?\nRun 'halvic convert --help' for more information.\n"},
        {{"dump", "--fromat", "csv"},
         "halvic: error: dump has no option --fromat\nDid you mean "
         "'--format'?\nRun 'halvic dump --help' for more information.\n"},
        {{"convert"},
         "halvic: error: convert takes one INPUT, and got none\nRun 'halvic convert --help' for "
         "more "
         "information.\n"},
    };
    for (const auto& c : kCases)
        ExpectRefused(c.args, c.err);
}

// Help fits 80 columns when it is not shown on a terminal, and each command lists its own exit
// statuses; "halvic help COMMAND" is "halvic COMMAND --help".
TEST_F(CliTest, HelpFitsTheScreenAndSpeaksOfItsCommand) {
    // Output goes to a pipe, not a terminal, so every help text must wrap at 80 columns.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"convert", "--help"},
                                                 {"dump", "--help"},
                                                 {"help"},
                                                 {"help", "dump"}}) {
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 0);
        std::istringstream lines(result.m_strOut);
        std::string line;
        while (std::getline(lines, line))
            EXPECT_LE(line.size(), 80u) << line;
    }
    // "help COMMAND" must print exactly what "COMMAND --help" prints, and bare "help" what
    // "--help" prints.
    EXPECT_EQ(Run({"help", "dump"}).m_strOut, Run({"dump", "--help"}).m_strOut);
    EXPECT_EQ(Run({"help"}).m_strOut, Run({"--help"}).m_strOut);
    std::string convertHelp = Run({"convert", "--help"}).m_strOut;
    // Convert's help lists its own exit statuses and never mentions dump. Dump's help never
    // mentions "converted", the wording of convert's status 0.
    EXPECT_NE(convertHelp.find("  0  converted"), std::string::npos);
    EXPECT_EQ(convertHelp.find("dump"), std::string::npos) << convertHelp;
    std::string dumpHelp = Run({"dump", "--help"}).m_strOut;
    EXPECT_NE(dumpHelp.find("  0  every record was printed"), std::string::npos);
    EXPECT_EQ(dumpHelp.find("converted"), std::string::npos) << dumpHelp;
}

// An unknown option is named, also when INPUT is missing too.
TEST_F(CliTest, AnUnknownOptionIsNamed) {
    // The unknown option is reported even when INPUT is missing as well, and takes precedence over
    // the missing-INPUT message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "-x"}, {"convert", "sample.txt", "-x"}}) {
        ExpectRefused(args,
                      "halvic: error: convert has no option -x\n"
                      "Run 'halvic convert --help' for more information.\n");
    }
    ExpectRefused({"convert"},
                  "halvic: error: convert takes one INPUT, and got none\nRun 'halvic convert "
                  "--help' for more information.\n");
}

// Help fits the width it is given and breaks lines at spaces only: the words are the same at
// every width, and a paragraph that fits is on one line.
TEST_F(CliTest, HelpIsWrappedAtSpacesOnly) {
    // Splits on any whitespace, so a rewrap moves line breaks but leaves the word sequence
    // unchanged.
    auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> all;
        for (std::string word; in >> word;)
            all.push_back(word);
        return all;
    };
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"convert", "--help"},
                                                 {"dump", "--help"},
                                                 {"diff", "--help"}}) {
        std::vector<std::string> reference;
        for (std::size_t width : {120, 80, 40}) {
            CProcessOptions options;
            // COLUMNS sets the width the help is wrapped to.
            options.m_env = {"COLUMNS=" + std::to_string(width)};
            CProcessResult help;
            try {
                help = Run(args, options);
            } catch (const std::runtime_error& e) {
                GTEST_SKIP() << e.what();  // no environment of its own for a child here
            }
            ASSERT_EQ(help.m_nExitCode, 0);
            // The parser's own notes on options that go together: each description says it.
            for (const char* note : {"Excludes:", "Needs:"})
                EXPECT_EQ(help.m_strOut.find(note), std::string::npos) << note << help.m_strOut;
            // The first width, 120, gives the reference word list that narrower widths must match.
            if (reference.empty()) reference = words(help.m_strOut);
            EXPECT_EQ(words(help.m_strOut), reference) << args[0] << " at " << width;
            std::istringstream lines(help.m_strOut);
            for (std::string line; std::getline(lines, line);) {
                // A line with a single word cannot be broken, so it may overflow.
                const std::size_t text = line.find_first_not_of(' ');
                const bool oneWord =
                    text == std::string::npos || line.find(' ', text) == std::string::npos;
                // Options' descriptions keep a column of at least 20 at any width.
                EXPECT_TRUE(line.size() <= std::max<std::size_t>(width, 50) || oneWord)
                    << width << ": " << line;
            }
            // Only the widest run is checked for these phrases, because the first phrase alone is
            // longer than 80 columns and would be split at narrower widths.
            if (width == 120 && args[0] == "--help") {
                for (const char* phrase :
                     {"\n  1  the conversion failed; no output file was replaced (dump: a file is "
                      "missing or bad, or there is no record N)\n",
                      "\ndiff, as diff and cmp: 0 the sets are the same, 1 they differ, 2 trouble ",
                      "\nRun without arguments, halvic asks for one file name and converts it "
                      "into the current directory. "}) {
                    EXPECT_NE(help.m_strOut.find(phrase), std::string::npos)
                        << phrase << help.m_strOut;
                }
            }
        }
    }
}

TEST_F(CliTest, HelpAndVersion) {
    CProcessResult help = Run({"--help"});
    EXPECT_EQ(help.m_nExitCode, 0);
    EXPECT_NE(help.m_strOut.find("convert"), std::string::npos);
    EXPECT_NE(help.m_strOut.find("  1  the conversion failed; no output file was replaced"),
              std::string::npos);
    CProcessResult convertHelp = Run({"convert", "--help"});
    EXPECT_EQ(convertHelp.m_nExitCode, 0);
    EXPECT_NE(convertHelp.m_strOut.find("--output-dir"), std::string::npos);
    CProcessResult version = Run({"--version"});
    EXPECT_EQ(version.m_nExitCode, 0);
    // The whole version text is fixed, not just the program name.
    EXPECT_EQ(version.m_strOut,
              "halvic 1.0.0.1\nReleased under the MIT licence (see LICENSE in the sources).\n");
}

TEST_F(CliTest, PromptAsksForOneFileName) {
    const struct {
        std::string typed;
        int exitCode;
        std::string err;
        bool converts;
    } kCases[] = {
        {"sample.txt\n", 0, "Filename: ", true},
        {"sample.txt\r\n", 0, "Filename: ", true},
        {"", 0, "Filename: \n", false},  // end of input is Cancel
        {"\n", 1, "Filename: halvic: error: No file name was given.\n", false},
        {" sample.txt \n", 0, "Filename: ", true},  // spaces around a name are not part of it
    };
    for (const auto& c : kCases) {
        // Outputs left by an earlier case are removed so that each case's conversion, or the lack
        // of one, is seen on its own.
        for (const std::string& name : OutputNames())
            fs::remove(m_dir / name);
        CProcessOptions options;
        options.m_strStdin = c.typed;
        // An empty argument list starts the prompt. The typed text is its whole standard input.
        CProcessResult result = Run({}, options);
        EXPECT_EQ(result.m_nExitCode, c.exitCode) << c.typed;
        EXPECT_EQ(result.m_strErr, c.err) << c.typed;
        if (c.converts) {
            ExpectSampleOutputs(m_dir);
        } else {
            // Without the first output file, nothing was written.
            EXPECT_FALSE(fs::exists(m_dir / "qxase.qxd")) << c.typed;
        }
    }
}

#ifndef _WIN32
// Typed at a terminal, the name of a file that reads as UTF-8 with no byte-order mark to say so
// brings the dialogs' question, in words; its answer decides how the file is read. Read from a
// pipe, the name converts as `convert` does by default, with the warning that says how else.
TEST_F(CliTest, ThePromptAsksHowToReadUtf8WithoutAMark) {
    // Both files hold "Chêne" as UTF-8, and only marked.txt starts with a byte-order mark. The
    // stored text in qxm.qxd ends in a zero byte: asUtf8 stores the single byte EA, asBytes the
    // two bytes C3 AA.
    WriteFile(m_dir / "katalog.txt", "<@>1\r\n<m>Ch\xC3\xAAne\r\n");
    WriteFile(m_dir / "marked.txt", "\xEF\xBB\xBF<@>1\r\n<m>Ch\xC3\xAAne\r\n");
    const std::string asUtf8 = std::string("Ch\xEAne", 5) + '\0';
    const std::string asBytes = std::string("Ch\xC3\xAAne", 6) + '\0';
    const std::string question = "Read it as UTF-8 (u), keep the bytes (b) or cancel (c)? [u] ";
    // An empty answer takes the default u. Answers are trimmed and case-insensitive, and an
    // unknown one ("x") repeats the question. c and end of input cancel with status 0. A marked
    // file, or a name read from a pipe, is never asked about.
    const struct {
        const char* m_szTyped;
        bool m_bTerminal;
        int m_nAsked;             // times the question is asked
        std::string m_strStored;  // qxm.qxd; empty: nothing converted
        const char* m_szSaid;     // besides the question
    } kCases[] = {
        {"katalog.txt\n\n", true, 1, asUtf8, ""},
        {"katalog.txt\n u \n", true, 1, asUtf8, ""},
        {"katalog.txt\nb\n", true, 1, asBytes, ""},
        {"katalog.txt\nx\nB\n", true, 2, asBytes, ""},
        {"katalog.txt\nc\n", true, 1, "", "halvic: nothing converted"},
        {"katalog.txt\n\x04", true, 1, "", "halvic: nothing converted"},  // end of input
        {"marked.txt\n", true, 0, asUtf8, ""},
        {"katalog.txt\n", false, 0, asBytes, "looks like UTF-8"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.m_szTyped);
        fs::remove(m_dir / "qxm.qxd");
        CProcessOptions options;
        options.m_strStdin = c.m_szTyped;
        // Both stdin and stderr must look like a terminal for the question to be asked.
        options.m_bStderrTerminal = options.m_bStdinTerminal = c.m_bTerminal;
        CProcessResult result = Run({}, options);
        EXPECT_EQ(result.m_nExitCode, 0) << result.m_strErr;
        std::size_t asked = 0;
        // Counts each non-overlapping occurrence of the question, so a repeated question counts
        // twice.
        for (std::size_t at = 0; (at = result.m_strErr.find(question, at)) != std::string::npos;
             at += question.size())
            ++asked;
        EXPECT_EQ(asked, static_cast<std::size_t>(c.m_nAsked)) << result.m_strErr;
        if (c.m_nAsked != 0) {
            EXPECT_NE(result.m_strErr.find("katalog.txt reads as UTF-8"), std::string::npos);
            // The question previews the bytes as they would be stored: C3 and AA each become a
            // character of their own, shown here in UTF-8.
            EXPECT_NE(result.m_strErr.find("keeping the bytes: Ch\xC3\x83\xC2\xAAne"),
                      std::string::npos)
                << result.m_strErr;
        }
        // Keeping the bytes, just answered, is not warned of again.
        EXPECT_EQ(result.m_strErr.find("looks like UTF-8") != std::string::npos,
                  std::string(c.m_szSaid) == "looks like UTF-8")
            << result.m_strErr;
        // An empty m_szSaid is found at position 0, so it asks nothing of stderr.
        EXPECT_NE(result.m_strErr.find(c.m_szSaid), std::string::npos) << result.m_strErr;
        // An empty m_strStored stands for a cancelled run: no qxm.qxd may exist.
        if (c.m_strStored.empty()) {
            EXPECT_FALSE(fs::exists(m_dir / "qxm.qxd"));
        } else {
            EXPECT_EQ(ReadFile(m_dir / "qxm.qxd"), c.m_strStored);
        }
    }
}
#endif

// The slips of a catalogue written by hand: each says what was written, what is stored and how
// to write it, in line order; --strict turns them into a failure that replaces nothing.
TEST_F(CliTest, MistakesAreWarnedInLineOrder) {
    WriteFile(m_dir / "mistakes.txt",
              "<@>70000\n<b>300\n<g>SU 123 456\n<t>12-2/14\n<L>oak\n<@>101\n"
              "<l>Jug, less than 1 lb: weight < 5 pounds<b>3>x\n<@>101\n<G>su123456\n");
    const std::string warnings =
        "halvic: warning: mistakes.txt:1: <@>70000 is stored as 4464: a record number is kept to "
        "16 bits, so 65535 is the largest\n"
        "halvic: warning: mistakes.txt:2: <b>300 is stored as 44: a <b> value is kept to 8 bits, "
        "so 255 is the largest\n"
        "halvic: warning: mistakes.txt:3: <g>SU 123 456 is stored as SU 023 456: the figures are "
        "read from its last six characters, \"23 456\"; write <g>SU123456\n"
        "halvic: warning: mistakes.txt:4: <t>12-2/14 is stored as 1558 lb (13-3-18): the second "
        "separator is not the first one again, so \"2/14\" is read as pounds; write <t>12-2-14\n"
        "halvic: warning: mistakes.txt:5: tag <L> selects no field, so no field changed: the "
        "record keeps its text from before; did you mean <l>?\n"
        "halvic: warning: mistakes.txt:7: tag < 5 pounds<b> holds a space, so it is probably a < "
        "inside a content: the content before it was cut at the <, and the bytes up to the next > "
        "were read as this tag, so the <b> among them was lost with its content; a content cannot "
        "hold a <: write it another way, such as \"less than\"\n"
        "halvic: warning: mistakes.txt:8: record number 101 again, first at line 6; each record "
        "with it is stored\n"
        "halvic: warning: mistakes.txt:9: tag <G> selects no field, so no field changed: the "
        "record keeps its grid reference from before; did you mean <g>?\n";
    const testing::CFileList old = ListFiles(m_dir / "out");
    // Strict mode prints the same eight warnings and then fails, and the count in the error equals
    // the number of warning lines.
    CProcessResult strict = Run({"convert", "mistakes.txt", "-o", "out", "--strict"});
    EXPECT_EQ(strict.m_nExitCode, 1);
    EXPECT_EQ(strict.m_strErr, warnings +
                                   "halvic: error: mistakes.txt: 8 warnings, and any warning fails "
                                   "a strict conversion: no file was replaced\n");
    EXPECT_EQ(ListFiles(m_dir / "out"), old);
    // Without --strict the same warnings are printed in the same order, and the conversion
    // succeeds.
    CProcessResult result = Run({"convert", "mistakes.txt", "-o", "out"});
    EXPECT_EQ(result.m_nExitCode, 0);
    EXPECT_EQ(result.m_strErr, warnings);
}

// A missing output directory is made with its parents; one that cannot be is reported, and
// --check gives the conversion's verdict without making, writing or locking anything.
TEST_F(CliTest, TheOutputDirectoryIsMadeAndCheckedAlike) {
    const struct {
        std::string dir;
        int exitCode;
        std::string err;
    } kCases[] = {
        {"new/a/b", 0, ""},
        {"sample.txt/sub", 1,
         "halvic: error: sample.txt/sub: " + Reasons().m_strFileAsFolder + "\n"},
        {"sample.txt/sub/deeper", 1,
         "halvic: error: sample.txt/sub: " + Reasons().m_strFileAsFolder + "\n"},
        {"sample.txt", 1, "halvic: error: sample.txt: " + Reasons().m_strFileAsFolder + "\n"},
    };
    for (const auto& c : kCases) {
        // The check runs before the conversion, so the existence test sees no directory made by an
        // earlier run of the same case.
        CProcessResult check = Run({"convert", "--check", "sample.txt", "-o", c.dir});
        EXPECT_EQ(check.m_nExitCode, c.exitCode) << c.dir;
        EXPECT_EQ(check.m_strErr, c.err) << c.dir;
        if (c.exitCode == 0) {
            EXPECT_FALSE(fs::exists(m_dir / c.dir)) << "made by a check";
        }
        CProcessResult result = Run({"convert", "sample.txt", "-o", c.dir});
        EXPECT_EQ(result.m_nExitCode, c.exitCode) << c.dir;
        EXPECT_EQ(result.m_strErr, c.err) << c.dir;
    }
    ExpectSampleOutputs(m_dir / "new/a/b");
    // --verbose says when the directory is made, and only then.
    CProcessResult made = Run({"convert", "-v", "sample.txt", "-o", "other/dir"});
    // rfind(…, 0) == 0 tests that stderr begins with this line.
    EXPECT_EQ(made.m_strErr.rfind("halvic: created the output directory other/dir\n", 0), 0u)
        << made.m_strErr;
    CProcessResult checked = Run({"convert", "-v", "--check", "sample.txt", "-o", "third"});
    EXPECT_EQ(checked.m_strErr.rfind("halvic: would create the output directory third\n", 0), 0u)
        << checked.m_strErr;
    EXPECT_FALSE(fs::exists(m_dir / "third"));
    // other/dir now exists from the run above, so no line about creating the output directory may
    // appear.
    CProcessResult again = Run({"convert", "-v", "sample.txt", "-o", "other/dir"});
    EXPECT_EQ(again.m_strErr.find("output directory"), std::string::npos) << again.m_strErr;
}

// --strict fails on any warning about the input, and replaces nothing.
TEST_F(CliTest, StrictFailsOnAnyWarning) {
    WriteFile(m_dir / "unknown.txt", "<@>1<x>y<@>2<x>z");
    // With --check the failure still happens, but its message speaks of a check, since a check
    // never replaces files.
    for (bool check : {false, true}) {
        std::vector<std::string> args = {"convert", "unknown.txt", "-o", "out", "--strict"};
        if (check) args.push_back("--check");
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 1);
        EXPECT_EQ(result.m_strErr,
                  "halvic: warning: unknown.txt:1: tag <x> selects no field, so no field changed: "
                  "the record keeps its values from before\n"
                  "halvic: error: unknown.txt: 1 warning, and any warning fails a strict " +
                      std::string(check ? "check\n" : "conversion: no file was replaced\n"));
        EXPECT_EQ(ListFiles(m_dir / "out"), m_old);
    }
    // The count is of every warning, those only counted included.
    std::string repeated;
    // Loop bounds 0 to 1234 give 1235 records numbered 7. The first is accepted and each of the
    // other 1234 repeats it. -q prints none of these warnings, yet all are counted, and the count
    // is written with a thousands separator.
    for (int i = 0; i <= 1234; ++i)
        repeated += "<@>7\n";
    WriteFile(m_dir / "repeated.txt", repeated);
    CProcessResult many = Run({"convert", "-q", "repeated.txt", "-o", "out", "--strict"});
    EXPECT_EQ(many.m_nExitCode, 1);
    EXPECT_EQ(many.m_strErr,
              "halvic: error: repeated.txt: 1,234 warnings, and any warning fails a strict "
              "conversion: no file was replaced\n");
    // A catalogue with no warning passes strict mode and writes the expected outputs.
    CProcessResult clean = Run({"convert", "sample.txt", "-o", "out", "--strict"});
    EXPECT_EQ(clean.m_nExitCode, 0);
    ExpectSampleOutputs(m_dir / "out");
}

// --check reports exactly what a conversion would, and writes nothing: no file, no lock.
TEST_F(CliTest, CheckReportsAsAConversionAndWritesNothing) {
    // One record with 65,536 distinct <c> texts, 0 through 65535. Both the conversion and the
    // check are expected to fail on it with status 1.
    std::string full = "<@>1\n";
    for (int i = 0; i <= 65535; ++i)
        full += "<c>" + std::to_string(i) + "\n";
    const struct {
        const char* name;
        std::string input;
        int exitCode;
    } kCases[] = {
        {"good.txt", ReadFile(m_dir / "sample.txt"), 0},
        {"stops.txt", "<@>1<l>x<><l>y", 0},
        {"unknown.txt", "<@>1<x>y<L>z", 0},
        {"full.txt", full, 1},
        {"missing.txt", "", 1},
    };
    fs::create_directories(m_dir / "converted");
    for (const auto& c : kCases) {
        // missing.txt is never written, so both runs must fail to open it.
        if (std::string(c.name) != "missing.txt") WriteFile(m_dir / c.name, c.input);
        // The real conversion writes into its own folder so out/ can still be compared with m_old
        // after the check.
        CProcessResult converted = Run({"convert", c.name, "-o", "converted", "-v"});
        CProcessResult checked = Run({"convert", "--check", c.name, "-o", "out", "-v"});
        EXPECT_EQ(converted.m_nExitCode, c.exitCode) << c.name;
        EXPECT_EQ(checked.m_nExitCode, c.exitCode) << c.name;
        // The same words, but for the time taken, what becomes of the bytes and what a
        // conversion changed.
        auto same = [](std::string err) {
            std::string::size_type bytes = err.find(" bytes ");
            if (bytes != std::string::npos) err.erase(bytes, err.find('\n', bytes) - bytes);
            std::string::size_type changed = err.find("halvic: against the files replaced: ");
            if (changed != std::string::npos)
                err.erase(changed, err.find('\n', changed) + 1 - changed);
            return err;
        };
        EXPECT_EQ(same(checked.m_strErr), same(converted.m_strErr)) << c.name;
        EXPECT_EQ(ListFiles(m_dir / "out"), m_old) << c.name;
        // A check takes no lock, so it leaves no lock file behind.
        EXPECT_FALSE(fs::exists(m_dir / "out/.halvic.lock")) << c.name;
    }
}

}  // namespace
}  // namespace halvic
