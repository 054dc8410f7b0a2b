// Where units overlap, a click takes the unit the user sees there: the one
// the paint draws on top (the later in handle order, or the last selected,
// which the view draws over all).
#include "canvas/interaction_fixture.h"

#include "graph/CQelColor.h"

KV_CANVAS_TEST_APP()

namespace
{

using canvastest::InteractionFixture;
using canvastest::UnitSetup;

class HitOrder : public InteractionFixture
{
protected:
    static UnitSetup Kind(int type)
    {
        UnitSetup setup;
        setup.type = type;
        setup.picture = "none";
        return setup;
    }

    // The colour the paint shows at a graph point.
    wxColour ShownAt(wxPoint graph)
    {
        const wxImage image = Render(m_canvas);
        const wxPoint pixel = DevicePixel(m_canvas, graph);
        return canvastest::PixelOf(image, pixel.x, pixel.y);
    }

    // The unit a press at the point takes (then released where pressed).
    CQel* Click(wxPoint graph)
    {
        Press(graph);
        const QEL_HANDLE pressed = Probe().PressedUnit();
        Release(graph);
        kvtest::PumpEvents();
        return m_doc->FindUnit(pressed);
    }
};

TEST_F(HitOrder, AClickWhereUnitsOverlapTakesTheUnitDrawnOnTop)
{
    CQel* lower = AddUnit(m_doc, 200, 200, Kind(QEL_TYPE_SOURCE));
    CQel* upper = AddUnit(m_doc, 214, 206, Kind(QEL_TYPE_RENDERER));
    ASSERT_LT(lower->GetUnit(), upper->GetUnit());
    Render(m_canvas);  // lays both out as they are drawn
    const wxRect overlap = lower->GetBodyRect().Intersect(upper->GetBodyRect());
    ASSERT_FALSE(overlap.IsEmpty());
    // The middle of the overlap, clear of the pin numbers at the body edges.
    const wxPoint shared(overlap.x + overlap.width / 2, overlap.y + overlap.height / 2);
    const wxPoint lowerOnly(lower->GetBodyRect().x + 2, lower->GetBodyRect().y + 2);
    const wxColour lowerColour = lower->GetTypeColor(QEL_TYPE_SOURCE);
    const wxColour upperColour = upper->GetTypeColor(QEL_TYPE_RENDERER);
    ASSERT_NE(lowerColour, upperColour);

    // Nothing selected: the later unit lies on top, and the click takes it.
    ASSERT_EQ(ShownAt(shared), upperColour);
    EXPECT_EQ(Click(shared), upper);
    EXPECT_EQ(Probe().Selection(), std::vector<CDrawObject*>{upper});

    // The lower unit, once selected, is drawn over the upper one: a click
    // in the overlap takes it again.
    EXPECT_EQ(Click(lowerOnly), lower);
    ASSERT_EQ(ShownAt(shared), lowerColour);
    EXPECT_EQ(Click(shared), lower);
    EXPECT_EQ(m_doc->HitTestUnit(shared, m_canvas->GetSelection().Last()), lower->GetUnit());
}

}  // namespace
