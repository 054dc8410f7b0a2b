#include "UnitSprites.h"

#include "PaintGeometry.h"
#include "SurfaceBlit.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelPicture.h"
#include "graph/Globals.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <string>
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
// Scales whose bitmaps are kept: the current one and the last two others.
const size_t kMaxScales = 3;
// Bitmaps a unit remembers by state colour and selection: enough for a
// unit that is stopped, run and paused, selected or not, in turn.
const size_t kMaxVariants = 4;

// The state the unit's drawing would show (a failed query draws as an
// error).
int32_t StateOf(CQel& unit)
{
    int32_t state = QEL_STATE_ERROR;
    if (KVR_GetQelState(unit.GetEngine(), unit.GetUnit(), &state) < 0)
        state = QEL_STATE_ERROR;
    return state;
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

UnitSprites::Sprite::~Sprite()
{
    if (surface != nullptr)
        cairo_surface_destroy(surface);
}

bool UnitSprites::Look::operator==(const Look& other) const
{
    return phaseX == other.phaseX && phaseY == other.phaseY && body == other.body && title == other.title &&
           labelWidth == other.labelWidth && type == other.type && inputs == other.inputs &&
           outputs == other.outputs && picture == other.picture && state == other.state &&
           selected == other.selected && pins == other.pins && name == other.name;
}

size_t UnitSprites::LookHash::operator()(const Look& look) const
{
    size_t h = std::hash<double>()(look.phaseX) * 31 + std::hash<double>()(look.phaseY);
    auto mix = [&h](size_t v) { h = h * 1000003u ^ v; };
    mix(static_cast<size_t>(look.body.x) << 16 ^ static_cast<size_t>(look.body.y));
    mix(static_cast<size_t>(look.type) ^ static_cast<size_t>(look.inputs) << 8 ^ static_cast<size_t>(look.outputs) << 24);
    mix(std::hash<const void*>()(look.picture.get()));
    mix(look.state.GetRGBA());
    mix(look.selected);
    mix(look.pins.size());
    mix(std::hash<std::wstring>()(look.name.ToStdWstring()));
    return h;
}

UnitSprites::UnitSprites()
    : m_scale(0.0f), m_fontGeneration(0), m_pixels(0), m_rendersLeft(0), m_clearedThisPaint(false)
{
}

UnitSprites::~UnitSprites()
{
}

size_t UnitSprites::GetCount() const
{
    return m_stores.empty() ? 0 : m_stores.front()->units.size();
}

size_t UnitSprites::GetBitmapCount() const
{
    if (m_stores.empty())
        return 0;
    const auto& looks = m_stores.front()->looks;
    return static_cast<size_t>(
        std::count_if(looks.begin(), looks.end(), [](const auto& look) { return look.second != nullptr; }));
}

void UnitSprites::Clear()
{
    Store& store = Current();
    store.units.clear();
    store.looks.clear();
    m_pixels -= store.pixels;
    store.pixels = 0;
}

bool UnitSprites::DropOldestOtherScale()
{
    if (m_stores.size() < 2)
        return false;
    m_pixels -= m_stores.back()->pixels;
    m_stores.pop_back();
    return true;
}

void UnitSprites::BeginPaint(float scale, unsigned fontGeneration)
{
    m_rendersLeft = kMaxRendersPerPaint;
    m_clearedThisPaint = false;
    if (fontGeneration != m_fontGeneration)
    {
        m_stores.clear();
        m_pixels = 0;
        m_fontGeneration = fontGeneration;
    }
    m_scale = scale;
    if (!m_stores.empty() && m_stores.front()->scale == scale)
        return;
    auto kept = std::find_if(m_stores.begin(), m_stores.end(),
                             [scale](const std::unique_ptr<Store>& store) { return store->scale == scale; });
    if (kept != m_stores.end())
    {
        std::rotate(m_stores.begin(), kept, kept + 1);
        return;
    }
    std::unique_ptr<Store> store(new Store);
    store->scale = scale;
    m_stores.insert(m_stores.begin(), std::move(store));
    while (m_stores.size() > kMaxScales)
        DropOldestOtherScale();
}

void UnitSprites::Forget(QEL_HANDLE unit)
{
    for (const std::unique_ptr<Store>& store : m_stores)
        store->units.erase(unit);
}

wxPoint UnitSprites::CornerPixel(CQel& unit) const
{
    const wxPoint body = unit.GetBodyPosition();
    return wxPoint(static_cast<int>(std::floor(body.x * static_cast<double>(m_scale))),
                   static_cast<int>(std::floor(body.y * static_cast<double>(m_scale))));
}

UnitSprites::Look UnitSprites::LookOf(CQel& unit, const wxColour& state) const
{
    Look look;
    const wxPoint body = unit.GetBodyPosition();
    const double s = m_scale;
    look.phaseX = body.x * s - std::floor(body.x * s);
    look.phaseY = body.y * s - std::floor(body.y * s);
    look.body = unit.GetBodyRect().GetSize();
    look.title = unit.GetTitleRect();
    look.title.Offset(-body.x, -body.y);
    look.labelWidth = unit.GetLabelWidth();
    look.type = unit.GetType();
    look.inputs = unit.GetInputCount();
    look.outputs = unit.GetOutputCount();
    look.picture = unit.GetPicture();
    look.name = wxString::FromUTF8Unchecked(unit.GetName());
    const CQel::PinDirectionMap& directions = unit.GetPinDirections();
    for (CNode* node : unit.GetPinNodes())
    {
        const wxPoint p = node->GetPosition();
        auto direction = directions.find(node->GetPin());
        look.pins.push_back(p.x - body.x);
        look.pins.push_back(p.y - body.y);
        look.pins.push_back(direction != directions.end() ? (direction->second == 0 ? 1 : 0) : -1);
        look.pins.push_back(node->GetType());
    }
    look.state = state;
    look.selected = unit.IsSelected();
    return look;
}

std::shared_ptr<const UnitSprites::Sprite> UnitSprites::Render(CQel& unit, int32_t state, PaintExtents& extents,
                                                               bool offset)
{
    // Every pixel the drawing can set, at the scale, on whole device pixels.
    const wxRect area = extents.UnitExtent(unit);
    const double s = m_scale;
    const int left = static_cast<int>(std::floor(area.x * s)) - 1;
    const int top = static_cast<int>(std::floor(area.y * s)) - 1;
    const int right = static_cast<int>(std::ceil((static_cast<double>(area.x) + area.width) * s)) + 1;
    const int bottom = static_cast<int>(std::ceil((static_cast<double>(area.y) + area.height) * s)) + 1;
    const wxSize size(right - left, bottom - top);
    const size_t pixels = static_cast<size_t>(std::max(size.x, 0)) * std::max(size.y, 0);
    if (m_rendersLeft <= 0 || size.x <= 0 || size.y <= 0 || pixels > kMaxPixels)
        return nullptr;
    // The other scales' bitmaps go first, the least recently painted
    // first.
    while (m_pixels + pixels > kMaxPixels && DropOldestOtherScale())
    {
    }
    if (m_pixels + pixels > kMaxPixels)
    {
        // Once a paint: the looks kept are let go, and the units of this
        // paint make theirs again.
        if (m_clearedThisPaint)
            return nullptr;
        Clear();
        m_clearedThisPaint = true;
    }
    --m_rendersLeft;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    {
        // The unit lands where the paint's DC puts it, less the corner: the
        // same scale, and a whole-pixel shift that keeps every edge's
        // place within its pixel.
        wxGCDC dc(wxGraphicsContext::CreateFromNative(cr));
        // Thin lines on the pixel centres, as the paint's own context puts
        // them.
        dc.GetGraphicsContext()->EnableOffset(offset);
        dc.SetUserScale(s, s);
        dc.SetDeviceOrigin(-left, -top);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetPen(*wxBLACK_PEN);
        unit.DrawInState(dc, state);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    std::shared_ptr<Sprite> sprite = std::make_shared<Sprite>();
    sprite->surface = surface;
    sprite->runs.reset(new BlitImage(surface));
    sprite->corner = wxPoint(left, top) - CornerPixel(unit);
    sprite->size = size;
    m_pixels += pixels;
    Current().pixels += pixels;
    return sprite;
}

std::shared_ptr<const UnitSprites::Sprite> UnitSprites::SpriteOf(CQel& unit, int32_t engineState, const wxColour& state,
                                                                 bool seen, PaintExtents& extents, bool offset)
{
    Look look = LookOf(unit, state);
    auto kept = Current().looks.find(look);
    if (kept != Current().looks.end() && kept->second != nullptr)
        return kept->second;
    // From scale 1 up, drawing a unit into a bitmap costs more than drawing
    // it: the first unit of a look seen for the first time is drawn
    // directly, and its look is made into a bitmap at the next unit, or
    // the next paint, that shows it. So a view of units that all differ,
    // painted once, is drawn as it always was.
    if (!seen && m_scale >= 1.0f && kept == Current().looks.end())
    {
        Current().looks.emplace(std::move(look), nullptr);
        return nullptr;
    }
    std::shared_ptr<const Sprite> sprite = Render(unit, engineState, extents, offset);
    // Made, the bitmap is kept where the looks are now: the render may have
    // let go of those kept before.
    if (sprite != nullptr)
        Current().looks[std::move(look)] = sprite;
    return sprite;
}

bool UnitSprites::Draw(wxDC& dc, CQel& unit, PaintExtents& extents, SurfaceBlit* blit)
{
    double scaleX = 0.0, scaleY = 0.0;
    dc.GetUserScale(&scaleX, &scaleY);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* target = gc != nullptr ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (target == nullptr || !(m_scale > 0.0f) || scaleX != m_scale || scaleY != m_scale ||
        dc.GetLogicalOrigin() != wxPoint(0, 0) || !unit.IsLayoutValid() || ShowsPinText(unit))
        return false;

    // Asked once: a unit drawn directly below is drawn in this state.
    const int32_t engineState = StateOf(unit);
    const wxColour state = unit.GetStateColor(engineState);
    const bool selected = unit.IsSelected();
    std::shared_ptr<const Sprite> found;
    auto entry = Current().units.find(unit.GetUnit());
    const bool seen = entry != Current().units.end();
    if (seen)
    {
        // Nothing but the state and the selection changes a look without
        // the unit reporting it: a bitmap it showed with both as they are
        // now still holds.
        std::vector<Variant>& variants = entry->second.variants;
        for (auto it = variants.begin(); it != variants.end(); ++it)
            if (it->state == state && it->selected == selected)
            {
                found = it->sprite;
                std::rotate(variants.begin(), it, it + 1);
                break;
            }
    }
    if (found == nullptr)
    {
        found = SpriteOf(unit, engineState, state, seen, extents, gc->OffsetEnabled());
        std::vector<Variant>& variants = Current().units[unit.GetUnit()].variants;
        auto same = std::find_if(variants.begin(), variants.end(), [&](const Variant& variant) {
            return variant.state == state && variant.selected == selected;
        });
        if (same != variants.end())
            variants.erase(same);
        if (variants.size() >= kMaxVariants)
            variants.pop_back();
        variants.insert(variants.begin(), Variant{state, selected, found});
        if (found == nullptr)
        {
            unit.DrawInState(dc, engineState);
            return true;
        }
    }

    const Sprite& sprite = *found;
    const wxPoint origin = dc.GetDeviceOrigin();
    const wxPoint corner = CornerPixel(unit) + sprite.corner;
    if (blit != nullptr && blit->IsOk() && blit->GetContext() == target)
    {
        blit->Over(*sprite.runs, corner.x + origin.x, corner.y + origin.y);
        return true;
    }
    const double x = corner.x + origin.x;
    const double y = corner.y + origin.y;
    cairo_save(target);
    cairo_identity_matrix(target);
    cairo_set_source_surface(target, sprite.surface, x, y);
    cairo_rectangle(target, x, y, sprite.size.x, sprite.size.y);
    cairo_fill(target);
    cairo_restore(target);
    return true;
}
