/*
 * Tests the dialog's conversion and its texts without a display. The fixture makes a fresh scratch
 * folder the current directory for each test, because ConvertTypedName writes there, and it
 * restores the old directory afterwards. The cases cover empty, missing and quoted names, warnings
 * kept for the dialog, the UTF-8 question and its answers, the warnings summary and list, saving
 * over a file, and the sample's outputs checked against the expected ones.
 */
#include "app/typed_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/conversion/convert_file.h"
#include "engine/format/value_table.h"
#include "tests/support/files.h"

namespace halvic::app {
namespace {

namespace fs = std::filesystem;

// The file is read in binary, so line ends and a trailing NUL compare as stored. A file that
// cannot be opened reads as empty.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs each test in a fresh current working directory, where the dialog's output goes.
class TypedNameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_oldCwd = fs::current_path();
        // Every conversion's outputs land here, so DirIsEmpty tells whether anything was written.
        fs::current_path(m_dir);
    }
    // The old directory comes back before the members, the scratch folder among them, are
    // destroyed.
    void TearDown() override { fs::current_path(m_oldCwd); }
    bool DirIsEmpty() const { return fs::is_empty(m_dir); }

    fs::path m_oldCwd;
    testing::CScratchDir m_scratch{"halvic-typed"};
    // Members are initialised in declaration order, so m_dir must stay after m_scratch, whose path
    // it takes.
    const fs::path m_dir = m_scratch.Path();
};

TEST_F(TypedNameTest, EmptyNameConvertsNothing) {
    // On failure the folder stays empty: no output file is created, whole or in part.
    CTypedNameOutcome outcome = ConvertTypedName("");
    EXPECT_EQ(outcome.m_nExitCode, 1);
    EXPECT_EQ(outcome.m_strMessage, "No file name was given.");
    EXPECT_TRUE(DirIsEmpty());
}

TEST_F(TypedNameTest, FailureNamesTheFileAndTheReason) {
    CTypedNameOutcome outcome = ConvertTypedName("missing.txt");
    EXPECT_EQ(outcome.m_nExitCode, 1);
    // The reason's wording comes from testing::Reasons, so the test holds whatever the platform
    // calls a missing file.
    EXPECT_EQ(outcome.m_strMessage, "missing.txt: " + testing::Reasons().m_strNoFile);
    EXPECT_TRUE(DirIsEmpty());
    // As the command line says it: a name with a space is quoted.
    EXPECT_EQ(ConvertTypedName("my data.txt").m_strMessage,
              testing::Quoted("my data.txt") + ": " + testing::Reasons().m_strNoFile);
}

TEST_F(TypedNameTest, WarningsOfAConversionAreKeptForTheDialog) {
    std::ofstream(m_dir / "warn.txt") << "<@>1\n<x1>a\n<l>b\n<x2>c\n";
    CTypedNameOutcome outcome = ConvertTypedName("warn.txt");
    EXPECT_EQ(outcome.m_nExitCode, 0);
    EXPECT_EQ(outcome.m_strMessage, "");
    ASSERT_EQ(outcome.m_warnings.size(), 2u);
    EXPECT_EQ(outcome.m_warnings[0].m_strFile, "warn.txt");
    EXPECT_EQ(outcome.m_warnings[0].m_nLine, 2u);
    EXPECT_EQ(outcome.m_warnings[1].m_nLine, 4u);
    // Warnings do not stop the conversion: the record file is still written.
    EXPECT_TRUE(fs::exists(m_dir / kRecordFileName));

    fs::path sample = fs::path(HALVIC_SOURCE_DIR) / "examples" / "sample.txt";
    // An absolute path works too, and the sample converts without warnings.
    EXPECT_TRUE(ConvertTypedName(sample.string()).m_warnings.empty());
}

