#include "PaintGeometry.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/Globals.h"
#include "graph/StringConv.h"

#include <cmath>

namespace
{

// How far a unit's drawing reaches around one pin node: the node square
// (half side 4), the dashed highlight square (half side 7, pen width 2).
const int kPinReach = 10;
// Pin nodes sit this far outside the body's left and right sides.
const int kPinOffset = 3;
// The pin label box sits this far above its pin and this far to its side.
const int kLabelRise = 24;
const int kLabelSide = 6;
// Around a link's nodes: end and handle marks (half side 4), and a pixel
// of anti-aliasing on a slanted segment.
const int kLinkReach = 8;
// A link marked for re-routing is routed by its next drawing: the route
// runs between its two ends and leaves or enters a pin at most this far
// beyond it.
const int kRouteStub = 10;
// Slack for anti-aliased edges of text and shapes.
const int kSlack = 2;
// A pin's byte counter has at most this many decimal digits (2^64 - 1).
const int kCounterDigits = 20;
// Bounded caches: a graph renamed over and over does not grow them forever.
const size_t kMaxCachedTexts = 8192;
// The smallest zoom. Text drawn below scale 1 is laid out at the device's
// size, where each glyph may take up to half a device pixel more than its
// share at scale 1, and a line a device pixel more height.
const float kCoarsestScale = 0.25f;
// Names are cut to this many characters of slack (a longer one is measured
// with room to spare already).
const size_t kMaxSlackCharacters = 4096;

int TextSlackAt(float scale)
{
    if (!(scale < 1.0f) || !(scale > 0.0f))
        return 0;
    return static_cast<int>(std::ceil(1.0f / scale));
}

int FloorDiv(int value, float scale)
{
    return static_cast<int>(std::floor(static_cast<double>(value) / scale));
}

int CeilDiv(int value, float scale)
{
    return static_cast<int>(std::ceil(static_cast<double>(value) / scale));
}

// Union by edges, whatever the sizes.
wxRect Unite(const wxRect& a, const wxRect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return wxRect(left, top, right - left, bottom - top);
}

}  // namespace

PaintGeometry ComputePaintGeometry(float zoom, float printScale, const wxSize& drawSize, const wxPoint& scrollOffset)
{
    PaintGeometry geometry;
    geometry.scale = printScale * zoom;
    if (drawSize.x <= 0 || drawSize.y <= 0 || !(geometry.scale > 0.0f))
        return geometry;
    const int x0 = FloorDiv(scrollOffset.x, geometry.scale);
    const int y0 = FloorDiv(scrollOffset.y, geometry.scale);
    const int x1 = CeilDiv(scrollOffset.x + drawSize.x, geometry.scale);
    const int y1 = CeilDiv(scrollOffset.y + drawSize.y, geometry.scale);
    geometry.visible = wxRect(x0, y0, x1 - x0, y1 - y0);
    return geometry;
}

PaintExtents::PaintExtents()
    : m_measureBitmap(1, 1),
      m_measureDC(m_measureBitmap),
      m_counterWidth(0),
      m_labelHeight(0),
      m_hoverPin(nullptr),
      m_textSlack(0),
      m_fontGeneration(0)
{
    RefreshFonts();
}

void PaintExtents::RefreshFonts()
{
    // The pin label font is made when the first node is; until then the
    // pin number font has the same face and size.
    const wxFont& labelFont = g_pinLabelFont.IsOk() ? g_pinLabelFont : g_pinNumberFont;
    if (!(m_nameFont == g_qelNameFont))
    {
        m_nameFont = g_qelNameFont;
        m_nameSizes.clear();
        ++m_fontGeneration;
    }
    if (!(m_labelFont == labelFont) || m_labelHeight == 0)
    {
        ++m_fontGeneration;
        m_labelFont = labelFont;
        m_labelSizes.clear();
        int widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widest = std::max(widest, MeasureText(m_labelFont, wxString(digit)).x);
        m_counterWidth = widest * kCounterDigits;
        m_labelHeight = MeasureText(m_labelFont, "Ag").y;
    }
}

wxSize PaintExtents::MeasureText(const wxFont& font, const wxString& text)
{
    m_measureDC.SetFont(font.IsOk() ? font : *wxNORMAL_FONT);
    wxCoord width = 0, height = 0;
    m_measureDC.GetMultiLineTextExtent(text, &width, &height);
    return wxSize(width, height);
}

wxSize PaintExtents::CachedTextSize(TextSizes& cache, const wxFont& font, const std::string& text)
{
    auto found = cache.find(text);
    if (found != cache.end())
        return found->second;
    if (cache.size() >= kMaxCachedTexts)
        cache.clear();
    const wxSize size = MeasureText(font, WxFromStd(text));
    cache.emplace(text, size);
    return size;
}

