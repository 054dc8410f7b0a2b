// Below one pixel per graph unit, a paint that shows the whole graph would
// spend nearly all its time in the toolkit's drawing of thousands of small
// shapes and texts. There each unit is drawn once, at the paint's scale,
// into a small transparent bitmap of its own, and later paints copy that
// bitmap as long as it still shows what the unit would draw: the same
// scale and fonts, the same state colour and selection, and no change the
// unit reported (a move, a new layout, name or picture). A unit whose pins
// show a label or counters (the hovered pin, all counters shown) is drawn
// directly, since those change without the unit knowing. GUI thread only.
#ifndef KELVANOR_CANVAS_UNITSPRITES_H
#define KELVANOR_CANVAS_UNITSPRITES_H

#include "engine/kvr.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <wx/colour.h>
#include <wx/gdicmn.h>

class CQel;
class PaintExtents;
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
    // or this unit cannot be served so, and the caller draws it.
    bool Draw(wxDC& dc, CQel& unit, PaintExtents& extents);
    // The unit reported a change: its kept bitmap is let go.
    void Forget(QEL_HANDLE unit);

    size_t GetCount() const { return m_sprites.size(); }

private:
    struct Sprite
    {
        cairo_surface_t* surface = nullptr;
        wxPoint corner;  // device pixel of the bitmap's top left at device origin (0, 0)
        wxSize size;
        wxColour state;
        bool selected = false;
    };

    void Release(Sprite& sprite);
    void Clear();
    bool Render(CQel& unit, PaintExtents& extents, const wxColour& state, Sprite& sprite);

    std::unordered_map<QEL_HANDLE, Sprite> m_sprites;
    float m_scale;
    unsigned m_fontGeneration;
    size_t m_pixels;
    int m_rendersLeft;
};

#endif
