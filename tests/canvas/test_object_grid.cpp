// Without a display: the grid of drawing areas a paint looks objects up in.
// It answers every placed object whose area meets a rectangle, each once and
// in ascending order, wherever the areas lie (across cells, beyond the graph
// area, across the whole graph); it hears of changes and of destruction from
// the objects themselves, and lets go of them when it goes first.
#include "canvas/ObjectGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace
{

// A drawing object that only reports changes of its area.
class Box : public CDrawObject
{
public:
    explicit Box(int id) : CDrawObject(DRAW_KIND_UNIT), m_id(id) {}
    int GetId() const { return m_id; }
    void Changed() { DrawingChanged(); }

    void SetSelected(bool) override {}
    void MoveBy(int32_t, int32_t) override {}
    wxRect GetBoundingRect() override { return wxRect(); }
    bool Intersects(const wxRect&) override { return false; }
    void Draw(wxDC&) override {}
    void DrawSelection(wxDC&) override {}

private:
    int m_id;
};

std::vector<int> Ids(const std::vector<CDrawObject*>& objects)
{
    std::vector<int> ids;
    for (CDrawObject* object : objects)
        ids.push_back(static_cast<Box*>(object)->GetId());
    return ids;
}

struct Placed
{
    int id;
    uint64_t order;
    wxRect area;
};

struct QueryCase
{
    const char* what;
    std::vector<wxRect> rects;
    std::vector<int> found;  // in ascending order
};

class ObjectGridTest : public ::testing::Test
{
protected:
    // Added in an order unlike the ids', so the answer's order is the grid's.
    void PlaceAll(const std::vector<Placed>& placed)
    {
        for (const Placed& p : placed)
        {
            m_boxes.emplace_back(new Box(p.id));
            m_grid.Add(*m_boxes.back(), p.order);
            m_grid.Place(*m_boxes.back(), p.area);
        }
    }

    std::vector<int> Query(const std::vector<wxRect>& rects)
    {
        std::vector<CDrawObject*> found;
        m_grid.Query(rects.data(), rects.size(), found);
        return Ids(found);
    }

    Box& BoxWithId(int id)
    {
        for (auto& box : m_boxes)
            if (box->GetId() == id)
                return *box;
        throw std::logic_error("no such box");
    }

    // Declared first, destroyed last: the grid goes before the boxes in
    // most tests, as a canvas goes before the document's objects.
    std::vector<std::unique_ptr<Box>> m_boxes;
    ObjectGrid m_grid;
};

}  // namespace

TEST_F(ObjectGridTest, AnswersWhatMeetsTheRectanglesEachOnceInOrder)
{
    PlaceAll({
        {3, 30, wxRect(100, 100, 40, 30)},      // inside one cell
        {1, 10, wxRect(120, 110, 300, 200)},    // across several cells
        {2, 20, wxRect(-50, -40, 60, 50)},      // partly left of and above the area
        {5, 50, wxRect(4100, 3080, 40, 40)},    // wholly beyond the far corner
        {4, 40, wxRect(0, 0, 4096, 3072)},      // across the whole area
        {6, 60, wxRect(2000, 1500, 0, 10)},     // empty: placed nowhere
        {7, 70, wxRect(1000, 1000, 10, 10)},    // elsewhere
    });
    const QueryCase cases[] = {
        {"one cell", {wxRect(105, 105, 5, 5)}, {3, 4}},
        {"where two overlap", {wxRect(125, 115, 2, 2)}, {1, 3, 4}},
        {"touching an edge only", {wxRect(140, 131, 1, 1)}, {1, 4}},
        {"before the origin", {wxRect(-20, -20, 5, 5)}, {2}},
        {"beyond the far corner", {wxRect(4120, 3100, 5, 5)}, {5}},
        {"nothing there", {wxRect(3000, 100, 20, 20)}, {4}},
        {"two rectangles meeting one object", {wxRect(105, 105, 5, 5), wxRect(130, 120, 5, 5)}, {1, 3, 4}},
        {"the empty area", {wxRect(2000, 1500, 1, 10)}, {4}},
        {"everything", {wxRect(-100, -100, 5000, 4000)}, {1, 2, 3, 4, 5, 7}},
        {"an empty query", {wxRect(100, 100, 0, 0)}, {}},
    };
    for (const QueryCase& c : cases)
        EXPECT_EQ(c.found, Query(c.rects)) << c.what;
}

TEST_F(ObjectGridTest, ChangesAreReportedOnceAndPlacingAgainMovesTheObject)
{
    PlaceAll({{1, 1, wxRect(100, 100, 20, 20)}, {2, 2, wxRect(900, 900, 20, 20)}});
    std::vector<CDrawObject*> changed;
    m_grid.TakeChanged(changed);
    EXPECT_EQ((std::vector<int>{1, 2}), [&] {
        std::vector<int> ids = Ids(changed);
        std::sort(ids.begin(), ids.end());
        return ids;
    }()) << "added objects count as changed";
    m_grid.TakeChanged(changed);
    EXPECT_TRUE(changed.empty());

    Box& moved = BoxWithId(1);
    moved.Changed();
    moved.Changed();
    m_grid.TakeChanged(changed);
    EXPECT_EQ(std::vector<int>{1}, Ids(changed));
    m_grid.Place(moved, wxRect(3000, 2000, 20, 20));
    EXPECT_EQ(std::vector<int>{}, Query({wxRect(100, 100, 20, 20)})) << "left its old cells";
    EXPECT_EQ(std::vector<int>{1}, Query({wxRect(3005, 2005, 1, 1)}));

    m_grid.MarkAllChanged();
    m_grid.TakeChanged(changed);
    EXPECT_EQ(2u, changed.size());
}

