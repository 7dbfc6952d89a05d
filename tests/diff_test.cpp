// End-to-end tests of `halvic diff` and `halvic convert --check --diff`: edits of a small
// catalogue and what is shown of them, the exit statuses, and sets that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/format/record_format.h"
#include "tests/support/catalogue_edits.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>
#endif

namespace halvic {
namespace {

namespace fs = std::filesystem;
using testing::CProcessOptions;
using testing::CProcessResult;
using testing::ListFiles;
using testing::ReadFile;
using testing::RunProcess;
using testing::WriteFile;

const std::string& kCatalogue = testing::kSmallCatalogue;
using testing::Edited;

class DiffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(m_dir / "catalogue.txt", kCatalogue);
        ASSERT_EQ(Run({"convert", "catalogue.txt", "-o", "old"}).m_nExitCode, 0);
    }

    CProcessResult Run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), HALVIC_BIN);
        CProcessOptions options;
        options.m_strWorkDir = m_dir.string();
        options.m_strStdin = input;
        return RunProcess(args, options);
    }

    testing::CScratchDir m_scratch{"halvic-diff"};
    const fs::path m_dir = m_scratch.Path();
};

TEST_F(DiffTest, EditsOfACatalogue) {
    const struct {
        const char* m_szName;
        std::string m_strNew;
        std::string m_strOut;
        int m_nStatus;
    } kCases[] = {
        {"same", kCatalogue, "0 added, 0 removed, 0 changed, 4 unchanged\n", 0},
        {"text", Edited(kCatalogue, "Bell", "Bell, cracked"),
         "~ record 3: number 103, text \"Bell\" → \"Bell, cracked\"\n"
         "0 added, 0 removed, 1 changed, 3 unchanged\n",
         1},
        {"bValue", Edited(kCatalogue, "<b>3", "<b>4"),
         "~ record 4: number 104, bValue 3 → 4\n0 added, 0 removed, 1 changed, 3 unchanged\n", 1},
        {"weight", Edited(kCatalogue, "2-1-7", "2-1-8"),
         "~ record 4: number 104, weight 259 lb (2-1-7) → 260 lb (2-1-8)\n"
         "0 added, 0 removed, 1 changed, 3 unchanged\n",
         1},
        {"grid reference", Edited(kCatalogue, "SU123456", "SU124457"),
         "~ record 4: number 104, easting 14123 → 14124, northing 6456 → 6457 (SU 123 456 → SU "
         "124 457)\n0 added, 0 removed, 1 changed, 3 unchanged\n",
         1},
        {"table", Edited(kCatalogue, "<m>Pewter", "<m>Tin"),
         "~ record 2: number 102, m \"Pewter\" → \"Tin\"\n"
         "0 added, 0 removed, 1 changed, 3 unchanged\n",
         1},
        {"table text of one record", Edited(kCatalogue, "<c>Good", "<c>Fair"),
         "~ record 2: number 102, c \"Good\" → \"Fair\"\n"
         "0 added, 0 removed, 1 changed, 3 unchanged\n",
         1},
        {"table texts numbered otherwise", Edited(kCatalogue, "<m>Oak", "<m>Elm<m>Oak"),
         "0 added, 0 removed, 0 changed, 4 unchanged\n", 0},
        {"inserted", Edited(kCatalogue, "<@>103", "<@>150<l>Chalice<@>103"),
         "+ record 3: number 150, text \"Chalice\", bValue 0, weight 0 lb (0-0-0), easting 0, "
         "northing 0 (no grid reference), m 2 \"Pewter\", a 1 \"St Mary\", n 0, i 0, c 1 "
         "\"Good\", s 0\n1 added, 0 removed, 0 changed, 4 unchanged\n",
         1},
        {"removed", Edited(kCatalogue, "<@>102<l>Pewter plate<m>Pewter<c>Good\r\n", ""),
         "- record 2: number 102, text \"Pewter plate\", bValue 0, weight 0 lb (0-0-0), easting "
         "0, northing 0 (no grid reference), m 2 \"Pewter\", a 1 \"St Mary\", n 0, i 0, c 1 "
         "\"Good\", s 0\n0 added, 1 removed, 0 changed, 3 unchanged\n",
         1},
        {"swapped",
         Edited(kCatalogue,
                "<@>102<l>Pewter plate<m>Pewter<c>Good\r\n<@>103<l>Bell<m>Bronze<c>Poor\r\n",
                "<@>103<l>Bell<m>Bronze<c>Poor\r\n<@>102<l>Pewter plate<m>Pewter<c>Good\r\n"),
         "0 added, 0 removed, 0 changed, 4 unchanged\n", 0},
        {"repeated number", kCatalogue + "<@>102<l>Second plate\r\n",
         "+ record 5: number 102, text \"Second plate\", bValue 3, weight 259 lb (2-1-7), "
         "easting 14123, northing 6456 (SU 123 456), m 4 \"Stone\", a 1 \"St Mary\", n 0, i 0, "
         "c 3 \"Fine\", s 0\n1 added, 0 removed, 0 changed, 4 unchanged\n",
         1},
        // A stray '<' in the last text of a record makes the next <@> part of a tag, and the
        // next record's fields go into this one.
        {"swallowed record", Edited(kCatalogue, "<c>Poor", "<c>Poor < 3 ft"),
         "~ record 3: number 103, text \"Bell\" → \"Font\", bValue 0 → 3, weight 0 lb (0-0-0) → "
         "259 lb (2-1-7), easting 0 → 14123, northing 0 → 6456 (no grid reference → SU 123 456), "
         "m \"Bronze\" → \"Stone\", c \"Poor\" → \"Fine\"\n"
         "- record 4: number 104, text \"Font\", bValue 3, weight 259 lb (2-1-7), easting 14123, "
         "northing 6456 (SU 123 456), m 4 \"Stone\", a 1 \"St Mary\", n 0, i 0, c 3 \"Fine\", s "
         "0\n0 added, 1 removed, 1 changed, 2 unchanged\n",
         1},
    };
    for (const auto& c : kCases) {
        WriteFile(m_dir / "new.txt", c.m_strNew);
        CProcessResult result = Run({"diff", "old", "new.txt", "--quiet"});
        EXPECT_EQ(result.m_strOut,
                  c.m_strOut.substr(c.m_strOut.rfind('\n', c.m_strOut.size() - 2) + 1))
            << c.m_szName;
        result = Run({"diff", "old", "new.txt"});
        EXPECT_EQ(result.m_strOut, c.m_strOut) << c.m_szName;
        EXPECT_EQ(result.m_nExitCode, c.m_nStatus) << c.m_szName;
        // Converted, the same edit shows the same way.
        ASSERT_EQ(Run({"convert", "new.txt", "-o", "new", "-q"}).m_nExitCode, 0);
        EXPECT_EQ(Run({"diff", "old", "new"}).m_strOut, c.m_strOut) << c.m_szName;
    }
}

