#include "LinkMasks.h"

#include "SurfaceBlit.h"

#include "graph/CNode.h"
#include "graph/CQelLine.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/pen.h>

namespace
{

// Bounded: past this many kept bytes further links of a paint are drawn
// directly, and the coverages kept stay.
const size_t kMaxBytes = 16u * 1024 * 1024;
// One coverage is at most this many pixels (a link across the view is
// drawn directly).
const size_t kMaxPixels = 256u * 256;
// Making a coverage costs a few times drawing the link: a paint of links of
// all different shapes makes this many and draws the rest directly.
const int kMaxRendersPerPaint = 512;
// Pixels around the polyline's device rectangle that its pen can reach:
// half the pen's width (at most a pixel below scale 1), anti-aliasing.
const int kMargin = 3;

}  // namespace

struct LinkMasks::Mask
{
    CoverageImage coverage;
    wxPoint corner;  // device pixel of the top left, from the first node's pixel

    explicit Mask(cairo_surface_t* surface) : coverage(surface) {}
};

bool LinkMasks::Shape::operator==(const Shape& other) const
{
    return phaseX == other.phaseX && phaseY == other.phaseY && penWidth == other.penWidth &&
           penCap == other.penCap && penJoin == other.penJoin && penStyle == other.penStyle &&
           offset == other.offset && steps == other.steps;
}

size_t LinkMasks::ShapeHash::operator()(const Shape& shape) const
{
    size_t h = std::hash<double>()(shape.phaseX) * 31 + std::hash<double>()(shape.phaseY);
    auto mix = [&h](size_t v) { h = h * 1000003u ^ v; };
    mix(static_cast<size_t>(shape.penWidth) << 24 ^ static_cast<size_t>(shape.penCap) << 16 ^
        static_cast<size_t>(shape.penJoin) << 8 ^ static_cast<size_t>(shape.penStyle) << 1 ^ shape.offset);
    for (int step : shape.steps)
        mix(static_cast<size_t>(step));
    return h;
}

LinkMasks::LinkMasks() : m_scale(0.0f), m_bytes(0), m_rendersLeft(0), m_clearedThisPaint(false)
{
}

LinkMasks::~LinkMasks() = default;

void LinkMasks::Clear()
{
    m_masks.clear();
    m_bytes = 0;
}

void LinkMasks::BeginPaint(float scale)
{
    m_rendersLeft = kMaxRendersPerPaint;
    m_clearedThisPaint = false;
    if (scale == m_scale)
        return;
    Clear();
    m_scale = scale;
}

wxPoint LinkMasks::FirstPixel(const wxPoint& first) const
{
    return wxPoint(static_cast<int>(std::floor(first.x * static_cast<double>(m_scale))),
                   static_cast<int>(std::floor(first.y * static_cast<double>(m_scale))));
}

