// The options dialog: the unit directories on the first page, the
// lock-on-start option on the second. It edits the caller's list and option
// in place, at once, so it has no cancel button; its close box and the
// Escape key end it as a cancel would, so that only OK rescans the units.
#ifndef KELVANOR_SHELL_CEDITORPROPERTYSHEET_H
#define KELVANOR_SHELL_CEDITORPROPERTYSHEET_H

#include <wx/propdlg.h>

class wxBookCtrlBase;
class wxCheckBox;
class wxListBox;
class wxPanel;

class CEditorPropertySheet : public wxPropertySheetDialog
{
    wxDECLARE_CLASS(CEditorPropertySheet);

public:
    CEditorPropertySheet(wxWindow* parent, wxArrayString* dirs, bool* lockOnStart);
    ~CEditorPropertySheet() override;

    wxPanel* CreateDirectoriesPage(wxBookCtrlBase* book);
    wxPanel* CreateEditorOptionsPage(wxBookCtrlBase* book);

    void OnAddDirectory(wxCommandEvent& event);
    void OnDeleteDirectory(wxCommandEvent& event);
    void OnLockDesignCheck(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxListBox* GetListBox() const { return m_listBox; }
    wxCheckBox* GetCheckBox() const { return m_checkBox; }

private:
    void FillListBox();

    wxArrayString* m_dirs;
    wxCheckBox* m_checkBox;
    bool* m_lockOnStart;
    wxListBox* m_listBox;

    wxDECLARE_EVENT_TABLE();
};

#endif