// A set is the same as itself and as the tagged text dump writes of it, from a file or from
// standard input.
TEST_F(DiffTest, ASetIsItsOwnTaggedDump) {
    fs::copy_file(fs::path(HALVIC_SOURCE_DIR) / "examples/sample.txt", m_dir / "sample.txt");
    ASSERT_EQ(Run({"convert", "sample.txt", "-o", "sample"}).m_nExitCode, 0);
    CProcessResult dumped = Run({"dump", "sample", "-f", "tagged"});
    WriteFile(m_dir / "dumped.txt", dumped.m_strOut);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"diff", "sample", "sample"},
          {"diff", "sample", "dumped.txt"},
          {"diff", "sample.txt", "sample/qxase.qxd"},
          {"diff", "-", "sample"}}) {
        CProcessResult result = Run(args, dumped.m_strOut);
        EXPECT_EQ(result.m_nExitCode, 0) << args[2];
        EXPECT_EQ(result.m_strOut, "0 added, 0 removed, 0 changed, 12 unchanged\n") << args[2];
        EXPECT_EQ(result.m_strErr, "") << args[2];
    }
}

// A set that cannot be read is trouble, status 2, with the message dump gives.
TEST_F(DiffTest, ASetThatCannotBeReadIsTrouble) {
    fs::copy(m_dir / "old", m_dir / "cut");
    std::string records = ReadFile(m_dir / "cut" / kRecordFileName);
    WriteFile(m_dir / "cut" / kRecordFileName, records.substr(0, records.size() - 3));
    fs::copy(m_dir / "old", m_dir / "lacking");
    fs::remove(m_dir / "lacking" / TableFileName(3));
    for (const char* broken : {"cut", "lacking", "nowhere"}) {
        CProcessResult dump = Run({"dump", broken});
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"diff", "old", broken}, {"diff", broken, "old"}}) {
            CProcessResult result = Run(args);
            EXPECT_EQ(result.m_nExitCode, 2) << broken;
            EXPECT_EQ(result.m_strErr, dump.m_strErr) << broken;
        }
    }
    // A tagged input that does not convert is trouble too.
    WriteFile(m_dir / "title.txt", "Catalogue\r\n<@>1");
    CProcessResult result = Run({"diff", "old", "title.txt"});
    EXPECT_EQ(result.m_nExitCode, 2);
    EXPECT_NE(result.m_strErr.find("halvic: error: title.txt:1: the first tag is"),
              std::string::npos)
        << result.m_strErr;
    result = Run({"diff", "old"});
    EXPECT_EQ(result.m_nExitCode, 2);
    EXPECT_EQ(result.m_strErr,
              "halvic: error: diff takes OLD and NEW, and got 1: old\n"
              "Run 'halvic diff --help' for more information.\n");
}

