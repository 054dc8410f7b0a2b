// The canvas's selection: the most recently added last, no object twice,
// and the objects' own marks kept in step, except by the calls that must
// not read an object about to be deleted.
#include "canvas/CanvasSelection.h"
#include "graph/CDrawObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Counts what is asked of its mark; reading one that is marked gone fails.
class MarkedObject : public CDrawObject
{
public:
    MarkedObject() : CDrawObject(DRAW_KIND_UNIT) {}

    void SetSelected(bool on) override
    {
        EXPECT_FALSE(gone) << "a mark set on an object about to be deleted";
        selected = on;
        ++marks;
    }
    void MoveBy(int32_t, int32_t) override {}
    wxRect GetBoundingRect() override { return wxRect(); }
    bool Intersects(const wxRect&) override { return false; }
    void Draw(wxDC&) override {}
    void DrawSelection(wxDC&) override {}

    bool selected = false;
    bool gone = false;
    int marks = 0;
};

TEST(CanvasSelection, KeepsOrderAndMarksAndLeavesObjectsAboutToGoUntouched)
{
    MarkedObject a, b, c;
    CanvasSelection selection;
    EXPECT_EQ(selection.Last(), nullptr);

    EXPECT_TRUE(selection.Add(&b));
    EXPECT_TRUE(selection.Add(&a));
    EXPECT_FALSE(selection.Add(&b)) << "an object is selected once";
    EXPECT_EQ(std::vector<CDrawObject*>(selection.begin(), selection.end()), (std::vector<CDrawObject*>{&b, &a}));
    EXPECT_EQ(selection.Last(), &a);
    EXPECT_TRUE(a.selected && b.selected);
    EXPECT_FALSE(selection.Contains(&c));

    selection.Remove(&b);
    EXPECT_FALSE(b.selected);
    EXPECT_FALSE(selection.Contains(&b));

    // Marks cleared elsewhere (a press) come back on the selected ones only.
    a.selected = false;
    c.selected = false;
    selection.MarkAll();
    EXPECT_TRUE(a.selected);
    EXPECT_FALSE(c.selected);

    selection.Add(&c);
    c.gone = true;
    const int marks = c.marks;
    selection.Forget(&c);
    EXPECT_EQ(c.marks, marks);
    EXPECT_EQ(selection.Last(), &a);
    EXPECT_FALSE(selection.Contains(&c));

    selection.Add(&b);
    selection.Clear();
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_FALSE(a.selected || b.selected);

    selection.Add(&a);
    a.gone = true;
    selection.ForgetAll();
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_FALSE(selection.Contains(&a));
    EXPECT_TRUE(a.selected) << "left as it was";
}

}  // namespace
