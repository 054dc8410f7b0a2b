/*
 * Indexes draw objects by the grid cells their areas cover, so a query for some rectangles reads
 * only nearby cells and returns the objects that intersect them, in ascending order. Add gives an
 * object a slot and makes the grid its watcher, with the slot as the watcher mark. Place lists the
 * object in its cells. The object's own notices mark it changed or free its slot, and TakeChanged
 * hands the changed objects to the caller.
 */
#include "ObjectGrid.h"

#include "graph/GraphArea.h"

#include <algorithm>

namespace
{

// 32 by 24 cells over the graph area; what lies beyond it goes to the
// nearest cells, which every query reaching that edge reads.
const int kCellSize = 128;
// Rounded up, so a partial last column or row still gets a cell.
const int kColumns = (GRAPH_AREA_WIDTH + kCellSize - 1) / kCellSize;
const int kRows = (GRAPH_AREA_HEIGHT + kCellSize - 1) / kCellSize;
// An object spanning more cells than this (a link across the graph) is
// read by every query instead of being listed in each cell.
const int kMaxCellsPerObject = 64;

// Example: -1 gives -((1 + 127) / 128) = -1, which is clamped to 0; 300 gives 2; anything past the
// far edge gives count - 1.
int CellAt(int coordinate, int count)
{
    // Floor division, so that -1 is in the cell left of 0, then clamped.
    const int cell = coordinate >= 0 ? coordinate / kCellSize : -((-coordinate + kCellSize - 1) / kCellSize);
    return std::min(std::max(cell, 0), count - 1);
}

}  // namespace

// Every cell list exists from the start; entries and slots grow as objects are added.
ObjectGrid::ObjectGrid() : m_count(0), m_cells(static_cast<size_t>(kColumns) * kRows), m_stamp(0)
{
}

ObjectGrid::~ObjectGrid()
{
    // Each object still in the grid is released, so none keeps a watcher pointing at the destroyed
    // grid.
    for (Entry& entry : m_entries)
        if (entry.object != nullptr)
            entry.object->SetWatcher(nullptr);
}

void ObjectGrid::Add(CDrawObject& object, uint64_t order)
{
    // A second Add keeps the first slot and order.
    if (Contains(object))
        return;
    uint32_t slot;
    if (!m_freeSlots.empty())
    {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        // A reused slot starts from a fresh entry, with no cells, stamp or change flag left from
        // its last object.
        m_entries[slot] = Entry();
    }
    else
    {
        slot = static_cast<uint32_t>(m_entries.size());
        m_entries.emplace_back();
    }
    Entry& entry = m_entries[slot];
    entry.object = &object;
    entry.order = order;
    ++m_count;
    // The slot is stored on the object as its watcher mark, which SlotOf reads back; the new
    // object counts as changed but lies in no cell until Place.
    object.SetWatcher(this, slot);
    MarkChanged(slot);
}

void ObjectGrid::SetOrder(CDrawObject& object, uint64_t order)
{
    const uint32_t slot = SlotOf(object);
    if (slot != kNoSlot)
        m_entries[slot].order = order;
}

bool ObjectGrid::Contains(const CDrawObject& object) const
{
    return SlotOf(object) != kNoSlot;
}

uint32_t ObjectGrid::SlotOf(const CDrawObject& object) const
{
    // An object watched by another grid, or by none, has no slot here.
    return object.GetWatcher() == this ? object.GetWatcherMark() : kNoSlot;
}

void ObjectGrid::MarkChanged(uint32_t slot)
{
    Entry& entry = m_entries[slot];
    // The flag keeps a slot from entering the changed list twice between takes.
    if (entry.changed)
        return;
    entry.changed = true;
    m_changed.push_back(slot);
}

void ObjectGrid::MarkAllChanged()
{
    for (uint32_t slot = 0; slot < m_entries.size(); ++slot)
        if (m_entries[slot].object != nullptr)
            MarkChanged(slot);
}

void ObjectGrid::TakeChanged(std::vector<CDrawObject*>& changed)
{
    changed.clear();
    for (uint32_t slot : m_changed)
    {
        Entry& entry = m_entries[slot];
        // A slot listed twice, once before its object went and once after reuse, is reported once:
        // the first mark clears the flag.
        if (entry.object == nullptr || !entry.changed)
            continue;
        entry.changed = false;
        changed.push_back(entry.object);
    }
    m_changed.clear();
}

ObjectGrid::Cells ObjectGrid::CellsOf(const wxRect& area) const
{
    Cells cells;
    // An empty area covers no cells; Place then lists nothing for it and Query reads nothing.
    if (area.width <= 0 || area.height <= 0)
        return cells;
    // 64-bit far edges: an area near the integer limits cannot wrap.
    const int64_t right = static_cast<int64_t>(area.x) + area.width - 1;
    const int64_t bottom = static_cast<int64_t>(area.y) + area.height - 1;
    cells.left = CellAt(area.x, kColumns);
    cells.top = CellAt(area.y, kRows);
    // Example: x 100 and width 200 give a far edge of 299, so columns 0 to 2.
    cells.right = CellAt(static_cast<int>(std::min<int64_t>(right, GRAPH_AREA_WIDTH)), kColumns);
    cells.bottom = CellAt(static_cast<int>(std::min<int64_t>(bottom, GRAPH_AREA_HEIGHT)), kRows);
    return cells;
}

std::vector<uint32_t>& ObjectGrid::CellList(int row, int column)
{
    return m_cells[static_cast<size_t>(row) * kColumns + column];
}

