// Pin nodes, link nodes and segment handles: hit and reach boundaries,
// labels, constrained handle drags.
#include "graph_fakes.h"

#include "graph/CAdjustNode.h"
#include "graph/CNode.h"

#include <gtest/gtest.h>
#include <memory>

using kvgraph::FakePin;

namespace
{

// Exposes the label placement fields the drawing uses.
class ProbeNode : public CNode
{
public:
    using CNode::CNode;
    // Reads the two fields that place a pin label beside the node: the label's left edge is the
    // node's x plus the offset plus the factor times the label width.
    int32_t LabelOffset() const { return m_labelOffset; }
    int32_t LabelWidthFactor() const { return m_labelWidthFactor; }
};

TEST(NodeHitTest, FourPixelReachOnEachAxis)
{
    struct Case
    {
        wxPoint point;
        bool hit;
    };
    // The four points four pixels off the centre on both axes hit, as does the centre. Five pixels
    // off on either axis misses, even when the other axis is inside. So the reach is a 9 by 9
    // square around the node.
    const Case cases[] = {
        {{96, 46}, true},   {{104, 54}, true},  {{104, 46}, true},  {{100, 50}, true},
        {{95, 50}, false},  {{105, 50}, false}, {{100, 55}, false}, {{100, 45}, false},
        {{95, 45}, false},  {{104, 55}, false},
    };
    CNode node(wxPoint(100, 50), NODE_TYPE_LINK, nullptr, "");
    for (const Case& c : cases)
        EXPECT_EQ(node.HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
    // The bounding rectangle is smaller than the reach: it spans two pixels each side of the
    // position, 98 to 102 and 48 to 52.
    EXPECT_EQ(node.GetBoundingRect(), wxRect(98, 48, 5, 5));
}

TEST(NodeHitTest, FollowsEveryKindOfMove)
{
    CNode node(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    node.SetPosition(50, 60);
    EXPECT_TRUE(node.HitTest(wxPoint(54, 64)));
    EXPECT_FALSE(node.HitTest(wxPoint(0, 0)));
    // MoveBy adds to the position that SetPosition left: (50-10, 60+5) is (40, 65). GetPositionPtr
    // then reads x first and y second.
    node.MoveBy(-10, 5);
    EXPECT_EQ(node.GetPosition(), wxPoint(40, 65));
    EXPECT_EQ(node.GetPositionPtr()[0], 40);
    EXPECT_EQ(node.GetPositionPtr()[1], 65);
    node.MoveTo(wxPoint(-7, -9));
    // (-11, -5) is four pixels off (-7, -9) on each axis, so the reach moves along with MoveTo.
    // The bounding rectangle starts two pixels up and left, at (-9, -11).
    EXPECT_TRUE(node.HitTest(wxPoint(-11, -5)));
    EXPECT_EQ(node.GetBoundingRect(), wxRect(-9, -11, 5, 5));
}

TEST(NodeCanConnect, ExactlyOnePinWithinReachAndSameOwner)
{
    FakePin pin(QEL_PIN_OUTPUT);
    int docA = 0, docB = 0;
    struct Case
    {
        const char* name;
        bool firstHasPin, secondHasPin;
        wxPoint offset;
        const void* secondOwner;
        bool expected;
    };
    // A connection needs exactly one pin among the two nodes, both offsets within four pixels, and
    // the same owner. The reach is the one the hit test uses, so 4,4 connects and 5 on either axis
    // does not. Two pins, no pin, or another owner fail even on the same spot.
    const Case cases[] = {
        {"pin and end at 4,4", true, false, {4, 4}, &docA, true},
        {"pin and end at -4,-4", true, false, {-4, -4}, &docA, true},
        {"pin and end at 5,0", true, false, {5, 0}, &docA, false},
        {"pin and end at 0,-5", true, false, {0, -5}, &docA, false},
        {"end and pin", false, true, {3, -2}, &docA, true},
        {"two pins on one spot", true, true, {0, 0}, &docA, false},
        {"two link nodes on one spot", false, false, {0, 0}, &docA, false},
        {"other document", true, false, {0, 0}, &docB, false},
    };
    for (const Case& c : cases)
    {
        // The owners are only compared by address; docA and docB are ints used as two distinct
        // pointers.
        CNode first(wxPoint(100, 100), 1, c.firstHasPin ? &pin : nullptr, "");
        CNode second(wxPoint(100, 100) + c.offset, 3, c.secondHasPin ? &pin : nullptr, "");
        first.SetOwner(&docA);
        second.SetOwner(c.secondOwner);
        EXPECT_EQ(first.CanConnect(second), c.expected) << c.name;
        // Each case is checked in both orders, so the rule must not depend on which node asks.
        EXPECT_EQ(second.CanConnect(first), c.expected) << c.name << " (reversed)";
    }
}

TEST(NodeLabel, OneBlankEachSideAndPlaceholderForEmptyName)
{
    struct Case
    {
        std::string name;
        std::string label;
    };
    // The name gets one blank on each side as it is, so blanks already in it are kept: " out "
    // becomes two blanks each side. An empty name becomes a placeholder.
    const Case cases[] = {
        {"", " Undefined Pin Name "},
        {"in", " in "},
        {" out ", "  out  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNode(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, c.name).GetLabel(), c.label);
}

TEST(NodeLabel, OffsetAndWidthFactorFollowPinDirection)
{
    struct Case
    {
        int32_t direction;
        int32_t offset;
        int32_t factor;
    };
    // Only an input flips the label to the left: offset -6 and factor -1 end a 40 pixel label at
    // 194, six pixels left of the node. An output, or an unknown direction such as 7, starts it
    // six pixels right, at 206.
    const Case cases[] = {{QEL_PIN_INPUT, -6, -1}, {QEL_PIN_OUTPUT, 6, 0}, {7, 6, 0}};
    for (const Case& c : cases)
    {
        FakePin pin(c.direction);
        ProbeNode node(wxPoint(200, 0), c.direction, &pin, "p");
        EXPECT_EQ(node.LabelOffset(), c.offset) << c.direction;
        EXPECT_EQ(node.LabelWidthFactor(), c.factor) << c.direction;
        // Left edge of a 40 pixel label: 154 for an input, 206 otherwise.
        EXPECT_EQ(200 + node.LabelOffset() + node.LabelWidthFactor() * 40, c.direction == 0 ? 154 : 206);
        // HasPin and GetPin reflect the pin pointer handed to the constructor.
        EXPECT_TRUE(node.HasPin());
        EXPECT_EQ(node.GetPin(), &pin);
    }
    ProbeNode plain(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    EXPECT_FALSE(plain.HasPin());
    EXPECT_EQ(plain.GetPin(), nullptr);
}

TEST(NodeState, FreshNodeAndAccessors)
{
    CNode node(wxPoint(1, 2), NODE_TYPE_LINK, nullptr, "");
    EXPECT_FALSE(node.IsHighlighted());
    EXPECT_FALSE(node.IsLinkEnd());
    EXPECT_EQ(node.GetCounter(), 0u);
    EXPECT_EQ(node.GetOwner(), nullptr);
    // Calling SetLinkEnd twice leaves it set, so it marks the node rather than toggling it.
    node.SetLinkEnd();
    node.SetLinkEnd();
    EXPECT_TRUE(node.IsLinkEnd());
    node.SetType(NODE_TYPE_OUTPUT);
    EXPECT_EQ(node.GetType(), NODE_TYPE_OUTPUT);
    node.SetHighlight(true);
    EXPECT_TRUE(node.IsHighlighted());
}

TEST(NodeCounter, ReadsThePinOnlyWhenThereIsOne)
{
    // The byte count is larger than 32 bits, so the counter has to keep the pin's full 64-bit
    // value.
    FakePin pin(QEL_PIN_OUTPUT, 1, 1234567890123ULL);
    CNode pinNode(wxPoint(0, 0), 1, &pin, "x");
    pinNode.UpdateCounter();
    EXPECT_EQ(pinNode.GetCounter(), 1234567890123ULL);
    // UpdateCounter reads the pin again on each call, so a later change on the pin shows up after
    // the next update.
    pin.m_bytes = 5;
    pinNode.UpdateCounter();
    EXPECT_EQ(pinNode.GetCounter(), 5u);

    CNode plain(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    plain.UpdateCounter();
    EXPECT_EQ(plain.GetCounter(), 0u);
}

// A handle between two link nodes; returns the three positions after `act`.
struct HandleRig
{
    CNode before{wxPoint(50, 60), NODE_TYPE_LINK, nullptr, ""};
    CNode after{wxPoint(50, 100), NODE_TYPE_LINK, nullptr, ""};
    // before and after are declared ahead of handle, so they are constructed first and the handle
    // receives their addresses.
    CAdjustNode handle;
    explicit HandleRig(int axis) : handle(wxPoint(50, 80), &before, &after, axis) {}
};

TEST(HandleDrag, MovesAlongItsAxisAndDragsItsSegment)
{
    struct Case
    {
        const char* name;
        int axis;
        int op;  // 0 MoveTo(target), 1 MoveBy(d), 2 MoveSelfBy(d), 3 SetPosition(target)
        wxPoint arg;
        wxPoint handle, before, after;
    };
    // Axis 0 limits the handle to x; any non-zero axis limits it to y. MoveTo keeps only the
    // allowed coordinate, and both ends of the segment shift by the same amount. MoveBy moves the
    // handle by both deltas but shifts the ends only along the axis: (3, 7) on y moves them by 7.
    // MoveSelfBy and SetPosition move the handle alone.
    const Case cases[] = {
        {"MoveTo along x", 0, 0, {70, 95}, {70, 80}, {70, 60}, {70, 100}},
        {"MoveTo along y", 1, 0, {70, 95}, {50, 95}, {50, 75}, {50, 115}},
        {"MoveTo along y, any non-zero axis", -3, 0, {70, 95}, {50, 95}, {50, 75}, {50, 115}},
        {"MoveBy along x", 0, 1, {3, 7}, {53, 87}, {53, 60}, {53, 100}},
        {"MoveBy along y", 1, 1, {3, 7}, {53, 87}, {50, 67}, {50, 107}},
        {"MoveSelfBy", 0, 2, {3, 7}, {53, 87}, {50, 60}, {50, 100}},
        {"SetPosition", 1, 3, {9, 11}, {9, 11}, {50, 60}, {50, 100}},
    };
    for (const Case& c : cases)
    {
        HandleRig rig(c.axis);
        EXPECT_EQ(rig.handle.GetType(), NODE_TYPE_HANDLE);
        EXPECT_FALSE(rig.handle.HasPin());
        EXPECT_EQ(rig.handle.GetBefore(), &rig.before);
        EXPECT_EQ(rig.handle.GetAfter(), &rig.after);
        CNode& asNode = rig.handle;  // drags reach handles through CNode
        switch (c.op)
        {
        case 0: asNode.MoveTo(c.arg); break;
        case 1: asNode.MoveBy(c.arg.x, c.arg.y); break;
        case 2: rig.handle.MoveSelfBy(c.arg.x, c.arg.y); break;
        default: asNode.SetPosition(c.arg); break;
        }
        EXPECT_EQ(rig.handle.GetPosition(), c.handle) << c.name;
        EXPECT_EQ(rig.before.GetPosition(), c.before) << c.name;
        EXPECT_EQ(rig.after.GetPosition(), c.after) << c.name;
        // The hit test follows the handle to its new position after every kind of move.
        EXPECT_TRUE(rig.handle.HitTest(c.handle)) << c.name;
    }
}

}  // namespace
