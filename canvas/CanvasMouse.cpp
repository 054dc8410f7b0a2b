// The mouse side of a canvas: selection clicks, the rubber band, moving the
// selection, drawing and re-wiring links, dragging segment handles, pin
// hover, zoom on click, the unit popup menu and the double-click property
// page. One state machine over the press state (m_press) and the other
// interaction fields. Also the forgetting of references into objects about
// to be deleted, which the key handlers share.
#include "Canvas.h"

#include "Ids.h"

#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <wx/cursor.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/timer.h>

namespace
{

CQelLine* AsLink(CDrawObject* object)
{
    return object->GetKind() == DRAW_KIND_LINK ? dynamic_cast<CQelLine*>(object) : nullptr;
}

// Drag threshold in pixels where the platform tells none.
const int kDefaultDragThreshold = 4;

}  // namespace

// ---------------------------------------------------------------- selection

bool Canvas::MoveSelection(int32_t dx, int32_t dy)
{
    if (g_designLock)
        return false;
    bool moved = false;
    if (DrawingDocument* doc = GetDocument())
    {
        // Moving a unit moves its pin nodes, which a pin re-read may delete
        // under this lock.
        KvLock docLock(doc->GetLock());
        for (CDrawObject* object : m_selection)
        {
            object->SetReroute(true);
            moved = MoveObjectBy(*object, dx, dy) || moved;
        }
    }
    Refresh();
    return moved;
}

bool Canvas::MoveObjectBy(CDrawObject& object, int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return false;
    if (CQelLine* link = AsLink(&object))
    {
        // A connected link moves only with its units.
        const bool moves = !link->IsConnected();
        link->MoveBy(dx, dy);
        return moves;
    }
    CQel* unit = dynamic_cast<CQel*>(&object);
    if (unit == nullptr)
        return false;
    // A unit refuses a move that would leave the graph area.
    const wxRect before = unit->GetBodyRect();
    unit->MoveBy(dx, dy);
    return unit->GetBodyRect() != before;
}

// ---------------------------------------------------------------- references

void Canvas::ForgetLink(CQelLine* link)
{
    m_selection.Forget(link);
    if (m_press.m_workLink == link)
        m_press.m_workLink = nullptr;
    if (m_press.m_activeLink == link)
        m_press.m_activeLink = nullptr;
    if (m_press.m_dragNode == nullptr)
        return;
    const std::vector<CNode*>& nodes = link->GetNodes();
    bool owned = std::find(nodes.begin(), nodes.end(), m_press.m_dragNode) != nodes.end();
    for (int index = 1; index <= CQelLine::HANDLE_COUNT && !owned; ++index)
        owned = static_cast<CNode*>(link->GetHandle(index)) == m_press.m_dragNode;
    if (owned)
    {
        m_press.m_dragNode = nullptr;
        m_drawingLink = false;
    }
}

void Canvas::ForgetUnit(CQel* unit)
{
    // The document removes the unit's links with it.
    const CQel::LinkList links = unit->GetLinks();
    for (CDrawObject* object : links)
        ForgetLink(static_cast<CQelLine*>(object));
    m_selection.Forget(unit);
    const CQel::PinNodeList& pins = unit->GetPinNodes();
    if (m_pinUnderPointer != nullptr && std::find(pins.begin(), pins.end(), m_pinUnderPointer) != pins.end())
        m_pinUnderPointer = nullptr;
    if (m_hoverPin != nullptr && std::find(pins.begin(), pins.end(), m_hoverPin) != pins.end())
    {
        // As when the pointer leaves the pin.
        m_hoverPin = nullptr;
        StopPinTimer();
    }
    for (QEL_HANDLE* handle : {&m_currentUnit, &m_press.m_pressedUnit, &m_popupUnit})
        if (*handle == unit->GetUnit())
            *handle = 0;
}

void Canvas::DiscardLink(CQelLine* link)
{
    ForgetLink(link);
    GetDocument()->RemoveLink(link, true);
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
    if (event.RightDown())
        OnRightDown(event, point);
    else if (event.LeftDown())
        OnLeftDown(event, point);
    else if (event.LeftUp())
        OnLeftUp();
    else if (event.LeftDClick())
        OnLeftDoubleClick(event, point);
    else if (event.Dragging())
        OnDrag(event, point);
    else if (event.Moving())
        OnHover(point);
    else
        // Wheel, enter, leave and the other buttons: the scrolled window's
        // own handling (wheel scrolling) goes on.
        event.Skip();
}

// ---------------------------------------------------------------- popup

