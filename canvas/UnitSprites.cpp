#include "UnitSprites.h"

#include "PaintGeometry.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/Globals.h"

#include <cairo.h>
#include <cmath>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

namespace
{

// Bounded: past this many kept pixels (64 MB) further units of a paint are
// drawn directly, and the bitmaps kept stay.
const size_t kMaxPixels = 16u * 1024 * 1024;
// Drawing a unit into a bitmap of its own costs a few times drawing it
// directly: a paint after every unit changed (a start of the engine) makes
// this many and draws the rest directly, and the next paints make the rest.
const int kMaxRendersPerPaint = 256;

// The state colour the unit's drawing would take (a failed query draws as
// an error).
wxColour StateColourOf(CQel& unit)
{
    int32_t state = QEL_STATE_ERROR;
    if (KVR_GetQelState(unit.GetEngine(), unit.GetUnit(), &state) < 0)
        state = QEL_STATE_ERROR;
    return unit.GetStateColor(state);
}

bool ShowsPinText(CQel& unit)
{
    if (g_showAllTxRx)
        return true;
    for (CNode* node : unit.GetPinNodes())
        if (node->IsHighlighted())
            return true;
    return false;
}

}  // namespace

UnitSprites::UnitSprites() : m_scale(0.0f), m_fontGeneration(0), m_pixels(0), m_rendersLeft(0)
{
}

UnitSprites::~UnitSprites()
{
    Clear();
}

void UnitSprites::Release(Sprite& sprite)
{
    if (sprite.surface != nullptr)
        cairo_surface_destroy(sprite.surface);
    m_pixels -= static_cast<size_t>(sprite.size.x) * sprite.size.y;
    sprite = Sprite();
}

void UnitSprites::Clear()
{
    for (auto& entry : m_sprites)
        Release(entry.second);
    m_sprites.clear();
    m_pixels = 0;
}

void UnitSprites::BeginPaint(float scale, unsigned fontGeneration)
{
    m_rendersLeft = kMaxRendersPerPaint;
    if (scale == m_scale && fontGeneration == m_fontGeneration)
        return;
    Clear();
    m_scale = scale;
    m_fontGeneration = fontGeneration;
}

void UnitSprites::Forget(QEL_HANDLE unit)
{
    auto found = m_sprites.find(unit);
    if (found == m_sprites.end())
        return;
    Release(found->second);
    m_sprites.erase(found);
}

bool UnitSprites::Render(CQel& unit, PaintExtents& extents, const wxColour& state, Sprite& sprite)
{
    // Every pixel the drawing can set, at the scale, on whole device pixels.
    const wxRect area = extents.UnitExtent(unit);
    const double s = m_scale;
    const int left = static_cast<int>(std::floor(area.x * s)) - 1;
    const int top = static_cast<int>(std::floor(area.y * s)) - 1;
    const int right = static_cast<int>(std::ceil((static_cast<double>(area.x) + area.width) * s)) + 1;
    const int bottom = static_cast<int>(std::ceil((static_cast<double>(area.y) + area.height) * s)) + 1;
    const wxSize size(right - left, bottom - top);
    if (m_rendersLeft <= 0 || size.x <= 0 || size.y <= 0 ||
        m_pixels + static_cast<size_t>(size.x) * size.y > kMaxPixels)
        return false;
    --m_rendersLeft;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    {
        // The unit lands where the paint's DC puts it, less the corner: the
        // same scale, and a whole-pixel shift that keeps every edge's
        // place within its pixel.
        wxGCDC dc(wxGraphicsContext::CreateFromNative(cr));
        dc.SetUserScale(s, s);
        dc.SetDeviceOrigin(-left, -top);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetPen(*wxBLACK_PEN);
        unit.Draw(dc);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    sprite.surface = surface;
    sprite.corner = wxPoint(left, top);
    sprite.size = size;
    sprite.state = state;
    sprite.selected = unit.IsSelected();
    m_pixels += static_cast<size_t>(size.x) * size.y;
    return true;
}

bool UnitSprites::Draw(wxDC& dc, CQel& unit, PaintExtents& extents)
{
    double scaleX = 0.0, scaleY = 0.0;
    dc.GetUserScale(&scaleX, &scaleY);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* target = gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (target == nullptr || !(m_scale > 0.0f) || scaleX != m_scale || scaleY != m_scale ||
        dc.GetLogicalOrigin() != wxPoint(0, 0) || !unit.IsLayoutValid() || ShowsPinText(unit))
        return false;

    const wxColour state = StateColourOf(unit);
    auto found = m_sprites.find(unit.GetUnit());
    if (found != m_sprites.end() && (found->second.state != state || found->second.selected != unit.IsSelected()))
    {
        Release(found->second);
        m_sprites.erase(found);
        found = m_sprites.end();
    }
    if (found == m_sprites.end())
    {
        Sprite sprite;
        if (!Render(unit, extents, state, sprite))
            return false;
        found = m_sprites.emplace(unit.GetUnit(), sprite).first;
    }

    const Sprite& sprite = found->second;
    const wxPoint origin = dc.GetDeviceOrigin();
    const double x = sprite.corner.x + origin.x;
    const double y = sprite.corner.y + origin.y;
    cairo_save(target);
    cairo_identity_matrix(target);
    cairo_set_source_surface(target, sprite.surface, x, y);
    cairo_rectangle(target, x, y, sprite.size.x, sprite.size.y);
    cairo_fill(target);
    cairo_restore(target);
    return true;
}
