// For testing only: linked into seamed/halvic-gui.exe (target halvic-gui-seamed), the test variant
// of the dialog, and never into the one that is installed and packaged. Before the program starts,
// with HALVIC_GUI_REPORT=FILE in the environment, it sends the dialogs' reports (app/gui_report.h)
// to the end of FILE, where tests/gui/gui_windows_test.sh reads the layout and the messages shown.
#include <windows.h>

#include <string>

#include "app/gui_report.h"

namespace {

std::wstring g_strPath;

void AppendToFile(const std::string& lines) {
    HANDLE file = ::CreateFileW(g_strPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    ::CloseHandle(file);
}

class CReportFromEnvironment {
  public:
    CReportFromEnvironment() {
        wchar_t path[32768];
        DWORD n = ::GetEnvironmentVariableW(L"HALVIC_GUI_REPORT", path, 32768);
        if (n == 0 || n >= 32768) return;
        g_strPath.assign(path, n);
        halvic::app::SetReportSink(AppendToFile);
    }
} g_reportFromEnvironment;

}  // namespace
