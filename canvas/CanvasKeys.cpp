// The keyboard side of a canvas: Escape cancels every interaction mode and
// clears the selection, Delete removes the selected units and links, the
// arrow keys move the selection, Shift makes clicks toggle the selection.
// A key the canvas does not consume goes on to the scrolled window, which
// scrolls with the arrow keys.
#include "Canvas.h"

#include "graph/Globals.h"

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
    const bool hadSelection = !m_interaction.GetSelection().IsEmpty();
    switch (event.GetKeyCode())
    {
    case WXK_ESCAPE:
        m_interaction.Escape();
        break;
    case WXK_DELETE:
        if (g_designLock)
        {
            event.Skip();
            return;
        }
        m_interaction.DeleteSelection();
        break;
    case WXK_SHIFT:
        m_interaction.SetShiftDown(true);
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
        m_interaction.SetShiftDown(false);
    event.Skip();
}
