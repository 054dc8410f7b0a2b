// Interface of everything drawn on a canvas: a unit (kind 0) or a link
// (kind 1). The canvas, the view and the document handle both through it.
#ifndef KELVANOR_GRAPH_CDRAWOBJECT_H
#define KELVANOR_GRAPH_CDRAWOBJECT_H

#include <cstdint>
#include <wx/gdicmn.h>

class wxDC;

enum
{
    DRAW_KIND_UNIT = 0,
    DRAW_KIND_LINK = 1
};

class CDrawObject
{
public:
    explicit CDrawObject(int32_t kind) : m_kind(kind) {}
    virtual ~CDrawObject() {}

    virtual void SetSelected(bool selected) = 0;
    virtual void MoveBy(int32_t dx, int32_t dy) = 0;
    virtual wxRect GetBoundingRect() = 0;
    virtual bool Intersects(const wxRect& rect) = 0;
    virtual void Draw(wxDC& dc) = 0;
    virtual void DrawSelection(wxDC& dc) = 0;
    virtual void SetReroute(bool) {}
    virtual int32_t GetKind() { return m_kind; }

protected:
    int32_t m_kind;
};

#endif
