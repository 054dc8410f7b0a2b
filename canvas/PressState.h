// What a canvas holds between a press of the left button and its release:
// the points of the press and the drag, what the press took hold of, and
// the rubber band. Pointers do not own their objects.
#ifndef KELVANOR_CANVAS_PRESSSTATE_H
#define KELVANOR_CANVAS_PRESSSTATE_H

#include "engine/kvr.h"

#include <cstdint>
#include <wx/gdicmn.h>

class CNode;
class CQelLine;

struct PressState
{
    // Graph point and client pixel of the last left press or double click.
    wxPoint m_pressPoint{0, 0};
    wxPoint m_pressPixel{0, 0};
    // Last pointer position during a drag, graph units.
    wxPoint m_lastPoint{0, 0};
    // Whichever node of a link the pointer is carrying, including the free
    // end of a link still being drawn.
    CNode* m_dragNode = nullptr;
    // The link drawn or dragged.
    CQelLine* m_workLink = nullptr;
    // The link last drawn or dragged; its mark goes at the next gesture.
    CQelLine* m_activeLink = nullptr;
    // The unit pressed, pending until the release.
    QEL_HANDLE m_pressedUnit = 0;
    // A Canvas::MouseState.
    int32_t m_mouseState = 0;

    // Holds no unit, node or link any more; the points and the mouse state
    // stay.
    void Release()
    {
        m_dragNode = nullptr;
        m_workLink = nullptr;
        m_activeLink = nullptr;
        m_pressedUnit = 0;
    }
};

struct RubberBand
{
    // Graph point where the band started.
    wxPoint m_start{0, 0};
    // Kept as dragged, so dragging up or left makes it negative; whoever
    // tests against it normalises it first.
    wxRect m_rect{0, 0, 0, 0};
    bool m_active = false;
};

#endif