TEST_F(DiffTest, JsonLines) {
    WriteFile(m_dir / "new.txt",
              Edited(Edited(kCatalogue, "2-1-7", "2-1-8"), "<@>101<l>Oak chest<m>Oak<a>St Mary\r\n",
                     "<@>101<m>Oak<a>St Mary\r\n"));
    CProcessResult result = Run({"diff", "old", "new.txt", "--format", "jsonl"});
    EXPECT_EQ(result.m_nExitCode, 1);
    EXPECT_EQ(result.m_strOut,
              "{\"change\":\"changed\",\"oldRecord\":1,\"newRecord\":1,\"number\":101,"
              "\"text\":[\"Oak chest\",\"\"]}\n"
              "{\"change\":\"changed\",\"oldRecord\":4,\"newRecord\":4,\"number\":104,"
              "\"weight\":[259,260],\"weightCwt\":[\"2-1-7\",\"2-1-8\"]}\n"
              "{\"summary\":{\"added\":0,\"removed\":0,\"changed\":2,\"unchanged\":2}}\n");
}

// Texts are shown as Windows-1252, which a conversion stores, unless -e says otherwise; diff and
// convert --check --diff show them alike.
TEST_F(DiffTest, TextsAreShownInTheChosenEncoding) {
    // "Bell € Œ “”" in the Windows code page.
    WriteFile(m_dir / "new.txt", Edited(kCatalogue, "<l>Bell", "<l>Bell \x80 \x8C \x93\x94"));
    const auto before = ListFiles(m_dir / "old");
    const std::string kCp1252 = "Bell \xE2\x82\xAC \xC5\x92 \xE2\x80\x9C\xE2\x80\x9D";
    const std::string kText = "~ record 3: number 103, text \"Bell\" → \"";
    const std::string kSummary = "\n0 added, 0 removed, 1 changed, 3 unchanged\n";
    const std::string kJson =
        "{\"change\":\"changed\",\"oldRecord\":3,\"newRecord\":3,"
        "\"number\":103,\"text\":[\"Bell\",\"";
    const std::string kJsonSummary =
        "]}\n{\"summary\":{\"added\":0,\"removed\":0,\"changed\":1,\"unchanged\":3}}\n";
    const struct {
        std::vector<std::string> options;
        std::string out;
    } kCases[] = {
        {{}, kText + kCp1252 + "\"" + kSummary},
        {{"-e", "cp1252"}, kText + kCp1252 + "\"" + kSummary},
        {{"-e", "latin1"}, kText + "Bell \\x80 \\x8C \\x93\\x94\"" + kSummary},
        {{"--encoding", "utf-8"}, kText + "Bell \\x80 \\x8C \\x93\\x94\"" + kSummary},
        {{"-f", "jsonl"}, kJson + kCp1252 + "\"" + kJsonSummary},
        {{"-f", "jsonl", "-e", "latin1"},
         kJson + "Bell \\u0080 \\u008C \\u0093\\u0094\"" + kJsonSummary},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> args = {"diff", "old", "new.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 1) << result.m_strErr;
        EXPECT_EQ(result.m_strOut, c.out);
        // convert --check --diff shows texts as diff's text format does.
        if (!c.options.empty() && c.options[0] == "-f") continue;
        args = {"convert", "--check", "--diff", "new.txt", "-o", "old"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 0) << result.m_strErr;
        EXPECT_EQ(result.m_strOut, c.out);
    }

    // -e is how --diff shows texts: it needs --diff, and takes what diff takes.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } kWrong[] = {
        {{"convert", "--check", "new.txt", "-e", "latin1"},
         "halvic: error: convert --encoding works only with --diff\n"},
        {{"convert", "new.txt", "--encoding", "cp1252"},
         "halvic: error: convert --encoding works only with --diff\n"},
        {{"convert", "--check", "--diff", "new.txt", "-e", "utf-16"},
         "halvic: error: convert --encoding takes latin1, cp1252 or utf-8, not 'utf-16'\n"},
        {{"diff", "old", "new.txt", "-e", "utf-16"},
         "halvic: error: diff --encoding takes latin1, cp1252 or utf-8, not 'utf-16'\n"},
    };
    for (const auto& c : kWrong) {
        CProcessResult result = Run(c.args);
        EXPECT_EQ(result.m_nExitCode, 2) << c.err;
        EXPECT_EQ(result.m_strOut, "");
        EXPECT_EQ(result.m_strErr,
                  c.err + "Run 'halvic " + c.args[0] + " --help' for more information.\n");
    }
    // Nothing was written, also by the conversion refused.
    EXPECT_EQ(ListFiles(m_dir / "old"), before);
}