wxSize PaintExtents::NameSize(const std::string& name)
{
    return CachedTextSize(m_nameSizes, m_nameFont, name);
}

int PaintExtents::LabelWidth(const std::string& label)
{
    return CachedTextSize(m_labelSizes, m_labelFont, label).x;
}

void PaintExtents::BeginPaint(CNode* hoverPin, float scale)
{
    RefreshFonts();
    m_hoverPin = hoverPin;
    m_textSlack = TextSlackAt(scale);
}

wxRect PaintExtents::UnitIndexArea(CQel& unit)
{
    return UnitArea(unit, true, TextSlackAt(kCoarsestScale));
}

bool PaintExtents::IndexAreaHoldsExtent() const
{
    return m_textSlack <= TextSlackAt(kCoarsestScale);
}

wxRect PaintExtents::UnitExtent(CQel& unit)
{
    wxRect extent = UnitArea(unit, g_showAllTxRx, m_textSlack);
    // Only the unit object itself is read, except for the unit holding the
    // hovered pin: a repaint of a large graph must not walk every node.
    const wxRect& body = unit.GetBodyRect();
    const wxRect pins(body.x - kPinOffset - kPinReach, body.y - kPinReach,
                      body.width + 2 * (kPinOffset + kPinReach) + 1, body.height + 2 * kPinReach + 1);
    if (m_hoverPin != nullptr && m_hoverPin->IsHighlighted() && pins.Contains(m_hoverPin->GetPosition()))
    {
        for (CNode* node : unit.GetPinNodes())
        {
            if (node != m_hoverPin)
                continue;
            const wxPoint p = node->GetPosition();
            const std::string& label = node->GetLabel();
            const int slack = m_textSlack * static_cast<int>(std::min<size_t>(label.size(), kMaxSlackCharacters));
            const int width = LabelWidth(label) + kLabelSide + 1 + slack;
            wxRect box(p.x - width, p.y - kLabelRise, 2 * width + 1, m_labelHeight + 1 + m_textSlack);
            extent = Unite(extent, box.Inflate(kSlack));
            wxRect counters = CounterArea(pins, body);
            extent = Unite(extent, counters.Inflate(kSlack));
        }
    }
    return extent;
}

wxRect PaintExtents::CounterArea(const wxRect& pins, const wxRect& body) const
{
    // Byte counters go left of an input pin and right of an output pin;
    // either side is taken, whatever the pin reports.
    const int counterWidth = m_counterWidth + kLabelSide + 1;
    return wxRect(pins.x - counterWidth, body.y - m_labelHeight, pins.width + 2 * counterWidth,
                  body.height + 2 * m_labelHeight + 1);
}

wxRect PaintExtents::UnitArea(CQel& unit, bool counters, int textSlack)
{
    const wxRect& body = unit.GetBodyRect();
    wxRect extent = Unite(body, unit.GetTitleRect());

    // The name is written below the body, starting at its left edge.
    const std::string text = unit.GetName();
    const wxSize name = NameSize(text);
    const int slack = textSlack * static_cast<int>(std::min<size_t>(text.size(), kMaxSlackCharacters));
    extent = Unite(extent, wxRect(body.x, body.y + body.height, name.x + 1 + slack, name.y + 2 + textSlack));

    // The layout puts the pin nodes just outside the body's left and right
    // sides, within its height.
    const wxRect pins(body.x - kPinOffset - kPinReach, body.y - kPinReach,
                      body.width + 2 * (kPinOffset + kPinReach) + 1, body.height + 2 * kPinReach + 1);
    extent = Unite(extent, pins);
    if (counters)
        extent = Unite(extent, CounterArea(pins, body));
    return extent.Inflate(kSlack);
}

wxRect PaintExtents::LinkExtent(CQelLine& link)
{
    // The bounding rectangle holds every node, and the handles lie on the
    // segments between them. A route computed by the drawing stays within
    // the ends' rectangle widened by the stubs (or, when it moves nothing,
    // where the nodes are now).
    return link.GetBoundingRect().Inflate(kLinkReach + (link.GetReroute() ? kRouteStub : 0));
}

wxRect PaintExtents::ObjectExtent(CDrawObject& object)
{
    if (CQel* unit = dynamic_cast<CQel*>(&object))
        return UnitExtent(*unit);
    if (CQelLine* link = dynamic_cast<CQelLine*>(&object))
        return LinkExtent(*link);
    return wxRect();
}
