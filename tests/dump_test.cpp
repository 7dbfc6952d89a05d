// End-to-end tests of `halvic dump`: the three formats against golden files, escapes, faults and
// exit statuses.
//
// The golden files under tests/golden/dump/ are the expected output for examples/sample.txt. When
// a change of the output is intended, run the tests with HALVIC_UPDATE_GOLDEN=1 to rewrite them,
// and review the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/format/record_format.h"
#include "tests/support/files.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace halvic {
namespace {

namespace fs = std::filesystem;
using testing::CProcessOptions;
using testing::CProcessResult;
using testing::InFolder;
using testing::ListFiles;
using testing::ReadFile;
using testing::RunProcess;
using testing::Unhex;
using testing::WriteFile;

// Each test runs the real binary in a scratch directory of its own, so the relative paths in the
// arguments, and the folder used when no DIR is given, resolve inside that directory.
class DumpTest : public ::testing::Test {
  protected:
    // The arguments start at the subcommand, and the binary's path is put in front. No standard
    // input is given, unlike the diff tests' helper.
    CProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), HALVIC_BIN);
        CProcessOptions options;
        options.m_strWorkDir = m_dir.string();
        return RunProcess(args, options);
    }

    // Writes an output directory `name`: the record file from hex, and table files (all empty
    // unless given, by letter index).
    void WriteOutputs(const std::string& name, const std::string& recordsHex,
                      const std::vector<std::pair<int, std::string>>& tables = {}) {
        // Creating the folder first lets a test write a set into a folder that does not exist yet.
        fs::create_directories(m_dir / name);
        WriteFile(m_dir / name / kRecordFileName, Unhex(recordsHex));
        // Every table file is written empty before the given ones, so the set has all its files
        // even when a test supplies one table or none.
        for (std::size_t table = 0; table < kTableCount; ++table)
            WriteFile(m_dir / name / TableFileName(table), "");
        // Given tables overwrite the empty files in order, so if the same index appeared twice,
        // the later bytes would win.
        for (const auto& [index, bytes] : tables)
            WriteFile(m_dir / name / TableFileName(static_cast<std::size_t>(index)), bytes);
    }

    // m_dir is initialised from m_scratch, and members are initialised in declaration order, so
    // m_scratch must stay declared above m_dir.
    testing::CScratchDir m_scratch{"halvic-dump"};
    const fs::path m_dir = m_scratch.Path();
};

