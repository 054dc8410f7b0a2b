// What a canvas's interaction holds between a press of the left button and
// its release: the points of the press and the drag, what the press took
// hold of, and the rubber band. Pointers do not own their objects.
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
    // The gesture under way has changed the graph or a position: only then
    // does its release make an edit of the document.
    bool m_changed = false;

    // Holds no unit, node or link any more; the points stay.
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
    // Width and height are negative while the pointer is left of or above
    // the start: x + width - 1 is the point the band reaches.
    wxRect m_rect{0, 0, 0, 0};
    bool m_active = false;

    // A band just pressed covers only the press point.
    void StartAt(wxPoint point)
    {
        m_start = point;
        m_rect = wxRect(point.x, point.y, 1, 1);
    }
    // The band reaches from its start to `point`.
    void StretchTo(wxPoint point)
    {
        m_rect = wxRect(m_start.x, m_start.y, point.x - m_start.x + 1, point.y - m_start.y + 1);
    }
    // The graph area the band covers, with positive sides: every graph
    // point from its start to the point it reaches, both included, on each
    // axis. What the band selects and what is drawn of it are this one
    // rectangle, whichever way the band was dragged.
    wxRect Area() const { return Area(m_rect); }
    static wxRect Area(const wxRect& stored)
    {
        wxRect area = stored;
        // A side of 0 or less reaches back to x + width - 1.
        if (area.width <= 0)
        {
            area.x = stored.x + stored.width - 1;
            area.width = 2 - stored.width;
        }
        if (area.height <= 0)
        {
            area.y = stored.y + stored.height - 1;
            area.height = 2 - stored.height;
        }
        return area;
    }
};

#endif
