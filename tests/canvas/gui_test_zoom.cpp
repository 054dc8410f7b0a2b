// Zoom and scrolling of a canvas: the four zoom levels and their virtual
// sizes, zoom in at a point and zoom out keeping what is at the centre, the
// limits at either end, the graph extent, and scrolling while dragging
// near an edge.
#include "canvas_fixture.h"

#include <cmath>
#include <cstdlib>
#include <functional>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

// How far apart a pixel drawn at a small zoom may be from drawing it
// directly: the rounding of a blend.
const int kRoundingTolerance = 4;

class ZoomTest : public OneDocumentFixture
{
protected:
    wxPoint Centre()
    {
        wxPoint centre(-1, -1);
        m_canvas->GetVisibleCenter(centre);
        return centre;
    }

    // Scroll positions are whole scroll units of 20 pixels: a centre is
    // kept to within one unit.
    void ExpectNear(wxPoint expected, wxPoint actual)
    {
        const float tolerance = 20 / Probe().Zoom();
        EXPECT_LE(std::abs(expected.x - actual.x), tolerance) << expected.x << " vs " << actual.x;
        EXPECT_LE(std::abs(expected.y - actual.y), tolerance) << expected.y << " vs " << actual.y;
    }

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };

    // At each zoom below 1, each change in turn, and after it the paint
    // shows what drawing every object directly at that zoom shows (to the
    // rounding of a blend). `restart` runs between the zooms.
    template <size_t N>
    void ExpectEachStepPaintedAsDrawnDirectly(const Step (&steps)[N], const std::function<void()>& restart = {})
    {
        for (float zoom : {0.5f, 0.25f})
        {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom);
            Probe().Zoom() = zoom;
            for (const Step& step : steps)
            {
                SCOPED_TRACE(step.what);
                step.change();
                const wxImage shown = Render(m_canvas);
                const wxImage direct = DrawEverything(m_doc, m_canvas, m_canvas->GetClientSize(), zoom);
                EXPECT_TRUE(ImagesMatch(shown, direct, kRoundingTolerance));
            }
            if (restart)
                restart();
        }
        Probe().Zoom() = 1.0f;
    }
};

}  // namespace

TEST_F(ZoomTest, ZoomInAtAPointDoublesUpToTwoAndCentresThePoint)
{
    const wxPoint point(1500, 1100);
    struct Step
    {
        float zoom;
        wxSize virtualSize;
    };
    // At 2 a zoom-in still resizes and re-centres.
    const Step steps[] = {{2.0f, {8192, 6144}}, {2.0f, {8192, 6144}}};
    for (const Step& step : steps)
    {
        m_canvas->ZoomInAt(point);
        kvtest::PumpEvents();
        EXPECT_EQ(step.zoom, Probe().Zoom());
        EXPECT_EQ(step.virtualSize, m_canvas->GetVirtualSize());
        ExpectNear(point, Centre());
    }
}

TEST_F(ZoomTest, ZoomOutKeepsTheCentreAndStopsAtAQuarter)
{
    m_canvas->ZoomInAt(wxPoint(2100, 1400));
    kvtest::PumpEvents();
    const wxPoint centre = Centre();
    struct Step
    {
        float zoom;
        wxSize virtualSize;
    };
    const Step steps[] = {{1.0f, {4096, 3072}}, {0.5f, {2048, 1536}}, {0.25f, {1024, 768}}, {0.25f, {1024, 768}}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.zoom);
        wxCommandEvent event(wxEVT_MENU);
        m_canvas->OnZoomOut(event);
        kvtest::PumpEvents();
        EXPECT_TRUE(event.GetSkipped());
        EXPECT_EQ(step.zoom, Probe().Zoom());
        // (The window reports at least its client size.)
        const wxSize client = m_canvas->GetClientSize();
        EXPECT_EQ(wxSize(std::max(step.virtualSize.x, client.x), std::max(step.virtualSize.y, client.y)),
                  m_canvas->GetVirtualSize());
        // Until the whole area fits the window, what was at the centre
        // stays there. An area that exceeds the window by less than the
        // scroll unit the centre is kept to (whether it does can hang on
        // the toolkit's placing of a scroll bar) cannot keep it.
        const int scrollUnit = 20;
        if (step.virtualSize.x > client.x + scrollUnit && step.virtualSize.y > client.y + scrollUnit)
            ExpectNear(centre, Centre());
    }
}

TEST_F(ZoomTest, ZoomInCommandOnlyArmsTheNextClick)
{
    wxCommandEvent event(wxEVT_MENU);
    m_canvas->OnZoomIn(event);
    EXPECT_TRUE(Probe().ZoomInArmed());
    EXPECT_TRUE(event.GetSkipped());
    EXPECT_EQ(1.0f, Probe().Zoom());
}

TEST_F(ZoomTest, GraphExtentFollowsTheUnitsAndTheZoom)
{
    // No unit: the empty rectangle's edges at every zoom.
    const std::pair<float, wxPoint> empty[] = {
        {0.25f, {0, 0}}, {0.5f, {0, 0}}, {1.0f, {-1, -1}}, {2.0f, {-2, -2}}};
    for (const auto& entry : empty)
    {
        Probe().Zoom() = entry.first;
        EXPECT_EQ(entry.second, m_canvas->GetGraphExtent()) << entry.first;
    }

    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 900, 600);
    Render(m_canvas);
    const wxRect far = b->GetBoundingRect();
    ASSERT_GE(far.GetRight(), a->GetBoundingRect().GetRight());
    Probe().Zoom() = 1.0f;
    EXPECT_EQ(wxPoint(far.GetRight() + 50, far.GetBottom() + 50), m_canvas->GetGraphExtent());
    Probe().Zoom() = 0.5f;
    EXPECT_EQ(wxPoint(int((far.GetRight() + 50) * 0.5f), int((far.GetBottom() + 50) * 0.5f)),
              m_canvas->GetGraphExtent());
}

