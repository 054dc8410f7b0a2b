// A burst of resizes, zooms and scrolls of a shown canvas over a crowded
// graph ends in a bounded number of paints, after which the canvas stays
// idle: also while the pointer rests on a pin (whose counter timer keeps
// ticking) and while every counter is shown.
#include "canvas_fixture.h"

#include "graph/GraphArea.h"

#include <chrono>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

typedef std::chrono::steady_clock Clock;

class RepaintBurstTest : public OneDocumentFixture
{
protected:
    void SetUp() override
    {
        OneDocumentFixture::SetUp();
        m_canvas->Bind(wxEVT_PAINT, &RepaintBurstTest::OnPaint, this);
    }

    void TearDown() override
    {
        m_canvas->Unbind(wxEVT_PAINT, &RepaintBurstTest::OnPaint, this);
        GetMainFrame()->SetSize(1200, 900);
        OneDocumentFixture::TearDown();
    }

    void OnPaint(wxPaintEvent& event)
    {
        ++m_paints;
        m_lastPaint = Clock::now();
        event.Skip();
    }

    // Runs the event loop for `seconds`; the paints meanwhile.
    int PumpFor(double seconds)
    {
        const int before = m_paints;
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        while (Clock::now() < end)
            kvtest::PumpEvents(20);
        return m_paints - before;
    }

    // A pointer move over a pin, as the toolkit sends it.
    void HoverOver(CNode* pin)
    {
        const wxPoint at = DevicePixel(m_canvas, pin->GetPosition());
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(at);
        move.SetEventObject(m_canvas);
        m_canvas->ProcessWindowEvent(move);
    }

    int m_paints = 0;
    Clock::time_point m_lastPaint;
};

}  // namespace

TEST_F(RepaintBurstTest, ResizesThenAZoomAndScrollsEndInABoundedNumberOfPaints)
{
    // Dense rows of units, wired in pairs: pins everywhere under the view.
    std::vector<CQel*> units;
    for (int i = 0; i < 600; ++i)
        units.push_back(AddUnit(m_doc, 20 + (i % 30) * 60, 20 + (i / 30) * 48));
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        Wire(m_doc, units[i], 1, units[i + 1], 0);
    m_canvas->Scroll(0, 0);
    PumpFor(0.3);

    const struct
    {
        const char* what;
        bool hover;
        bool showAll;
    } cases[] = {
        {"nothing hovered", false, false},
        {"the pointer on a pin", true, false},
        {"every counter shown", false, true},
    };
    wxFrame* frame = GetMainFrame();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        frame->SetSize(1200, 900);
        Probe().Zoom() = 1.0f;
        m_canvas->SetVirtualSize(GRAPH_AREA_WIDTH, GRAPH_AREA_HEIGHT);
        m_canvas->Scroll(0, 0);
        g_showAllTxRx = c.showAll;
        m_canvas->EnableTxRxTimer(c.showAll);
        PumpFor(0.3);
        if (c.hover)
        {
            CNode* pin = units[62]->FindPinNode(units[62]->GetPins().at(1));
            ASSERT_NE(nullptr, pin);
            HoverOver(pin);
            ASSERT_EQ(pin, Probe().HoverPin());
            ASSERT_TRUE(Probe().Timer()->IsRunning());
        }

        m_paints = 0;
        for (int i = 0; i < 20; ++i)
        {
            frame->SetSize(1200 - 8 * i, 900 - 6 * i);
            kvtest::PumpEvents();
        }
        wxCommandEvent zoomOut(wxEVT_MENU);
        m_canvas->OnZoomOut(zoomOut);
        for (int i = 1; i <= 3; ++i)
            m_canvas->Scroll(i, i);
        // What the burst owes is painted within this time; what follows
        // would go on for as long as the window stays.
        PumpFor(1.5);
        const int burst = m_paints;
        const int after = PumpFor(2.5);
        // The loop runs after every resize, so each may be painted (how
        // many the toolkit merges depends on how long a paint takes: 8 to
        // 14 were seen); the zoom and the scrolls, asked for in one turn,
        // add one or two. A paint that re-arms itself would keep painting
        // at the display's rate through the whole wait.
        EXPECT_LE(burst, 20 + 2) << "paints for 20 resizes, a zoom and 3 scrolls";
        EXPECT_EQ(0, after) << "paints once the burst was over, with nothing changing";
        if (c.hover)
        {
            EXPECT_TRUE(Probe().Timer()->IsRunning()) << "the counter is still watched";
        }
    }
    g_showAllTxRx = false;
    m_canvas->EnableTxRxTimer(false);
}
