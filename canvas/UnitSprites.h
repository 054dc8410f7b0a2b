// A paint of a crowded view would spend nearly all its time in the
// toolkit's drawing of thousands of small shapes and texts. Instead a unit
// is drawn once, at the paint's scale, into a small transparent bitmap,
// and paints copy that bitmap as long as it still shows what the unit
// would draw. A bitmap is kept by what it shows (the look: sizes, pins,
// picture, name, type and state colours, selection, and where within a
// device pixel the unit starts), so every unit that looks the same shares
// one: a graph of a few kinds of unit needs a few bitmaps, and a change of
// every unit's state a few new ones. A unit's look is read again when it
// reports a change (a move, a new layout, name or picture); until then
// each unit remembers the bitmaps it showed with each of its last state
// colours and selections, so a unit going back and forth between states
// is found again without reading its look. A unit whose pins show a label
// or counters (the hovered pin, all counters shown) is drawn directly,
// since those change without the unit knowing. What was kept for the
// last few scales stays while another scale paints: a zoom back shows
// the bitmaps the view had. GUI thread only.
#ifndef KELVANOR_CANVAS_UNITSPRITES_H
#define KELVANOR_CANVAS_UNITSPRITES_H

#include "engine/kvr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class CQel;
class CQelPicture;
class PaintExtents;
class BlitImage;
class SurfaceBlit;
class wxDC;
typedef struct _cairo_surface cairo_surface_t;

class UnitSprites
{
public:
    UnitSprites();
    ~UnitSprites();
    UnitSprites(const UnitSprites&) = delete;
    UnitSprites& operator=(const UnitSprites&) = delete;

    // Once before each paint: the bitmaps of another scale are kept for a
    // return to it, while a change of fonts makes every kept bitmap
    // useless. A paint makes a bounded number of new bitmaps.
    void BeginPaint(float scale, unsigned fontGeneration);
    // Draws the unit onto the DC as unit.Draw(dc) would, from its kept
    // bitmap where that still holds, or directly where no bitmap is to be
    // made yet; false (nothing drawn) where this DC or this unit cannot be
    // served so, and the caller draws it. Where the
    // blit serves the DC, the bitmap's pixels are written through it.
    bool Draw(wxDC& dc, CQel& unit, PaintExtents& extents, SurfaceBlit* blit = nullptr);
    // The unit reported a change: its kept bitmaps are let go, at every
    // scale.
    void Forget(QEL_HANDLE unit);

    // Units known at the current scale, and bitmaps kept there.
    size_t GetCount() const;
    size_t GetBitmapCount() const;

private:
    // What a unit's drawing shows, relative to its body's top-left corner.
    struct Look
    {
        double phaseX = 0, phaseY = 0;  // the corner's place within a device pixel
        wxSize body;
        wxRect title;  // relative to the body's corner
        int labelWidth = 0;
        int type = 0;
        uint16_t inputs = 0, outputs = 0;
        std::shared_ptr<const CQelPicture> picture;
        wxString name;
        std::vector<int> pins;  // per pin node: x, y (relative), input side, type
        wxColour state;
        bool selected = false;

        bool operator==(const Look& other) const;
    };
    struct LookHash
    {
        size_t operator()(const Look& look) const;
    };
    struct Sprite
    {
        cairo_surface_t* surface = nullptr;
        // The surface's pixels as runs, for a blit.
        std::unique_ptr<BlitImage> runs;
        wxPoint corner;  // device pixel of the bitmap's top left, from the body corner's pixel
        wxSize size;
        ~Sprite();
    };
    // A bitmap the unit showed with a state colour and selection (none:
    // it was drawn directly).
    struct Variant
    {
        wxColour state;
        bool selected = false;
        std::shared_ptr<const Sprite> sprite;
    };
    struct Unit
    {
        // The latest first; all of one look but for state and selection.
        std::vector<Variant> variants;
    };
    // What is kept for one scale. A look kept without a bitmap was drawn
    // directly once: the next unit of that look makes its bitmap.
    struct Store
    {
        float scale = 0.0f;
        std::unordered_map<QEL_HANDLE, Unit> units;
        std::unordered_map<Look, std::shared_ptr<const Sprite>, LookHash> looks;
        size_t pixels = 0;
    };

    void Clear();
    // Lets go of the bitmaps of the least recently painted other scale;
    // false when there is none.
    bool DropOldestOtherScale();
    Store& Current() { return *m_stores.front(); }
    Look LookOf(CQel& unit, const wxColour& state) const;
    // The bitmap of the unit's look, found among those kept or made; none
    // where the unit is to be drawn directly.
    std::shared_ptr<const Sprite> SpriteOf(CQel& unit, int32_t engineState, const wxColour& state, bool seen,
                                           PaintExtents& extents, bool offset);
    // The body corner's device pixel at device origin (0, 0).
    wxPoint CornerPixel(CQel& unit) const;
    // The unit drawn in the engine state given; `offset`: whether the
    // paint's context puts thin lines on pixel centres.
    std::shared_ptr<const Sprite> Render(CQel& unit, int32_t state, PaintExtents& extents, bool offset);

    // The current scale's first, then the others, most recently painted
    // first.
    std::vector<std::unique_ptr<Store>> m_stores;
    float m_scale;
    unsigned m_fontGeneration;
    size_t m_pixels;  // over every store
    int m_rendersLeft;
    bool m_clearedThisPaint;
};

#endif