std::shared_ptr<const LinkMasks::Mask> LinkMasks::Render(const Shape& shape, const wxPoint& first, const wxPen& pen)
{
    // The polyline in the order its drawing strokes it, from the first node.
    const size_t count = shape.steps.size() / 2 + 1;
    std::vector<wxPoint> points(count, first);
    for (size_t k = 1; k < count; ++k)
        points[k] = points[k - 1] + wxPoint(shape.steps[2 * (k - 1)], shape.steps[2 * (k - 1) + 1]);
    int minX = first.x, minY = first.y, maxX = first.x, maxY = first.y;
    for (const wxPoint& p : points)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const double s = m_scale;
    const int left = static_cast<int>(std::floor(minX * s)) - kMargin;
    const int top = static_cast<int>(std::floor(minY * s)) - kMargin;
    const int right = static_cast<int>(std::ceil(maxX * s)) + kMargin + 1;
    const int bottom = static_cast<int>(std::ceil(maxY * s)) + kMargin + 1;
    const size_t pixels = static_cast<size_t>(right - left) * (bottom - top);
    if (m_rendersLeft <= 0 || pixels > kMaxPixels)
        return nullptr;
    if (m_bytes + pixels > kMaxBytes)
    {
        // Once a paint: the coverages kept are let go, and the links of
        // this paint make theirs again.
        if (m_clearedThisPaint)
            return nullptr;
        Clear();
        m_clearedThisPaint = true;
    }
    --m_rendersLeft;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    {
        // Where the paint's DC puts the link, less a whole-pixel shift: the
        // same scale, the same place within each pixel, the same pen in
        // white (on 8 bits only its coverage stays).
        wxGCDC dc(wxGraphicsContext::CreateFromNative(cr));
        dc.GetGraphicsContext()->EnableOffset(shape.offset);
        dc.SetUserScale(s, s);
        dc.SetDeviceOrigin(-left, -top);
        wxPen white(pen);
        white.SetColour(*wxWHITE);
        dc.SetPen(white);
        dc.DrawLines(static_cast<int>(points.size()), points.data());
        dc.SetPen(wxNullPen);
    }
    cairo_destroy(cr);
    std::shared_ptr<Mask> mask = std::make_shared<Mask>(surface);
    cairo_surface_destroy(surface);
    mask->corner = wxPoint(left, top) - FirstPixel(first);
    m_bytes += mask->coverage.GetSize() + sizeof(Mask);
    return mask;
}

std::shared_ptr<const LinkMasks::Mask> LinkMasks::Find(wxDC& dc, SurfaceBlit& blit, CQelLine& link)
{
    double scaleX = 0.0, scaleY = 0.0;
    dc.GetUserScale(&scaleX, &scaleY);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    const std::vector<CNode*>& nodes = link.GetNodes();
    if (!blit.IsOk() || gc == nullptr || blit.GetContext() != static_cast<cairo_t*>(gc->GetNativeContext()) ||
        !(m_scale > 0.0f) || !(m_scale < 1.0f) || scaleX != m_scale || scaleY != m_scale ||
        dc.GetLogicalOrigin() != wxPoint(0, 0) || link.IsSelected() || nodes.size() != CQelLine::NODE_COUNT)
        return nullptr;
    const wxPen& pen = link.LinePen();
    if (!pen.IsOk() || pen.GetColour().Alpha() != wxALPHA_OPAQUE)
        return nullptr;
    if (link.GetReroute())
        link.Route();

    // The drawing strokes the polyline from the last node to the first.
    Shape shape;
    const wxPoint first = nodes.back()->GetPosition();
    const double s = m_scale;
    shape.phaseX = first.x * s - std::floor(first.x * s);
    shape.phaseY = first.y * s - std::floor(first.y * s);
    shape.penWidth = pen.GetWidth();
    shape.penCap = pen.GetCap();
    shape.penJoin = pen.GetJoin();
    shape.penStyle = pen.GetStyle();
    shape.offset = gc->OffsetEnabled();
    shape.steps.reserve(2 * (nodes.size() - 1));
    for (size_t k = nodes.size() - 1; k-- > 0;)
    {
        const wxPoint step = nodes[k]->GetPosition() - nodes[k + 1]->GetPosition();
        shape.steps.push_back(step.x);
        shape.steps.push_back(step.y);
    }

    auto found = m_masks.find(shape);
    if (found != m_masks.end())
        return found->second;
    std::shared_ptr<const Mask> mask = Render(shape, first, pen);
    if (mask != nullptr)
        m_masks.emplace(std::move(shape), mask);
    return mask;
}

void LinkMasks::Paint(wxDC& dc, SurfaceBlit& blit, CQelLine& link, const Mask& mask)
{
    const wxPoint first = link.GetNodes().back()->GetPosition();
    const wxPoint corner = FirstPixel(first) + mask.corner + dc.GetDeviceOrigin();
    const wxColour& colour = link.LinePen().GetColour();
    blit.Paint(mask.coverage, corner.x, corner.y,
               static_cast<uint32_t>(colour.Red()) << 16 | static_cast<uint32_t>(colour.Green()) << 8 | colour.Blue());
}
