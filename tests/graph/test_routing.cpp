// Orthogonal routing of links and the placing of their segment handles.
#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CQelLine.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Short names for the end types in the case tables. A LOOSE end has no direction, and the examples
// show that a link with one loose end is routed the direct way.
const int IN = NODE_TYPE_INPUT;
const int OUT = NODE_TYPE_OUTPUT;
const int LOOSE = NODE_TYPE_LINK;

// A new link between two end positions with the given end types; every
// handle starts shown, so that a test sees which ones the routing hides.
std::unique_ptr<CQelLine> MakeLink(wxPoint p0, int t0, wxPoint p5, int t5)
{
    // Both ends are built loose and get their real types only after the line exists. Route() in
    // each test therefore sees the types the caller passed.
    CNode* start = new CNode(p0, LOOSE, nullptr, "");
    CNode* end = new CNode(p5, LOOSE, nullptr, "");
    start->SetLinkEnd();
    end->SetLinkEnd();
    std::unique_ptr<CQelLine> link(new CQelLine(start, end));
    start->SetType(t0);
    end->SetType(t5);
    for (int k = 1; k <= 3; ++k)
        link->GetHandle(k)->SetHighlight(true);
    return link;
}

// Node positions in GetNodes() order. Every route here has six nodes, with node 0 and node 5 as
// the two ends.
std::vector<wxPoint> Positions(const CQelLine& link)
{
    std::vector<wxPoint> result;
    for (CNode* node : link.GetNodes())
        result.push_back(node->GetPosition());
    return result;
}

// Snapshot of one handle. Handle k lies on the segment from node k to node k+1. Axis 0 marks a
// vertical segment whose handle moves in x only, and axis 1 a horizontal segment whose handle
// moves in y only.
struct HandleState
{
    wxPoint position;
    bool shown;
    int axis;
};

std::vector<HandleState> Handles(const CQelLine& link)
{
    std::vector<HandleState> result;
    for (int k = 1; k <= 3; ++k)
    {
        CAdjustNode* h = link.GetHandle(k);
        result.push_back(HandleState{h->GetPosition(), h->IsHighlighted(), h->GetAxis()});
    }
    return result;
}

// Compares the three handles field by field, so a failure names both the handle (1 to 3) and the
// field that differs.
void ExpectHandles(const CQelLine& link, const std::vector<HandleState>& expected)
{
    const std::vector<HandleState> actual = Handles(link);
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(actual[k].position, expected[k].position) << "handle " << k + 1;
        EXPECT_EQ(actual[k].shown, expected[k].shown) << "handle " << k + 1;
        EXPECT_EQ(actual[k].axis, expected[k].axis) << "handle " << k + 1;
    }
}