// What a conversion would change, with nothing written; then the conversion says the same in
// its summary.
TEST_F(DiffTest, ConvertCheckDiff) {
    WriteFile(m_dir / "new.txt", Edited(kCatalogue, "Bell", "Bell, cracked"));
    auto before = ListFiles(m_dir / "old");
    std::string records = ReadFile(m_dir / "old" / kRecordFileName);
    CProcessResult result = Run({"convert", "--check", "--diff", "new.txt", "-o", "old"});
    EXPECT_EQ(result.m_nExitCode, 0);
    EXPECT_EQ(result.m_strOut,
              "~ record 3: number 103, text \"Bell\" → \"Bell, cracked\"\n"
              "0 added, 0 removed, 1 changed, 3 unchanged\n");
    EXPECT_EQ(ListFiles(m_dir / "old"), before);
    EXPECT_EQ(ReadFile(m_dir / "old" / kRecordFileName), records);
    // Into a directory without a set, every record is added.
    result = Run({"convert", "--check", "--diff", "new.txt", "-o", "empty", "--quiet"});
    EXPECT_EQ(result.m_nExitCode, 0);
    EXPECT_NE(result.m_strOut.find("4 added, 0 removed, 0 changed, 0 unchanged\n"),
              std::string::npos)
        << result.m_strOut;
    EXPECT_FALSE(fs::exists(m_dir / "empty"));

    result = Run({"convert", "new.txt", "-o", "old", "--verbose"});
    EXPECT_EQ(result.m_nExitCode, 0);
#ifndef _WIN32  // Windows replaces no file that is open: the old set is not compared there
    EXPECT_NE(
        result.m_strErr.find(
            "halvic: against the files replaced: 0 added, 0 removed, 1 changed, 3 unchanged\n"),
        std::string::npos)
        << result.m_strErr;
#endif
    result = Run({"convert", "--diff", "new.txt"});
    EXPECT_EQ(result.m_nExitCode, 2);
    EXPECT_EQ(result.m_strErr,
              "halvic: error: convert --diff works only with --check\n"
              "Run 'halvic convert --help' for more information.\n");
}

#ifndef _WIN32
// What stands at one of the seven names and is not a regular file is refused, by diff and dump
// alike, before anything opens it: a named pipe would otherwise be waited on for ever. Each run
// is under `timeout`, so that a run that waits fails instead of hanging the test.
TEST_F(DiffTest, WhatIsNotARegularFileAtOneOfTheNamesIsRefused) {
    auto run = [this](std::vector<std::string> args) {
        args.insert(args.begin(), {"timeout", "20", HALVIC_BIN});
        CProcessOptions options;
        options.m_strWorkDir = m_dir.string();
        return RunProcess(args, options);
    };
    const struct {
        const char* name;  // the file put in place
        const char* kind;  // of what
        const char* what;  // as the message names it
    } kCases[] = {
        {"qxase.qxd", "pipe", "a named pipe"},
        {"qxs.qxd", "pipe", "a named pipe"},
        {"qxase.qxd", "device", "a device"},
        {"qxase.qxd", "directory", "a directory"},
    };
    for (const auto& c : kCases) {
        const std::string set = std::string("odd-") + c.kind + "-" + c.name;
        fs::copy(m_dir / "old", m_dir / set);
        const fs::path path = m_dir / set / c.name;
        fs::remove(path);
        if (std::string(c.kind) == "pipe") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else if (std::string(c.kind) == "device") {
            fs::create_symlink("/dev/zero", path);
        } else {
            fs::create_directory(path);
        }
        const std::string refusal = "halvic: error: " + set + "/" + c.name + ": " + c.what +
                                    ", not a regular file; a conversion writes regular files\n";
        std::vector<std::vector<std::string>> runs = {
            {"dump", set}, {"diff", "old", set}, {"diff", set, "old"}};
        // The file named stands for its folder, as a regular one does (a directory is a folder).
        if (std::string(c.kind) != "directory") {
            for (const std::string& named : {set + "/" + c.name, set + "/qxa.qxd"}) {
                runs.push_back({"dump", named});
                runs.push_back({"diff", "old", named});
                runs.push_back({"diff", named, "old"});
            }
        }
        for (const auto& args : runs) {
            const std::string line =
                args[0] + " " + args[1] + (args.size() > 2 ? " " + args[2] : "");
            CProcessResult result = run(args);
            EXPECT_EQ(result.m_nExitCode, args[0] == "dump" ? 1 : 2) << line;
            EXPECT_EQ(result.m_strErr, refusal) << line;
            EXPECT_EQ(result.m_strOut, "") << line;
        }
    }
}
#endif

