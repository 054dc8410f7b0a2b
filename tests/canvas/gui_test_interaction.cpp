// The interaction of a canvas on its own: gestures and keys driven against
// a real document and engine, with a window of the test's own that records
// what the interaction asks of it (no canvas, view or frame).
#include "graph/document_fixture.h"

#include "canvas/CanvasInteraction.h"

#include <cstdlib>
#include <vector>

namespace
{

class RecordingWindow : public CanvasInteraction::Window
{
public:
    explicit RecordingWindow(DrawingDocument* doc) : m_doc(doc) {}

    DrawingDocument* GetDocument() const override { return m_doc; }
    void RequestRepaint(bool) override { ++repaints; }
    void ShowCursor(CanvasInteraction::Cursor shown) override { cursor = shown; }
    void ZoomInAt(wxPoint point) override { zoomedAt.push_back(point); }
    void AutoScroll(wxPoint) override {}
    bool IsPastDragThreshold(wxPoint press, wxPoint pixel) const override
    {
        return std::abs(pixel.x - press.x) > 4 || std::abs(pixel.y - press.y) > 4;
    }
    void ShowUnitMenu(wxPoint pixel) override { menus.push_back(pixel); }
    void ShowUnitPropertyPage(QEL_HANDLE unit) override { pages.push_back(unit); }
    void SubmitEdit(const wxString& name) override { edits.push_back(name); }
    void RunPinTimer(bool run) override { timerRuns = run; }

    int repaints = 0;
    CanvasInteraction::Cursor cursor = CanvasInteraction::Cursor::Arrow;
    std::vector<wxPoint> zoomedAt;
    std::vector<wxPoint> menus;
    std::vector<QEL_HANDLE> pages;
    std::vector<wxString> edits;
    bool timerRuns = false;

private:
    DrawingDocument* m_doc;
};

class InteractionTest : public doctest::DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        g_designLock = false;
        m_window.reset(new RecordingWindow(m_doc.get()));
        m_interaction.reset(new CanvasInteraction(*m_window));
    }

    void TearDown() override
    {
        // The graph goes before the interaction that points into it.
        m_interaction->ForgetAll();
        m_interaction.reset();
        DocumentFixture::TearDown();
    }

    // Graph points are pixels here: zoom 1, no scrolling.
    void Press(wxPoint p) { m_interaction->LeftDown(p, p); }
    void DragTo(wxPoint p) { m_interaction->Drag(p, p); }
    void Release() { m_interaction->LeftUp(); }

    static wxPoint Body(CQel* unit)
    {
        const wxRect r = unit->GetBodyRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    std::vector<CDrawObject*> Selection() const
    {
        return std::vector<CDrawObject*>(m_interaction->GetSelection().begin(), m_interaction->GetSelection().end());
    }

    std::unique_ptr<RecordingWindow> m_window;
    std::unique_ptr<CanvasInteraction> m_interaction;
};

}  // namespace