// Compares `actual` with the golden file, or rewrites the golden file when asked to.
void ExpectGolden(const std::string& name, const std::string& actual) {
    // Golden files live in the source tree, not the scratch directory, so an update rewrites the
    // checked-in file itself.
    fs::path golden = fs::path(HALVIC_SOURCE_DIR) / "tests/golden/dump" / name;
    const char* update = std::getenv("HALVIC_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites. Any other value, or none, compares.
    if (update != nullptr && std::string(update) == "1") {
        // After a rewrite the helper returns without comparing, so a run that updates the golden
        // files passes whatever the output was.
        WriteFile(golden, actual);
        return;
    }
    // ASSERT_TRUE in a helper returns only from the helper. The EXPECT_EQ below is skipped, but
    // the caller's loop goes on to its next case.
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with HALVIC_UPDATE_GOLDEN=1";
    EXPECT_EQ(actual, ReadFile(golden)) << "differs from " << golden;
}

TEST_F(DumpTest, ConvertThenDumpTheSampleInEveryFormat) {
    fs::copy_file(fs::path(HALVIC_SOURCE_DIR) / "examples/sample.txt", m_dir / "sample.txt");
    // The output folder is made before the conversion runs.
    fs::create_directories(m_dir / "out");
    CProcessResult convert = Run({"convert", "sample.txt", "--output", "out"});
    ASSERT_EQ(convert.m_nExitCode, 0) << convert.m_strErr;

    // Two of these cases pass a file of the set rather than the folder, and they are checked
    // against the same golden files as the folder forms, so both ways must print alike.
    const struct {
        std::vector<std::string> args;
        const char* golden;
    } kCases[] = {
        {{"dump", "out"}, "sample.txt"},
        {{"dump", "out", "--format", "jsonl"}, "sample.jsonl"},
        {{"dump", "--format=csv", "out"}, "sample.csv"},
        {{"dump", "out", "-f", "tagged"}, "sample.tagged"},
        // One of the seven files stands for its directory.
        {{"dump", "out/qxase.qxd"}, "sample.txt"},
        {{"dump", "out/qxs.qxd", "--format", "jsonl"}, "sample.jsonl"},
    };
    // Each format must succeed with an empty standard error and match its golden file byte for
    // byte, or rewrite it when updating.
    for (const auto& c : kCases) {
        CProcessResult result = Run(c.args);
        EXPECT_EQ(result.m_nExitCode, 0) << c.golden;
        EXPECT_EQ(result.m_strErr, "") << c.golden;
        ExpectGolden(c.golden, result.m_strOut);
    }

    // The current directory by default; --record picks one line of the whole dump.
    fs::path out = m_dir / "out";
    // Running inside out with no DIR dumps that folder in the default text format. This output is
    // split into lines below.
    CProcessOptions inOut;
    inOut.m_strWorkDir = out.string();
    CProcessResult whole = RunProcess({HALVIC_BIN, "dump"}, inOut);
    EXPECT_EQ(whole.m_nExitCode, 0);
    std::istringstream lines(whole.m_strOut);
    std::string line;
    // n counts from 1 alongside the lines, so the nth line of the whole dump must equal the output
    // of --record n. The loop runs once per record of the sample.
    for (int n = 1; std::getline(lines, line); ++n) {
        CProcessResult one = Run({"dump", "out", "--record", std::to_string(n)});
        EXPECT_EQ(one.m_nExitCode, 0);
        EXPECT_EQ(one.m_strOut, line + "\n") << n;
    }
    // In csv the header row comes first.
    std::string csv = ReadFile(fs::path(HALVIC_SOURCE_DIR) / "tests/golden/dump/sample.csv");
    // find returns where the first "\r\n" starts, and adding 2 keeps the header row's own line
    // ending.
    std::string header = csv.substr(0, csv.find("\r\n") + 2);
    // Searching backwards from size - 3 skips the "\r\n" that ends the file, which starts at size
    // - 2. It finds the line ending before the last row, and adding 2 starts just after it.
    std::string last = csv.substr(csv.rfind("\r\n", csv.size() - 3) + 2);
    // Record 12 is the last row of the sample's csv, so one record in csv is expected as the
    // header followed by that row alone.
    CProcessResult csvOne = Run({"dump", "out", "-f", "csv", "-r", "12"});
    EXPECT_EQ(csvOne.m_strOut, header + last);
}

// Texts with every kind of byte that needs care, an identifier 0, and a point outside the grid.
// Texts read in each encoding, in each format; bytes not valid there are kept or counted. A
// conversion stores Windows-1252, so that is how they are read unless told otherwise.
TEST_F(DumpTest, TextsAreReadInTheChosenEncoding) {
    fs::create_directories(m_dir / "out");
    // "€uro Œuvre “q” café" in the Windows code page, then "café" in UTF-8.
    WriteFile(m_dir / "in.txt", "<@>1<l>\x80uro \x8Cuvre \x93q\x94 caf\xE9<m>caf\xC3\xA9");
    // Both texts are stored as their bytes. The l text holds bytes that are Windows-1252, and the
    // m text holds the two UTF-8 bytes of é.
    ASSERT_EQ(Run({"convert", "in.txt", "-o", "out"}).m_nExitCode, 0);
    // The tail of the warning that follows its count of bytes. The count is checked separately,
    // below and in the thousand case.
    const std::string kWarning =
        " of the texts are not valid UTF-8 and became U+FFFD; --encoding latin1 keeps every "
        "byte, and --format text shows such bytes as \\xHH\n";
    // The l text read as Windows-1252, written as UTF-8. Every default and cp1252 case expects it.
    const std::string kCp1252 =
        "\xE2\x82\xACuro \xC5\x92uvre \xE2\x80\x9Cq\xE2\x80\x9D caf\xC3\xA9";
    // The m text's UTF-8 bytes C3 A9 read one at a time as Windows-1252. Each byte becomes a
    // character of its own, then is encoded again as two UTF-8 bytes.
    const std::string kUtf8AsCp1252 = "caf\xC3\x83\xC2\xA9";
    // U+FFFD written in UTF-8, which jsonl and csv put for each byte that is invalid in the chosen
    // encoding.
    const std::string kInvalid = "\xEF\xBF\xBD";
    // text is looked for in the l field, mText in the m table's text, and err must be the whole of
    // standard error.
    const struct {
        std::vector<std::string> options;
        std::string text, mText, err;
    } kCases[] = {
        {{"-f", "jsonl"}, "\"" + kCp1252 + "\"", "\"" + kUtf8AsCp1252 + "\"", ""},
        {{"-f", "jsonl", "-e", "CP1252"}, "\"" + kCp1252 + "\"", "\"" + kUtf8AsCp1252 + "\"", ""},
        {{"-f", "jsonl", "-e", "latin1"},
         "\"\\u0080uro \\u008Cuvre \\u0093q\\u0094 caf\xC3\xA9\"",
         "\"" + kUtf8AsCp1252 + "\"",
         ""},
        {{"-f", "jsonl", "-e", "utf-8"},
         "\"" + kInvalid + "uro " + kInvalid + "uvre " + kInvalid + "q" + kInvalid + " caf" +
             kInvalid + "\"",
         "\"caf\xC3\xA9\"",
         "halvic: warning: 5 bytes" + kWarning},
        {{"-f", "csv"}, "," + kCp1252 + ",", "," + kUtf8AsCp1252 + ",", ""},
        {{"-f", "csv", "-e", "latin1"},
         ",\xC2\x80uro \xC2\x8Cuvre \xC2\x93q\xC2\x94 caf\xC3\xA9,",
         "," + kUtf8AsCp1252 + ",",
         ""},
        {{"-f", "csv", "-e", "utf-8"},
         "," + kInvalid + "uro " + kInvalid + "uvre " + kInvalid + "q" + kInvalid + " caf" +
             kInvalid + ",",
         ",caf\xC3\xA9,",
         "halvic: warning: 5 bytes" + kWarning},
        {{}, "text \"" + kCp1252 + "\"", "m 1 \"" + kUtf8AsCp1252 + "\"", ""},
        // Latin-1 reads 0x80 to 0x9F as control characters, which text shows as bytes.
        {{"-e", "latin1"},
         "text \"\\x80uro \\x8Cuvre \\x93q\\x94 caf\xC3\xA9\"",
         "m 1 \"" + kUtf8AsCp1252 + "\"",
         ""},
        {{"-e", "utf-8"},
         "text \"\\x80uro \\x8Cuvre \\x93q\\x94 caf\\xE9\"",
         "m 1 \"caf\xC3\xA9\"",
         ""},
    };
    // Each case searches the output for its two pieces rather than comparing whole lines, because
    // the fields around them differ from format to format.
    for (const auto& c : kCases) {
        std::vector<std::string> args = {"dump", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CProcessResult result = Run(args);
        std::string shown = result.m_strOut;
        EXPECT_EQ(result.m_nExitCode, 0) << shown;
        EXPECT_NE(shown.find(c.text), std::string::npos) << c.text << " in " << shown;
        EXPECT_NE(shown.find(c.mText), std::string::npos) << c.mText << " in " << shown;
        // In the utf-8 cases of jsonl and csv, the five bytes 80, 8C, 93, 94 and E9 of the l text
        // are invalid, and the warning counts them as 5. The m text is valid there, so it adds
        // nothing.
        EXPECT_EQ(result.m_strErr, c.err) << shown;
    }
    // A count of a thousand and more is written as in every message.
    fs::create_directories(m_dir / "many");
    // Each of the 1200 bytes is invalid as UTF-8, so the warning's count is 1200, which must be
    // printed with a thousands comma.
    WriteFile(m_dir / "many.txt", "<@>1<l>" + std::string(1200, '\x80'));
    ASSERT_EQ(Run({"convert", "many.txt", "-o", "many"}).m_nExitCode, 0);
    EXPECT_EQ(Run({"dump", "many", "-f", "csv", "-e", "utf-8"}).m_strErr,
              "halvic: warning: 1,200 bytes" + kWarning);
}

// The five bytes Windows-1252 leaves undefined, which a conversion of bytes stores as they are:
// text shows them as bytes, jsonl and csv as U+FFFD with a warning; Latin-1 reads them all.
TEST_F(DumpTest, BytesWindows1252LeavesUndefined) {
    fs::create_directories(m_dir / "out");
    // Exactly five bytes lie between a and z, matching the count of 5 in the warning and the five
    // U+FFFD expected.
    WriteFile(m_dir / "in.txt", "<@>1<l>a\x81\x8D\x8F\x90\x9Dz");
    ASSERT_EQ(Run({"convert", "in.txt", "-o", "out"}).m_nExitCode, 0);
    const std::string kInvalid = "\xEF\xBF\xBD";
    const std::string kWarning =
        "halvic: warning: 5 bytes of the texts are not valid cp1252 and became U+FFFD; --encoding "
        "latin1 keeps every byte, and --format text shows such bytes as \\xHH\n";
    const struct {
        std::vector<std::string> options;
        std::string text, err;
    } kCases[] = {
        {{}, "text \"a\\x81\\x8D\\x8F\\x90\\x9Dz\"", ""},
        {{"-f", "jsonl"},
         "\"text\":\"a" + kInvalid + kInvalid + kInvalid + kInvalid + kInvalid + "z\"",
         kWarning},
        {{"-f", "csv"},
         ",a" + kInvalid + kInvalid + kInvalid + kInvalid + kInvalid + "z,",
         kWarning},
        {{"-f", "jsonl", "-e", "latin1"}, "\"text\":\"a\\u0081\\u008D\\u008F\\u0090\\u009Dz\"", ""},
        {{"-f", "csv", "-e", "latin1"}, ",a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9Dz,", ""},
    };
    // The text format shows the five bytes as \xHH with an empty standard error. Only jsonl and
    // csv without latin1 replace them and warn.
    for (const auto& c : kCases) {
        std::vector<std::string> args = {"dump", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 0) << c.text;
        EXPECT_NE(result.m_strOut.find(c.text), std::string::npos)
            << c.text << " in " << result.m_strOut;
        EXPECT_EQ(result.m_strErr, c.err) << c.text;
    }
}

// --number picks every record with that number; a record that never had a grid reference says so.
TEST_F(DumpTest, RecordsChosenByTheirNumber) {
    fs::create_directories(m_dir / "out");
    // Records 1 and 3 both have number 7. Record 3 gives no <g>, yet it is expected with record
    // 2's easting 14123 and northing 6456, while record 1, which comes before any <g>, has zeros
    // and no grid reference.
    WriteFile(m_dir / "in.txt", "<@>7<l>first<@>8<l>second<g>SU123456<@>7<l>third");
    ASSERT_EQ(Run({"convert", "in.txt", "-o", "out"}).m_nExitCode, 0);
    // No table tags are given, so every table identifier of both records is 0.
    const std::string kIds = ", m 0, a 0, n 0, i 0, c 0, s 0\n";
    CProcessResult sevens = Run({"dump", "out", "--number", "7"});
    EXPECT_EQ(sevens.m_nExitCode, 0);
    EXPECT_EQ(sevens.m_strOut,
              "record 1: number 7, text \"first\", bValue 0, weight 0 lb (0-0-0), easting 0, "
              "northing 0 (no grid reference)" +
                  kIds +
                  "record 3: number 7, text \"third\", bValue 0, weight 0 lb (0-0-0), easting "
                  "14123, northing 6456 (SU 123 456)" +
                  kIds);
    // The record with no grid reference has a JSON null for gridRef, not a string.
    CProcessResult json = Run({"dump", "out", "-n", "7", "-f", "jsonl"});
    EXPECT_NE(json.m_strOut.find("\"easting\":0,\"northing\":0,\"gridRef\":null"),
              std::string::npos)
        << json.m_strOut;
    // A number that no record has is a fault of the set, exit status 1, and the message names the
    // record file inside the folder.
    CProcessResult none = Run({"dump", "out", "-n", "9"});
    EXPECT_EQ(none.m_nExitCode, 1);
    EXPECT_EQ(none.m_strOut, "");
    EXPECT_EQ(none.m_strErr,
              "halvic: error: " + InFolder("out", "qxase.qxd") + ": no record has number 9\n");
    // 65536 is one past the range of --number, and combining --number with --record is refused.
    // Both are command-line errors with exit status 2. wrong[3] is the value printed when the
    // check fails.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"dump", "out", "-n", "65536"},
          {"dump", "out", "-n", "7", "-r", "1"}}) {
        EXPECT_EQ(Run(wrong).m_nExitCode, 2) << wrong[3];
    }
}