// Only a file that reads as UTF-8 with no mark to say so, and would convert, is asked about; each
// answer reads it its way, and keeping the bytes is not warned of again.
TEST_F(TypedNameTest, AFileThatReadsAsUtf8WithoutAMarkIsAskedAbout) {
    // Lines end in CR LF. The other files hold the same text behind a byte order mark, with the
    // non-ASCII letter as a single byte, in plain ASCII, and behind a title line.
    const std::string utf8 = "<@>1\r\n<m>Ch\xC3\xAAne\r\n";
    const struct {
        const char* m_szName;
        std::string m_strBytes;
        bool m_bAsked;
    } kFiles[] = {
        {"utf8.txt", utf8, true},
        {"bom.txt", "\xEF\xBB\xBF" + utf8, false},
        {"cp1252.txt", "<@>1\r\n<m>Ch\xEAne\r\n", false},
        {"ascii.txt", "<@>1\r\n<m>Oak\r\n", false},
        {"title.txt", "Catalogue\r\n" + utf8, false},  // gives no record either way
        {"missing.txt", "", false},
    };
    for (const auto& file : kFiles) {
        // missing.txt has no bytes, so it is never written and must not be asked about.
        if (!file.m_strBytes.empty()) std::ofstream(m_dir / file.m_szName) << file.m_strBytes;
        std::string question;
        EXPECT_EQ(EncodingQuestionFor(file.m_szName, question), file.m_bAsked) << file.m_szName;
        // The question's text is set exactly when the question is to be asked.
        EXPECT_EQ(question.empty(), !file.m_bAsked) << file.m_szName;
    }
    // Read as found or as UTF-8, the letter is stored as one byte, while keeping the bytes stores
    // the file's two bytes. No reading warns, because keeping the bytes leaves out the UTF-8
    // warning.
    const struct {
        EReading m_eReading;
        std::string m_strStored;
        std::size_t m_nWarnings;
    } kReadings[] = {
        {EReading::kAsFound, "Ch\xEAne", 0},
        {EReading::kAsUtf8, "Ch\xEAne", 0},
        {EReading::kKeepBytes, "Ch\xC3\xAAne", 0},
    };
    for (const auto& reading : kReadings) {
        // Each conversion replaces the previous one's files in the same folder, so the table read
        // back is this reading's.
        CTypedNameOutcome outcome = ConvertTypedName("utf8.txt", {}, nullptr, reading.m_eReading);
        EXPECT_EQ(outcome.m_nExitCode, 0) << outcome.m_strMessage;
        EXPECT_EQ(outcome.m_warnings.size(), reading.m_nWarnings);
        // The first table file holds the converted field followed by a NUL.
        EXPECT_EQ(ReadFile(m_dir / TableFileName(0)), reading.m_strStored + std::string(1, '\0'));
    }
}

