// The unit property dialog: what the engine reports about one unit of a
// document -- its descriptor, input pins, output pins and parameters -- as
// read-only lines on four pages, all read while the dialog is built.
#ifndef KELVANOR_SHELL_CQELPROPERTYSHEET_H
#define KELVANOR_SHELL_CQELPROPERTYSHEET_H

#include "engine/kvr.h"

#include <wx/propdlg.h>

class wxBookCtrlBase;
class wxListBox;
class wxPanel;

class CQelPropertySheet : public wxPropertySheetDialog
{
    wxDECLARE_CLASS(CQelPropertySheet);

public:
    CQelPropertySheet(wxWindow* parent, KVR_HANDLE engine, QEL_HANDLE unit);
    ~CQelPropertySheet() override;

    wxPanel* CreateInfosPage(wxBookCtrlBase* book);
    wxPanel* CreateInPinsPage(wxBookCtrlBase* book);
    wxPanel* CreateOutPinsPage(wxBookCtrlBase* book);
    wxPanel* CreateParametersPage(wxBookCtrlBase* book);

    wxListBox* GetInfosList() const { return m_infosList; }
    wxListBox* GetInPinsList() const { return m_inPinsList; }
    wxListBox* GetOutPinsList() const { return m_outPinsList; }
    wxListBox* GetParamsList() const { return m_paramsList; }

private:
    wxPanel* CreateListPage(wxBookCtrlBase* book, wxWindowID listId, const wxArrayString& lines, wxListBox** list);
    wxArrayString ReadInfoLines();
    wxArrayString ReadPinLines(int32_t direction);
    wxArrayString ReadParameterLines();
    wxString ConstText(int32_t kind, int32_t value);

    wxListBox* m_infosList;
    wxListBox* m_outPinsList;
    wxListBox* m_inPinsList;
    wxListBox* m_paramsList;
    KVR_HANDLE m_engine;
    QEL_HANDLE m_unit;

    wxDECLARE_EVENT_TABLE();
};

#endif