// The tagged text converts back into the same seven files; a record no tagged text gives is
// refused, and so is --record, which would give back one record of many.
TEST_F(DumpTest, TaggedTextConvertsBackIntoTheSameFiles) {
    fs::copy_file(fs::path(HALVIC_SOURCE_DIR) / "examples/sample.txt", m_dir / "sample.txt");
    fs::create_directories(m_dir / "out");
    fs::create_directories(m_dir / "again");
    ASSERT_EQ(Run({"convert", "sample.txt", "-o", "out"}).m_nExitCode, 0);
    CProcessResult dump = Run({"dump", "out", "--format", "tagged"});
    ASSERT_EQ(dump.m_nExitCode, 0) << dump.m_strErr;
    WriteFile(m_dir / "tagged.txt", dump.m_strOut);
    CProcessResult again = Run({"convert", "tagged.txt", "-o", "again"});
    ASSERT_EQ(again.m_nExitCode, 0) << again.m_strErr;
    EXPECT_EQ(again.m_strErr, "");
    // The set converted from the tagged dump must list the same as the set converted from the
    // sample.
    EXPECT_EQ(ListFiles(m_dir / "again"), ListFiles(m_dir / "out"));

    // 40,000 lb, which no <t> tag gives (the record file is otherwise as a conversion writes it).
    WriteOutputs("heavy", "1F 01 34 40 9C A4 06 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // The tagged format cannot give this weight back, so the dump fails with exit status 1. The
    // message names record 1 and the largest weight a <t> tag can give.
    CProcessResult heavy = Run({"dump", "heavy", "-f", "tagged"});
    EXPECT_EQ(heavy.m_nExitCode, 1);
    EXPECT_EQ(heavy.m_strErr, "halvic: error: " + InFolder("heavy", "qxase.qxd") +
                                  ": record 1: weight 40000 lb: no <t> tag gives more "
                                  "than 35955 lb\n");

    // --record with tagged is a command-line error, exit status 2, since it would give back only
    // one record of many.
    CProcessResult one = Run({"dump", "out", "-f", "tagged", "-r", "2"});
    EXPECT_EQ(one.m_nExitCode, 2);
    EXPECT_EQ(one.m_strErr,
              "halvic: error: --record cannot be combined with --format tagged\n"
              "Run 'halvic dump --help' for more information.\n");
}

// In the s table, the first text is empty because the table starts with a zero byte. s 2 therefore
// picks the bytes A0 01 that come after it, and a 1 picks "x,y", the first text of the a table.
TEST_F(DumpTest, ShowsEveryByteLosslesslyInEachFormat) {
    // Text: a\"b, 0xE9, LF, 0x7F, a comma and a quote; easting 30000 lies east of the grid.
    WriteOutputs("out",
                 "1F 07, 6C 61 5C 62 E9 0A 7F 2C 22 00, 25 30 75, 0E 05, "
                 "A4 06 00 00 01 00 00 00 00 00 00 00 02 00, 00",
                 {{1, std::string("x,y\0", 4)}, {5, std::string("\0\xA0\x01", 3) + '\0'}});
    const struct {
        const char* format;
        std::string out;
    } kCases[] = {
        {"text",
         "record 1: number 7, text \"a\\\\b\xC3\xA9\\x0A\\x7F,\\\"\", bValue 0, weight 0 lb "
         "(0-0-0), "
         "easting 30000, northing 5, m 0, a 1 \"x,y\", n 0, i 0, c 0, s 2 \"\xC2\xA0\\x01\"\n"},
        {"jsonl",
         "{\"record\":1,\"number\":7,\"text\":\"a\\\\b\xC3\xA9\\n\\u007F,\\\"\",\"bValue\":0,"
         "\"weight\":0,\"weightCwt\":\"0-0-0\",\"easting\":30000,\"northing\":5,\"gridRef\":null,"
         "\"m\":0,\"mText\":null,\"a\":1,\"aText\":\"x,y\",\"n\":0,\"nText\":null,\"i\":0,"
         "\"iText\":null,\"c\":0,\"cText\":null,\"s\":2,\"sText\":\"\xC2\xA0\\u0001\"}\n"},
        {"csv",
         "record,number,text,bValue,weight,weightCwt,easting,northing,gridRef,m,mText,a,aText,n,"
         "nText,i,iText,c,cText,s,sText\r\n"
         "1,7,\"a\\b\xC3\xA9\n\x7F,\"\"\",0,0,0-0-0,30000,5,,0,,1,\"x,y\",0,,0,,0,,2,\xC2\xA0\x01"
         "\r\n"},
    };
    // Outputs are compared whole here, so any stray byte or missing escape fails the case.
    for (const auto& c : kCases) {
        CProcessResult result = Run({"dump", "out", "--format", c.format});
        EXPECT_EQ(result.m_nExitCode, 0) << c.format;
        EXPECT_EQ(result.m_strErr, "") << c.format;
        EXPECT_EQ(result.m_strOut, c.out) << c.format;
    }
}

// --delimiter separates csv's fields and header, and a field holding it is quoted, whichever it is.
TEST_F(DumpTest, CsvFieldsAreSeparatedAndQuotedByTheDelimiter) {
    // m "a,b", a "c;d", n "e<TAB>f": tables no conversion writes, as one holds a tab.
    WriteOutputs("out", "1F 07 A4 06 01 00 01 00 01 00 00 00 00 00 00 00, 00",
                 {{0, std::string("a,b\0", 4)},
                  {1, std::string("c;d\0", 4)},
                  {2, std::string("e\tf\0", 4)}});
    // The csv header columns in order. They are joined with the chosen delimiter like the data
    // row.
    const std::vector<std::string> kColumns = {
        "record",   "number",  "text",  "bValue", "weight", "weightCwt", "easting",
        "northing", "gridRef", "m",     "mText",  "a",      "aText",     "n",
        "nText",    "i",       "iText", "c",      "cText",  "s",         "sText"};
    // The expected data row. m, a and n are 1, so each shows the first text of its table.
    const std::vector<std::string> kFields = {"1",    "7", "",  "0",   "0", "0-0-0", "0",
                                              "0",    "",  "1", "a,b", "1", "c;d",   "1",
                                              "e\tf", "0", "",  "0",   "",  "0",     ""};
    // The fields joined by `delimiter`, the one equal to `quoted` quoted.
    auto row = [](const std::vector<std::string>& fields, char delimiter,
                  const std::string& quoted) {
        // Whole fields are compared with quoted, so only the field that holds the delimiter gets
        // quotes. The header call passes "", which matches no column name.
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The delimiter goes before every field except the first, so a row neither starts nor
            // ends with one.
            if (i > 0) line.push_back(delimiter);
            line += fields[i] == quoted ? "\"" + fields[i] + "\"" : fields[i];
        }
        // Rows end in CRLF, as in the golden csv.
        return line + "\r\n";
    };
    // With ';' as the delimiter, "a,b" is expected unquoted and "c;d" quoted, showing that quoting
    // follows the delimiter rather than always the comma. "tab", "TAB" and a literal tab all
    // select '\t'.
    const struct {
        std::vector<std::string> options;
        char delimiter;
        std::string quoted;
    } kCases[] = {
        {{}, ',', "a,b"},
        {{"--delimiter", ","}, ',', "a,b"},
        {{"--delimiter", ";"}, ';', "c;d"},
        {{"--delimiter=tab"}, '\t', "e\tf"},
        {{"--delimiter", "TAB"}, '\t', "e\tf"},
        {{"--delimiter", "\t"}, '\t', "e\tf"},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> args = {"dump", "out", "-f", "csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CProcessResult result = Run(args);
        EXPECT_EQ(result.m_nExitCode, 0) << c.quoted;
        EXPECT_EQ(result.m_strErr, "") << c.quoted;
        EXPECT_EQ(result.m_strOut,
                  row(kColumns, c.delimiter, "") + row(kFields, c.delimiter, c.quoted))
            << c.quoted;
    }
    CProcessResult marked = Run({"dump", "out", "-f", "csv", "--delimiter", ";", "--bom"});
    // 17 bytes are the three bytes of the UTF-8 byte order mark plus the 14 characters of
    // "record;number;".
    EXPECT_EQ(marked.m_strOut.substr(0, 17), "\xEF\xBB\xBFrecord;number;");
}

TEST_F(DumpTest, FaultsPrintTheRecordsBeforeThemAndExitWithOne) {
    // Following "1F nn", these 15 bytes give a record with number nn and every other field zero,
    // as kRecord1 shows for number 1.
    const std::string kEmpty = "A4 06 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    WriteOutputs("good", "1F 01 " + kEmpty + "1F 02 " + kEmpty);
    // Record 1 takes bytes 0 to 16, and "1F 02" takes bytes 17 and 18, so the unknown byte 7E sits
    // at offset 19, as the expected message says.
    WriteOutputs("bad", "1F 01 " + kEmpty + "1F 02 7E");
    // "Good" without its zero byte is the table text that is cut short.
    WriteOutputs("table", "1F 01 " + kEmpty, {{4, "Good"}});
    WriteOutputs("missing", "1F 01 " + kEmpty);
    // The file is removed after WriteOutputs so that only this one file of the set is absent.
    fs::remove(m_dir / "missing" / "qxs.qxd");
    // Record 1 uses the a text "oak" that its table holds twice, which no conversion writes.
    WriteOutputs("twice", "1F 01 A4 06 00 00 03 00 00 00 00 00 00 00 00 00 00",
                 {{1, std::string("oak\0ash\0oak\0", 12)}});
    // "oak\0" and "ash\0" take four bytes each, so the third text starts at offset 8.
    const std::string kTwice = "halvic: error: " + InFolder("twice", "qxa.qxd") +
                               ": offset 8: text 3 repeats text 1: a table holds each text once\n";
    // The one record printed before the fault. Cases that fault before any record expect empty
    // output instead.
    const std::string kRecord1 =
        "record 1: number 1, text \"\", bValue 0, weight 0 lb (0-0-0), easting 0, northing 0 "
        "(no grid reference), m 0, a 0, n 0, i 0, c 0, s 0\n";

    // out is what must already be printed when the fault is met. err is the whole of standard
    // error.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } kCases[] = {
        {{"dump", "bad"},
         kRecord1,
         "halvic: error: " + InFolder("bad", "qxase.qxd") +
             ": offset 19: unknown code byte 0x7E\n"},
        {{"dump", "bad", "-f", "csv"},
         "record,number,text,bValue,weight,weightCwt,easting,northing,gridRef,m,mText,a,aText,n,"
         "nText,i,iText,c,cText,s,sText\r\n1,1,,0,0,0-0-0,0,0,,0,,0,,0,,0,,0,,0,\r\n",
         "halvic: error: " + InFolder("bad", "qxase.qxd") +
             ": offset 19: unknown code byte 0x7E\n"},
        // A fault after the record asked for is still a fault.
        {{"dump", "bad", "--record", "1"},
         kRecord1,
         "halvic: error: " + InFolder("bad", "qxase.qxd") +
             ": offset 19: unknown code byte 0x7E\n"},
        {{"dump", "good", "--record", "3"},
         "",
         "halvic: error: " + InFolder("good", "qxase.qxd") +
             ": there is no record 3: the file holds 2 records\n"},
        {{"dump", "table"},
         "",
         "halvic: error: " + InFolder("table", "qxc.qxd") +
             ": offset 0: text 1 cut short by the end of the file: its "
             "zero byte is missing\n"},
        {{"dump", "twice"}, "", kTwice},
        {{"dump", "twice", "-f", "tagged"}, "", kTwice},
        {{"dump", "missing"},
         "",
         "halvic: error: " + InFolder("missing", "qxs.qxd") + ": " +
             testing::Reasons().m_strNoFile + "\n"},
        {{"dump", "nowhere"},
         "",
         "halvic: error: " + InFolder("nowhere", "qxase.qxd") + ": " +
             testing::Reasons().m_strNoFolder + "\n"},
        {{"dump"}, "", "halvic: error: qxase.qxd: " + testing::Reasons().m_strNoFile + "\n"},
    };
    // Every fault of a set exits with 1, and the records before it stay printed. This differs from
    // the command-line errors, which exit with 2.
    for (const auto& c : kCases) {
        CProcessResult result = Run(c.args);
        EXPECT_EQ(result.m_nExitCode, 1) << c.err;
        EXPECT_EQ(result.m_strOut, c.out) << c.err;
        EXPECT_EQ(result.m_strErr, c.err);
    }
}

