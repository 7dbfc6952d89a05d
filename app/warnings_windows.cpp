/*
 * Shows the warnings box with the plain Win32 dialog API. ShowWarnings builds a CWarningsState
 * holding the summary, the detail lines and the folder, then passes its address to
 * DialogBoxParamW, which hands it to WarningsProc as the WM_INITDIALOG parameter. WarningsProc
 * keeps that pointer in the dialog's DWLP_USER slot, so the state lives on ShowWarnings' stack for
 * exactly as long as the modal dialog runs. On init, Layout sizes the text to its wrapped height
 * and records the collapsed and expanded client heights that ToggleDetails later switches between.
 * Copy and Save turn each '\n' into "\r\n" before the text leaves the dialog.
 */
#include "app/warnings_windows.h"

// After windows.h:
#include <commdlg.h>

#include <algorithm>
#include <string>

#include "app/dialog_resources.h"
#include "app/gui_report.h"
#include "engine/io/windows_text.h"

namespace halvic::app {

namespace {

struct CWarningsState {
    std::string m_strSummary;  // the box's text: the count, the first few, the folder
    std::string m_strDetails;  // every warning, a line each
    std::string m_strFolder;
    // Both heights are in pixels and are set by Layout; they stay 0 until WM_INITDIALOG has run
    // it.
    int m_nCollapsedHeight = 0;  // the dialog's client height without the list, and with it
    int m_nExpandedHeight = 0;
};

// Windows' own line ends, for the edit box, the clipboard and the saved file.
std::wstring WindowsLines(const std::string& text) {
    // Each '\n' becomes "\r\n", so "a\nb" turns into "a\r\nb" before the conversion to UTF-16.
    std::string lines;
    for (char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return Utf16(lines);
}

// Converts a rectangle from dialog units to pixels for this dialog's font, so the layout scales
// with it; for example, (0, 0, 50, 14) gives a standard button's size in pixels.
RECT Units(HWND dialog, int left, int top, int right, int bottom) {
    RECT rect{left, top, right, bottom};
    ::MapDialogRect(dialog, &rect);
    return rect;
}

// Keeps the current client width and asks AdjustWindowRectEx for the outer size that gives a
// client area `height` pixels tall with this window's styles; the window's position is left
// unchanged.
void SetClientHeight(HWND dialog, int height) {
    RECT client;
    ::GetClientRect(dialog, &client);
    RECT frame{0, 0, client.right, height};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    ::SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres the dialog on its screen's work area, or only moves it up when it reaches past the
// bottom.
void PlaceOnScreen(HWND dialog, bool centre) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Without the monitor's info, the dialog stays where it is.
    if (!::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& area = monitor.rcWork;
    RECT window;
    ::GetWindowRect(dialog, &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    int x = window.left, y = window.top;
    if (centre) {
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
    } else if (window.bottom > area.bottom) {
        // For example, with the work area's bottom at 1040 and a 300-pixel window reaching to
        // 1100, y becomes 740; the std::max below then keeps the top from rising above the work
        // area when the window is taller than it.
        y = area.bottom - height;
    }
    ::SetWindowPos(dialog, nullptr, x, std::max<int>(y, area.top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves a control to (x, y) in the dialog's client pixels and keeps its size.
void MoveControl(HWND dialog, int id, int x, int y) {
    ::SetWindowPos(::GetDlgItem(dialog, id), nullptr, x, y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The screen rectangle is mapped into client coordinates by treating the RECT as two POINTs.
int ControlLeft(HWND dialog, int id) {
    RECT rect;
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect.left;
}

// The text's height decides where the buttons and the list go; the template's places are for
// one line of text.
void Layout(HWND dialog, CWarningsState& state) {
    HWND text = ::GetDlgItem(dialog, IDC_WARNINGS_TEXT);
    RECT bounds;
    ::GetWindowRect(text, &bounds);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
    std::wstring summary = WindowsLines(state.m_strSummary);
    // With DT_CALCRECT and DT_WORDBREAK, DrawTextW keeps this width, writes the wrapped text's
    // height into needed.bottom and draws nothing.
    RECT needed{0, 0, bounds.right - bounds.left, 0};
    // The dialog's font is selected into the DC before measuring, because the height must come
    // from the font the static control draws with; the old object goes back in before the DC is
    // released.
    HDC dc = ::GetDC(text);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, summary.c_str(), static_cast<int>(summary.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    ::SelectObject(dc, old);
    ::ReleaseDC(text, dc);
    ::SetWindowPos(text, nullptr, 0, 0, bounds.right - bounds.left, needed.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowTextW(text, summary.c_str());

    const RECT icon = Units(dialog, 7, 7, 28, 27);
    const RECT gap = Units(dialog, 0, 0, 7, 7);
    const RECT button = Units(dialog, 0, 0, 50, 14);
    const RECT list = Units(dialog, 0, 0, 0, 120);
    // The row of buttons sits one gap below whichever ends lower, the text or the icon. Only each
    // button's vertical place changes, because ControlLeft keeps its horizontal one.
    const int buttons = std::max<int>(bounds.top + needed.bottom, icon.bottom) + gap.bottom;
    for (int id : {IDC_DETAILS, IDC_COPY, IDC_SAVE, IDOK})
        MoveControl(dialog, id, ControlLeft(dialog, id), buttons);
    // This value is also the collapsed height, so with the list hidden the dialog ends one gap
    // under the buttons.
    const int listTop = buttons + button.bottom + gap.bottom;
    MoveControl(dialog, IDC_DETAILS_LIST, gap.right, listTop);
    HWND edit = ::GetDlgItem(dialog, IDC_DETAILS_LIST);
    RECT editRect;
    ::GetWindowRect(edit, &editRect);
    ::SetWindowPos(edit, nullptr, 0, 0, editRect.right - editRect.left, list.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    state.m_nCollapsedHeight = listTop;
    state.m_nExpandedHeight = listTop + list.bottom + gap.bottom;
    SetClientHeight(dialog, state.m_nCollapsedHeight);
    PlaceOnScreen(dialog, true);  // the template's size was centred, not this one
}

void ToggleDetails(HWND dialog, const CWarningsState& state) {
    HWND list = ::GetDlgItem(dialog, IDC_DETAILS_LIST);
    // The list's visibility is the only toggle state, so each press flips it.
    const bool show = !::IsWindowVisible(list);
    SetClientHeight(dialog, show ? state.m_nExpandedHeight : state.m_nCollapsedHeight);
    ::ShowWindow(list, show ? SW_SHOW : SW_HIDE);
    ::SetDlgItemTextW(dialog, IDC_DETAILS, show ? L"Hide &details" : L"&Details");
    // The report drops the last character; with empty details, size() - 1 wraps to npos and substr
    // returns the empty string.
    if (show) Report("details", state.m_strDetails.substr(0, state.m_strDetails.size() - 1));
    if (show) {
        // The grown window is not re-centred; it only moves up when it now reaches below the work
        // area.
        PlaceOnScreen(dialog, false);
        // The rows the lines take, more than the lines where they wrap, and whether a scroll bar
        // for sideways is shown (for the test report).
        Report("details_rows", std::to_string(::SendMessageW(list, EM_GETLINECOUNT, 0, 0)));
        SCROLLBARINFO sideways{};
        sideways.cbSize = sizeof sideways;
        // The sideways bar counts as shown only when the info is got and its first state entry
        // lacks STATE_SYSTEM_INVISIBLE.
        const bool bar = ::GetScrollBarInfo(list, OBJID_HSCROLL, &sideways) &&
                         (sideways.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0;
        Report("details_sideways_bar", bar ? "shown" : "none");
    }
}

bool CopyToClipboard(HWND dialog, const std::wstring& text) {
    if (!::OpenClipboard(dialog)) return false;
    bool copied = false;
    // The terminating null is part of the CF_UNICODETEXT data, so 10 characters take 11 wide
    // characters, which is 22 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = ::GlobalLock(memory)) {
            std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(target));
            ::GlobalUnlock(memory);
            // SetClipboardData takes the memory only when it returns non-null; in every other case
            // the block is freed below.
            copied = ::EmptyClipboard() && ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!copied) ::GlobalFree(memory);  // on success the clipboard owns it
    }
    ::CloseClipboard();
    return copied;
}

void Save(HWND dialog, const CWarningsState& state) {
    std::wstring path = Utf16(kWarningsFileName);
    // The buffer starts with the default name and is padded with nulls to 32768 wide characters;
    // nMaxFile tells the dialog that whole room.
    path.resize(32768);
    const std::wstring folder = Utf16(state.m_strFolder);
    const std::wstring title = Utf16(kSaveWarningsTitle);
    OPENFILENAMEW file{};
    file.lStructSize = sizeof file;
    file.hwndOwner = dialog;
    file.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files\0*.*\0";
    file.lpstrFile = path.data();
    file.nMaxFile = static_cast<DWORD>(path.size());
    file.lpstrInitialDir = folder.c_str();
    file.lpstrTitle = title.c_str();
    file.lpstrDefExt = L"txt";
    file.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    // Cancel, or a dialog failure, returns with nothing saved and nothing said.
    if (!::GetSaveFileNameW(&file)) return;
    // The dialog leaves a null-terminated path in the buffer; cutting it at the first null keeps
    // only the path.
    path.resize(path.find(L'\0'));
    std::string lines;
    // The saved file gets "\r\n" line ends like the clipboard, but stays as UTF-8 bytes rather
    // than UTF-16.
    for (char c : state.m_strDetails)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string message;
    // On failure, the message is reported and shown, and the warnings dialog stays open.
    if (!SaveTextFile(Utf8(path), lines, message)) {
        Report("message", message);
        ::MessageBoxW(dialog, Utf16(message).c_str(), Utf16(kNotSavedTitle).c_str(),
                      MB_OK | MB_ICONERROR);
        return;
    }
    Report("saved", Utf8(path));
}

INT_PTR CALLBACK WarningsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Until WM_INITDIALOG stores the pointer, the slot holds zero and state is null.
    auto* state = reinterpret_cast<CWarningsState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The pointer is taken from lParam here, because the read above ran before it was
            // stored.
            state = reinterpret_cast<CWarningsState*>(lParam);
            ::SendDlgItemMessageW(dialog, IDC_WARNINGS_ICON, STM_SETICON,
                                  reinterpret_cast<WPARAM>(
                                      ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING))),
                                  0);
            ::SetDlgItemTextW(dialog, IDC_DETAILS_LIST, WindowsLines(state->m_strDetails).c_str());
            Layout(dialog, *state);
            ::SetFocus(::GetDlgItem(dialog, IDOK));
            return FALSE;  // the focus has been set
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_DETAILS:
                    ToggleDetails(dialog, *state);
                    return TRUE;
                case IDC_COPY:
                    if (CopyToClipboard(dialog, WindowsLines(state->m_strDetails))) {
                        Report("copied", "");
                    } else {
                        ::MessageBoxW(dialog, Utf16(kNoClipboardMessage).c_str(),
                                      Utf16(kNotCopiedTitle).c_str(), MB_OK | MB_ICONERROR);
                    }
                    return TRUE;
                case IDC_SAVE:
                    Save(dialog, *state);
                    return TRUE;
                // Every way out ends the dialog with IDOK, so its result does not say how it was
                // closed.
                case IDOK:
                case IDCANCEL:  // Escape and the close box
                    ::EndDialog(dialog, IDOK);
                    return TRUE;
            }
            // Other commands fall through to FALSE and are left to the default dialog handling.
            break;
    }
    return FALSE;
}

}  // namespace

void ShowWarnings(HINSTANCE instance, const std::vector<CWarning>& warnings,
                  const std::string& folder) {
    // DialogBoxParamW blocks until the dialog ends, so this local state outlives every use the
    // dialog makes of its address; the null owner makes the box a top-level window.
    CWarningsState state{WarningsText(warnings, folder), DetailsText(warnings), folder};
    Report("warnings", state.m_strSummary);
    ::DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_WARNINGS), nullptr, WarningsProc,
                      reinterpret_cast<LPARAM>(&state));
}

}  // namespace halvic::app
