// Links: construction (new and loaded), destruction, hit tests, rectangle
// tests, bounds, moves, detaching, end pins and the node record.
#include "graph_fakes.h"

#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQelLine.h"
#include "graph/LineWalker.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>
#include <wx/mstream.h>

using kvgraph::NodeSet;
using kvgraph::Registry;

namespace
{

// Only its address is used, as an owner tag for nodes; the value is never read.
int kDocument = 0;

// Makes a link-type node on the heap and marks it as a link end; CQelLine receives it, and the
// tests never delete it themselves.
CNode* NewEnd(wxPoint p)
{
    CNode* node = new CNode(p, NODE_TYPE_LINK, nullptr, "");
    node->SetLinkEnd();
    return node;
}

// Builds a new link from two fresh ends. The owner defaults to null, which is what the tests that
// ignore documents want.
std::unique_ptr<CQelLine> NewLink(wxPoint start, wxPoint end, const void* owner = nullptr)
{
    return std::unique_ptr<CQelLine>(new CQelLine(NewEnd(start), NewEnd(end), owner));
}

// A loaded link with all six points given (types 3).
std::unique_ptr<CQelLine> LoadedLink(const std::vector<wxPoint>& points)
{
    // Uses the constructor that takes an array of stored slots, so every point is given and
    // nothing has to be rebuilt.
    CNode* slots[6];
    for (int i = 0; i < 6; ++i)
        slots[i] = new CNode(points[i], NODE_TYPE_LINK, nullptr, "");
    return std::unique_ptr<CQelLine>(new CQelLine(slots, 6));
}

// Collects the six node positions in order, so that a whole link can be compared against one
// expected vector.
std::vector<wxPoint> Positions(const CQelLine& link)
{
    std::vector<wxPoint> result;
    for (CNode* node : link.GetNodes())
        result.push_back(node->GetPosition());
    return result;
}

// The registry is shared by every test through Registry(). Each test must therefore leave it with
// the count it found and in a consistent state; this catches nodes a link left registered.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override { m_baseline = Registry().GetRegisteredCount(); }
    void TearDown() override
    {
        EXPECT_EQ(Registry().GetRegisteredCount(), m_baseline);
        EXPECT_TRUE(Registry().CheckConsistency());
    }
    size_t m_baseline = 0;
};

// ---------------------------------------------------------------- construction

TEST_F(LinkTest, NewLinkAtOnePoint)
{
    // Both ends lie on one point, so every node and handle should collapse onto it.
    auto link = NewLink(wxPoint(100, 100), wxPoint(100, 100), &kDocument);
    ASSERT_EQ(link->GetNodes().size(), 6u);
    for (CNode* node : link->GetNodes())
    {
        EXPECT_EQ(node->GetPosition(), wxPoint(100, 100));
        EXPECT_EQ(node->GetOwner(), &kDocument);
    }
    // Handle k spans nodes k and k+1, starts with axis 0, is not highlighted, is registered and
    // takes the link's owner.
    for (int k = 1; k <= 3; ++k)
    {
        CAdjustNode* handle = link->GetHandle(k);
        EXPECT_EQ(handle->GetPosition(), wxPoint(100, 100));
        EXPECT_FALSE(handle->IsHighlighted());
        EXPECT_EQ(handle->GetAxis(), 0);
        EXPECT_EQ(handle->GetType(), NODE_TYPE_HANDLE);
        EXPECT_EQ(handle->GetBefore(), link->GetNode(k));
        EXPECT_EQ(handle->GetAfter(), link->GetNode(k + 1));
        EXPECT_TRUE(Registry().IsRegistered(handle));
        EXPECT_EQ(handle->GetOwner(), &kDocument);
    }
    // A new link starts with reroute on; a loaded one starts with it off (see the next test).
    EXPECT_TRUE(link->GetReroute());
    EXPECT_FALSE(link->IsSelected());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->GetKind(), DRAW_KIND_LINK);
    EXPECT_EQ(link->GetEndColour(), wxColour(0, 255, 0));
    EXPECT_EQ(link->GetHandleColour(), wxColour(255, 255, 0));
    EXPECT_EQ(link->GetMediaType().mainType, 0);
    EXPECT_EQ(link->GetMediaType().subType, 0);
    // Ends registered, bends never.
    for (size_t i = 0; i < 6; ++i)
    {
        // Only slots 0 and 5 are ends, and only they are registered.
        const bool end = i == 0 || i == 5;
        EXPECT_EQ(Registry().IsRegistered(link->GetNode(i)), end) << i;
        EXPECT_EQ(link->GetNode(i)->IsLinkEnd(), end) << i;
    }
}