void Canvas::OnRightDown(const wxMouseEvent& event, wxPoint point)
{
    m_popupUnit = GetDocument()->HitTestUnit(point, m_selection.Last());
    if (m_popupUnit != 0)
    {
        wxMenu menu("Qel menu");
        menu.Append(ID_QEL_PROPERTIES, "Qel properties");
        menu.Append(ID_QEL_PROPERTY_PAGE, "Qel property page");
        menu.AppendSeparator();
        menu.Append(ID_RENAME_QEL, "Rename Qel");
        menu.AppendSeparator();
        SelectPopupUnit();
        menu.Append(ID_START_SELECTED, "Start selected Qel(s)");
        menu.Append(ID_STOP_SELECTED, "Stop selected Qel(s)");
        menu.Append(ID_PAUSE_SELECTED, "Pause selected Qel(s)");
        Refresh();
        PopupMenu(&menu, event.GetPosition());
    }
    m_press.m_mouseState = MOUSE_POPUP;
}

void Canvas::SelectPopupUnit()
{
    CQel* unit = GetDocument()->FindUnit(m_popupUnit);
    if (unit == nullptr)
        return;
    m_currentUnit = m_popupUnit;
    unit->SetSelected(true);
    // The selected-unit commands act on the selection: a right click on an
    // unselected unit makes it the whole selection.
    if (!m_selection.Contains(unit))
    {
        m_selection.Clear();
        m_selection.Add(unit);
    }
}

// ---------------------------------------------------------------- press

void Canvas::ResetPressState()
{
    if (m_press.m_activeLink != nullptr)
        m_press.m_activeLink->SetSelected(false);
    if (m_currentUnit != 0)
        if (CQel* unit = GetDocument()->FindUnit(m_currentUnit))
            unit->SetSelected(false);
    m_currentUnit = 0;
    m_press.Release();
}

void Canvas::OnLeftDown(wxMouseEvent& event, wxPoint point)
{
    event.Skip();
    if (m_zoomInArmed)
    {
        ZoomInAt(point);
        SetCursor(*m_arrowCursor);
        m_zoomInArmed = false;
        return;
    }
    // Only a new press lets the last link keep the shape it was given.
    if (m_press.m_activeLink != nullptr)
        m_press.m_activeLink->SetReroute(false);
    ResetPressState();
    m_press.m_changed = false;

    DrawingDocument* doc = GetDocument();
    CQelLine* link = nullptr;
    if (CNode* node = doc->HitTestLinkNode(point, &link))
    {
        m_press.m_dragNode = node;
        m_press.m_workLink = link;
        // Grabbing a handle keeps the shape the user gave the link.
        link->SetReroute(node->GetType() != NODE_TYPE_HANDLE);
        ApplyLinkRule(link);
        m_drawingLink = false;
        m_linkInsertArmed = false;
        SetCursor(*m_arrowCursor);
    }
    else if ((link = doc->HitTestLink(point, m_selection.Last())) != nullptr)
    {
        m_press.m_workLink = link;
        ApplyLinkRule(link);
        m_linkInsertArmed = false;
        SetCursor(*m_arrowCursor);
    }
    else if ((m_press.m_pressedUnit = doc->HitTestUnit(point, m_selection.Last())) != 0)
    {
        SetCursor(*m_arrowCursor);
        m_linkInsertArmed = false;
        if (CQel* unit = doc->FindUnit(m_press.m_pressedUnit))
        {
            m_currentUnit = m_press.m_pressedUnit;
            unit->SetSelected(true);
            m_band.m_active = false;
            ApplyUnitRule(unit);
        }
    }
    else if (g_designLock || (!m_linkInsertArmed && m_hoverPin == nullptr))
    {
        StartRubberBand(point);
    }
    else
    {
        SetCursor(*m_crossCursor);
        m_press.m_dragNode = doc->AddLink(point, &m_press.m_workLink);
        m_press.m_workLink->SetSelected(true);
        m_drawingLink = true;
        m_selection.Clear();
    }

    m_press.m_pressPoint = m_press.m_lastPoint = point;
    m_press.m_pressPixel = event.GetPosition();
    Refresh();
    m_press.m_mouseState = MOUSE_PRESSED;
}

void Canvas::StartRubberBand(wxPoint point)
{
    SetCursor(*m_arrowCursor);
    // A band released without a drag covers the press point, not where the
    // previous band ended.
    m_band.StartAt(point);
    m_linkInsertArmed = false;
    m_band.m_active = true;
    if (m_shiftDown)
        m_selection.MarkAll();
    else
        m_selection.Clear();
}

bool Canvas::ApplySelectionClick(CDrawObject* object)
{
    const bool selected = m_selection.Contains(object);
    if (m_shiftDown)
    {
        if (selected)
            m_selection.Remove(object);
        else
            m_selection.Add(object);
        m_selection.MarkAll();
        return selected;
    }
    if (!selected)
    {
        m_selection.Clear();
        m_selection.Add(object);
    }
    else
    {
        m_selection.MarkAll();
    }
    return false;
}

