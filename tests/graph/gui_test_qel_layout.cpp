// Unit layout: body and title geometry and pin node placement, with the fixed
// label width of ComputeLayout and with the width a draw measures.
#include "unit_fixture.h"

#include <wx/dcmemory.h>

using namespace unittest;

namespace
{

// The unit with a picture size of the test's choosing, for sizes the
// fixture unit's pictures do not offer.
class PictureSizedQel : public CQel
{
public:
    using CQel::CQel;
    void SetPictureSize(int width, int height)
    {
        m_pictureWidth = width;
        m_pictureHeight = height;
    }
};

struct LayoutCase
{
    const char* what;
    const char* pins;
    const char* picture;   // fixture picture ("none", "small", "large")
    wxSize pictureSize;    // when not empty: this size instead
    int width, height;
    std::vector<wxPoint> nodes;  // node positions relative to the body corner, in list order
};

class QelLayoutTest : public UnitFixture
{
protected:
    CQel* MakeLaidOut(const LayoutCase& c, int x, int y)
    {
        QEL_HANDLE unit = AddUnit(PinSetup{c.pins, c.picture});
        PictureSizedQel* qel = new PictureSizedQel(m_engine, unit, 1, "p", x, y, "");
        m_units.emplace_back(qel);
        if (c.pictureSize != wxSize())
            qel->SetPictureSize(c.pictureSize.x, c.pictureSize.y);
        qel->ComputeLayout();
        return qel;
    }

