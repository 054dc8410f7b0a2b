// Which units and links of a document one paint has to draw. Two object
// grids, one of units and one of links, are kept in step with the document
// without walking it: objects added since the last paint are found at the
// ends of the document's unit map (handles only rise) and link list (links
// are only appended), objects leave the grids when they are destroyed, and
// what moved or must be laid out again is marked by the objects
// themselves. So a paint costs what it shows, not what the graph holds.
#ifndef KELVANOR_CANVAS_PAINTINDEX_H
#define KELVANOR_CANVAS_PAINTINDEX_H

#include "ObjectGrid.h"

#include "engine/kvr.h"

#include <cstdint>
#include <vector>
#include <wx/gdicmn.h>

class CNode;
class CQel;
class CQelLine;
class DrawingDocument;
class PaintExtents;

class PaintIndex
{
public:
    explicit PaintIndex(PaintExtents& extents);

    // Before each paint, once the extents have begun it: takes in the units
    // and links added since the last paint, lays out every unit whose
    // layout is pending, shown or not (links attach to its pins), in
    // ascending handle order as a full drawing would, and places again
    // what changed.
    void Update(DrawingDocument& doc);

    // The units and links whose drawing can reach `visible`, in the
    // document's order (units by handle, links as listed). The unit of the
    // hovered pin is among them when its label reaches the visible part.
    void Collect(const wxRect& visible, CNode* hoverPin, std::vector<CQel*>& units, std::vector<CQelLine*>& links);

    // The units the last Update found changed (moved, laid out, renamed,
    // with a new picture), by handle.
    const std::vector<QEL_HANDLE>& GetChangedUnits() const { return m_changedUnits; }

private:
    void TakeInNewUnits(DrawingDocument& doc);
    void TakeInNewLinks(DrawingDocument& doc);
    void PlaceChangedUnits();
    void PlaceChangedLinks();

    PaintExtents& m_extents;
    ObjectGrid m_units;
    ObjectGrid m_links;
    uint64_t m_nextLinkOrder;
    unsigned m_fontGeneration;
    std::vector<CDrawObject*> m_changed;
    std::vector<CQel*> m_pendingLayout;
    std::vector<QEL_HANDLE> m_changedUnits;
    std::vector<CDrawObject*> m_found;
};

#endif
