#include "engine/conversion/encoding_choice.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace halvic {
namespace {

const EInputEncoding kBytes = EInputEncoding::kBytes;
const EInputEncoding kUtf8 = EInputEncoding::kUtf8;

// What the rule decides for a whole input, and the text and line it shows a person. The same
// answer comes for the input as a file, read through in blocks, and as bytes in memory.
TEST(EncodingChoiceTest, TheMarkDecidesAndWithoutOneValidUtf8WithACharacterBeyondAscii) {
    // 2 MB of ASCII before the character: the file is read in more than one block.
    const std::string far(2'100'000, 'a');
    const struct {
        const char* m_szName;
        std::string m_strInput;
        EInputEncoding m_eMarked, m_eChosen;
        std::string m_strText;
        std::uint64_t m_nLine;
    } kCases[] = {
        {"UTF-8 without a mark", "<@>1\r\n<l>M\xC3\xBCller\r\n", kBytes, kUtf8, "M\xC3\xBCller", 2},
        {"UTF-8 with a mark", "\xEF\xBB\xBF<@>1<l>M\xC3\xBCller", kUtf8, kUtf8, "", 0},
        {"UTF-16LE with a mark", std::string("\xFF\xFE<\0@\0>\0", 8), EInputEncoding::kUtf16LE,
         EInputEncoding::kUtf16LE, "", 0},
        {"Windows-1252", "<@>1<l>M\xFCller <m>\x80 5", kBytes, kBytes, "", 0},
        {"ASCII alone reads the same either way", "<@>1<l>Muller", kBytes, kBytes, "", 0},
        {"a valid character, then a byte that is not UTF-8", "<@>1<l>\xC3\xA9t\xE9", kBytes, kBytes,
         "\xC3\xA9t\xE9", 1},
        {"a character cut off by the end", "<@>1<l>\xC3\xA9t\xC3", kBytes, kBytes, "\xC3\xA9t\xC3",
         1},
        // Windows-1252 "Ã©" happens to be UTF-8 "é": only a person can tell.
        {"Windows-1252 that is valid UTF-8", "<@>1<l>caf\xC3\xA9", kBytes, kUtf8, "caf\xC3\xA9", 1},
        {"a character far into the file", "<@>1\n<l>" + far + "\n<m>\xE2\x82\xAC 5", kBytes, kUtf8,
         "\xE2\x82\xAC 5", 3},
        {"empty", "", kBytes, kBytes, "", 0},
    };
    testing::CScratchDir scratch("halvic-encoding-choice");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.m_szName);
        const std::string path = (scratch.Path() / "in.txt").string();
        std::ofstream(path, std::ios::binary) << c.m_strInput;
        CEncodingChoice fromFile;
        CError error;
        ASSERT_TRUE(ChooseEncodingOfFile(path, fromFile, error)) << error.Message();
        for (const CEncodingChoice& choice : {fromFile, ChooseEncodingOf(c.m_strInput, true)}) {
            EXPECT_EQ(choice.m_eMarked, c.m_eMarked);
            EXPECT_EQ(choice.m_eChosen, c.m_eChosen);
            EXPECT_EQ(choice.m_strStart, c.m_strInput.substr(0, 4));
            if (c.m_eMarked == kBytes) {
                EXPECT_EQ(choice.m_strText.substr(0, 40), c.m_strText.substr(0, 40));
                EXPECT_EQ(choice.m_nLine, c.m_nLine);
            }
        }
    }
}

// The first bytes of a stream decide alone: a character cut off at their end is no fault there.
TEST(EncodingChoiceTest, TheStartOfAStreamDecidesWithoutItsEnd) {
    EXPECT_EQ(ChooseEncodingOf("<@>1<l>\xC3\xA9t\xC3", false).m_eChosen, kUtf8);
    EXPECT_EQ(ChooseEncodingOf("<@>1<l>\xC3\xA9t\xC3", true).m_eChosen, kBytes);
    EXPECT_EQ(ChooseEncodingOf("<@>1<l>t\xE9 ", false).m_eChosen, kBytes);
}

// A missing file, or a pipe, whose bytes would be gone once read (and which is not even opened:
// opening it would wait for a writer), is for its conversion to read.
TEST(EncodingChoiceTest, AFileThatCannotBeReadTwiceIsAnError) {
    std::vector<std::string> paths = {"/nonexistent/in.txt"};
    testing::CScratchDir scratch("halvic-encoding-choice");
#ifndef _WIN32
    paths.push_back((scratch.Path() / "pipe").string());
    ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
#endif
    for (const std::string& path : paths) {
        CEncodingChoice choice;
        CError error;
        EXPECT_FALSE(ChooseEncodingOfFile(path, choice, error));
        EXPECT_EQ(error.m_strFile, path);
    }
}

// ConvertFile's m_eFrom: a mark is read as marked; the rest as chosen.
TEST(EncodingChoiceTest, FromSaysHowToConvert) {
    EXPECT_EQ(ChooseEncodingOf("\xEF\xBB\xBF<@>", true).From(), EInputEncoding::kAsMarked);
    EXPECT_EQ(ChooseEncodingOf("<@>\xC3\xA9", true).From(), kUtf8);
    EXPECT_EQ(ChooseEncodingOf("<@>\xE9", true).From(), kBytes);
    EXPECT_TRUE(ChooseEncodingOf("<@>\xC3\xA9", true).Unmarked());
    EXPECT_FALSE(ChooseEncodingOf("\xEF\xBB\xBF<@>\xC3\xA9", true).Unmarked());
}

TEST(EncodingChoiceTest, ShowsATextAsItIsStoredEitherWay) {
    const struct {
        std::string m_strText;
        std::string m_strAsUtf8, m_strAsBytes;
    } kCases[] = {
        {"M\xC3\xBCller", "M\xC3\xBCller", "M\xC3\x83\xC2\xBCller"},
        // The euro sign is 0x80 in Windows-1252; its UTF-8 bytes shown one by one.
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5", "\xC3\xA2\xE2\x80\x9A\xC2\xAC 5"},
        // A character Windows-1252 lacks is stored as "?"; an undefined byte is shown as \xHH.
        {"\xC5\x81\xC3\x81", "?\xC3\x81", "\xC3\x85\\x81\xC3\x83\\x81"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ShownAsStored(c.m_strText, kUtf8), c.m_strAsUtf8);
        EXPECT_EQ(ShownAsStored(c.m_strText, kBytes), c.m_strAsBytes);
    }
}

TEST(EncodingChoiceTest, TheQuestionShowsTheLineBothWays) {
    const CEncodingChoice choice = ChooseEncodingOf("<@>1\r\n<l>M\xC3\xBCller", true);
    EXPECT_EQ(EncodingQuestion("katalog.txt", choice),
              "katalog.txt reads as UTF-8, as Notepad and other editors save text, but no "
              "byte-order mark says so.\n\nLine 2 is stored\n    read as UTF-8: M\xC3\xBCller\n"
              "    keeping the bytes: M\xC3\x83\xC2\xBCller\n\nRead it as UTF-8 to store the "
              "characters as they were typed. Keep the bytes only if the file was written in "
              "Windows-1252 and these are the characters meant.");
}

}  // namespace
}  // namespace halvic