// Bends 1 to 4 lie at 1/16, 1/8, 1/4 and 1/2 of the way from start to end: (160, 80) gives (10,
// 5), (20, 10), (40, 20) and (80, 40). Division truncates toward zero: (15, 7) gives (0, 0), (1,
// 0), (3, 1), (7, 3), and (-15, -7) gives the same points with the signs flipped, not rounded
// down.
TEST_F(LinkTest, BendsAtASixteenthAnEighthAQuarterAndAHalf)
{
    struct Case
    {
        wxPoint start, end;
        std::vector<wxPoint> nodes;
    };
    const Case cases[] = {
        {{0, 0}, {160, 80}, {{0, 0}, {10, 5}, {20, 10}, {40, 20}, {80, 40}, {160, 80}}},
        {{0, 0}, {15, 7}, {{0, 0}, {0, 0}, {1, 0}, {3, 1}, {7, 3}, {15, 7}}},
        {{0, 0}, {-15, -7}, {{0, 0}, {0, 0}, {-1, 0}, {-3, -1}, {-7, -3}, {-15, -7}}},
    };
    for (const Case& c : cases)
    {
        // A new link and a loaded one from slots 0 and 5 give the same bends.
        auto fresh = NewLink(c.start, c.end);
        EXPECT_EQ(Positions(*fresh), c.nodes);
        // Slots 1 to 4 are null, so the loaded constructor has to rebuild the bends from slots 0
        // and 5 alone.
        CNode* slots[6] = {new CNode(c.start, 3, nullptr, ""), nullptr, nullptr, nullptr, nullptr,
                           new CNode(c.end, 3, nullptr, "")};
        CQelLine loaded(slots, 6);
        EXPECT_EQ(Positions(loaded), c.nodes);
        EXPECT_FALSE(loaded.GetReroute());
    }
}