    static std::vector<wxPoint> Relative(const std::vector<wxPoint>& points, wxPoint origin)
    {
        std::vector<wxPoint> relative;
        for (wxPoint p : points)
            relative.push_back(p - origin);
        return relative;
    }
};

TEST_F(QelLayoutTest, GeometryAndPinPlacementWithLabelWidthEight)
{
    const LayoutCase cases[] = {
        {"worked example", "0:a;0:b;1:c", "none", wxSize(32, 32), 58, 40, {{-3, 12}, {-3, 28}, {61, 20}}},
        {"no pins, no picture", "", "none", wxSize(), 11, 16, {}},
        {"no pins, picture", "", "large", wxSize(), 52, 36, {}},
        {"inputs only", "0:a;0:b", "none", wxSize(), 19, 40, {{-3, 12}, {-3, 28}}},
        {"outputs only", "1:a", "small", wxSize(), 31, 24, {{34, 12}}},
        {"G = 8 on the fuller side", "0:a;0:b;0:c;1:d", "small", wxSize(), 42, 56,
         {{-3, 12}, {-3, 28}, {-3, 44}, {45, 28}}},
        {"picture taller than the pins", "0:a;1:b", "large", wxSize(), 74, 36, {{-3, 18}, {77, 18}}},
        {"gap truncated", "0:a;0:b", "none", wxSize(10, 45), 25, 49, {{-3, 15}, {-3, 34}}},
        // Direction 2 counts as an output but is placed on neither side.
        {"pin with direction 2", "0:a;2:odd;1:b", "none", wxSize(), 30, 40, {{-3, 20}, {33, 12}}},
        {"inputs first, each side in engine order", "1:o;0:a;1:p;0:b", "none", wxSize(), 30, 40,
         {{-3, 12}, {-3, 28}, {33, 12}, {33, 28}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const wxPoint corner(200, 300);
        CQel* qel = MakeLaidOut(c, corner.x, corner.y);
        EXPECT_EQ(qel->GetLabelWidth(), 8);
        EXPECT_EQ(qel->GetBodyRect(), wxRect(corner, wxSize(c.width, c.height)));
        EXPECT_EQ(qel->GetTitleRect(), wxRect(corner.x, corner.y - 3, c.width, 4));
        EXPECT_EQ(Relative(NodePositions(qel), corner), c.nodes);
        EXPECT_FALSE(qel->IsLayoutValid());
        for (CNode* node : qel->GetPinNodes())
        {
            EXPECT_TRUE(Registry().IsRegistered(node));
            EXPECT_EQ(node->GetOwner(), m_engine);
            EXPECT_EQ(node->GetType(), qel->GetPinDirections().at(node->GetPin()));
        }
    }
}

TEST_F(QelLayoutTest, PinsGainedAndLostAreLaidOutAgain)
{
    const struct
    {
        const char* before;
        const char* after;
        std::vector<std::string> labels;  // nodes in list order after the relayout
        std::vector<wxPoint> nodes;
    } cases[] = {
        // A new pin's node is appended after the older ones.
        {"0:a;1:b", "0:a;0:c;1:b", {" a ", " b ", " c "}, {{-3, 12}, {33, 20}, {-3, 28}}},
        {"0:a;0:c;1:b", "0:c;1:b", {" c ", " b "}, {{-3, 12}, {33, 12}}},
        {"0:a;0:c;1:b", "0:c", {" c "}, {{-3, 12}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        QEL_HANDLE unit = AddUnit(PinSetup{c.before});
        CQel* qel = MakeQel(unit, 50, 60);
        qel->ComputeLayout();
        Configure(unit, PinSetup{c.after});
        qel->UpdatePins();
        qel->ComputeLayout();
        std::vector<std::string> labels;
        for (CNode* node : qel->GetPinNodes())
            labels.push_back(node->GetLabel());
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(Relative(NodePositions(qel), wxPoint(50, 60)), c.nodes);
    }
}

TEST_F(QelLayoutTest, RelayoutMovesExistingNodesAndTheirLinkEnds)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out"});
    CQel* qel = MakeQel(unit, 100, 100);
    qel->ComputeLayout();
    CNode* in = qel->GetPinNodes().front();
    CNode* out = qel->GetPinNodes().back();
    auto inEnd = MakeLinkEnd(m_engine, in->GetPosition() + wxPoint(-3, 2));
    auto outEnd = MakeLinkEnd(m_engine, out->GetPosition() + wxPoint(4, -4));
    ASSERT_TRUE(Registry().Relink(inEnd.get()));
    ASSERT_TRUE(Registry().Relink(outEnd.get()));

    // The first draw lays out with the measured label width: the body widens
    // and the output node (with its link end) moves right.
    wxBitmap bitmap(300, 300);
    {
        wxMemoryDC dc(bitmap);
        qel->Draw(dc);
    }
    const int width = qel->GetBodyRect().width;
    ASSERT_NE(qel->GetLabelWidth(), 8);
    EXPECT_EQ(width, 2 * (qel->GetLabelWidth() + 3) + 8);
    EXPECT_EQ(qel->GetPinNodes().front(), in);
    EXPECT_EQ(qel->GetPinNodes().back(), out);
    EXPECT_EQ(out->GetPosition(), wxPoint(100 + width + 3, 112));
    EXPECT_EQ(outEnd->GetPosition(), out->GetPosition());
    EXPECT_EQ(inEnd->GetPosition(), in->GetPosition());

    // A pin re-read that adds an input makes the body taller: the output
    // node moves down with its link end; the first input stays.
    Configure(unit, PinSetup{"0:in;1:out;0:in2"});
    qel->UpdatePins();
    {
        wxMemoryDC dc(bitmap);
        qel->Draw(dc);
    }
    EXPECT_EQ(in->GetPosition(), wxPoint(97, 112));
    EXPECT_EQ(out->GetPosition(), wxPoint(100 + width + 3, 120));
    EXPECT_EQ(outEnd->GetPosition(), out->GetPosition());
    EXPECT_EQ(qel->GetPinNodes().size(), 3u);
    DropLinkEnd(inEnd);
    DropLinkEnd(outEnd);
}

// The label width is that of "00" in g_qelNameFont, whatever device context
// is drawn on, so a printout lays units out as the screen did.
TEST_F(QelLayoutTest, MeasuredLabelWidthDoesNotDependOnTheDrawingContext)
{
    wxCoord expected = 0, height = 0;
    {
        wxBitmap probe(10, 10);
        wxMemoryDC dc(probe);
        dc.SetFont(g_qelNameFont);
        dc.GetTextExtent("00", &expected, &height);
    }
    ASSERT_GT(expected, 0);

    QEL_HANDLE unit = AddUnit(PinSetup{"0:a;1:b", "small"});
    CQel* qel = MakeQel(unit, 40, 40);
    wxBitmap bitmap(200, 200);
    {
        wxMemoryDC dc(bitmap);
        qel->Draw(dc);
    }
    EXPECT_EQ(qel->GetLabelWidth(), expected);
    EXPECT_TRUE(qel->IsLayoutValid());
    const wxRect body = qel->GetBodyRect();
    const std::vector<wxPoint> nodes = NodePositions(qel);

    // Laid out again on a scaled context with another font selected.
    qel->UpdatePins();
    ASSERT_FALSE(qel->IsLayoutValid());
    {
        wxMemoryDC dc(bitmap);
        dc.SetUserScale(0.25, 0.25);
        dc.SetFont(wxFont(wxFontInfo(30).Family(wxFONTFAMILY_ROMAN)));
        qel->Draw(dc);
    }
    EXPECT_EQ(qel->GetLabelWidth(), expected);
    EXPECT_EQ(qel->GetBodyRect(), body);
    EXPECT_EQ(NodePositions(qel), nodes);
}

TEST_F(QelLayoutTest, ADrawMovedUnitKeepsItsLayoutAndCorner)
{
    CQel* qel = MakeQel(PinSetup{"0:a;1:b"}, 40, 40);
    wxBitmap bitmap(200, 200);
    {
        wxMemoryDC dc(bitmap);
        qel->Draw(dc);
    }
    const wxSize size = qel->GetBodyRect().GetSize();
    const std::vector<wxPoint> nodes = NodePositions(qel);
    qel->MoveBy(10, 20);
    {
        wxMemoryDC dc(bitmap);
        qel->Draw(dc);
    }
    EXPECT_EQ(qel->GetBodyRect(), wxRect(wxPoint(50, 60), size));
    EXPECT_EQ(Relative(NodePositions(qel), wxPoint(10, 20)), nodes);
}

}  // namespace
