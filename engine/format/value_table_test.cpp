/*
 * Tests CValueTable. Intern gives each distinct text the next identifier from 1 in order of first
 * appearance and returns the same one on a repeat. A full table gives a new text 0. WriteTable
 * writes the texts, each followed by a zero byte, in identifier order, and Text maps an identifier
 * back. CValueTables holds kTableCount tables, which WriteTables writes each to its own sink and
 * TableFileName names by index.
 */
#include "engine/format/value_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvic {
namespace {

TEST(ValueTableTest, IdentifiersFollowFirstAppearance) {
    CValueTable table;
    std::vector<std::uint16_t> ids;
    // "" is interned like any text (identifier 4), and case matters, so "Abc" and "abc" get 5 and
    // 6.
    for (const char* text : {"x", "y", "x", "z", "", "Abc", "abc", ""})
        ids.push_back(table.Intern(text));
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1, 2, 1, 3, 4, 5, 6, 4}));
    CMemorySink sink;
    table.WriteTable(sink);
    // 15 bytes: x, y and z with their zero bytes (6), a lone zero for "" (1), then "Abc" and "abc"
    // with theirs (8).
    EXPECT_EQ(sink.Bytes(), std::string("x\0y\0z\0\0Abc\0abc\0", 15));
    EXPECT_EQ(table.Text(5), "Abc");
}

TEST(ValueTableTest, ManyTextsKeepTheirIdentifiersAsTheTableGrows) {
    CValueTable table;
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(table.Intern("text " + std::to_string(i)), i + 1);
    // The reverse pass asks again in the opposite order; no text may gain a new identifier as the
    // table has grown.
    for (int i = 19999; i >= 0; --i)
        ASSERT_EQ(table.Intern("text " + std::to_string(i)), i + 1);
    EXPECT_EQ(table.Count(), 20000u);
    // Identifiers start at 1, so text i has identifier i+1, and 12345 is "text 12344".
    EXPECT_EQ(table.Text(12345), "text 12344");
}

// Texts that differ only near their end, or only in length, short and long: each keeps its own
// identifier and its own text.
TEST(ValueTableTest, TextsThatDifferLateOrInLengthAreKeptApart) {
    std::vector<std::string> texts;
    // Each length gives three texts: all 'a', then the last byte 'b', then also the middle byte
    // 'c'. For length 7 these are "aaaaaaa", "aaaaaab" and "aaacaab". The lengths sit on both
    // sides of 8, 16, 24 and 256.
    for (std::size_t length : {7, 8, 9, 16, 17, 23, 24, 25, 40, 254, 255, 256, 300}) {
        std::string text(length, 'a');
        texts.push_back(text);
        text.back() = 'b';
        texts.push_back(text);
        text[length / 2] = 'c';
        texts.push_back(text);
    }
    CValueTable table;
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(table.Intern(texts[i]), i + 1) << texts[i].size();
    for (std::size_t i = texts.size(); i-- > 0;)
        ASSERT_EQ(table.Intern(texts[i]), i + 1) << texts[i].size();
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(table.Text(static_cast<std::uint16_t>(i + 1)), texts[i]);
}

TEST(ValueTableTest, AFullTableGivesNoIdentifierToANewText) {
    CValueTable table;
    for (std::size_t i = 0; i < CValueTable::kMaxTexts; ++i)
        table.Intern(std::to_string(i));
    EXPECT_EQ(table.Intern("new"), 0);
    EXPECT_EQ(table.Intern("65534"), 65535);  // known texts still resolve
    EXPECT_EQ(table.Count(), CValueTable::kMaxTexts);
}

TEST(ValueTableTest, WriteTablesWritesEachTableToItsOwnSink) {
    CValueTables tables;
    tables[0].Intern("beta");
    tables[4].Intern("alpha");
    tables[4].Intern("beta");
    // Only tables 0 and 4 hold texts, so the other four sinks must stay empty.
    std::array<CMemorySink, kTableCount> sinks;
    std::array<CByteSink*, kTableCount> pointers;
    for (std::size_t i = 0; i < kTableCount; ++i)
        pointers[i] = &sinks[i];
    WriteTables(tables, pointers);
    EXPECT_EQ(sinks[0].Bytes(), std::string("beta\0", 5));
    EXPECT_EQ(sinks[4].Bytes(), std::string("alpha\0beta\0", 11));
    for (std::size_t i : {1, 2, 3, 5})
        EXPECT_EQ(sinks[i].Bytes(), "");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kTableCount; ++i)
        names.push_back(TableFileName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"qxm.qxd", "qxa.qxd", "qxn.qxd", "qxi.qxd",
                                               "qxc.qxd", "qxs.qxd"}));
}

}  // namespace
}  // namespace halvic
