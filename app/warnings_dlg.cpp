/*
 * Shows a conversion's warnings: a summary beside a warning icon, and a read-only list of every
 * warning that the Details button shows and hides. The list's text is built once in the
 * constructor and kept in m_strDetails, which the list, the clipboard and the saved file all
 * share, so the three agree. Each step is also passed to Report for the dialog's tests.
 */
#include "app/warnings_dlg.h"

#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <set>
#include <string>

#include "app/gui_report.h"
#include "app/wx_strings.h"

namespace halvic::app {

namespace {

// The list's size when shown, in dialog units: room for a line of a long warning and a dozen lines.
constexpr int kListWidth = 320, kListHeight = 120;

}  // namespace

// With no parent and wxDIALOG_NO_PARENT it is a top-level window of its own, and the border lets
// the user resize it.
CWarningsDlg::CWarningsDlg(const std::vector<CWarning>& warnings, const std::string& folder)
    : wxDialog(nullptr, wxID_ANY, kWarningsTitle, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxDIALOG_NO_PARENT),
      m_strDetails(DetailsText(warnings)),
      m_strFolder(folder) {
    const std::string summary = WarningsText(warnings, folder);
    Report("warnings", summary);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)),
             0, wxALL, FromDIP(10));
    auto* text = new wxStaticText(this, wxID_ANY, ToDisplay(summary));
    // The wrap width is 290 dialog units turned into pixels, so it follows the dialog's font.
    text->Wrap(ConvertDialogToPixels(wxSize(kListWidth - 30, 0)).x);
    top->Add(text, 1, wxTOP | wxRIGHT | wxBOTTOM, FromDIP(10));

    m_pList = new wxTextCtrl(this, wxID_ANY, ToDisplay(m_strDetails), wxDefaultPosition,
                             ConvertDialogToPixels(wxSize(kListWidth, kListHeight)),
                             // A warning's line wraps: read without scrolling sideways.
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    // Because the list is hidden before the layout, it takes no room when SetSizerAndFit sizes the
    // window.
    m_pList->Hide();

    m_pDetails = new wxButton(this, wxID_ANY, "&Details");
    auto* copy = new wxButton(this, wxID_ANY, "&Copy");
    auto* save = new wxButton(this, wxID_ANY, "&Save...");
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_pDetails);
    // The spacer keeps Details at the left and pushes Copy, Save and OK to the right.
    buttons->AddStretchSpacer();
    buttons->Add(copy, 0, wxLEFT, FromDIP(6));
    buttons->Add(save, 0, wxLEFT, FromDIP(6));
    buttons->Add(ok, 0, wxLEFT, FromDIP(6));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND);
    // Proportion 1 gives the list any extra height when the window is resized.
    all->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    all->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    SetSizerAndFit(all);
    CentreOnScreen();

    ok->SetDefault();
    ok->SetFocus();
    // Escape ends the dialog with wxID_OK, as the OK button does.
    SetEscapeId(wxID_OK);
    m_pDetails->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleDetails(); });
    copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyDetails(); });
    save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveDetails(); });
}

void CWarningsDlg::ToggleDetails() {
    const bool show = !m_pList->IsShown();
    m_pList->Show(show);
    m_pDetails->SetLabel(show ? "Hide &details" : "&Details");
    // With no warnings the text is empty: size() - 1 wraps to npos, and substr then reports the
    // whole, empty text.
    if (show)
        Report("details", m_strDetails.substr(0, m_strDetails.size() - 1));  // less its last \n
    GetSizer()->SetSizeHints(this);  // the window grows for the list, and shrinks without it
    Fit();
    // Grown down past the screen's edge, it moves up into view.
    const wxRect screen = wxDisplay(this).GetClientArea();
    if (!screen.Contains(GetScreenRect())) CentreOnScreen();
    // Once laid out: how many rows the lines take, which tells whether they wrap.
    if (show) CallAfter([this] { Report("details_rows", std::to_string(ShownRows())); });
}

// Collects the distinct y coordinates of the list's character positions, each of which is one row
// on screen, and skips positions that come back as wxDefaultPosition. Two warnings, the first
// wrapped once, give three rows.
int CWarningsDlg::ShownRows() const {
    std::set<int> rows;
    for (long at = 0, end = m_pList->GetLastPosition(); at < end; ++at) {
        const wxPoint point = m_pList->PositionToCoords(at);
        if (point != wxDefaultPosition) rows.insert(point.y);
    }
    return static_cast<int>(rows.size());
}

void CWarningsDlg::CopyDetails() {
    // The locker opens the clipboard and closes it when it goes out of scope. SetData takes
    // ownership of the data object, so it is not deleted here.
    wxClipboardLocker clipboard;
    if (!clipboard || !wxTheClipboard->SetData(new wxTextDataObject(ToDisplay(m_strDetails)))) {
        wxMessageBox(kNoClipboardMessage, kNotCopiedTitle, wxOK | wxICON_ERROR, this);
        return;
    }
    Report("copied", "");
}

void CWarningsDlg::SaveDetails() {
    // The save dialog opens in the folder the files went to, offers kWarningsFileName, and asks
    // before replacing an existing file.
    wxFileDialog dialog(this, kSaveWarningsTitle, ToDisplay(m_strFolder), kWarningsFileName,
                        "Text files (*.txt)|*.txt|All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = ToFileName(dialog.GetPath());
    std::string message;
    // On failure the chosen file is left as it was, and the message goes both to the report and to
    // an error box.
    if (!SaveTextFile(path, m_strDetails, message)) {
        Report("message", message);
        wxMessageBox(ToDisplay(message), kNotSavedTitle, wxOK | wxICON_ERROR, this);
        return;
    }
    Report("saved", path);
}

}  // namespace halvic::app
