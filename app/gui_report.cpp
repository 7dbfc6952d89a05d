/*
 * Keeps the sink in a file-local pointer that Report checks on each call, so nullptr stops reports
 * at once.
 */
#include "app/gui_report.h"

namespace halvic::app {

namespace {

// Constant-initialised: a test variant sets it before main().
CReportSink g_pfnSink = nullptr;

}  // namespace

void SetReportSink(CReportSink sink) {
    g_pfnSink = sink;
}

bool Reporting() {
    return g_pfnSink != nullptr;
}

void Report(const char* key, const std::string& text) {
    if (g_pfnSink != nullptr) g_pfnSink(PrefixLines(key, text) + "\n");
}

// The key and a space follow every line end, so an empty line or a trailing line end still gives a
// line holding the key.
std::string PrefixLines(const std::string& key, const std::string& text) {
    std::string lines = key + " ";
    for (char c : text)
        lines += c == '\n' ? "\n" + key + " " : std::string(1, c);
    return lines;
}

}  // namespace halvic::app