#ifndef _WIN32
// convert --check --diff keeps the converted record file in a temporary file of the system's
// temporary folder, not in memory: its peak memory stays near a check's, and the file is gone
// after a success, a failure and an interrupt alike.
TEST_F(DiffTest, ConvertCheckDiffSpoolsTheRecordsToATemporaryFile) {
    // About 48 MB of tagged text, every record with a text of its own.
    std::string big;
    for (std::uint64_t i = 0; big.size() < (std::size_t{48} << 20); ++i) {
        big += "<@>" + std::to_string(i % 60000) + "\r\n<l>Record " + std::to_string(i) +
               ", an oak chest with iron bands found in the vestry, lid repaired " +
               std::to_string(i * 7919) + "\r\n<g>SU123456\r\n<t>2-1-7\r\n<m>Oak\r\n";
    }
    WriteFile(m_dir / "big.txt", big);
    big.clear();
    big.shrink_to_fit();
    fs::create_directory(m_dir / "tmp");
    CProcessOptions options;
    options.m_strWorkDir = m_dir.string();
    options.m_env = {"TMPDIR=" + (m_dir / "tmp").string()};
    options.m_strStdout = "/dev/null";
    auto run = [&options](std::vector<std::string> args) {
        args.insert(args.begin(), HALVIC_BIN);
        return RunProcess(args, options);
    };
    ASSERT_EQ(run({"convert", "-q", "big.txt", "-o", "big"}).m_nExitCode, 0);
    CProcessResult check = run({"convert", "-q", "--check", "big.txt", "-o", "big"});
    CProcessResult diff = run({"convert", "-q", "--check", "--diff", "big.txt", "-o", "big"});
    EXPECT_EQ(check.m_nExitCode, 0) << check.m_strErr;
    EXPECT_EQ(diff.m_nExitCode, 0) << diff.m_strErr;
    EXPECT_LE(diff.m_nPeakKilobytes, 2 * check.m_nPeakKilobytes)
        << "--check " << check.m_nPeakKilobytes << " KB";
    std::printf("peak memory of convert --check: %ld KB, with --diff: %ld KB\n",
                check.m_nPeakKilobytes, diff.m_nPeakKilobytes);
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));

    // A conversion that fails leaves nothing either.
    WriteFile(m_dir / "title.txt", "Catalogue\r\n<@>1");
    EXPECT_EQ(run({"convert", "--check", "--diff", "title.txt", "-o", "big"}).m_nExitCode, 1);
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));

    // Nor an interrupt while the input is read: the temporary file is there meanwhile.
    options.m_strStdout = "";
    testing::CChildProcess child(
        {HALVIC_BIN, "convert", "-q", "--check", "--diff", "-", "-o", "big"}, options);
    child.Write("<@>1\r\n<l>a\r\n");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::is_empty(m_dir / "tmp") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::is_empty(m_dir / "tmp"));
    child.Signal(SIGINT);
    CProcessResult interrupted = child.Wait(false);
    EXPECT_EQ(interrupted.m_nSignal, SIGINT) << interrupted.m_strErr;
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}
#endif

// dump of a file that is not one of the seven says that DIR is a folder, not what the folder
// lacks.
TEST_F(DiffTest, DumpOfAFileThatIsNotOneOfTheSevenNeedsAFolder) {
    CProcessResult result = Run({"dump", "catalogue.txt"});
    EXPECT_EQ(result.m_nExitCode, 1);
    EXPECT_EQ(result.m_strErr,
              "halvic: error: catalogue.txt: a file, not a folder; DIR is the folder that holds "
              "the seven files, or one of those files\n");
    // One of the seven stands for its folder.
    CProcessResult named = Run({"dump", "old/qxase.qxd"});
    EXPECT_EQ(named.m_nExitCode, 0) << named.m_strErr;
    EXPECT_EQ(named.m_strOut, Run({"dump", "old"}).m_strOut);
}

}  // namespace
}  // namespace halvic
