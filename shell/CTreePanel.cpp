#include "CTreePanel.h"

wxBEGIN_EVENT_TABLE(CTreePanel, wxSashLayoutWindow)
    EVT_SIZE(CTreePanel::OnSize)
wxEND_EVENT_TABLE()

CTreePanel::CTreePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxString& name)
    : wxSashLayoutWindow(parent, id, pos, size, style, name)
{
}

wxRect CTreePanel::GetChildRect() const
{
    const int border = GetDefaultBorderSize();
    const int extra = GetExtraBorderSize();
    wxRect rect(wxPoint(0, 0), GetClientSize());
    if (GetSashVisible(wxSASH_TOP))
    {
        rect.y += border;
        rect.height -= border;
    }
    if (GetSashVisible(wxSASH_LEFT))
    {
        rect.x += border;
        rect.width -= border;
    }
    if (GetSashVisible(wxSASH_RIGHT))
        rect.width -= border;
    if (GetSashVisible(wxSASH_BOTTOM))
        rect.height -= border;
    rect.Deflate(extra);
    return rect;
}

// The base class lays its child out and then draws its border and sash
// through a client device context at every size change. Before the toolkit
// has made the panel's own window, as at the first layouts of the main
// window, that drawing lands on the screen itself, at its top left corner.
// Until then the child is placed the same way without drawing; the paint
// that comes with the window draws border and sash.
void CTreePanel::OnSize(wxSizeEvent& event)
{
    if (GTKGetDrawingWindow() != nullptr)
    {
        event.Skip();
        return;
    }
    if (GetChildren().GetCount() == 1)
        GetChildren().GetFirst()->GetData()->SetSize(GetChildRect());
    else if (GetChildren().GetCount() > 1)
        wxLayoutAlgorithm().LayoutWindow(this);
}
