// What the dialogs show, said again for their tests: every message, question and warning, and the
// dialog's layout, as lines of "KEY TEXT". Nothing is said unless a sink is set, which only the
// dialog's test variant does (seamed/halvic-gui: app/test_report.cpp, app/test_report_windows.cpp);
// halvic-gui as installed and packaged has none.
#pragma once

#include <string>

namespace halvic::app {

// Receives the lines of one report, each ended by "\n".
using CReportSink = void (*)(const std::string& lines);

// Sets where reports go from now on; nullptr (the default) drops them.
void SetReportSink(CReportSink sink);
// Whether a sink is set: a report that costs work to gather is gathered only then.
bool Reporting();

// Reports `text` to the sink, each of its lines after `key` and a space; nothing without a sink.
void Report(const char* key, const std::string& text);

// Each line of `text` after "`key` ", so that a message of several lines keeps its key on each.
std::string PrefixLines(const std::string& key, const std::string& text);

}  // namespace halvic::app
