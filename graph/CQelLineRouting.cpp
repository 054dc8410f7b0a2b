// Orthogonal routing of a link around its end pins and the placing of its
// segment handles.
#include "CQelLine.h"

#include "CAdjustNode.h"
#include "CNode.h"

#include <algorithm>

namespace
{

const int kStub = 10;  // a detour leaves and enters its pins this far out

// Truncates toward zero, so a - Half(a - b) is the midpoint rounded toward a.
int Half(int v)
{
    return v / 2;
}

}  // namespace

// Picks the route from the pin types and x positions. A link-type end goes direct. Output to input
// goes direct only when the output lies left of the input; otherwise it detours with a stub of +10
// at the output and -10 at the input, and input to output mirrors this. Any other pair starting at
// an output only bends. The rest get ROUTE_NONE, which moves no node.
CQelLine::RouteChoice CQelLine::ChooseRoute()
{
    const int t0 = m_nodes.front()->GetType();
    const int t5 = m_nodes.back()->GetType();
    const int x0 = m_nodes.front()->GetPosition().x;
    const int x5 = m_nodes.back()->GetPosition().x;
    RouteChoice choice = {ROUTE_NONE, 0, 0};
    if (t0 == NODE_TYPE_LINK || t5 == NODE_TYPE_LINK)
        choice.kind = ROUTE_DIRECT;
    else if (t0 == NODE_TYPE_OUTPUT && t5 == NODE_TYPE_INPUT)
        choice = x0 < x5 ? RouteChoice{ROUTE_DIRECT, 0, 0} : RouteChoice{ROUTE_DETOUR, kStub, -kStub};
    else if (t0 == NODE_TYPE_INPUT && t5 == NODE_TYPE_OUTPUT)
        choice = x5 < x0 ? RouteChoice{ROUTE_DIRECT, 0, 0} : RouteChoice{ROUTE_DETOUR, -kStub, kStub};
    else if (t0 == NODE_TYPE_OUTPUT)
        choice.kind = ROUTE_BENDS_ONLY;
    return choice;
}

void CQelLine::HideHandles()
{
    for (CAdjustNode* handle : m_handles)
        handle->SetHighlight(false);
}

// A negative axis keeps the handle's current axis; the handle is shown either way.
void CQelLine::PlaceHandle(int index, wxPoint position, int axis)
{
    CAdjustNode* handle = GetHandle(index);
    handle->SetPosition(position);
    if (axis >= 0)
        handle->SetAxis(axis);
    handle->SetHighlight(true);
}

void CQelLine::Route()
{
    // Positions are taken before placing, so DrawingChanged is called only when the placement
    // really moved a node.
    wxPoint before[NODE_COUNT];
    const size_t count = std::min<size_t>(m_nodes.size(), NODE_COUNT);
    for (size_t k = 0; k < count; ++k)
        before[k] = m_nodes[k]->GetPosition();
    m_routing = true;
    PlaceRoute();
    m_routing = false;
    bool moved = false;
    for (size_t k = 0; k < count && !moved; ++k)
        moved = m_nodes[k]->GetPosition() != before[k];
    if (moved)
        DrawingChanged();
}

void CQelLine::PlaceRoute()
{
    HideHandles();
    const RouteChoice choice = ChooseRoute();
    const wxPoint p0 = m_nodes.front()->GetPosition();
    const wxPoint p5 = m_nodes.back()->GetPosition();
    if (choice.kind == ROUTE_DIRECT || choice.kind == ROUTE_BENDS_ONLY)
    {
        // Example: p0 (0,0) and p5 (7,20) give xm 3, so nodes 1 to 4 step through (0,0), (3,0),
        // (3,20), (7,20). A bends-only route leaves every handle hidden.
        const int xm = p0.x - Half(p0.x - p5.x);
        m_nodes[1]->SetPosition(p0.x, p0.y);
        m_nodes[2]->SetPosition(xm, p0.y);
        m_nodes[3]->SetPosition(xm, p5.y);
        m_nodes[4]->SetPosition(p5.x, p5.y);
        if (choice.kind == ROUTE_DIRECT)
        {
            PlaceHandle(2, wxPoint(xm, p0.y - Half(p0.y - p5.y)), 0);
            GetHandle(1)->SetHighlight(false);
            GetHandle(3)->SetHighlight(false);
        }
    }
    else if (choice.kind == ROUTE_DETOUR)
    {
        // Example: output (100,0) and input (50,40) give x1 110, x4 40 and ym 20. The handles then
        // land at (110,10), (75,20) and (40,30), the centres of the three inner segments.
        const int ym = p0.y - Half(p0.y - p5.y);
        const int x1 = p0.x + choice.startStub;
        const int x4 = p5.x + choice.endStub;
        m_nodes[1]->SetPosition(x1, p0.y);
        m_nodes[2]->SetPosition(x1, ym);
        m_nodes[4]->SetPosition(x4, p5.y);
        m_nodes[3]->SetPosition(x4, ym);
        PlaceHandle(1, wxPoint(x1, ym - Half(ym - p0.y)), -1);
        PlaceHandle(2, wxPoint(x4 + Half(x1 - x4), ym), 1);
        PlaceHandle(3, wxPoint(x4, p5.y - Half(p5.y - ym)), 0);
    }
}

void CQelLine::CenterHandles(CNode* node)
{
    const wxPoint p1 = m_nodes[1]->GetPosition();
    const wxPoint p2 = m_nodes[2]->GetPosition();
    const wxPoint p3 = m_nodes[3]->GetPosition();
    const wxPoint p4 = m_nodes[4]->GetPosition();
    if (!node)
    {
        // With no dragged node, the handles are placed from the current node positions as
        // PlaceRoute would place them, without moving any node.
        HideHandles();
        const RouteChoice choice = ChooseRoute();
        if (choice.kind == ROUTE_DIRECT)
        {
            PlaceHandle(2, wxPoint(p2.x, p2.y - Half(p2.y - p3.y)), 0);
            GetHandle(1)->SetHighlight(false);
            GetHandle(3)->SetHighlight(false);
        }
        else if (choice.kind == ROUTE_DETOUR)
        {
            PlaceHandle(1, wxPoint(p2.x, p2.y - Half(p2.y - p1.y)), -1);
            PlaceHandle(2, wxPoint(p3.x + Half(p2.x - p3.x), p2.y), 1);
            PlaceHandle(3, wxPoint(p3.x, p4.y - Half(p4.y - p3.y)), 0);
        }
        return;
    }
    // After a drag only the handles whose segments moved are re-centred;
    // none is shown, hidden or given another axis.
    if (node == GetHandle(1) || node == GetHandle(3))
    {
        // Dragging handle 1 or 3 moves a vertical segment, so only the middle segment's centre
        // changes.
        GetHandle(2)->SetPosition(p3.x + Half(p2.x - p3.x), p2.y);
        return;
    }
    // Any other dragged node re-centres both vertical segments' handles, keeping their axes and
    // visibility.
    GetHandle(1)->SetPosition(p2.x, p2.y - Half(p2.y - p1.y));
    GetHandle(3)->SetPosition(p3.x, p4.y - Half(p4.y - p3.y));
}
