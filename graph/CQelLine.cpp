#include "CQelLine.h"

#include "CAdjustNode.h"
#include "CNode.h"
#include "CNodeManager.h"
#include "CQelColor.h"
#include "LineWalker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/stream.h>

#if defined(__WXGTK3__)
#include <cairo.h>
#endif

namespace
{

const int kLinkTolerance = 2;  // a point within 2 pixels of a link pixel hits it
const int kSegmentMargin = 5;  // later segments enlarge the bounding rectangle by this
const int kMarkHalf = 4;       // half side of the end and handle marks

// The rectangle spanned by two points, both included.
wxRect SpanRect(const wxPoint& a, const wxPoint& b)
{
    return wxRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x) + 1, std::abs(b.y - a.y) + 1);
}

// Union by edges, whatever the sizes (wxRect::Union ignores empty ones).
wxRect UniteRects(const wxRect& a, const wxRect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width - 1, b.x + b.width - 1);
    const int bottom = std::max(a.y + a.height - 1, b.y + b.height - 1);
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

bool WithinBox(const wxPoint& p, const wxPoint& a, const wxPoint& b, int margin)
{
    return p.x >= std::min(a.x, b.x) - margin && p.x <= std::max(a.x, b.x) + margin &&
           p.y >= std::min(a.y, b.y) - margin && p.y <= std::max(a.y, b.y) + margin;
}

int RoundToInt(float v)
{
    return static_cast<int>(v >= 0 ? v + 0.5f : v - 0.5f);
}

void WriteInt32(wxOutputStream& stream, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    stream.Write(bytes, sizeof bytes);
}

void DrawMark(wxDC& dc, const wxPoint& p)
{
    dc.DrawRectangle(p.x - kMarkHalf, p.y - kMarkHalf, 2 * kMarkHalf, 2 * kMarkHalf);
}

// Every link starts with the same two mark colours; a copy of a shared
// colour shares its data, so a new link allocates none.
const wxColour& DefaultEndColour()
{
    static const wxColour colour(0, 255, 0);
    return colour;
}

const wxColour& DefaultHandleColour()
{
    static const wxColour colour(255, 255, 0);
    return colour;
}

}  // namespace

CQelLine::CQelLine(Blank, const void* owner, bool reroute)
    : CDrawObject(DRAW_KIND_LINK),
      m_selected(false),
      m_endColour(DefaultEndColour()),
      m_handleColour(DefaultHandleColour()),
      m_connected(false),
      m_handles{nullptr, nullptr, nullptr},
      m_mediaType{0, 0},
      m_reroute(reroute),
      m_owner(owner)
{
}

CQelLine::CQelLine(CNode* start, CNode* end, const void* owner) : CQelLine(Blank(), owner, true)
{
    AddNode(start, true);
    AddNode(end, true);
    for (int i = 0; i < NODE_COUNT - 2; ++i)
        InsertMidNode();
    m_selected = false;
    CreateHandles();
}

CQelLine::CQelLine(CNode** nodes, uint8_t count, const void* owner) : CQelLine(Blank(), owner, false)
{
    // A link has exactly six points. Middle entries beyond the four bends
    // that fit are dropped (the link owns every entry it is given).
    int middles = 0;
    for (int i = 0; i < count; ++i)
    {
        CNode* node = nodes ? nodes[i] : nullptr;
        if (!node)
            continue;
        const bool end = i == 0 || i == count - 1;
        if (end)
        {
            node->SetLinkEnd();
            AddNode(node, true);
        }
        else if (middles < NODE_COUNT - 2)
        {
            ++middles;
            AddNode(node, false);
        }
        else
        {
            delete node;
        }
    }
    // The bends of every absent entry; a record with too few points still
    // gets a whole link, never a short one.
    if (m_nodes.empty())
        AddPlainNode(wxPoint(0, 0));
    if (m_nodes.size() < 2)
        AddPlainNode(m_nodes.front()->GetPosition());
    while (m_nodes.size() < NODE_COUNT)
        InsertMidNode();
    CreateHandles();
}