TEST_F(InteractionTest, APressedUnitDragsTheSelectionAndABandOnlySelects)
{
    CQel* a = AddUnit("0:in:1/10;1:out:1/10", 100, 100);
    CQel* b = AddUnit("0:in:1/10;1:out:1/10", 400, 100);
    const wxRect before = a->GetBodyRect();

    // Within the threshold the press stays a press.
    const wxPoint start = Body(a);
    Press(start);
    EXPECT_EQ(CanvasInteraction::Gesture::Pressed, m_interaction->GetGesture());
    EXPECT_EQ(std::vector<CDrawObject*>{a}, Selection());
    DragTo(start + wxPoint(3, 0));
    EXPECT_EQ(CanvasInteraction::Gesture::Pressed, m_interaction->GetGesture());
    EXPECT_EQ(before, a->GetBodyRect());
    DragTo(start + wxPoint(20, 10));
    DragTo(start + wxPoint(30, 10));
    EXPECT_EQ(CanvasInteraction::Gesture::Dragging, m_interaction->GetGesture());
    Release();
    EXPECT_EQ(before.GetPosition() + wxPoint(30, 10), a->GetBodyRect().GetPosition());
    EXPECT_EQ(std::vector<wxString>{"Add Qel"}, m_window->edits);
    EXPECT_EQ(a->GetUnit(), m_interaction->GetCurrentUnit());
    EXPECT_EQ(CanvasInteraction::Gesture::Released, m_interaction->GetGesture());

    // A band from empty canvas over both units: a selection, no edit.
    const wxPoint from(50, 50), to(600, 300);
    Press(from);
    DragTo((from + to) / 2);
    DragTo(to);
    DragTo(to);
    ASSERT_TRUE(m_interaction->GetRubberBand());
    EXPECT_EQ(wxRect(from, to), *m_interaction->GetRubberBand());
    Release();
    EXPECT_FALSE(m_interaction->GetRubberBand());
    EXPECT_EQ((std::vector<CDrawObject*>{a, b}), Selection());
    EXPECT_TRUE(a->IsSelected() && b->IsSelected());
    EXPECT_EQ(1u, m_window->edits.size());
    EXPECT_GT(m_window->repaints, 0);
}

TEST_F(InteractionTest, EscapeLetsGoOfEverythingButTheArmedZoom)
{
    CQel* a = AddUnit("0:in:1/10;1:out:1/10", 100, 100);
    CQel* b = AddUnit("0:in:1/10;1:out:1/10", 400, 100);
    CQelLine* link = Wire(a, 1, b, 0);
    const wxPoint end = PinPosition(b, 0);
    ASSERT_EQ(link, m_doc->HitTestLink((PinPosition(a, 1) + end) / 2));

    // A press on a link end holds the link and its node; the band and the
    // armed link insertion are set beside it.
    m_interaction->ArmLinkInsert();
    Press(end);
    EXPECT_EQ(std::vector<CDrawObject*>{link}, Selection());
    m_interaction->ArmZoomIn();
    m_interaction->ArmLinkInsert();
    m_interaction->Escape();

    EXPECT_TRUE(Selection().empty());
    EXPECT_FALSE(link->IsSelected());
    EXPECT_EQ(CanvasInteraction::Gesture::None, m_interaction->GetGesture());
    EXPECT_EQ(0u, m_interaction->GetCurrentUnit());
    // Nothing is held: a release changes nothing and records no edit.
    Release();
    EXPECT_TRUE(link->IsConnected());
    EXPECT_TRUE(m_window->edits.empty());
    // The next press zooms, and only that.
    Press(Body(a));
    EXPECT_EQ(std::vector<wxPoint>{Body(a)}, m_window->zoomedAt);
    EXPECT_TRUE(Selection().empty());
    // The press after it starts a band: link insertion went with Escape.
    Press(wxPoint(700, 500));
    EXPECT_TRUE(m_interaction->GetRubberBand());
    EXPECT_EQ(1u, m_doc->GetLinks().size());
}

TEST_F(InteractionTest, RightClickSelectsTheUnitAndAsksForItsMenu)
{
    CQel* a = AddUnit("0:in:1/10;1:out:1/10", 100, 100);
    CQel* b = AddUnit("0:in:1/10;1:out:1/10", 400, 100);
    Press(Body(a));
    Release();
    m_interaction->RightDown(Body(b), wxPoint(7, 9));
    EXPECT_EQ(std::vector<wxPoint>{wxPoint(7, 9)}, m_window->menus);
    EXPECT_EQ(b->GetUnit(), m_interaction->GetPopupUnit());
    EXPECT_EQ(std::vector<CDrawObject*>{b}, Selection());
    EXPECT_EQ(CanvasInteraction::Gesture::Popup, m_interaction->GetGesture());
    // On empty canvas: no menu, no popup unit.
    m_interaction->RightDown(wxPoint(800, 800), wxPoint(1, 1));
    EXPECT_EQ(1u, m_window->menus.size());
    EXPECT_EQ(0u, m_interaction->GetPopupUnit());
}
