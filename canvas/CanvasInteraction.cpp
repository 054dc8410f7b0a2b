// The gestures of a canvas: selection clicks, the rubber band, moving the
// selection, drawing and re-wiring links, dragging segment handles, pin
// hover, zoom on click, the unit popup and the double-click property page;
// Escape, Delete and the arrow keys. One state machine over the gesture
// (m_mouseState), the press (m_press) and the other fields.
#include "CanvasInteraction.h"

#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"

#include <algorithm>
#include <vector>

namespace
{

CQelLine* AsLink(CDrawObject* object)
{
    return object->GetKind() == DRAW_KIND_LINK ? dynamic_cast<CQelLine*>(object) : nullptr;
}

bool IsPinOf(const CQel::PinNodeList& pins, const CNode* node)
{
    return node != nullptr && std::find(pins.begin(), pins.end(), node) != pins.end();
}

}  // namespace

// ---------------------------------------------------------------- reset

void CanvasInteraction::Reset(ResetScope scope)
{
    if (scope == ResetScope::Everything)
    {
        // Nothing is read: the objects are about to go.
        m_selection.ForgetAll();
        m_popupUnit = 0;
        m_hoverPin = nullptr;
        m_pinUnderPointer = nullptr;
    }
    else
    {
        if (m_press.m_activeLink != nullptr)
            m_press.m_activeLink->SetSelected(false);
        if (m_currentUnit != 0)
            if (CQel* unit = Document()->FindUnit(m_currentUnit))
                unit->SetSelected(false);
    }
    m_currentUnit = 0;
    m_press.Release();
    m_press.m_changed = false;
    if (scope == ResetScope::Press)
        return;
    if (scope == ResetScope::Cancel)
        m_selection.Clear();
    m_drawingLink = false;
    m_band.m_active = false;
    if (scope == ResetScope::Cancel)
    {
        m_linkInsertArmed = false;
        m_mouseState = Gesture::None;
    }
}

void CanvasInteraction::Escape()
{
    Reset(ResetScope::Cancel);
    // Zoom on click stays armed; the marks stay until the next paint.
    m_window.ShowCursor(Cursor::Arrow);
}

// ---------------------------------------------------------------- references

void CanvasInteraction::ForgetLink(CQelLine& link)
{
    m_selection.Forget(&link);
    if (m_press.m_workLink == &link)
        m_press.m_workLink = nullptr;
    if (m_press.m_activeLink == &link)
        m_press.m_activeLink = nullptr;
    if (m_press.m_dragNode == nullptr)
        return;
    const std::vector<CNode*>& nodes = link.GetNodes();
    bool owned = std::find(nodes.begin(), nodes.end(), m_press.m_dragNode) != nodes.end();
    for (int index = 1; index <= CQelLine::HANDLE_COUNT && !owned; ++index)
        owned = static_cast<CNode*>(link.GetHandle(index)) == m_press.m_dragNode;
    if (owned)
    {
        m_press.m_dragNode = nullptr;
        m_drawingLink = false;
    }
}

void CanvasInteraction::ForgetUnit(CQel& unit)
{
    m_selection.Forget(&unit);
    const CQel::PinNodeList& pins = unit.GetPinNodes();
    if (IsPinOf(pins, m_pinUnderPointer))
        m_pinUnderPointer = nullptr;
    if (IsPinOf(pins, m_hoverPin))
    {
        // As when the pointer leaves the pin.
        m_hoverPin = nullptr;
        m_window.RunPinTimer(false);
    }
    for (QEL_HANDLE* handle : {&m_currentUnit, &m_press.m_pressedUnit, &m_popupUnit})
        if (*handle == unit.GetUnit())
            *handle = 0;
}

void CanvasInteraction::ForgetPinNode(CNode& pin)
{
    if (m_pinUnderPointer == &pin)
        m_pinUnderPointer = nullptr;
    if (m_hoverPin == &pin)
    {
        // No pin is highlighted any more, so the counters of the hovered
        // pin stop as when the pointer leaves it.
        m_hoverPin = nullptr;
        m_window.RunPinTimer(false);
    }
}

void CanvasInteraction::DiscardLink(CQelLine* link)
{
    // The document announces the removal: the interaction forgets the link
    // through ForgetLink.
    Document()->RemoveLink(link, true);
}

