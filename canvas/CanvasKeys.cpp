// The keyboard side of a canvas: Escape cancels every interaction mode and
// clears the selection, Delete removes the selected units and links, the
// arrow keys move the selection, Shift makes clicks toggle the selection.
// A key the canvas does not consume goes on to the scrolled window, which
// scrolls with the arrow keys.
#include "Canvas.h"

#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"

#include <vector>
#include <wx/cursor.h>
#include <wx/event.h>

namespace
{

// Graph units an arrow key moves the selection by.
const int kArrowStep = 2;

}  // namespace

void Canvas::OnKeyDown(wxKeyEvent& event)
{
    if (m_view == nullptr)
    {
        event.Skip();
        return;
    }
    const bool hadSelection = !m_selection.IsEmpty();
    switch (event.GetKeyCode())
    {
    case WXK_ESCAPE:
        ResetPressState();
        m_selection.Clear();
        m_drawingLink = false;
        m_linkInsertArmed = false;
        m_band.m_active = false;
        m_press.m_mouseState = MOUSE_NONE;
        // Zoom on click stays armed; the marks stay until the next paint.
        SetCursor(*m_arrowCursor);
        break;
    case WXK_DELETE:
        if (g_designLock)
        {
            event.Skip();
            return;
        }
        DeleteSelection();
        break;
    case WXK_SHIFT:
        m_shiftDown = true;
        break;
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN:
    {
        if (g_designLock)
        {
            event.Skip();
            return;
        }
        const int code = event.GetKeyCode();
        // Nothing selected, or everything against the area's edge: no edit.
        if (MoveSelection(code == WXK_LEFT ? -kArrowStep : code == WXK_RIGHT ? kArrowStep : 0,
                          code == WXK_UP ? -kArrowStep : code == WXK_DOWN ? kArrowStep : 0))
            SubmitCanvasCommand("Move Qel");
        break;
    }
    default:
        event.Skip();
        return;
    }
    // Consumed only when there was a selection to act on: otherwise the
    // scrolled window gets the key too.
    if (hadSelection)
        event.StopPropagation();
    else
        event.Skip();
}

void Canvas::OnKeyUp(wxKeyEvent& event)
{
    if (m_view != nullptr && event.GetKeyCode() == WXK_SHIFT)
        m_shiftDown = false;
    event.Skip();
}

void Canvas::DeleteSelection()
{
    DrawingDocument* doc = GetDocument();
    // Units by handle, links by address: a failure box below runs an event
    // loop, so nothing is taken from the live list while it is walked.
    std::vector<QEL_HANDLE> units;
    std::vector<CQelLine*> links;
    for (CDrawObject* object : m_selection)
    {
        if (object->GetKind() == DRAW_KIND_UNIT)
        {
            if (CQel* unit = dynamic_cast<CQel*>(object))
                units.push_back(unit->GetUnit());
        }
        else if (object->GetKind() == DRAW_KIND_LINK)
        {
            if (CQelLine* link = dynamic_cast<CQelLine*>(object))
                links.push_back(link);
        }
    }

    // Every unit stops before anything is removed.
    for (QEL_HANDLE unit : units)
        doc->StopUnit(unit);
    for (CQelLine* link : links)
    {
        // A failure box of a stop runs an event loop in which a pin
        // re-read may already have let go of the link.
        if (!m_selection.Contains(link))
            continue;
        DiscardLink(link);
        m_press.m_workLink = nullptr;
        m_press.m_activeLink = nullptr;
    }
    for (QEL_HANDLE handle : units)
    {
        if (CQel* unit = doc->FindUnit(handle))
            ForgetUnit(unit);
        doc->RemoveUnit(handle);
        m_currentUnit = 0;
    }
    m_selection.ForgetAll();
    m_band.m_active = false;

    if (!units.empty() || !links.empty())
        SubmitCanvasCommand("Delete Qel");
    ClearBackground();
    Refresh();
    Update();
}