TEST_F(ObjectGridTest, ADestroyedObjectLeavesTheGridAndItsSlotServesAnother)
{
    PlaceAll({{1, 1, wxRect(100, 100, 20, 20)}, {2, 2, wxRect(110, 110, 20, 20)}});
    std::vector<CDrawObject*> changed;
    m_grid.TakeChanged(changed);
    BoxWithId(2).Changed();
    m_boxes.erase(m_boxes.begin() + 1);  // box 2 destroyed while marked changed
    EXPECT_EQ(1u, m_grid.GetCount());
    EXPECT_EQ(std::vector<int>{1}, Query({wxRect(0, 0, 500, 500)}));
    m_grid.TakeChanged(changed);
    EXPECT_TRUE(changed.empty()) << "a destroyed object is never handed out";

    PlaceAll({{3, 0, wxRect(115, 115, 5, 5)}});
    m_grid.TakeChanged(changed);
    EXPECT_EQ(std::vector<int>{3}, Ids(changed));
    EXPECT_EQ((std::vector<int>{3, 1}), Query({wxRect(0, 0, 500, 500)}));
}

TEST(ObjectGridLifetimeTest, AGridThatGoesFirstLetsGoOfItsObjects)
{
    Box box(1);
    {
        ObjectGrid grid;
        grid.Add(box, 1);
        EXPECT_EQ(&grid, box.GetWatcher());
    }
    EXPECT_EQ(nullptr, box.GetWatcher());
    box.Changed();  // reaches no grid
}

// Many objects in the same few cells, some across the whole area, moved,
// placed again where they are, emptied and destroyed in an order that takes
// them out of the middle, the front and the end of each cell's list: after
// every step each cell answers exactly the objects whose area meets it, in
// order, as a plain walk over the live areas does.
TEST_F(ObjectGridTest, CrowdedCellsStayExactThroughMovesAndRemovals)
{
    std::map<int, Placed> live;
    std::vector<Placed> placed;
    for (int id = 0; id < 60; ++id)
    {
        wxRect area(200 + id % 7, 200 + id % 5, 10, 10);  // all in cell (1, 1)
        if (id % 4 == 1)
            area = wxRect(120, 120, 150, 150);  // cells (0..2, 0..2)
        if (id % 10 == 3)
            area = wxRect(130, 130, 2000, 1500);  // read by every query
        placed.push_back({id, static_cast<uint64_t>(1000 - 7 * id), area});
        live[id] = placed.back();
    }
    PlaceAll(placed);

    const wxRect probes[] = {wxRect(205, 205, 1, 1), wxRect(125, 125, 1, 1), wxRect(265, 265, 1, 1),
                             wxRect(1900, 1400, 1, 1), wxRect(3000, 2500, 1, 1), wxRect(0, 0, 4096, 3072)};
    auto check = [&](const char* step) {
        for (const wxRect& probe : probes)
        {
            std::vector<std::pair<uint64_t, int>> expected;
            for (const auto& entry : live)
                if (entry.second.area.Intersects(probe))
                    expected.emplace_back(entry.second.order, entry.first);
            std::sort(expected.begin(), expected.end());
            std::vector<int> ids;
            for (const auto& e : expected)
                ids.push_back(e.second);
            EXPECT_EQ(ids, Query({probe})) << step << ", at " << probe.x << "," << probe.y;
        }
    };
    auto place = [&](int id, const wxRect& area) {
        m_grid.Place(BoxWithId(id), area);
        live[id].area = area;
    };
    auto destroy = [&](int id) {
        m_boxes.erase(std::find_if(m_boxes.begin(), m_boxes.end(),
                                   [id](const std::unique_ptr<Box>& box) { return box->GetId() == id; }));
        live.erase(id);
    };
    check("as placed");
    for (int id : {0, 59, 30, 1, 57, 13, 44})
        place(id, wxRect(3000, 2500, 5, 5));
    check("after moving out of the middle, front and end");
    for (int id : {2, 3, 45, 58, 21})
        destroy(id);
    check("after destroying");
    for (int id = 4; id < 40; id += 3)
        place(id, live[id].area);
    check("after placing again where they were");
    for (int id : {5, 33, 53})
        place(id, wxRect(100, 100, 0, 0));
    check("after emptying some areas");
    for (int id : {0, 13, 5, 23})
        place(id, wxRect(190, 190, 100, 20));
    check("after moving back across cells");
    const Placed again{100, 1, wxRect(205, 205, 3, 3)};
    PlaceAll({again});
    live[again.id] = again;
    check("after a freed slot is taken again");
}
