/*
 * Builds an options dialog whose two pages edit the caller's directory list and lock-on-start flag
 * in place, through the pointers given to the constructor. The list box mirrors the array:
 * FillListBox rebuilds it after every add or delete, so a row index is the array index. Both pages
 * are built before the fit call, since that call is given m_listBox. Escape and the close box end
 * the dialog as Cancel would, because only an OK button is made.
 */
#include "CEditorPropertySheet.h"

#include "ToolkitFit.h"

#include "canvas/Ids.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

wxIMPLEMENT_CLASS(CEditorPropertySheet, wxPropertySheetDialog);

wxBEGIN_EVENT_TABLE(CEditorPropertySheet, wxPropertySheetDialog)
    EVT_BUTTON(ID_ADD_DIRECTORY, CEditorPropertySheet::OnAddDirectory)
    EVT_BUTTON(ID_DELETE_DIRECTORY, CEditorPropertySheet::OnDeleteDirectory)
    EVT_CHECKBOX(ID_LOCK_ON_START, CEditorPropertySheet::OnLockDesignCheck)
    EVT_CHAR_HOOK(CEditorPropertySheet::OnCharHook)
wxEND_EVENT_TABLE()

CEditorPropertySheet::CEditorPropertySheet(wxWindow* parent, wxArrayString* dirs, bool* lockOnStart)
    : m_dirs(dirs), m_checkBox(nullptr), m_lockOnStart(lockOnStart), m_listBox(nullptr)
{
    // The extra styles are set before Create so the window is made with them; recursive validation
    // reaches the controls on the pages.
    SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY | wxDIALOG_EX_CONTEXTHELP);
    Create(parent, wxID_ANY, _("Kelvanor Options"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog");
    CreateButtons(wxOK);
    // Without a Cancel button the toolkit would end the dialog with the OK
    // button's answer when its close box is clicked.
    SetEscapeId(wxID_CANCEL);

    wxBookCtrlBase* book = GetBookCtrl();
    wxPanel* directories = CreateDirectoriesPage(book);
    wxPanel* options = CreateEditorOptionsPage(book);
    // The directories page is the one selected when the dialog opens.
    book->AddPage(directories, _("Qel Directories"), true);
    book->AddPage(options, _("Editor Options"), false);
    ToolkitFit::FitPropertySheet(this, {m_listBox});
}

CEditorPropertySheet::~CEditorPropertySheet()
{
}

wxPanel* CEditorPropertySheet::CreateDirectoriesPage(wxBookCtrlBase* book)
{
    wxPanel* panel = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                                 "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_listBox = new wxListBox(panel, ID_LIST_BOX, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_HSCROLL | wxLB_ALWAYS_SB, wxDefaultValidator, "listBox");
    sizer->Add(m_listBox, 1, wxEXPAND | wxTOP, 5);
    wxButton* add = new wxButton(panel, ID_ADD_DIRECTORY, "&Add", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "button");
    sizer->Add(add, 0, wxALIGN_RIGHT, 5);
    wxButton* remove = new wxButton(panel, ID_DELETE_DIRECTORY, "&Delete", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button");
    sizer->Add(remove, 0, wxALIGN_RIGHT, 5);
    // This needs m_listBox, made above, and fills it from the caller's array before the sizer is
    // fitted.
    FillListBox();
    sizer->Layout();
    panel->SetSizer(sizer);
    sizer->Fit(panel);
    return panel;
}

wxPanel* CEditorPropertySheet::CreateEditorOptionsPage(wxBookCtrlBase* book)
{
    wxPanel* panel = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                                 "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_checkBox = new wxCheckBox(panel, ID_LOCK_ON_START, "&Lock Design on start", wxPoint(-1, 10), wxDefaultSize, 0,
                                wxDefaultValidator, "check");
    // The box starts from the caller's flag; OnLockDesignCheck writes the flag back on each click.
    m_checkBox->SetValue(*m_lockOnStart);
    sizer->Layout();
    panel->SetSizer(sizer);
    sizer->Fit(panel);
    return panel;
}

void CEditorPropertySheet::FillListBox()
{
    m_listBox->Clear();
    // Inserting at 0 puts the whole array in its own order, so row i is array entry i.
    if (!m_dirs->empty())
        m_listBox->Insert(*m_dirs, 0);
}

void CEditorPropertySheet::OnAddDirectory(wxCommandEvent& event)
{
    wxDirDialog chooser(this, "Choose new directory", wxGetHomeDir(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (chooser.ShowModal() == wxID_OK)
    {
        // The caller's array grows at once, and only when a folder was chosen.
        m_dirs->Add(chooser.GetPath());
        FillListBox();
    }
    event.Skip();
}

void CEditorPropertySheet::OnDeleteDirectory(wxCommandEvent& event)
{
    wxArrayInt selections;
    m_listBox->GetSelections(selections);
    // The selections are sorted so the loop below removes the highest index first: with rows 1 and
    // 3 selected, entry 3 goes, then entry 1, which is still at index 1.
    std::sort(selections.begin(), selections.end());
    // From the last to the first, so the earlier indexes stay valid.
    for (size_t i = selections.size(); i-- > 0;)
    {
        // Indexes outside the array are skipped.
        if (selections[i] >= 0 && static_cast<size_t>(selections[i]) < m_dirs->size())
            m_dirs->RemoveAt(static_cast<size_t>(selections[i]));
    }
    // The list is rebuilt from the array, which also drops the old selection.
    FillListBox();
    event.Skip();
}

// Escape closes the dialog as its close box does; the toolkit would do
// nothing for it, having no Cancel button to press.
void CEditorPropertySheet::OnCharHook(wxKeyEvent& event)
{
    // Escape with a modifier goes on to the toolkit.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
    {
        // Close sends a close event, as the close box does.
        Close();
        return;
    }
    event.Skip();
}

void CEditorPropertySheet::OnLockDesignCheck(wxCommandEvent& event)
{
    // Only the lock check box's own event changes the flag.
    if (event.GetId() == ID_LOCK_ON_START)
        *m_lockOnStart = event.IsChecked();
}