CQelLine::~CQelLine()
{
    // Unregistering takes a node out of every connection list as well.
    CNodeManager* registry = CNodeManager::Instance();
    for (CNode* node : m_nodes)
    {
        node->m_link = nullptr;
        registry->Unregister(node);
        delete node;
    }
    m_nodes.clear();
    for (CAdjustNode*& handle : m_handles)
        registry->Unregister(handle);
    for (CAdjustNode*& handle : m_handles)
    {
        delete handle;
        handle = nullptr;
    }
}

void CQelLine::AddPlainNode(wxPoint position)
{
    AddNode(new CNode(position, NODE_TYPE_LINK, nullptr, std::string()), false);
}

void CQelLine::CreateHandles()
{
    const wxPoint at = m_nodes.front()->GetPosition();
    for (int k = 1; k <= HANDLE_COUNT; ++k)
    {
        CAdjustNode* handle = new CAdjustNode(at, m_nodes[k], m_nodes[k + 1], 0);
        handle->SetOwner(m_owner);
        CNodeManager::Instance()->Register(handle);
        m_handles[k - 1] = handle;
    }
}

void CQelLine::AddNode(CNode* node, bool registerNode)
{
    node->SetOwner(m_owner);
    node->m_link = this;
    m_nodes.push_back(node);
    m_nodeBoxValid = false;
    if (registerNode)
        CNodeManager::Instance()->Register(node);
    m_selected = false;
}

void CQelLine::InsertMidNode()
{
    if (m_nodes.size() < 2)
        return;
    const wxPoint a = m_nodes[0]->GetPosition();
    const wxPoint b = m_nodes[1]->GetPosition();
    const wxPoint mid(a.x - (a.x - b.x) / 2, a.y - (a.y - b.y) / 2);
    CNode* node = new CNode(mid, NODE_TYPE_LINK, nullptr, std::string());
    node->SetOwner(m_owner);
    node->m_link = this;
    m_nodes.insert(m_nodes.begin() + 1, node);
    m_nodeBoxValid = false;
}

IQelPin* CQelLine::GetFirstPin()
{
    return CNodeManager::Instance()->GetConnectedPin(m_nodes.front());
}

IQelPin* CQelLine::GetLastPin()
{
    return CNodeManager::Instance()->GetConnectedPin(m_nodes.back());
}

bool CQelLine::HitTest(wxPoint point)
{
    wxRect box = GetNodeBox();
    if (!box.Inflate(kLinkTolerance).Contains(point))
        return false;
    for (size_t k = 1; k < m_nodes.size(); ++k)
    {
        const wxPoint a = m_nodes[k - 1]->GetPosition();
        const wxPoint b = m_nodes[k]->GetPosition();
        if (!WithinBox(point, a, b, kLinkTolerance))
            continue;
        const bool hit = WalkLine(a.x, a.y, b.x, b.y, [&point](int x, int y) {
            return x - kLinkTolerance <= point.x && point.x <= x + kLinkTolerance && y - kLinkTolerance <= point.y &&
                   point.y <= y + kLinkTolerance;
        });
        if (hit)
            return true;
    }
    return false;
}

bool CQelLine::HitTestNode(wxPoint point, CNode** node)
{
    for (CNode* candidate : m_nodes)
    {
        if ((candidate->IsLinkEnd() || candidate->GetType() != NODE_TYPE_LINK) && candidate->HitTest(point))
        {
            *node = candidate;
            return true;
        }
    }
    for (CAdjustNode* handle : m_handles)
    {
        if (handle->HitTest(point))
        {
            *node = handle;
            return true;
        }
    }
    return false;
}

void CQelLine::DetachNode(CNode* node)
{
    CNodeManager* registry = CNodeManager::Instance();
    auto detach = [registry](CNode* n) {
        registry->RemoveFromAllLists(n);
        if (n->IsLinkEnd())
            registry->ClearConnections(n);
    };
    if (node)
    {
        detach(node);
        return;
    }
    for (CNode* n : m_nodes)
        detach(n);
}

void CQelLine::SetSelected(bool selected)
{
    m_selected = selected;
}

void CQelLine::SetReroute(bool reroute)
{
    if (m_reroute == reroute)
        return;
    m_reroute = reroute;
    // A link to be routed may draw beyond its nodes.
    DrawingChanged();
}