TEST(WarningsTextTest, ShowsTheFirstFewAndCountsTheRest) {
    const std::string kMyIn = testing::Quoted("my in.txt");
    // Warning i sits on line i + 1 and names tag <xi>, as the expected texts spell out.
    auto warnings = [](std::size_t count, const std::string& file) {
        std::vector<CWarning> list;
        for (std::size_t i = 1; i <= count; ++i)
            list.push_back({file, i + 1, "tag <x" + std::to_string(i) + "> selects no field"});
        return list;
    };
    // One warning takes the singular. Five are all shown, and seven show five and leave "and 2
    // more.", with a quoted name quoted on every line.
    const struct {
        std::vector<CWarning> warnings;
        std::string expected;
    } cases[] = {
        {warnings(1, "in.txt"),
         "1 warning:\nin.txt:2: tag <x1> selects no field\n\nThe files were written to:\n/out"},
        {warnings(5, "in.txt"),
         "5 warnings:\nin.txt:2: tag <x1> selects no field\nin.txt:3: tag <x2> selects no field\n"
         "in.txt:4: tag <x3> selects no field\nin.txt:5: tag <x4> selects no field\n"
         "in.txt:6: tag <x5> selects no field\n\nThe files were written to:\n/out"},
        {warnings(7, "my in.txt"), "7 warnings:\n" + kMyIn + ":2: tag <x1> selects no field\n" +
                                       kMyIn + ":3: tag <x2> selects no field\n" + kMyIn +
                                       ":4: tag <x3> selects no field\n" + kMyIn +
                                       ":5: tag <x4> selects no field\n" + kMyIn +
                                       ":6: tag <x5> selects no field\n"
                                       "and 2 more.\n\nThe files were written to:\n/out"},
        // A line that counts many: the headline and the rest count every warning.
        {{{"in.txt", 2, "record number 1 again"},
          {"in.txt", 3, "record number 2 again"},
          {"in.txt", 4, "record number 3 again"},
          {"in.txt", 5, "record number 4 again"},
          {"in.txt", 6, "1,000 more record numbers repeat an earlier one", 1000},
          {"in.txt", 7, "tag <x> selects no field"},
          {"in.txt", 8, "999 more tags select no field", 999}},
         "2,004 warnings:\nin.txt:2: record number 1 again\nin.txt:3: record number 2 again\n"
         "in.txt:4: record number 3 again\nin.txt:5: record number 4 again\n"
         "in.txt:6: 1,000 more record numbers repeat an earlier one\nand 1,000 more.\n\n"
         "The files were written to:\n/out"},
        // A warning tied to no line, as the one of an empty input.
        {{{"in.txt", 0, "the file is empty"}},
         "1 warning:\nin.txt: the file is empty\n\nThe files were written to:\n/out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WarningsText(c.warnings, "/out"), c.expected);
    }
}

TEST(DetailsTextTest, ListsEveryWarningAsTheCommandLinePrintsIt) {
    EXPECT_EQ(DetailsText({}), "");
    EXPECT_EQ(
        DetailsText({{"my in.txt", 2, "record number 1 again"},
                     {"my in.txt", 9, "1,000 more record numbers repeat an earlier one", 1000},
                     {"my in.txt", 0, "the file is empty"}}),
        testing::Quoted("my in.txt") + ":2: record number 1 again\n" +
            testing::Quoted("my in.txt") + ":9: 1,000 more record numbers repeat an earlier one\n" +
            testing::Quoted("my in.txt") + ": the file is empty\n");
}

TEST_F(TypedNameTest, SavedWarningsReplaceAFileOnlyWhenWhollyWritten) {
    std::string message;
    const std::string path = (m_dir / "warnings.txt").string();
    ASSERT_TRUE(SaveTextFile(path, "a.txt:2: one\n", message)) << message;
    EXPECT_EQ(ReadFile(path), "a.txt:2: one\n");
    // The second save must replace the first, and afterwards the folder holds only that one file,
    // with no temporary file left behind.
    ASSERT_TRUE(SaveTextFile(path, "b.txt:3: two\n", message)) << message;
    EXPECT_EQ(ReadFile(path), "b.txt:3: two\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

    // A folder that is not there: the message names the file the user chose, nothing is left.
    const std::string missing = (m_dir / "gone" / "warnings.txt").string();
    EXPECT_FALSE(SaveTextFile(missing, "text", message));
    EXPECT_EQ(message, missing + ": " + testing::Reasons().m_strNoFolder);
    // A folder at the name: the old folder stays, the reason is the system's.
    fs::create_directory(m_dir / "taken");
    // Renaming over a folder fails. Two entries remain, the saved file and the folder, which shows
    // that the temporary file was removed.
    EXPECT_FALSE(SaveTextFile((m_dir / "taken").string(), "text", message));
    EXPECT_EQ(message.rfind((m_dir / "taken").string() + ": ", 0), 0u) << message;
    EXPECT_TRUE(fs::is_directory(m_dir / "taken"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

TEST_F(TypedNameTest, NameIsReadAsThePromptReadsIt) {
    // Spaces around the name and a pair of quotes are not part of it: a pasted name converts.
    std::ofstream(m_dir / "in.txt") << "<@>1";
    // Surrounding spaces are taken away, and so are double and single quotes.
    for (const char* typed : {" in.txt ", "\"in.txt\"", "'in.txt' "}) {
        // The record file is removed first, so finding it again proves that this conversion wrote
        // it.
        fs::remove(m_dir / kRecordFileName);
        CTypedNameOutcome outcome = ConvertTypedName(typed);
        EXPECT_EQ(outcome.m_nExitCode, 0) << typed << ": " << outcome.m_strMessage;
        EXPECT_TRUE(fs::exists(m_dir / kRecordFileName)) << typed;
    }
    // Inside quotes, spaces are part of the name; "-" is a file name, not standard input.
    EXPECT_EQ(ConvertTypedName("\" in.txt \"").m_strMessage,
              testing::Quoted(" in.txt ") + ": " + testing::Reasons().m_strNoFile);
    EXPECT_EQ(ConvertTypedName("-").m_strMessage, "-: " + testing::Reasons().m_strNoFile);
    // Spaces alone read as an empty name.
    EXPECT_EQ(ConvertTypedName("  ").m_strMessage, kNoNameMessage);
}

TEST_F(TypedNameTest, SampleGivesTheExpectedFilesInTheWorkingDirectory) {
    fs::path examples = fs::path(HALVIC_SOURCE_DIR) / "examples";
    // The outputs go to the working directory, not the sample's folder, and are compared byte for
    // byte with the expected ones.
    CTypedNameOutcome outcome = ConvertTypedName((examples / "sample.txt").string());
    EXPECT_EQ(outcome.m_nExitCode, 0);
    EXPECT_EQ(outcome.m_strMessage, "");
    EXPECT_EQ(ReadFile(m_dir / kRecordFileName), ReadFile(examples / "expected" / kRecordFileName));
    for (std::size_t i = 0; i < kTableCount; ++i) {
        EXPECT_EQ(ReadFile(m_dir / TableFileName(i)),
                  ReadFile(examples / "expected" / TableFileName(i)))
            << TableFileName(i);
    }
}

}  // namespace
}  // namespace halvic::app
