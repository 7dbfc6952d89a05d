// For testing only: linked into seamed/halvic-gui (target halvic-gui-seamed), the test variant of
// the dialog, and never into the one that is installed and packaged. Before the program starts,
// with HALVIC_GUI_REPORT=FILE in the environment, it sends the dialogs' reports (app/gui_report.h)
// to the end of FILE, where tests/gui/gui_test.sh reads the layout and the messages shown.
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/gui_report.h"

namespace {

std::string g_strPath;

void AppendToFile(const std::string& lines) {
    std::ofstream(g_strPath, std::ios::app | std::ios::binary) << lines;
}

class CReportFromEnvironment {
  public:
    CReportFromEnvironment() {
        const char* path = std::getenv("HALVIC_GUI_REPORT");
        if (path == nullptr || *path == '\0') return;
        g_strPath = path;
        halvic::app::SetReportSink(AppendToFile);
    }
} g_reportFromEnvironment;

}  // namespace
