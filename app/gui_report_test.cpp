#include "app/gui_report.h"

#include <gtest/gtest.h>

#include <string>

namespace halvic::app {
namespace {

std::string g_strReported;

void Collect(const std::string& lines) {
    g_strReported += lines;
}

// The tests read the report line by line, by key: a message of several lines keeps its key on
// each, an empty line included.
TEST(GuiReportTest, EveryLineCarriesTheKey) {
    const struct {
        const char* text;
        const char* lines;
    } kCases[] = {
        {"", "message "},
        {"one line", "message one line"},
        {"file.txt: no such file\nchoose another",
         "message file.txt: no such file\n"
         "message choose another"},
        {"above\n\nbelow", "message above\nmessage \nmessage below"},
        {"ends with a line end\n", "message ends with a line end\nmessage "},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(PrefixLines("message", c.text), c.lines) << c.text;
}

// Without a sink, as halvic-gui ships, nothing is reported anywhere; with one, each report
// arrives whole and ended by a line end.
TEST(GuiReportTest, ReportsGoOnlyToASinkThatIsSet) {
    g_strReported.clear();
    EXPECT_FALSE(Reporting());
    Report("message", "dropped");
    SetReportSink(Collect);
    EXPECT_TRUE(Reporting());
    Report("message", "two\nlines");
    Report("progress", "shown");
    SetReportSink(nullptr);
    Report("message", "dropped again");
    EXPECT_FALSE(Reporting());
    EXPECT_EQ(g_strReported, "message two\nmessage lines\nprogress shown\n");
}

}  // namespace
}  // namespace halvic::app
