// The left panel of the main window that holds the unit library tree: a
// sash layout window that draws nothing before it has a window of its own.
#ifndef KELVANOR_SHELL_CTREEPANEL_H
#define KELVANOR_SHELL_CTREEPANEL_H

#include <wx/defs.h>
#include <wx/sashwin.h>
#include <wx/laywin.h>

class CTreePanel : public wxSashLayoutWindow
{
public:
    CTreePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
               const wxString& name);

    // Where the base class puts its one child inside the sashes and borders.
    wxRect GetChildRect() const;

    void OnSize(wxSizeEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