TEST_F(LinkTest, LoadedLinkFromPartialSlots)
{
    struct Case
    {
        const char* name;
        std::vector<int> present;  // slots given, at (10 * slot, slot), type 1 at slot 0 else 3
        uint8_t count;
        std::vector<wxPoint> nodes;
        bool lastIsEnd;
    };
    // In "ends only", the ends (0, 0) and (50, 5) give bends at 50/16 = 3, 50/8 = 6, 50/4 = 12 and
    // 50/2 = 25 on x, and 0, 0, 1, 2 on y. Eight stored points keep the first five and the last
    // one.
    const Case cases[] = {
        {"all six kept", {0, 1, 2, 3, 4, 5}, 6, {{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}}, true},
        {"ends only", {0, 5}, 6, {{0, 0}, {3, 0}, {6, 0}, {12, 1}, {25, 2}, {50, 5}}, true},
        {"a record of four: the last stored node is no end",
         {0, 1, 2, 3}, 6, {{0, 0}, {2, 0}, {5, 0}, {10, 1}, {20, 2}, {30, 3}}, false},
        {"eight stored points keep six", {0, 1, 2, 3, 4, 5, 6, 7}, 8,
         {{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}, {70, 7}}, true},
        {"a single point still gives six", {0}, 1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, false},
        {"nothing at all", {}, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Null slots mark the points the record lacks; `count` may be smaller or larger than six.
        std::vector<CNode*> slots(c.count, nullptr);
        for (int i : c.present)
            slots[i] = new CNode(wxPoint(10 * i, i), i == 0 ? 1 : 3, nullptr, "");
        CQelLine link(slots.data(), c.count, &kDocument);
        ASSERT_EQ(link.GetNodes().size(), 6u);
        EXPECT_EQ(Positions(link), c.nodes);
        // With no slot given at all, node 0 comes from nothing, so its checks are skipped.
        if (!c.present.empty())
        {
            EXPECT_TRUE(link.GetNode(0)->IsLinkEnd());
            EXPECT_EQ(link.GetNode(0)->GetType(), 1);  // stored types are kept
            EXPECT_TRUE(Registry().IsRegistered(link.GetNode(0)));
        }
        // Node 5 is a link end, and registered, exactly in the cases marked lastIsEnd; otherwise
        // only node 0 is.
        EXPECT_EQ(link.GetNode(5)->IsLinkEnd(), c.lastIsEnd);
        EXPECT_EQ(Registry().IsRegistered(link.GetNode(5)), c.lastIsEnd);
        for (int k = 1; k <= 4; ++k)
            EXPECT_FALSE(Registry().IsRegistered(link.GetNode(k)));
        for (CNode* node : link.GetNodes())
            EXPECT_EQ(node->GetOwner(), &kDocument);
        // The handles of a loaded link all start at node 0.
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(link.GetHandle(k)->GetPosition(), link.GetNode(0)->GetPosition());
    }
}

// ---------------------------------------------------------------- destruction

TEST_F(LinkTest, DestructionUnregistersEveryNodeAndFreesThePins)
{
    NodeSet pins;
    CNode* out = pins.Pin(100, 100, 1);
    CNode* in = pins.Pin(300, 100, 0);
    const size_t before = Registry().GetRegisteredCount();

    // A raw pointer, so that the test can delete the link at a chosen moment and measure what the
    // deletion does to the registry.
    CQelLine* link = new CQelLine(NewEnd(wxPoint(101, 101)), NewEnd(wxPoint(299, 99)));
    // The pointers are copied before the delete so they can still be looked up afterwards. They
    // are only compared as addresses, never dereferenced.
    std::vector<CNode*> points(link->GetNodes().begin(), link->GetNodes().end());
    for (int k = 1; k <= 3; ++k)
        points.push_back(link->GetHandle(k));
    // Five new entries: two ends and three handles. The four bends are never registered.
    EXPECT_EQ(Registry().GetRegisteredCount(), before + 5);
    // Each end lies within reach of a pin: (101, 101) near `out` at (100, 100), and (299, 99) near
    // `in` at (300, 100).
    Registry().RelinkAll();
    ASSERT_EQ(Registry().GetConnectedNode(out), link->GetNode(0));
    ASSERT_EQ(Registry().GetConnectedNode(in), link->GetNode(5));

    delete link;
    EXPECT_EQ(Registry().GetRegisteredCount(), before);
    // The check reads every registered node: under AddressSanitizer an entry
    // left for a freed node fails it. The lists are compared by address.
    EXPECT_TRUE(Registry().CheckConsistency());
    for (CNode* gone : points)
        EXPECT_FALSE(Registry().IsListedAnywhere(gone));
    // Deleting the link has to empty the pins' lists, or a later end could not take them.
    EXPECT_EQ(Registry().GetListSize(out), 0u);
    EXPECT_EQ(Registry().GetListSize(in), 0u);

    // A new link end released on either pin is accepted.
    auto again = NewLink(wxPoint(100, 100), wxPoint(302, 100));
    EXPECT_TRUE(Registry().Relink(again->GetNode(0)));
    EXPECT_TRUE(Registry().Relink(again->GetNode(5)));
    EXPECT_EQ(Registry().GetConnectedNode(in), again->GetNode(5));
    EXPECT_EQ(Registry().GetConnectedNode(out), again->GetNode(0));
}

// ---------------------------------------------------------------- pins at the ends

TEST_F(LinkTest, FirstAndLastPinAndDetach)
{
    NodeSet pins;
    CNode* out = pins.Pin(0, 0, 1);
    CNode* in = pins.Pin(200, 0, 0);
    auto link = NewLink(wxPoint(0, 0), wxPoint(200, 0));
    // The ends are not attached until a relink runs, so neither end has a pin yet.
    EXPECT_EQ(link->GetFirstPin(), nullptr);
    EXPECT_EQ(link->GetLastPin(), nullptr);
    Registry().RelinkAll();
    EXPECT_EQ(link->GetFirstPin(), out->GetPin());
    EXPECT_EQ(link->GetLastPin(), in->GetPin());

    // Detaching node 0 releases only the first pin. The last end stays attached, and `out` becomes
    // free for another link.
    link->DetachNode(link->GetNode(0));
    EXPECT_EQ(link->GetFirstPin(), nullptr);
    EXPECT_EQ(link->GetLastPin(), in->GetPin());
    EXPECT_EQ(Registry().GetListSize(out), 0u);
    auto other = NewLink(wxPoint(1, 1), wxPoint(50, 50));
    EXPECT_TRUE(Registry().Relink(other->GetNode(0)));
    EXPECT_EQ(Registry().GetConnectedNode(out), other->GetNode(0));

    // Given nullptr, DetachNode is seen below to release the last end's pin as well.
    link->DetachNode(nullptr);
    EXPECT_EQ(link->GetLastPin(), nullptr);
    EXPECT_EQ(Registry().GetListSize(in), 0u);
}

// ---------------------------------------------------------------- hit tests

// The link is hit where some walked pixel of one of its segments lies
// within 2 pixels on each axis.
bool WalkedHit(const CQelLine& link, wxPoint p)
{
    // The reference used to check HitTest: segment k runs from node k-1 to node k, and WalkLine's
    // result is taken as whether the predicate held for some pixel of that segment.
    for (size_t k = 1; k < 6; ++k)
    {
        const wxPoint a = link.GetNode(k - 1)->GetPosition();
        const wxPoint b = link.GetNode(k)->GetPosition();
        if (WalkLine(a.x, a.y, b.x, b.y, [p](int x, int y) { return std::abs(p.x - x) <= 2 && std::abs(p.y - y) <= 2; }))
            return true;
    }
    return false;
}

// HitTest must match WalkedHit at every point of a grid that goes 5 px past the 0 to 60 coordinate
// range, so misses beyond the tolerance are covered too. The fixed seed makes the 40 links
// repeatable, and every fourth link has a zero-length segment.
TEST_F(LinkTest, HitTestMatchesTheLineWalkAroundRandomLinks)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coord(0, 60);
    for (int i = 0; i < 40; ++i)
    {
        std::vector<wxPoint> points;
        for (int k = 0; k < 6; ++k)
            points.push_back(wxPoint(coord(random), coord(random)));
        if (i % 4 == 0)
            points[2] = points[3];  // a segment of length 0
        auto link = LoadedLink(points);
        int hits = 0;
        for (int x = -5; x <= 65; ++x)
        {
            for (int y = -5; y <= 65; ++y)
            {
                const bool expected = WalkedHit(*link, wxPoint(x, y));
                hits += expected;
                ASSERT_EQ(link->HitTest(wxPoint(x, y)), expected) << "link " << i << " at " << x << "," << y;
            }
        }
        // Guards against a test that passes only because both sides always say no.
        EXPECT_GT(hits, 0);
    }
}