void Canvas::ApplyLinkRule(CQelLine* link)
{
    if (ApplySelectionClick(link))
        m_press.m_activeLink = nullptr;
}

void Canvas::ApplyUnitRule(CQel* unit)
{
    // A plain press on a unit keeps the shapes of the selected links.
    if (!m_shiftDown)
        for (CDrawObject* object : m_selection)
            object->SetReroute(false);
    if (ApplySelectionClick(unit))
    {
        m_currentUnit = 0;
        m_press.m_pressedUnit = 0;
    }
}

// ---------------------------------------------------------------- release

void Canvas::OnLeftUp()
{
    const bool dragged = m_press.m_mouseState == MOUSE_DRAGGING;
    if (m_band.m_active)
        SelectInRubberBand();

    if (m_press.m_pressedUnit != 0)
    {
        m_currentUnit = m_press.m_pressedUnit;
        m_press.m_pressedUnit = 0;
    }
    else if (m_press.m_dragNode != nullptr)
    {
        FinishDraggedNode();
    }
    else if (m_press.m_workLink != nullptr)
    {
        if (m_press.m_mouseState == MOUSE_DRAGGING)
            ReconnectSelectedLinks();
        m_press.m_activeLink = m_press.m_workLink;
        m_press.m_dragNode = nullptr;
        m_press.m_workLink = nullptr;
        Refresh();
    }
    // A drag that only selected, or whose link was refused, leaves the
    // document as it was.
    if (dragged && m_press.m_changed)
        SubmitCanvasCommand("Add Qel");
    m_press.m_changed = false;
    m_press.m_mouseState = MOUSE_RELEASED;
}

void Canvas::SelectInRubberBand()
{
    m_band.m_active = false;
    if (!m_shiftDown)
        m_selection.ForgetAll();
    const wxRect band = m_band.Area();
    DrawingDocument* doc = GetDocument();
    for (const auto& entry : doc->GetUnits())
    {
        CQel* unit = entry.second;
        if (unit->Intersects(band) && m_selection.Add(unit))
            m_currentUnit = entry.first;
    }
    for (CQelLine* link : doc->GetLinks())
        if (link->Intersects(band))
            m_selection.Add(link);
    Refresh();
    m_band.m_rect = wxRect(m_press.m_lastPoint.x, m_press.m_lastPoint.y, 1, 1);
}

void Canvas::FinishDraggedNode()
{
    DrawingDocument* doc = GetDocument();
    if (m_drawingLink)
    {
        SetCursor(*m_arrowCursor);
        m_linkInsertArmed = false;
    }
    CQelLine* link = m_press.m_workLink;
    // A new link that goes again leaves the graph as it was; an existing
    // link changed as soon as one of its nodes moved.
    const bool newLink = m_drawingLink;
    bool kept = true;
    if (!doc->AttachLinkEnd(m_press.m_dragNode) || (m_drawingLink && m_press.m_mouseState != MOUSE_DRAGGING))
    {
        // Not attachable, or a click without a drag on a new link.
        DiscardLink(link);
        kept = false;
        m_drawingLink = false;
        m_press.m_workLink = nullptr;
        m_press.m_activeLink = nullptr;
    }
    else if (m_press.m_dragNode->IsLinkEnd() && !doc->ConnectLink(link, nullptr))
    {
        DiscardLink(link);
        kept = false;
        m_press.m_workLink = nullptr;
        m_press.m_activeLink = nullptr;
    }
    if (newLink)
        m_press.m_changed = kept;
    else if (!kept)
        m_press.m_changed = true;
    m_press.m_activeLink = m_press.m_workLink;
    m_press.m_dragNode = nullptr;
    m_press.m_workLink = nullptr;
    Refresh();
}

void Canvas::ReconnectSelectedLinks()
{
    DrawingDocument* doc = GetDocument();
    std::vector<CQelLine*> links;
    for (CDrawObject* object : m_selection)
        if (CQelLine* link = AsLink(object))
            links.push_back(link);
    for (CQelLine* link : links)
    {
        // A failure box runs an event loop; the link may have gone since.
        if (!m_selection.Contains(link))
            continue;
        const bool wasConnected = link->IsConnected();
        if (doc->ConnectLink(link, nullptr))
        {
            // A link that lay loose is connected now.
            if (!wasConnected)
                m_press.m_changed = true;
            continue;
        }
        DiscardLink(link);
        m_press.m_changed = true;
        m_press.m_workLink = nullptr;
        m_press.m_activeLink = nullptr;
    }
}

// ---------------------------------------------------------------- double click