size_t ObjectGrid::PositionIndex(const Cells& cells, int row, int column)
{
    // Positions are kept row by row over the entry's own cell rectangle, in the order Place pushes
    // them.
    const size_t width = static_cast<size_t>(cells.right - cells.left + 1);
    return static_cast<size_t>(row - cells.top) * width + static_cast<size_t>(column - cells.left);
}

void ObjectGrid::RemoveAt(std::vector<uint32_t>& list, uint32_t position, int row, int column)
{
    // Swap and pop: the list's last slot fills the gap, and its entry's recorded position for this
    // cell is updated so a later removal still finds it. A wide entry has one position, so row and
    // column go unused.
    const uint32_t last = list.back();
    list.pop_back();
    if (position == list.size())
        return;
    list[position] = last;
    Entry& moved = m_entries[last];
    moved.positions[moved.wide ? 0 : PositionIndex(moved.cells, row, column)] = position;
}

void ObjectGrid::Unplace(uint32_t slot)
{
    Entry& entry = m_entries[slot];
    if (entry.wide)
        RemoveAt(m_wide, entry.positions[0], -1, -1);
    else if (!entry.cells.IsEmpty())
        for (int row = entry.cells.top; row <= entry.cells.bottom; ++row)
            for (int column = entry.cells.left; column <= entry.cells.right; ++column)
                RemoveAt(CellList(row, column), entry.positions[PositionIndex(entry.cells, row, column)], row, column);
    // The entry is left unplaced with an empty area, so the next Place with any other area lists
    // it again.
    entry.positions.clear();
    entry.cells = Cells();
    entry.wide = false;
    entry.area = wxRect();
}

void ObjectGrid::Place(CDrawObject& object, const wxRect& area)
{
    const uint32_t slot = SlotOf(object);
    // An unchanged area costs nothing; otherwise the old listing is removed before the new one is
    // made.
    if (slot == kNoSlot || m_entries[slot].area == area)
        return;
    Unplace(slot);
    Entry& entry = m_entries[slot];
    entry.area = area;
    entry.cells = CellsOf(area);
    // The area is still kept for GetArea, but with no cells and no wide listing no query reaches
    // the object.
    if (entry.cells.IsEmpty())
        return;
    const int spanned = (entry.cells.right - entry.cells.left + 1) * (entry.cells.bottom - entry.cells.top + 1);
    // Example: nine columns by eight rows span 72 cells, so the object goes into the wide list
    // once instead.
    if (spanned > kMaxCellsPerObject)
    {
        entry.wide = true;
        entry.positions.push_back(static_cast<uint32_t>(m_wide.size()));
        m_wide.push_back(slot);
        return;
    }
    for (int row = entry.cells.top; row <= entry.cells.bottom; ++row)
        for (int column = entry.cells.left; column <= entry.cells.right; ++column)
        {
            std::vector<uint32_t>& list = CellList(row, column);
            entry.positions.push_back(static_cast<uint32_t>(list.size()));
            list.push_back(slot);
        }
}

wxRect ObjectGrid::GetArea(const CDrawObject& object) const
{
    const uint32_t slot = SlotOf(object);
    return slot == kNoSlot ? wxRect() : m_entries[slot].area;
}

void ObjectGrid::Query(const wxRect* rects, size_t count, std::vector<CDrawObject*>& found)
{
    found.clear();
    m_sorted.clear();
    if (++m_stamp == 0)
    {
        // After four billion queries the stamps start again from a clean
        // slate, so an old stamp can never pass for the current one.
        for (Entry& entry : m_entries)
            entry.stamp = 0;
        m_stamp = 1;
    }
    auto consider = [this](uint32_t slot, const wxRect& rect) {
        Entry& entry = m_entries[slot];
        // The stamp keeps an object that lies in several cells, or meets several rectangles, from
        // being found twice. The cells only narrow the search; the area's own intersection with
        // the rectangle decides.
        if (entry.stamp == m_stamp || !entry.area.Intersects(rect))
            return;
        entry.stamp = m_stamp;
        m_sorted.emplace_back(entry.order, entry.object);
    };
    for (size_t i = 0; i < count; ++i)
    {
        const wxRect& rect = rects[i];
        const Cells cells = CellsOf(rect);
        if (cells.IsEmpty())
            continue;
        for (int row = cells.top; row <= cells.bottom; ++row)
            for (int column = cells.left; column <= cells.right; ++column)
                for (uint32_t slot : CellList(row, column))
                    consider(slot, rect);
        // Wide objects are tested against every rectangle.
        for (uint32_t slot : m_wide)
            consider(slot, rect);
    }
    // Ascending order; std::sort is not stable, so objects of equal order come in no set order.
    std::sort(m_sorted.begin(), m_sorted.end(),
              [](const std::pair<uint64_t, CDrawObject*>& a, const std::pair<uint64_t, CDrawObject*>& b) {
                  return a.first < b.first;
              });
    found.reserve(m_sorted.size());
    for (const auto& entry : m_sorted)
        found.push_back(entry.second);
}

void ObjectGrid::OnDrawingChanged(CDrawObject& object)
{
    const uint32_t slot = SlotOf(object);
    if (slot != kNoSlot)
        MarkChanged(slot);
}

void ObjectGrid::OnDrawObjectGone(CDrawObject& object)
{
    const uint32_t slot = SlotOf(object);
    if (slot == kNoSlot)
        return;
    // Unplace must come before the reset, because it needs the entry's cells and positions to
    // clear the cell lists.
    Unplace(slot);
    --m_count;
    // A mark left in the changed list is passed over: its entry is empty
    // now, or changed anew once the slot is reused.
    m_entries[slot] = Entry();
    m_freeSlots.push_back(slot);
}