TEST_F(ZoomTest, ADragNearAnEdgeScrollsOneUnitTowardsIt)
{
    m_canvas->Scroll(10, 10);
    int ux = 0, uy = 0;
    m_canvas->GetScrollPixelsPerUnit(&ux, &uy);
    Probe().ScrollUnit() = wxPoint(ux, uy);
    const wxSize client = m_canvas->GetClientSize();
    const wxPoint origin(200, 200);  // graph point at the top-left pixel
    struct Case
    {
        wxPoint point;
        wxPoint scroll;
    };
    const Case cases[] = {
        {origin + wxPoint(client.x / 2, client.y / 2), {10, 10}},   // well inside
        {origin + wxPoint(client.x - 5, client.y / 2), {11, 10}},   // right edge
        {origin + wxPoint(5, client.y / 2), {9, 10}},               // left edge
        {origin + wxPoint(client.x / 2, client.y - 5), {10, 11}},   // bottom edge
        {origin + wxPoint(5, 5), {9, 9}},                           // top-left corner: both axes
    };
    for (const Case& c : cases)
    {
        m_canvas->Scroll(10, 10);
        m_canvas->AutoScroll(c.point);
        int vx = 0, vy = 0;
        m_canvas->GetViewStart(&vx, &vy);
        EXPECT_EQ(c.scroll, wxPoint(vx, vy)) << c.point.x << "," << c.point.y;
    }
}


TEST_F(ZoomTest, BelowZoomOneWhatAUnitDrewBeforeIsShownOnlyWhileItStillHolds)
{
    std::vector<CQel*> units;
    for (int i = 0; i < 6; ++i)
        units.push_back(AddUnit(m_doc, 120 + 260 * (i % 3), 120 + 300 * (i / 3)));
    CQelLine* link = Wire(m_doc, units[0], 1, units[1], 0);
    ASSERT_NE(nullptr, link);
    m_canvas->Scroll(0, 0);
    Render(m_canvas);  // laid out at zoom 1

    const Step steps[] = {
        {"first paint", [] {}},
        {"painted again", [] {}},
        {"a unit selected",
         [&] {
             units[2]->SetSelected(true);
             Probe().SetSelection({units[2]});
         }},
        {"a unit started (its state colour)", [&] { ASSERT_GE(KVR_StartQel(m_doc->GetEngine(), units[3]->GetUnit()), 0); }},
        {"a unit moved", [&] { units[4]->MoveBy(37, 21); }},
        {"a unit renamed", [&] { units[5]->SetName("Another name"); }},
        {"a unit without its picture",
         [&] {
             UnitSetup bare;
             bare.picture = "none";
             Configure(m_doc->GetEngine(), units[0]->GetUnit(), bare);
             kvrt::Flush(m_doc->GetEngine());
             units[0]->UpdateFrameBitmap();
         }},
        {"a pin highlighted",
         [&] {
             CNode* pin = units[1]->FindPinNode(units[1]->GetPins().at(0));
             ASSERT_NE(nullptr, pin);
             pin->SetHighlight(true);
             Probe().HoverPin() = pin;
         }},
    };
    ExpectEachStepPaintedAsDrawnDirectly(steps, [&] {
        // Back to the start for the next zoom.
        units[1]->FindPinNode(units[1]->GetPins().at(0))->SetHighlight(false);
        Probe().HoverPin() = nullptr;
    });
}

TEST_F(ZoomTest, BelowZoomOneLinksOfOneShapeShareWhatTheyCoverAndEachFollowsItsOwnChanges)
{
    // Three pairs wired alike: one shape, one place within a pixel.
    std::vector<CQel*> units;
    std::vector<CQelLine*> links;
    for (int i = 0; i < 3; ++i)
    {
        units.push_back(AddUnit(m_doc, 120, 100 + 160 * i));
        units.push_back(AddUnit(m_doc, 420, 140 + 160 * i));
        links.push_back(Wire(m_doc, units[2 * i], 1, units[2 * i + 1], 0));
        ASSERT_NE(nullptr, links.back());
    }
    m_canvas->Scroll(0, 0);
    Render(m_canvas);  // laid out at zoom 1

    const Step steps[] = {
        {"first paint", [] {}},
        {"painted again", [] {}},
        {"a unit moved: its link routed anew", [&] { units[1]->MoveBy(37, 61); }},
        {"a pair moved by one graph unit: the same shape elsewhere within a pixel",
         [&] {
             units[2]->MoveBy(1, 3);
             units[3]->MoveBy(1, 3);
         }},
        {"a link selected", [&] { links[2]->SetSelected(true); }},
        {"a link unselected", [&] { links[2]->SetSelected(false); }},
        {"a loose link: the other pen",
         [&] {
             CQelLine* loose = nullptr;
             CNode* end = m_doc->AddLink(PinPosition(units[4], 1), &loose);
             end->MoveTo(wxPoint(700, 500));
         }},
    };
    ExpectEachStepPaintedAsDrawnDirectly(steps);
}