// ---------------------------------------------------------------- moving

bool CanvasInteraction::MoveSelection(int32_t dx, int32_t dy)
{
    if (g_designLock)
        return false;
    bool moved = false;
    if (DrawingDocument* doc = Document())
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
    m_window.RequestRepaint();
    return moved;
}

bool CanvasInteraction::MoveObjectBy(CDrawObject& object, int32_t dx, int32_t dy)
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

// ---------------------------------------------------------------- popup

void CanvasInteraction::RightDown(wxPoint point, wxPoint pixel)
{
    m_popupUnit = Document()->HitTestUnit(point, m_selection.Last());
    if (m_popupUnit != 0)
    {
        SelectPopupUnit();
        m_window.RequestRepaint();
        m_window.ShowUnitMenu(pixel);
    }
    m_mouseState = Gesture::Popup;
}

void CanvasInteraction::SelectPopupUnit()
{
    CQel* unit = Document()->FindUnit(m_popupUnit);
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

void CanvasInteraction::LeftDown(wxPoint point, wxPoint pixel)
{
    if (m_zoomInArmed)
    {
        m_window.ZoomInAt(point);
        m_window.ShowCursor(Cursor::Arrow);
        m_zoomInArmed = false;
        return;
    }
    // Only a new press lets the last link keep the shape it was given.
    if (m_press.m_activeLink != nullptr)
        m_press.m_activeLink->SetReroute(false);
    Reset(ResetScope::Press);

    DrawingDocument* doc = Document();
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
        m_window.ShowCursor(Cursor::Arrow);
    }
    else if ((link = doc->HitTestLink(point, m_selection.Last())) != nullptr)
    {
        m_press.m_workLink = link;
        ApplyLinkRule(link);
        m_linkInsertArmed = false;
        m_window.ShowCursor(Cursor::Arrow);
    }
    else if ((m_press.m_pressedUnit = doc->HitTestUnit(point, m_selection.Last())) != 0)
    {
        m_window.ShowCursor(Cursor::Arrow);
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
        m_window.ShowCursor(Cursor::Cross);
        m_press.m_dragNode = doc->AddLink(point, &m_press.m_workLink);
        m_press.m_workLink->SetSelected(true);
        m_drawingLink = true;
        m_selection.Clear();
    }

    m_press.m_pressPoint = m_press.m_lastPoint = point;
    m_press.m_pressPixel = pixel;
    m_window.RequestRepaint();
    m_mouseState = Gesture::Pressed;
}

void CanvasInteraction::StartRubberBand(wxPoint point)
{
    m_window.ShowCursor(Cursor::Arrow);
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

bool CanvasInteraction::ApplySelectionClick(CDrawObject* object)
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

void CanvasInteraction::ApplyLinkRule(CQelLine* link)
{
    if (ApplySelectionClick(link))
        m_press.m_activeLink = nullptr;
}

void CanvasInteraction::ApplyUnitRule(CQel* unit)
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

void CanvasInteraction::LeftUp()
{
    const bool dragged = m_mouseState == Gesture::Dragging;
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
        if (dragged)
            ReconnectSelectedLinks();
        m_press.m_activeLink = m_press.m_workLink;
        m_press.m_dragNode = nullptr;
        m_press.m_workLink = nullptr;
        m_window.RequestRepaint();
    }
    // A drag that only selected, or whose link was refused, leaves the
    // document as it was.
    if (dragged && m_press.m_changed)
        m_window.SubmitEdit("Add Qel");
    m_press.m_changed = false;
    m_mouseState = Gesture::Released;
}

void CanvasInteraction::SelectInRubberBand()
{
    m_band.m_active = false;
    if (!m_shiftDown)
        m_selection.ForgetAll();
    const wxRect band = m_band.Area();
    DrawingDocument* doc = Document();
    for (const auto& entry : doc->GetUnits())
    {
        CQel* unit = entry.second;
        if (unit->Intersects(band) && m_selection.Add(unit))
            m_currentUnit = entry.first;
    }
    for (CQelLine* link : doc->GetLinks())
        if (link->Intersects(band))
            m_selection.Add(link);
    m_window.RequestRepaint();
    m_band.StartAt(m_press.m_lastPoint);
}

