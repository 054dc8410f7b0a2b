// Test access to a canvas's interaction state: reads, and the writes that
// put a canvas into a state a test starts from. Nothing outside tests/ and
// bench/ uses it.
#ifndef KELVANOR_TESTS_CANVAS_CANVAS_PROBE_H
#define KELVANOR_TESTS_CANVAS_CANVAS_PROBE_H

#include "canvas/Canvas.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"

#include <initializer_list>
#include <vector>
#include <wx/timer.h>

class CanvasProbe
{
public:
    explicit CanvasProbe(Canvas* canvas) : m_canvas(*canvas) {}

    // ---- the view and the window
    DrawingView* View() const { return m_canvas.m_view; }
    wxWindow* Frame() const { return m_canvas.m_frame; }

    // ---- selection
    // Earliest first.
    std::vector<CDrawObject*> Selection() const
    {
        return std::vector<CDrawObject*>(I().m_selection.begin(), I().m_selection.end());
    }
    // The list only, earliest first: every object keeps the mark the test
    // gave it.
    void SetSelection(std::initializer_list<CDrawObject*> objects) const
    {
        I().m_selection.ForgetAll();
        for (CDrawObject* object : objects)
        {
            const bool marked = IsMarked(*object);
            I().m_selection.Add(object);
            object->SetSelected(marked);
        }
    }
    QEL_HANDLE& CurrentUnit() const { return I().m_currentUnit; }
    QEL_HANDLE& PopupUnit() const { return I().m_popupUnit; }

    // ---- press and drag
    const wxPoint& PressPoint() const { return I().m_press.m_pressPoint; }
    const wxPoint& LastPoint() const { return I().m_press.m_lastPoint; }
    CNode* DragNode() const { return I().m_press.m_dragNode; }
    CQelLine* WorkLink() const { return I().m_press.m_workLink; }
    CQelLine* ActiveLink() const { return I().m_press.m_activeLink; }
    void SetActiveLink(CQelLine* link) const { I().m_press.m_activeLink = link; }
    QEL_HANDLE PressedUnit() const { return I().m_press.m_pressedUnit; }
    Canvas::MouseState& MouseState() const { return I().m_mouseState; }
    bool& BandActive() const { return I().m_band.m_active; }
    wxRect& BandRect() const { return I().m_band.m_rect; }
    // A band under way from `start`, reaching `reach`.
    void SetBand(wxPoint start, wxPoint reach) const
    {
        I().m_band.m_active = true;
        I().m_band.StartAt(start);
        I().m_band.StretchTo(reach);
    }
    bool ShiftDown() const { return I().m_shiftDown; }

    // ---- armed modes and link drawing
    bool DrawingLink() const { return I().m_drawingLink; }
    bool& LinkInsertArmed() const { return I().m_linkInsertArmed; }
    bool& ZoomInArmed() const { return I().m_zoomInArmed; }

    // ---- pin hover and the pin-counter timer
    CNode*& HoverPin() const { return I().m_hoverPin; }
    CNode*& PinUnderPointer() const { return I().m_pinUnderPointer; }
    wxTimer* Timer() const { return m_canvas.m_timer.get(); }

    // ---- zoom, scrolling and the paint
    float& Zoom() const { return m_canvas.m_zoom; }
    float PrintScale() const { return m_canvas.m_printScale; }
    const wxSize& DrawSize() const { return m_canvas.m_drawSize; }
    const wxPoint& ScrollOffset() const { return m_canvas.m_scrollOffset; }
    wxPoint& ScrollUnit() const { return m_canvas.m_scrollUnit; }
    // The toolkit has painted the canvas at least once.
    bool PaintedOnce() const { return m_canvas.m_paintedOnce; }
    // What the pacing of repaints during a long drain goes by.
    RepaintPacer& Pacer() const { return m_canvas.m_repaintPacer; }
    bool& ConnectLinksPending() const { return m_canvas.m_connectLinksPending; }
    // The state a screen paint of the area's top-left corner at the zoom
    // starts from, for a paint through the view alone.
    void SetPaintArea(float zoom, wxSize area) const
    {
        m_canvas.m_zoom = zoom;
        m_canvas.m_printScale = 1.0f;
        m_canvas.m_drawSize = area;
        m_canvas.m_scrollOffset = wxPoint(0, 0);
    }

private:
    CanvasInteraction& I() const { return m_canvas.m_interaction; }

    static bool IsMarked(CDrawObject& object)
    {
        if (CQel* unit = dynamic_cast<CQel*>(&object))
            return unit->IsSelected();
        CQelLine* link = dynamic_cast<CQelLine*>(&object);
        return link != nullptr && link->IsSelected();
    }

    Canvas& m_canvas;
};

#endif