void Canvas::OnLeftDoubleClick(const wxMouseEvent& event, wxPoint point)
{
    DrawingDocument* doc = GetDocument();
    m_press.m_mouseState = MOUSE_DOUBLE_CLICK;
    ResetPressState();
    m_press.m_changed = false;
    m_press.m_pressedUnit = doc->HitTestUnit(point, m_selection.Last());
    if (CQel* unit = doc->FindUnit(m_press.m_pressedUnit))
    {
        // Marked only: the selection list does not change.
        unit->SetSelected(true);
        m_currentUnit = m_press.m_pressedUnit;
        doc->DisplayUnitPropertyPage(m_currentUnit, this);
    }
    m_press.m_pressPoint = m_press.m_lastPoint = point;
    m_press.m_pressPixel = event.GetPosition();
    Refresh();
    m_press.m_mouseState = MOUSE_PRESSED;
}

// ---------------------------------------------------------------- drag

bool Canvas::IsPastDragThreshold(wxPoint pixel) const
{
    // The platform's own threshold, counted from the press point.
    int maxX = wxSystemSettings::GetMetric(wxSYS_DRAG_X, this);
    int maxY = wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this);
    if (maxX < 0)
        maxX = kDefaultDragThreshold;
    if (maxY < 0)
        maxY = kDefaultDragThreshold;
    return std::abs(pixel.x - m_press.m_pressPixel.x) > maxX || std::abs(pixel.y - m_press.m_pressPixel.y) > maxY;
}

void Canvas::OnDrag(wxMouseEvent& event, wxPoint point)
{
    if (g_designLock && !m_band.m_active)
    {
        event.Skip();
        return;
    }
    // A hand that shakes while it clicks does not drag: until the pointer
    // has gone past the threshold, the press stays a press.
    if (m_press.m_mouseState == MOUSE_PRESSED && !IsPastDragThreshold(event.GetPosition()))
        return;
    if (m_band.m_active)
    {
        // Reaches the previous pointer position: the band lags one event.
        m_band.StretchTo(m_press.m_lastPoint);
        m_press.m_lastPoint = point;
        AutoScroll(point);
    }
    else if (!m_selection.IsEmpty() && m_press.m_pressedUnit != 0)
    {
        if (MoveSelection(point.x - m_press.m_lastPoint.x, point.y - m_press.m_lastPoint.y))
            m_press.m_changed = true;
        m_press.m_lastPoint = point;
        AutoScroll(point);
    }
    else if (m_press.m_dragNode != nullptr)
    {
        DragNodeTo(point);
    }
    Refresh();
    m_press.m_mouseState = MOUSE_DRAGGING;
}

void Canvas::DragNodeTo(wxPoint point)
{
    DrawingDocument* doc = GetDocument();
    const bool linkEnd = m_press.m_dragNode->IsLinkEnd();
    m_pinUnderPointer = CNodeManager::Instance()->FindPinNodeAt(point, doc->GetEngine());
    if (m_pinUnderPointer != m_hoverPin)
    {
        // Only a link end takes the type of the pin it is over: a segment
        // handle stays a handle.
        if (linkEnd)
            m_press.m_dragNode->SetType(NODE_TYPE_LINK);
        ChangeHoverPin(m_pinUnderPointer, linkEnd);
        if (m_pinUnderPointer != nullptr && linkEnd)
            m_press.m_dragNode->SetType(m_pinUnderPointer->GetType());
    }
    if (m_press.m_mouseState == MOUSE_PRESSED && linkEnd)
    {
        // The end leaves its pin as soon as it is dragged.
        doc->DisconnectLink(m_press.m_workLink);
        m_press.m_workLink->DetachNode(m_press.m_dragNode);
    }
    if (m_press.m_dragNode->GetPosition() != point)
        m_press.m_changed = true;
    m_press.m_dragNode->MoveTo(point);
    m_press.m_workLink->CenterHandles(m_press.m_dragNode);
    m_press.m_lastPoint = point;
    AutoScroll(point);
}

// ---------------------------------------------------------------- hover

void Canvas::OnHover(wxPoint point)
{
    m_pinUnderPointer = CNodeManager::Instance()->FindPinNodeAt(point, GetDocument()->GetEngine());
    if (m_pinUnderPointer != m_hoverPin)
        ChangeHoverPin(m_pinUnderPointer, true);
}

void Canvas::ChangeHoverPin(CNode* pin, bool highlight)
{
    if (m_hoverPin != nullptr)
        m_hoverPin->SetHighlight(false);
    StopPinTimer();
    if (pin != nullptr && highlight)
    {
        pin->SetHighlight(true);
        if (!m_timer->IsRunning())
            m_timer->Start(kTxRxTimerPeriod, wxTIMER_CONTINUOUS);
    }
    m_hoverPin = pin;
    Refresh();
}

void Canvas::StopPinTimer()
{
    // While every counter is shown the timer runs whatever the pointer does.
    if (!g_showAllTxRx)
        m_timer->Stop();
}