void CQelLine::MoveBy(int32_t dx, int32_t dy)
{
    if (m_connected)
        return;
    for (CNode* node : m_nodes)
        node->MoveBy(dx, dy);
    for (CAdjustNode* handle : m_handles)
        handle->MoveSelfBy(dx, dy);
}

const wxRect& CQelLine::GetNodeBox()
{
    if (m_nodeBoxValid)
        return m_nodeBox;
    wxPoint lo = m_nodes.front()->GetPosition();
    wxPoint hi = lo;
    for (CNode* node : m_nodes)
    {
        const wxPoint p = node->GetPosition();
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
    }
    m_nodeBox = SpanRect(lo, hi);
    m_nodeBoxValid = true;
    return m_nodeBox;
}

wxRect CQelLine::GetBoundingRect()
{
    wxRect result(0, 0, 0, 0);
    for (size_t k = 1; k < m_nodes.size(); ++k)
    {
        wxRect span = SpanRect(m_nodes[k - 1]->GetPosition(), m_nodes[k]->GetPosition());
        if (k == 1)
            result = span;
        else
            result = UniteRects(result, span.Inflate(kSegmentMargin));
    }
    return result;
}

bool CQelLine::Intersects(const wxRect& rect)
{
    // Every sample lies within a pixel of its segment's box.
    wxRect box = GetNodeBox();
    if (!box.Inflate(1).Intersects(rect))
        return false;
    for (size_t k = 1; k < m_nodes.size(); ++k)
    {
        const wxPoint a = m_nodes[k - 1]->GetPosition();
        const wxPoint b = m_nodes[k]->GetPosition();
        if (!SpanRect(a, b).Inflate(1).Intersects(rect))
            continue;
        const int dx = b.x - a.x;
        const int dy = b.y - a.y;
        const int n = std::max(std::abs(dx), std::abs(dy));
        if (n == 0)
            continue;
        const float stepx = static_cast<float>(dx) / static_cast<float>(n);
        const float stepy = static_cast<float>(dy) / static_cast<float>(n);
        float sx = static_cast<float>(a.x);
        float sy = static_cast<float>(a.y);
        for (int i = 0; i < n; ++i)
        {
            if (rect.Contains(RoundToInt(sx), RoundToInt(sy)))
                return true;
            sx = sx + stepx;
            sy = sy + stepy;
        }
    }
    return false;
}

const wxPen& CQelLine::LinePen()
{
    IQelPin* first = GetFirstPin();
    IQelPin* last = GetLastPin();
    return first && last ? CQelColor::OnCanvasPen() : *wxBLACK_PEN;
}

bool CQelLine::IsCoarse(wxDC& dc) const
{
    double scaleX = 1.0, scaleY = 1.0;
    dc.GetUserScale(&scaleX, &scaleY);
    return scaleX < 1.0 && scaleY < 1.0 && m_nodes.size() == NODE_COUNT;
}

void CQelLine::Draw(wxDC& dc)
{
    dc.SetPen(LinePen());
    if (m_reroute)
        Route();
    if (IsCoarse(dc))
    {
        // Below one pixel per unit, segments are a fraction of a pixel wide
        // and the toolkit's cost is per stroke: the polyline in one.
        wxPoint points[NODE_COUNT];
        for (size_t k = 0; k < NODE_COUNT; ++k)
            points[k] = m_nodes[NODE_COUNT - 1 - k]->GetPosition();
        dc.DrawLines(NODE_COUNT, points);
    }
    else
    {
        for (size_t k = 1; k < m_nodes.size(); ++k)
            dc.DrawLine(m_nodes[k]->GetPosition(), m_nodes[k - 1]->GetPosition());
    }
    dc.SetPen(wxNullPen);
    if (m_selected)
        DrawSelection(dc);
}