void CanvasInteraction::FinishDraggedNode()
{
    DrawingDocument* doc = Document();
    if (m_drawingLink)
    {
        m_window.ShowCursor(Cursor::Arrow);
        m_linkInsertArmed = false;
    }
    CQelLine* link = m_press.m_workLink;
    // A new link that goes again leaves the graph as it was; an existing
    // link changed as soon as one of its nodes moved.
    const bool newLink = m_drawingLink;
    bool kept = true;
    if (!doc->AttachLinkEnd(m_press.m_dragNode) || (m_drawingLink && m_mouseState != Gesture::Dragging))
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
    m_window.RequestRepaint();
}

void CanvasInteraction::ReconnectSelectedLinks()
{
    DrawingDocument* doc = Document();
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

void CanvasInteraction::LeftDoubleClick(wxPoint point, wxPoint pixel)
{
    DrawingDocument* doc = Document();
    m_mouseState = Gesture::DoubleClick;
    Reset(ResetScope::Press);
    m_press.m_pressedUnit = doc->HitTestUnit(point, m_selection.Last());
    if (CQel* unit = doc->FindUnit(m_press.m_pressedUnit))
    {
        // Marked only: the selection list does not change.
        unit->SetSelected(true);
        m_currentUnit = m_press.m_pressedUnit;
        m_window.ShowUnitPropertyPage(m_currentUnit);
    }
    m_press.m_pressPoint = m_press.m_lastPoint = point;
    m_press.m_pressPixel = pixel;
    m_window.RequestRepaint();
    m_mouseState = Gesture::Pressed;
}

// ---------------------------------------------------------------- drag

bool CanvasInteraction::Drag(wxPoint point, wxPoint pixel)
{
    if (g_designLock && !m_band.m_active)
        return false;
    // A hand that shakes while it clicks does not drag: until the pointer
    // has gone past the threshold, the press stays a press.
    if (m_mouseState == Gesture::Pressed && !m_window.IsPastDragThreshold(m_press.m_pressPixel, pixel))
        return true;
    if (m_band.m_active)
    {
        // Reaches the previous pointer position: the band lags one event.
        m_band.StretchTo(m_press.m_lastPoint);
        m_press.m_lastPoint = point;
        m_window.AutoScroll(point);
    }
    else if (!m_selection.IsEmpty() && m_press.m_pressedUnit != 0)
    {
        if (MoveSelection(point.x - m_press.m_lastPoint.x, point.y - m_press.m_lastPoint.y))
            m_press.m_changed = true;
        m_press.m_lastPoint = point;
        m_window.AutoScroll(point);
    }
    else if (m_press.m_dragNode != nullptr)
    {
        DragNodeTo(point);
    }
    m_window.RequestRepaint();
    m_mouseState = Gesture::Dragging;
    return true;
}

void CanvasInteraction::DragNodeTo(wxPoint point)
{
    DrawingDocument* doc = Document();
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
    if (m_mouseState == Gesture::Pressed && linkEnd)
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
    m_window.AutoScroll(point);
}

// ---------------------------------------------------------------- hover

void CanvasInteraction::Hover(wxPoint point)
{
    m_pinUnderPointer = CNodeManager::Instance()->FindPinNodeAt(point, Document()->GetEngine());
    if (m_pinUnderPointer != m_hoverPin)
        ChangeHoverPin(m_pinUnderPointer, true);
}

void CanvasInteraction::ChangeHoverPin(CNode* pin, bool highlight)
{
    if (m_hoverPin != nullptr)
        m_hoverPin->SetHighlight(false);
    m_window.RunPinTimer(false);
    if (pin != nullptr && highlight)
    {
        pin->SetHighlight(true);
        m_window.RunPinTimer(true);
    }
    m_hoverPin = pin;
    m_window.RequestRepaint();
}

// ---------------------------------------------------------------- delete

void CanvasInteraction::DeleteSelection()
{
    DrawingDocument* doc = Document();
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
        else if (CQelLine* link = AsLink(object))
        {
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
        doc->RemoveUnit(handle);
        m_currentUnit = 0;
    }
    m_selection.ForgetAll();
    m_band.m_active = false;

    if (!units.empty() || !links.empty())
        m_window.SubmitEdit("Delete Qel");
    m_window.RequestRepaint(true);
}
