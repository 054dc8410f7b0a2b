// A uniform grid over the graph area of the objects one canvas draws, each
// placed by the rectangle it can draw in, so that the objects that may meet
// a rectangle are found without looking at the others. The grid watches
// its objects: a change of an object's drawing area marks it for placing
// again, and an object that is destroyed leaves the grid by itself.
// GUI thread only.
#ifndef KELVANOR_CANVAS_OBJECTGRID_H
#define KELVANOR_CANVAS_OBJECTGRID_H

#include "graph/CDrawObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/gdicmn.h>

class ObjectGrid : public CDrawObject::Watcher
{
public:
    ObjectGrid();
    // Stops watching every object still in the grid.
    ~ObjectGrid();
    ObjectGrid(const ObjectGrid&) = delete;
    ObjectGrid& operator=(const ObjectGrid&) = delete;

    // Adds an object, not yet placed: it counts as changed. Answers come in
    // ascending `order`.
    void Add(CDrawObject& object, uint64_t order);
    void SetOrder(CDrawObject& object, uint64_t order);
    bool Contains(const CDrawObject& object) const;
    size_t GetCount() const { return m_count; }

    // Moves the objects added or changed since they were last placed into
    // `changed` (emptied first), each once.
    void TakeChanged(std::vector<CDrawObject*>& changed);
    // Marks every object changed, as when the measure of areas changes.
    void MarkAllChanged();
    // Places an object by the rectangle, in graph units, that holds every
    // pixel it can draw. An empty rectangle places it nowhere. Placing it
    // where it already is costs a look-up: a unit whose picture changed
    // keeps its area.
    void Place(CDrawObject& object, const wxRect& area);
    // The rectangle the object was last placed by (empty when none).
    wxRect GetArea(const CDrawObject& object) const;

    // The placed objects whose rectangle meets one of `rects` (each object
    // once), in ascending order, into `found` (emptied first).
    void Query(const wxRect* rects, size_t count, std::vector<CDrawObject*>& found);

    void OnDrawingChanged(CDrawObject& object) override;
    void OnDrawObjectGone(CDrawObject& object) override;

private:
    struct Cells
    {
        int left = 0, top = 0, right = -1, bottom = -1;
        bool IsEmpty() const { return right < left || bottom < top; }
    };
    struct Entry
    {
        CDrawObject* object = nullptr;
        uint64_t order = 0;
        wxRect area;
        Cells cells;
        bool wide = false;  // in the list every query reads, not in cells
        bool changed = false;
        uint32_t stamp = 0;
        // Where the slot stands in each list that holds it: the cells row
        // by row, or the wide list alone. A removal swaps the list's last
        // slot into the gap and corrects that slot's own position, so it
        // costs the same however crowded the cell.
        std::vector<uint32_t> positions;
    };

    // The object's slot, kept in the object itself (its watcher mark), or
    // kNoSlot when the object is not in this grid.
    uint32_t SlotOf(const CDrawObject& object) const;
    static const uint32_t kNoSlot = UINT32_MAX;

    Cells CellsOf(const wxRect& area) const;
    void Unplace(uint32_t slot);
    void MarkChanged(uint32_t slot);
    std::vector<uint32_t>& CellList(int row, int column);
    static size_t PositionIndex(const Cells& cells, int row, int column);
    // Takes the slot standing at `position` out of `list`, the list of the
    // cell at `row`, `column`, or the wide list (any row and column).
    void RemoveAt(std::vector<uint32_t>& list, uint32_t position, int row, int column);

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_freeSlots;
    size_t m_count;
    std::vector<std::vector<uint32_t>> m_cells;  // row by row
    std::vector<uint32_t> m_wide;
    std::vector<uint32_t> m_changed;
    uint32_t m_stamp;
    std::vector<std::pair<uint64_t, CDrawObject*>> m_sorted;
};

#endif
