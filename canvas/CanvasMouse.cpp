// The mouse side of a canvas: each event becomes a graph point and reaches
// the canvas's interaction (CanvasInteraction), which asks the canvas, as
// its window, for repaints, cursors, scrolling, zoom, the unit popup menu,
// the property page, edits and the pin-counter timer.
#include "Canvas.h"

#include "Ids.h"

#include "graph/DrawingDocument.h"
#include "graph/Globals.h"

#include <cstdlib>
#include <wx/cursor.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/timer.h>

namespace
{

// Drag threshold in pixels where the platform tells none.
const int kDefaultDragThreshold = 4;

}  // namespace

bool Canvas::MoveSelection(int32_t dx, int32_t dy)
{
    return m_interaction.MoveSelection(dx, dy);
}

// ---------------------------------------------------------------- dispatch

wxPoint Canvas::GraphPointOf(const wxMouseEvent& event)
{
    const wxPoint logical = CalcUnscrolledPosition(event.GetPosition());
    return wxPoint(static_cast<int>(logical.x / m_zoom), static_cast<int>(logical.y / m_zoom));
}

void Canvas::OnMouseEvent(wxMouseEvent& event)
{
    if (m_view == nullptr)
    {
        event.Skip();
        return;
    }
    const wxPoint point = GraphPointOf(event);
    const wxPoint pixel = event.GetPosition();
    if (event.RightDown())
    {
        m_interaction.RightDown(point, pixel);
    }
    else if (event.LeftDown())
    {
        event.Skip();
        m_interaction.LeftDown(point, pixel);
    }
    else if (event.LeftUp())
    {
        m_interaction.LeftUp();
    }
    else if (event.LeftDClick())
    {
        m_interaction.LeftDoubleClick(point, pixel);
    }
    else if (event.Dragging())
    {
        if (!m_interaction.Drag(point, pixel))
            event.Skip();
    }
    else if (event.Moving())
    {
        m_interaction.Hover(point);
    }
    else
    {
        // Wheel, enter, leave and the other buttons: the scrolled window's
        // own handling (wheel scrolling) goes on.
        event.Skip();
    }
}

// ---------------------------------------------------------------- what the interaction asks

void Canvas::RequestRepaint(bool now)
{
    if (now)
        ClearBackground();
    Refresh();
    if (now)
        Update();
}

void Canvas::ShowCursor(CanvasInteraction::Cursor cursor)
{
    SetCursor(cursor == CanvasInteraction::Cursor::Cross ? *m_crossCursor : *m_arrowCursor);
}

void Canvas::ShowUnitMenu(wxPoint pixel)
{
    wxMenu menu("Qel menu");
    menu.Append(ID_QEL_PROPERTIES, "Qel properties");
    menu.Append(ID_QEL_PROPERTY_PAGE, "Qel property page");
    menu.AppendSeparator();
    menu.Append(ID_RENAME_QEL, "Rename Qel");
    menu.AppendSeparator();
    menu.Append(ID_START_SELECTED, "Start selected Qel(s)");
    menu.Append(ID_STOP_SELECTED, "Stop selected Qel(s)");
    menu.Append(ID_PAUSE_SELECTED, "Pause selected Qel(s)");
    PopupMenu(&menu, pixel);
}

void Canvas::ShowUnitPropertyPage(QEL_HANDLE unit)
{
    GetDocument()->DisplayUnitPropertyPage(unit, this);
}

void Canvas::SubmitEdit(const wxString& name)
{
    SubmitCanvasCommand(name);
}

bool Canvas::IsPastDragThreshold(wxPoint press, wxPoint pixel) const
{
    // The platform's own threshold, counted from the press point.
    int maxX = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
    int maxY = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
    if (maxX < 0)
        maxX = kDefaultDragThreshold;
    if (maxY < 0)
        maxY = kDefaultDragThreshold;
    return std::abs(pixel.x - press.x) > maxX || std::abs(pixel.y - press.y) > maxY;
}

void Canvas::RunPinTimer(bool run)
{
    if (!run)
        StopPinTimer();
    else if (!m_timer->IsRunning())
        m_timer->Start(kTxRxTimerPeriod, wxTIMER_CONTINUOUS);
}

void Canvas::StopPinTimer()
{
    // While every counter is shown the timer runs whatever the pointer does.
    if (!g_showAllTxRx)
        m_timer->Stop();
}
