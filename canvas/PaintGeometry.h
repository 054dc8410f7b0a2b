// What one paint of a canvas covers: the part of the graph that the drawing
// area shows, in graph units, held by an off-screen buffer at one pixel per
// graph unit; and conservative rectangles of what each object can draw, so
// that a paint skips every object that cannot reach the visible part.
#ifndef KELVANOR_CANVAS_PAINTGEOMETRY_H
#define KELVANOR_CANVAS_PAINTGEOMETRY_H

#include <string>
#include <unordered_map>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

class CNode;
class CQel;
class CQelLine;
class CDrawObject;

struct PaintGeometry
{
    // Pixels per graph unit (zoom times print scale).
    float scale = 1.0f;
    // The graph region the buffer holds. Its top-left corner is the graph
    // point at the drawing area's top-left pixel, rounded down; its far
    // edges are rounded up, so the buffer covers every pixel of the area.
    wxRect visible;

    bool IsEmpty() const { return visible.width <= 0 || visible.height <= 0; }
};

// drawSize is the drawing area in pixels, scrollOffset the pixel offset of
// its top-left corner within the zoomed graph.
PaintGeometry ComputePaintGeometry(float zoom, float printScale, const wxSize& drawSize, const wxPoint& scrollOffset);

// Rectangles, in graph units, that hold every pixel an object's Draw and
// DrawSelection can set, text included. Text is measured once per string
// and font; a repaint measures only names it has not seen.
class PaintExtents
{
public:
    PaintExtents();

    // Once before each paint: takes up a change of the unit fonts, names
    // the hovered pin node, the one pin whose label is shown (the canvas
    // highlights no other pin node), and the scale the paint draws at.
    void BeginPaint(CNode* hoverPin, float scale = 1.0f);
    // Counts the font changes taken up: every extent measured before the
    // last change may be wrong.
    unsigned GetFontGeneration() const { return m_fontGeneration; }

    // For a laid-out unit.
    wxRect UnitExtent(CQel& unit);
    wxRect LinkExtent(CQelLine& link);
    // Either kind, through the drawing-object interface.
    wxRect ObjectExtent(CDrawObject& object);
    // What a unit can draw whatever the pin counters, the hovered pin and
    // the scale: the counters are counted in, the hovered pin's label is
    // not (it is sought at the pin, see UnitExtent), and the text is given
    // room for the coarsest scale. Changes only when the unit is moved or
    // laid out, or the fonts change.
    wxRect UnitIndexArea(CQel& unit);
    // Whether a unit's index area holds its extent at this paint's scale,
    // all but the hovered pin's label: a unit whose index area lies inside
    // the visible part is drawn without its extent being worked out.
    bool IndexAreaHoldsExtent() const;

private:
    wxRect UnitArea(CQel& unit, bool counters, int textSlack);
    wxRect CounterArea(const wxRect& pins, const wxRect& body) const;
    void RefreshFonts();
    wxSize MeasureText(const wxFont& font, const wxString& text);
    typedef std::unordered_map<std::string, wxSize> TextSizes;
    wxSize CachedTextSize(TextSizes& cache, const wxFont& font, const std::string& text);
    wxSize NameSize(const std::string& name);
    int LabelWidth(const std::string& label);

    wxBitmap m_measureBitmap;
    wxMemoryDC m_measureDC;
    wxFont m_nameFont;
    wxFont m_labelFont;
    // Widest byte counter a pin can show (20 digits) and the label line.
    int m_counterWidth;
    int m_labelHeight;
    CNode* m_hoverPin;
    // Graph units that text drawn at this paint's scale may take beyond
    // its measure at scale 1, per character.
    int m_textSlack;
    unsigned m_fontGeneration;
    TextSizes m_nameSizes;
    TextSizes m_labelSizes;
};

#endif
