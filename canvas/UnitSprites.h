// A paint of a crowded view would spend nearly all its time in the
// toolkit's drawing of thousands of small shapes and texts. Instead a unit
// is drawn once, at the paint's scale, into a small transparent bitmap,
// and paints copy that bitmap as long as it still shows what the unit
// would draw. A bitmap is kept by what it shows (the look: sizes, pins,
// picture, name, type and state colours, selection, and where within a
// device pixel the unit starts), so every unit that looks the same shares
// one: a graph of a few kinds of unit needs a few bitmaps, and a change of
// every unit's state a few new ones. A unit's look is read again when it
// reports a change (a move, a new layout, name or picture), or its state
// colour or selection differ. A unit whose pins show a label or counters
// (the hovered pin, all counters shown) is drawn directly, since those
// change without the unit knowing. GUI thread only.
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

    // Once before each paint: a change of scale or fonts makes every kept
    // bitmap useless. A paint makes a bounded number of new bitmaps.
    void BeginPaint(float scale, unsigned fontGeneration);
    // Draws the unit onto the DC as unit.Draw(dc) would, from its kept
    // bitmap where that still holds; false (nothing drawn) where this DC
    // or this unit cannot be served so, and the caller draws it. Where the
    // blit serves the DC, the bitmap's pixels are written through it.
    bool Draw(wxDC& dc, CQel& unit, PaintExtents& extents, SurfaceBlit* blit = nullptr);
    // The unit reported a change: its kept bitmap is let go.
    void Forget(QEL_HANDLE unit);

    // Units served from a bitmap, and bitmaps kept.
    size_t GetCount() const { return m_units.size(); }
    size_t GetBitmapCount() const { return m_looks.size(); }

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
    struct Unit
    {
        std::shared_ptr<const Sprite> sprite;
        wxColour state;
        bool selected = false;
    };

    void Clear();
    Look LookOf(CQel& unit, const wxColour& state) const;
    // The body corner's device pixel at device origin (0, 0).
    wxPoint CornerPixel(CQel& unit) const;
    // `offset`: whether the paint's context puts thin lines on pixel centres.
    std::shared_ptr<const Sprite> Render(CQel& unit, PaintExtents& extents, bool offset);

    std::unordered_map<QEL_HANDLE, Unit> m_units;
    std::unordered_map<Look, std::shared_ptr<const Sprite>, LookHash> m_looks;
    float m_scale;
    unsigned m_fontGeneration;
    size_t m_pixels;
    int m_rendersLeft;
    bool m_clearedThisPaint;
};

#endif