// The last segment runs from (10, 10) to (20, 10), and its far end is not walked, so the nearest
// pixel is (19, 10). That makes (21, 10) a hit (2 away) and (22, 10) a miss (3 away). Vertically,
// (15, 12) is 2 away and hit, while (15, 13) is missed.
TEST_F(LinkTest, HitTestToleranceAndTheExcludedFarEnd)
{
    auto link = LoadedLink({{10, -60}, {10, -50}, {10, -40}, {10, -30}, {10, 10}, {20, 10}});
    struct Case
    {
        wxPoint point;
        bool hit;
    };
    const Case cases[] = {
        {{15, 12}, true}, {{21, 10}, true}, {{15, 13}, false}, {{22, 10}, false},
        {{12, -45}, true}, {{13, -45}, false}, {{500, 500}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link->HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
    auto dot = NewLink(wxPoint(5, 5), wxPoint(5, 5));
    EXPECT_FALSE(dot->HitTest(wxPoint(5, 5)));  // no segment has a pixel
}

TEST_F(LinkTest, HitTestNodeFindsEndsBeforeHandlesAndSkipsBends)
{
    // Handle 2 is placed close to end 0, so one probe is within reach of both.
    auto link = NewLink(wxPoint(0, 0), wxPoint(100, 0));
    link->GetHandle(2)->SetPosition(3, 3);  // hidden, near the start end
    link->GetHandle(3)->SetPosition(60, 40);
    CNode* found = nullptr;
    // (2, 2) lies near both end 0 and handle 2. The end wins, so ends are tested before handles.
    EXPECT_TRUE(link->HitTestNode(wxPoint(2, 2), &found));
    EXPECT_EQ(found, link->GetNode(0));
    // (7, 7) is out of the end's reach but within handle 2's.
    EXPECT_TRUE(link->HitTestNode(wxPoint(7, 7), &found));
    EXPECT_EQ(found, link->GetHandle(2));
    EXPECT_TRUE(link->HitTestNode(wxPoint(64, 44), &found));
    EXPECT_EQ(found, link->GetHandle(3));
    EXPECT_TRUE(link->HitTestNode(wxPoint(96, 4), &found));
    EXPECT_EQ(found, link->GetNode(5));

    // Bends (type 3) are skipped; a bend of another type is tested.
    found = nullptr;
    const wxPoint bend = link->GetNode(4)->GetPosition();  // (50, 0)
    EXPECT_FALSE(link->HitTestNode(bend, &found));
    EXPECT_EQ(found, nullptr);
    // With a type other than 3, the same node is tested and found.
    link->GetNode(4)->SetType(NODE_TYPE_OUTPUT);
    EXPECT_TRUE(link->HitTestNode(bend, &found));
    EXPECT_EQ(found, link->GetNode(4));
}

// ---------------------------------------------------------------- rectangles

TEST_F(LinkTest, IntersectsSamplesEverySegmentButNotTheFarEnd)
{
    // The first segment has length 0. The real segments run
    // (0,0)-(50,0)-(50,100)-(100,100)-(120,110).
    auto link = LoadedLink({{0, 0}, {0, 0}, {50, 0}, {50, 100}, {100, 100}, {120, 110}});
    struct Case
    {
        wxRect rect;
        bool expected;
    };
    // (25, 0) lies on the first real segment. The 5x5 box just below it misses. (49, 50, 3, 1)
    // covers x = 50 on the vertical segment, while (51, 50, 3, 3) starts past it. A zero-size
    // rectangle never intersects, even on a sampled pixel.
    const Case cases[] = {
        {{120, 110, 1, 1}, false},  // the far end's own pixel
        {{119, 110, 1, 1}, true},   // the last sample before it, rounded
        {{25, 0, 1, 1}, true},      {{25, 1, 5, 5}, false},   {{49, 50, 3, 1}, true},
        {{51, 50, 3, 3}, false},    {{-50, -50, 300, 300}, true}, {{1000, 1000, 5, 5}, false},
        {{25, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link->Intersects(c.rect), c.expected)
            << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;

    auto dot = NewLink(wxPoint(7, 7), wxPoint(7, 7));
    // A link whose points all coincide has no sample to hit.
    EXPECT_FALSE(dot->Intersects(wxRect(0, 0, 20, 20)));
}

TEST_F(LinkTest, BoundingRectangle)
{
    struct Case
    {
        std::vector<wxPoint> nodes;
        wxRect rect;
    };
    // A 5 px margin surrounds every node except node 0. (0,0)-(100,100) gives x from -5 to 105, a
    // width of 111. In the third case x runs from -45 to 0 (width 46) and y from 0 to 35 (height
    // 36), so node 0 gets no margin.
    const Case cases[] = {
        {{{0, 0}, {0, 0}, {50, 0}, {50, 100}, {100, 100}, {100, 100}}, {-5, -5, 111, 111}},
        {{{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}}, {95, 95, 11, 11}},
        // The first segment is not enlarged.
        {{{0, 0}, {-40, 30}, {-40, 30}, {-40, 30}, {-40, 30}, {-40, 30}}, {-45, 0, 46, 36}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadedLink(c.nodes)->GetBoundingRect(), c.rect);
}

// ---------------------------------------------------------------- moves

TEST_F(LinkTest, MoveByMovesALooseLinkOnceAndAConnectedOneNever)
{
    auto link = NewLink(wxPoint(0, 0), wxPoint(160, 80));
    // Routed first, so that the positions compared below are the routed ones.
    link->Route();
    const std::vector<wxPoint> nodes = Positions(*link);
    std::vector<wxPoint> handles;
    for (int k = 1; k <= 3; ++k)
        handles.push_back(link->GetHandle(k)->GetPosition());

    // A connected link ignores MoveBy entirely.
    link->SetConnected(true);
    link->MoveBy(5, 0);
    EXPECT_EQ(Positions(*link), nodes);

    // A loose link shifts every node and handle by exactly the offset. Moving any of them twice
    // would show up here.
    link->SetConnected(false);
    link->MoveBy(5, -2);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(link->GetNode(i)->GetPosition(), nodes[i] + wxPoint(5, -2)) << i;
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(link->GetHandle(k)->GetPosition(), handles[k - 1] + wxPoint(5, -2)) << k;
}

TEST_F(LinkTest, SelectionAndRerouteFlags)
{
    auto link = NewLink(wxPoint(0, 0), wxPoint(0, 0));
    // The flags are set through the CDrawObject base and read back through the link.
    CDrawObject& object = *link;
    object.SetSelected(true);
    object.SetReroute(false);
    EXPECT_TRUE(link->IsSelected());
    EXPECT_FALSE(link->GetReroute());
}

// ---------------------------------------------------------------- the node record

TEST_F(LinkTest, WriteNodesGivesXYAndTypeLittleEndian)
{
    // The point (-1, 0x01020304) checks both sign and byte order: -1 becomes four 0xff bytes, and
    // 0x01020304 becomes 4, 3, 2, 1.
    auto link = LoadedLink({{1, 2}, {-1, 0x01020304}, {0, 0}, {0, 0}, {0, 0}, {7, 8}});
    // The expected bytes show NODE_TYPE_OUTPUT written as 1. The other nodes keep type 3.
    link->GetNode(0)->SetType(NODE_TYPE_OUTPUT);
    wxMemoryOutputStream out;
    link->WriteNodes(out);
    // 12 bytes per node: x, y and type, each a 32-bit little-endian value.
    ASSERT_EQ(out.GetLength(), 6 * 12);
    std::vector<unsigned char> bytes(72);
    out.CopyTo(bytes.data(), bytes.size());
    const std::vector<unsigned char> first(bytes.begin(), bytes.begin() + 24);
    const std::vector<unsigned char> expected = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                                 0xff, 0xff, 0xff, 0xff, 4, 3, 2, 1, 3, 0, 0, 0};
    EXPECT_EQ(first, expected);
    // The last node starts at byte 60, with its y at 64 and its type at 68.
    EXPECT_EQ(bytes[60], 7);
    EXPECT_EQ(bytes[64], 8);
    EXPECT_EQ(bytes[68], 3);
}

}  // namespace