void CQelLine::DrawAll(wxDC& dc, const std::vector<CQelLine*>& links)
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    size_t next = 0;
    while (next < links.size())
    {
        CQelLine* first = links[next];
        const bool alone = gc == nullptr || first->m_selected;
        if (alone || !first->IsCoarse(dc))
        {
            // A run of fine unselected links is stroked segment by segment
            // where the context allows it; any other link draws itself.
            const size_t past = alone ? next : StrokeSegmentRun(dc, links, next);
            if (past == next)
            {
                first->Draw(dc);
                ++next;
            }
            else
                next = past;
            continue;
        }
        // A run of unselected links of one pen, each routed as its drawing
        // would route it, in one path.
        const wxPen& pen = first->LinePen();
        wxGraphicsPath path = gc->CreatePath();
        for (; next < links.size(); ++next)
        {
            CQelLine* link = links[next];
            if (link->m_selected || !link->IsCoarse(dc) || &link->LinePen() != &pen)
                break;
            if (link->m_reroute)
                link->Route();
            const wxPoint start = link->m_nodes.back()->GetPosition();
            path.MoveToPoint(start.x, start.y);
            for (size_t k = NODE_COUNT - 1; k-- > 0;)
            {
                const wxPoint p = link->m_nodes[k]->GetPosition();
                path.AddLineToPoint(p.x, p.y);
            }
        }
        dc.SetPen(pen);
        gc->StrokePath(path);
        dc.SetPen(wxNullPen);
    }
}

size_t CQelLine::StrokeSegmentRun(wxDC& dc, const std::vector<CQelLine*>& links, size_t next)
{
#if defined(__WXGTK3__)
    // Every segment is its own stroke, as DrawLine makes it: where two meet,
    // the second is laid over the first. What is left out is the toolkit's
    // path object made for each, which costs as much as the stroke. Only
    // at one pixel per unit, where the toolkit's half-pixel shift of thin
    // lines moves the context there and back exactly.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    double scaleX = 0.0, scaleY = 0.0;
    dc.GetUserScale(&scaleX, &scaleY);
    const wxPen& pen = links[next]->LinePen();
    if (cr == nullptr || scaleX != 1.0 || scaleY != 1.0 || gc->GetContentScaleFactor() != 1.0 ||
        dc.GetLogicalFunction() != wxCOPY || !pen.IsOk() || pen.GetStyle() == wxPENSTYLE_TRANSPARENT)
        return next;
    dc.SetPen(pen);
    // The pen goes onto the context as the toolkit's own stroke puts it
    // there: colour, width, caps, joins and dashes stay until changed.
    gc->StrokePath(gc->CreatePath());
    double offset = 0.0;
    if (gc->ShouldOffset())
    {
        double x = 1.0, y = 1.0;
        cairo_user_to_device_distance(cr, &x, &y);
        offset = 0.5 / std::min(std::fabs(x), std::fabs(y));
    }
    for (; next < links.size(); ++next)
    {
        CQelLine* link = links[next];
        if (link->m_selected || link->IsCoarse(dc) || &link->LinePen() != &pen)
            break;
        if (link->m_reroute)
            link->Route();
        for (size_t k = 1; k < link->m_nodes.size(); ++k)
        {
            const wxPoint from = link->m_nodes[k]->GetPosition();
            const wxPoint to = link->m_nodes[k - 1]->GetPosition();
            if (offset > 0.0)
                cairo_translate(cr, offset, offset);
            cairo_move_to(cr, from.x, from.y);
            cairo_line_to(cr, to.x, to.y);
            cairo_stroke(cr);
            if (offset > 0.0)
                cairo_translate(cr, -offset, -offset);
        }
    }
    dc.SetPen(wxNullPen);
    return next;
#else
    (void)dc;
    (void)links;
    return next;
#endif
}

void CQelLine::DrawSelection(wxDC& dc)
{
    if (!m_selected)
        return;
    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(m_handleColour, wxBRUSHSTYLE_SOLID));
    for (CAdjustNode* handle : m_handles)
    {
        if (handle->IsHighlighted())
            DrawMark(dc, handle->GetPosition());
    }
    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(m_endColour, wxBRUSHSTYLE_SOLID));
    DrawMark(dc, m_nodes.front()->GetPosition());
    DrawMark(dc, m_nodes.back()->GetPosition());
    dc.SetBrush(wxNullBrush);
}

void CQelLine::WriteNodes(wxOutputStream& stream)
{
    for (CNode* node : m_nodes)
    {
        const wxPoint p = node->GetPosition();
        WriteInt32(stream, p.x);
        WriteInt32(stream, p.y);
        WriteInt32(stream, node->GetType());
    }
}