// Worked first case: handle 2 lies on the vertical segment from (200, 50) to (200, 150), so it is
// shown at (200, 100) with axis 0. Handles 1 and 3 fall on zero-length segments and stay hidden.
TEST(Routing, Examples)
{
    struct Case
    {
        const char* name;
        wxPoint p0;
        int t0;
        wxPoint p5;
        int t5;
        std::vector<wxPoint> nodes;
        std::vector<HandleState> handles;  // position, shown, axis for 1, 2, 3
    };
    // Hidden handles that the route does not place keep the construction
    // position (node 0).
    const Case cases[] = {
        {"output left of its input: direct",
         {100, 50}, OUT, {300, 150}, IN,
         {{100, 50}, {100, 50}, {200, 50}, {200, 150}, {300, 150}, {300, 150}},
         {{{100, 50}, false, 0}, {{200, 100}, true, 0}, {{100, 50}, false, 0}}},
        {"output right of its input: detour",
         {300, 50}, OUT, {100, 150}, IN,
         {{300, 50}, {310, 50}, {310, 100}, {90, 100}, {90, 150}, {100, 150}},
         {{{310, 75}, true, 0}, {{200, 100}, true, 1}, {{90, 125}, true, 0}}},
        {"the same pins drawn from the input",
         {100, 150}, IN, {300, 50}, OUT,
         {{100, 150}, {90, 150}, {90, 100}, {310, 100}, {310, 50}, {300, 50}},
         {{{90, 125}, true, 0}, {{200, 100}, true, 1}, {{310, 75}, true, 0}}},
        {"output straight above its input: detour",
         {100, 50}, OUT, {100, 150}, IN,
         {{100, 50}, {110, 50}, {110, 100}, {90, 100}, {90, 150}, {100, 150}},
         {{{110, 75}, true, 0}, {{100, 100}, true, 1}, {{90, 125}, true, 0}}},
        {"rounding toward the start",
         {0, 0}, OUT, {101, 51}, IN,
         {{0, 0}, {0, 0}, {50, 0}, {50, 51}, {101, 51}, {101, 51}},
         {{{0, 0}, false, 0}, {{50, 25}, true, 0}, {{0, 0}, false, 0}}},
        {"rounding toward the start, drawn from the input",
         {101, 51}, IN, {0, 0}, OUT,
         {{101, 51}, {101, 51}, {51, 51}, {51, 0}, {0, 0}, {0, 0}},
         {{{101, 51}, false, 0}, {{51, 26}, true, 0}, {{101, 51}, false, 0}}},
        {"loose far end: direct, directions play no part",
         {100, 50}, OUT, {40, 20}, LOOSE,
         {{100, 50}, {100, 50}, {70, 50}, {70, 20}, {40, 20}, {40, 20}},
         {{{100, 50}, false, 0}, {{70, 35}, true, 0}, {{100, 50}, false, 0}}},
        {"loose start",
         {40, 20}, LOOSE, {100, 50}, IN,
         {{40, 20}, {40, 20}, {70, 20}, {70, 50}, {100, 50}, {100, 50}},
         {{{40, 20}, false, 0}, {{70, 35}, true, 0}, {{40, 20}, false, 0}}},
        {"two outputs: the bends only",
         {100, 50}, OUT, {300, 150}, OUT,
         {{100, 50}, {100, 50}, {200, 50}, {200, 150}, {300, 150}, {300, 150}},
         {{{100, 50}, false, 0}, {{100, 50}, false, 0}, {{100, 50}, false, 0}}},
        {"two inputs: nothing moves",
         {0, 0}, IN, {160, 80}, IN,
         {{0, 0}, {10, 5}, {20, 10}, {40, 20}, {80, 40}, {160, 80}},
         {{{0, 0}, false, 0}, {{0, 0}, false, 0}, {{0, 0}, false, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // In the rounding cases, the middle x from (0, 0) to (101, 51) is 101/2 = 50 counted from
        // the start. Drawn from (101, 51), it is 101 - 50 = 51, so halves always round toward the
        // start of drawing.
        auto link = MakeLink(c.p0, c.t0, c.p5, c.t5);
        // Route() places nodes 1 to 4 between the fixed ends and decides which handles are shown.
        link->Route();
        EXPECT_EQ(Positions(*link), c.nodes);
        ExpectHandles(*link, c.handles);

        // Centring with no node recomputes the same handles from the nodes.
        for (int k = 1; k <= 3; ++k)
            link->GetHandle(k)->SetHighlight(!link->GetHandle(k)->IsHighlighted());
        // Every shown flag was inverted just above. Matching the table again proves that
        // CenterHandles(nullptr) derives visibility, position and axis from the nodes alone,
        // without moving any node.
        link->CenterHandles(nullptr);
        EXPECT_EQ(Positions(*link), c.nodes);
        ExpectHandles(*link, c.handles);
    }
}

TEST(Routing, DraggingHandleOneRecentresHandleTwoOnly)
{
    // This is the detour route: handle 1 at (310, 75) with axis 0, handle 2 at (200, 100) with
    // axis 1, and handle 3 at (90, 125) with axis 0.
    auto link = MakeLink(wxPoint(300, 50), OUT, wxPoint(100, 150), IN);
    link->Route();
    const std::vector<wxPoint> nodes = Positions(*link);
    std::vector<HandleState> handles = Handles(*link);

    CNode& handle1 = *link->GetHandle(1);
    // Handle 1 has axis 0, so only the 20 in x applies and the 7 in y is dropped. Nodes 1 and 2,
    // the ends of its segment, shift from x 310 to 330.
    handle1.MoveTo(handle1.GetPosition() + wxPoint(20, 7));  // axis 0: x only
    std::vector<wxPoint> moved = nodes;
    moved[1].x += 20;
    moved[2].x += 20;
    EXPECT_EQ(Positions(*link), moved);

    link->CenterHandles(&handle1);
    handles[0].position.x += 20;
    // Handle 2 now spans x 330 to 90, so its midpoint moves from 200 to 210. Handle 3 is not
    // touched.
    handles[1].position.x += 10;
    ExpectHandles(*link, handles);
}

TEST(Routing, CentringForAnEndOrHandleTwoMovesHandlesOneAndThree)
{
    auto link = MakeLink(wxPoint(300, 50), OUT, wxPoint(100, 150), IN);
    link->Route();
    std::vector<HandleState> handles = Handles(*link);

    CNode& handle2 = *link->GetHandle(2);
    handle2.MoveTo(handle2.GetPosition() + wxPoint(33, -20));  // axis 1: y only
    // Handle 2 has axis 1, so only y applies. Nodes 2 and 3 drop from y 100 to 80, and the 33 in x
    // is ignored.
    EXPECT_EQ(link->GetNode(2)->GetPosition(), wxPoint(310, 80));
    EXPECT_EQ(link->GetNode(3)->GetPosition(), wxPoint(90, 80));
    link->CenterHandles(&handle2);
    // Handle 1 spans y 50 to 80, giving 65. Handle 3 spans 80 to 150, giving 115.
    handles[0].position = wxPoint(310, 80 - (80 - 50) / 2);
    handles[1].position.y -= 20;
    handles[2].position = wxPoint(90, 150 - (150 - 80) / 2);
    ExpectHandles(*link, handles);

    // Hidden or shown, no handle changes state or axis for a given node.
    link->GetHandle(1)->SetHighlight(false);
    handles[0].shown = false;
    link->GetNode(0)->MoveTo(wxPoint(0, 0));
    // Centring for node 0 is expected to leave handle 1 hidden, and every handle at its last
    // position with its axis.
    link->CenterHandles(link->GetNode(0));
    ExpectHandles(*link, handles);
}

// ---------------------------------------------------------------- properties

bool AxisAligned(wxPoint a, wxPoint b)
{
    return a.x == b.x || a.y == b.y;
}

// On its segment, at the midpoint rounded to one side.
void ExpectOnMidpoint(const CQelLine& link, int k)
{
    const wxPoint a = link.GetNode(k)->GetPosition();
    const wxPoint b = link.GetNode(k + 1)->GetPosition();
    const wxPoint h = link.GetHandle(k)->GetPosition();
    // Doubling avoids division. The test |2h - a - b| <= 1 accepts either rounding of an odd
    // length: for a = 0 and b = 101, it allows h = 50 or h = 51.
    EXPECT_LE(std::abs(2 * h.x - a.x - b.x), 1) << "handle " << k;
    EXPECT_LE(std::abs(2 * h.y - a.y - b.y), 1) << "handle " << k;
    // On a zero-length segment neither branch applies, so only the position is checked.
    if (a.x == b.x && a.y != b.y)
    {
        EXPECT_EQ(link.GetHandle(k)->GetAxis(), 0) << "handle " << k << " on a vertical segment";
    }
    if (a.y == b.y && a.x != b.x)
    {
        EXPECT_EQ(link.GetHandle(k)->GetAxis(), 1) << "handle " << k << " on a horizontal segment";
    }
}

void ExpectOrthogonalWithCentredHandles(const CQelLine& link)
{
    // Five segments join the six nodes, and each one must be horizontal or vertical.
    for (size_t k = 1; k < 6; ++k)
        EXPECT_TRUE(AxisAligned(link.GetNode(k - 1)->GetPosition(), link.GetNode(k)->GetPosition())) << "segment " << k;
    // Hidden handles are skipped, since they may keep the construction position rather than sit on
    // their segment.
    for (int k = 1; k <= 3; ++k)
    {
        if (link.GetHandle(k)->IsHighlighted())
            ExpectOnMidpoint(link, k);
    }
}

TEST(Routing, RandomEndsGiveAxisAlignedSegmentsAndCentredHandles)
{
    // A fixed seed gives the same sequence of cases on every run, so a failing case number can be
    // reproduced.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> coord(-500, 4500);
    std::uniform_int_distribution<int> drag(-300, 300);
    const int types[] = {IN, OUT, LOOSE};
    for (int i = 0; i < 3000; ++i)
    {
        const int t0 = types[random() % 3];
        const int t5 = types[random() % 3];
        // This matches the "two inputs" example, where no node moves and every handle stays
        // hidden.
        if (t0 == IN && t5 == IN)
            continue;  // nothing is routed
        const wxPoint p0(coord(random), coord(random) % 3000);
        // Every seventh case puts p5 straight above or below p0. That layout forced a detour in
        // the examples.
        const wxPoint p5 = i % 7 == 0 ? wxPoint(p0.x, coord(random)) : wxPoint(coord(random), coord(random));
        auto link = MakeLink(p0, t0, p5, t5);
        link->Route();
        SCOPED_TRACE(::testing::Message() << "case " << i << " types " << t0 << "," << t5);
        ExpectOrthogonalWithCentredHandles(*link);
        // Routing must leave both ends where they were made.
        EXPECT_EQ(link->GetNode(0)->GetPosition(), p0);
        EXPECT_EQ(link->GetNode(5)->GetPosition(), p5);

        // Then the user drags a shown handle and the canvas re-centres.
        std::vector<int> shown;
        for (int k = 1; k <= 3; ++k)
        {
            if (link->GetHandle(k)->IsHighlighted())
                shown.push_back(k);
        }
        if (shown.empty())
            continue;
        // The drag is chosen only among shown handles, since hidden ones are not offered to the
        // user.
        CNode* handle = link->GetHandle(shown[random() % shown.size()]);
        handle->MoveTo(handle->GetPosition() + wxPoint(drag(random), drag(random)));
        // Re-centring for the dragged handle must keep every segment orthogonal and every shown
        // handle on its midpoint.
        link->CenterHandles(handle);
        ExpectOrthogonalWithCentredHandles(*link);
        // Stops at the first failing case, so one fault is not reported thousands of times.
        if (HasFailure())
            return;
    }
}

}  // namespace