TEST_F(DumpTest, CommandLineErrorsExitWithTwo) {
    const struct {
        std::vector<std::string> args;
        std::string firstLine;
    } kCases[] = {
        {{"dump", "--format", "xml"},
         "halvic: error: dump --format takes text, jsonl, csv or tagged, not 'xml'"},
        {{"dump", "--encoding", "ebcdic"},
         "halvic: error: dump --encoding takes latin1, cp1252, utf-8 or utf-16, not 'ebcdic'"},
        {{"dump", "--number", "x"},
         "halvic: error: dump --number takes a number from 0 to 65535, not 'x'"},
        {{"dump", "--record"}, "halvic: error: dump --record needs its N"},
        {{"dump", "--record", "0"}, "halvic: error: dump --record: records are numbered from 1"},
        {{"dump", "--record", "-1"},
         "halvic: error: dump --record: expected a record number, got '-1'"},
        {{"dump", "--record", "99999999999999999999"},
         "halvic: error: dump --record: record number 99999999999999999999 is too large"},
        {{"dump", "a", "b"}, "halvic: error: dump takes one DIR, and got 2: a b"},
        {{"dump", "--delimiter", "|"},
         "halvic: error: dump --delimiter takes ',', ';' or 'tab', not '|'"},
        // Options that only one format has.
        {{"dump", "--delimiter", ";"},
         "halvic: error: --delimiter cannot be combined with --format text"},
        {{"dump", "-f", "jsonl", "--delimiter", ","},
         "halvic: error: --delimiter cannot be combined with --format jsonl"},
        {{"dump", "-f", "tagged", "--delimiter", "tab"},
         "halvic: error: --delimiter cannot be combined with --format tagged"},
        {{"dump", "-f", "jsonl", "--bom"},
         "halvic: error: --bom cannot be combined with --format jsonl"},
        {{"dump", "-f", "csv", "-e", "utf-16"},
         "halvic: error: --encoding utf-16 cannot be combined with --format csv"},
        {{"dump", "-e", "UTF-16"},
         "halvic: error: --encoding utf-16 cannot be combined with --format text"},
    };
    // A command-line error prints nothing to standard output, and its message is always followed
    // by the same hint line.
    for (const auto& c : kCases) {
        CProcessResult result = Run(c.args);
        EXPECT_EQ(result.m_nExitCode, 2) << c.firstLine;
        EXPECT_EQ(result.m_strOut, "");
        EXPECT_EQ(result.m_strErr,
                  c.firstLine + "\nRun 'halvic dump --help' for more information.\n");
    }

    // The help exits with 0, and it is expected to mention the default encoding and the csv-only
    // options.
    CProcessResult help = Run({"dump", "--help"});
    EXPECT_EQ(help.m_nExitCode, 0);
    for (const char* word : {"Windows-1252", "latin1", "--bom", "--delimiter"})
        EXPECT_NE(help.m_strOut.find(word), std::string::npos) << word << " in " << help.m_strOut;
}

}  // namespace
}  // namespace halvic
