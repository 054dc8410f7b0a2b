// Below one pixel per graph unit a crowded view holds thousands of links of
// a few pixels each, and stroking them costs the toolkit far more than the
// pixels they cover. Instead the coverage a link's polyline gives (what its
// drawing would paint, as 8-bit alpha) is made once, at the paint's scale,
// and kept by the link's shape: the steps from node to node, where within a
// device pixel its first node lies, and its pen's form. Every link of that
// shape is then painted from the kept coverage in its pen's colour: runs of
// full coverage take the colour, the rest is blended as the toolkit blends
// a stroke. The shape is read from the nodes at every paint, so a link that
// moves, is routed again or changes pen is never shown from a stale kept
// coverage. GUI thread only.
#ifndef KELVANOR_CANVAS_LINKMASKS_H
#define KELVANOR_CANVAS_LINKMASKS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>
#include <wx/gdicmn.h>

class CQelLine;
class SurfaceBlit;
class wxDC;
class wxPen;

class LinkMasks
{
public:
    LinkMasks();
    ~LinkMasks();
    LinkMasks(const LinkMasks&) = delete;
    LinkMasks& operator=(const LinkMasks&) = delete;

    // Once before each paint: a change of scale makes every kept coverage
    // useless. A paint makes a bounded number of new ones.
    void BeginPaint(float scale);
    struct Mask;
    // What the link's polyline covers on this DC, routing the link first
    // where it is marked for that; null where this DC, this link or this
    // paint's budget does not allow it, and the caller draws it.
    std::shared_ptr<const Mask> Find(wxDC& dc, SurfaceBlit& blit, CQelLine& link);
    // Paints the link from what Find gave for it, as its own drawing below
    // one pixel per unit would (its polyline in its pen).
    void Paint(wxDC& dc, SurfaceBlit& blit, CQelLine& link, const Mask& mask);

    // Coverages kept.
    size_t GetCount() const { return m_masks.size(); }

private:
    struct Shape
    {
        double phaseX = 0, phaseY = 0;  // the first node's place within a device pixel
        int penWidth = 0, penCap = 0, penJoin = 0, penStyle = 0;
        bool offset = false;
        std::vector<int> steps;  // node to node: dx, dy

        bool operator==(const Shape& other) const;
    };
    struct ShapeHash
    {
        size_t operator()(const Shape& shape) const;
    };

    std::shared_ptr<const Mask> Render(const Shape& shape, const wxPoint& first, const wxPen& pen);
    wxPoint FirstPixel(const wxPoint& first) const;
    void Clear();

    std::unordered_map<Shape, std::shared_ptr<const Mask>, ShapeHash> m_masks;
    float m_scale;
    size_t m_bytes;
    int m_rendersLeft;
    bool m_clearedThisPaint;
};

#endif
