// The connection registry: attaching link ends to pin nodes, moving attached
// nodes together, removal, look-ups, and its grid under every kind of move.
#include "graph_fakes.h"

#include "graph/CNodeManager.h"

#include <gtest/gtest.h>
#include <random>

using kvgraph::NodeSet;
using kvgraph::Registry;

namespace
{

// A fresh NodeSet is made for every test. TearDown destroys it before comparing the registry's
// count with the baseline, so every node made through Nodes() must leave the shared registry when
// it goes.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_baseline = Registry().GetRegisteredCount(); }
    void TearDown() override
    {
        EXPECT_TRUE(Registry().CheckConsistency());
        m_nodes.reset();
        EXPECT_EQ(Registry().GetRegisteredCount(), m_baseline);
        EXPECT_TRUE(Registry().CheckConsistency());
    }
    NodeSet& Nodes() { return *m_nodes; }

    std::unique_ptr<NodeSet> m_nodes{new NodeSet()};
    size_t m_baseline = 0;
};

// Only the addresses matter. A and B stand for two documents, so ownership can be compared.
int kDocA = 0;
int kDocB = 0;
const void* const A = &kDocA;
const void* const B = &kDocB;

// ---------------------------------------------------------------- Relink

struct PinSpec
{
    // `direction` is passed to NodeSet::Pin. The cases show an end attached to a direction-1 pin
    // taking type 1, and one attached to a direction-0 pin taking type 0.
    int x, y, direction;
    const void* owner;
};

struct RelinkCase
{
    const char* name;
    std::vector<PinSpec> pins;
    wxPoint end;
    const void* endOwner;
    // Whether NodeSet::End registers the new end.
    bool endRegistered;
    int occupiedPin;      // another end holds this pin first (-1: none)
    int preAttachedPin;   // the end is attached to this pin first, then moved to `end` (-1: none)
    bool handleAndEndNear;  // a handle and another loose end lie on the end
    // What Relink must return for the end under test.
    bool expected;
    int attachedPin;      // the pin the end is listed with afterwards (-1: none)
    wxPoint position;     // of the end afterwards
    int type;             // of the end afterwards
};

TEST_F(RegistryTest, RelinkCases)
{
    // Reach is under 5 px on each axis: (104, 46) snaps onto (100, 50), but (105, 50) stays put
    // with type 3. Relink returns true even when nothing attaches. It returns false only when the
    // one pin in reach is taken. The nearer free pin wins, and a tie goes to the pin registered
    // first. Pins of another document are ignored.
    const RelinkCase cases[] = {
        {"free output pin 3 px right", {{100, 50, 1, A}}, {97, 50}, A, true, -1, -1, false, true, 0, {100, 50}, 1},
        {"free input pin at 4,4", {{100, 50, 0, A}}, {104, 46}, A, true, -1, -1, false, true, 0, {100, 50}, 0},
        {"out of reach at 5", {{100, 50, 1, A}}, {105, 50}, A, true, -1, -1, false, true, -1, {105, 50}, 3},
        {"occupied pin", {{100, 50, 1, A}}, {99, 51}, A, true, 0, -1, false, false, -1, {99, 51}, 3},
        {"already attached, another free pin now in reach",
         {{100, 50, 1, A}, {130, 50, 0, A}}, {128, 50}, A, true, -1, 0, false, true, 0, {128, 50}, 1},
        {"only another document's pin", {{100, 50, 1, B}}, {100, 50}, A, true, -1, -1, false, true, -1, {100, 50}, 3},
        {"two documents on one spot, other one registered first",
         {{100, 50, 1, B}, {100, 50, 0, A}}, {101, 50}, A, true, -1, -1, false, true, 1, {100, 50}, 0},
        {"two free pins in reach: the first only", {{100, 50, 1, A}, {103, 50, 0, A}}, {101, 50}, A, true, -1, -1,
         false, true, 0, {100, 50}, 1},
        {"two free pins in reach: the nearer, registered later", {{100, 50, 1, A}, {104, 50, 0, A}}, {103, 51}, A,
         true, -1, -1, false, true, 1, {104, 50}, 0},
        {"equally near free pins: the one registered first", {{100, 50, 1, A}, {104, 50, 0, A}}, {102, 50}, A, true,
         -1, -1, false, true, 0, {100, 50}, 1},
        {"the first pin in reach is taken, a free one is in reach further", {{100, 50, 1, A}, {106, 50, 0, A}},
         {102, 50}, A, true, 0, -1, false, true, 1, {106, 50}, 0},
        {"a taken pin nearer than the only free one", {{100, 50, 1, A}, {104, 52, 0, A}}, {101, 50}, A, true, 0, -1,
         false, true, 1, {104, 52}, 0},
        {"never a handle or another end", {}, {40, 40}, A, true, -1, -1, true, true, -1, {40, 40}, 3},
        {"unregistered end", {{100, 50, 1, A}}, {100, 50}, A, false, -1, -1, false, true, -1, {100, 50}, 3},
    };
    for (const RelinkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own NodeSet, so no nodes survive into the next case.
        NodeSet nodes;
        std::vector<CNode*> pins;
        for (const PinSpec& p : c.pins)
            pins.push_back(nodes.Pin(p.x, p.y, p.direction, p.owner));
        CNode* other = nullptr;
        // The other end is relinked first, so the pin is already held when the end under test
        // arrives.
        if (c.occupiedPin >= 0)
        {
            other = nodes.End(pins[c.occupiedPin]->GetPosition().x, pins[c.occupiedPin]->GetPosition().y, A);
            ASSERT_TRUE(Registry().Relink(other));
        }
        CNode* handle = nullptr;
        CNode* looseEnd = nullptr;
        if (c.handleAndEndNear)
        {
            handle = nodes.Handle(c.end.x, c.end.y, A);
            looseEnd = nodes.End(c.end.x + 1, c.end.y, A);
        }
        CNode* end;
        // The end is attached where the pin stands, then moved away with MoveTo before the relink
        // under test. The case expects it to stay listed with its first pin.
        if (c.preAttachedPin >= 0)
        {
            const wxPoint at = pins[c.preAttachedPin]->GetPosition();
            end = nodes.End(at.x, at.y, c.endOwner, c.endRegistered);
            ASSERT_TRUE(Registry().Relink(end));
            end->MoveTo(c.end);
        }
        else
        {
            end = nodes.End(c.end.x, c.end.y, c.endOwner, c.endRegistered);
        }

        EXPECT_EQ(Registry().Relink(end), c.expected);
        EXPECT_EQ(end->GetPosition(), c.position);
        EXPECT_EQ(end->GetType(), c.type);
        CNode* expectedPin = c.attachedPin >= 0 ? pins[c.attachedPin] : nullptr;
        EXPECT_EQ(Registry().GetConnectedNode(end), expectedPin);
        EXPECT_EQ(Registry().GetListSize(end), expectedPin ? 1u : 0u);
        // Each pin must list exactly one thing: the occupying end, the end under test, or nothing.
        for (size_t i = 0; i < pins.size(); ++i)
        {
            // A pin lists this end exactly when the end is attached to it.
            const std::vector<CNode*> expectedList =
                static_cast<int>(i) == c.occupiedPin ? std::vector<CNode*>{other}
                : pins[i] == expectedPin             ? std::vector<CNode*>{end}
                                                     : std::vector<CNode*>{};
            EXPECT_EQ(Registry().GetListSize(pins[i]), expectedList.size()) << "pin " << i;
            EXPECT_EQ(Registry().GetConnectedNode(pins[i]), expectedList.empty() ? nullptr : expectedList[0]);
        }
        // Neither the handle nor the loose end may be listed, and the end under test must appear
        // in no list.
        if (handle)
        {
            EXPECT_EQ(Registry().GetListSize(handle), 0u);
            EXPECT_EQ(Registry().GetListSize(looseEnd), 0u);
            EXPECT_FALSE(Registry().IsListedAnywhere(end));
        }
        EXPECT_TRUE(Registry().CheckConsistency());
    }
}

// Relink on a node that is not a link end returns true and lists nothing.
TEST_F(RegistryTest, RelinkIgnoresNodesThatAreNotLinkEnds)
{
    CNode* pin = Nodes().Pin(10, 10, 1, A);
    CNode* handle = Nodes().Handle(10, 10, A);
    EXPECT_TRUE(Registry().Relink(handle));
    EXPECT_TRUE(Registry().Relink(pin));
    EXPECT_EQ(Registry().GetListSize(pin), 0u);
    EXPECT_EQ(Registry().GetListSize(handle), 0u);
}

TEST_F(RegistryTest, RelinkAllAttachesEveryLinkEndOnce)
{
    CNode* out = Nodes().Pin(100, 100, 1, A);
    CNode* in = Nodes().Pin(300, 100, 0, A);
    CNode* start = Nodes().End(102, 99, A);
    CNode* far = Nodes().End(297, 103, A);
    CNode* loose = Nodes().End(500, 500, A);
    CNode* handle = Nodes().Handle(100, 100, A);
    // Running it twice checks that a second pass does not list an end again: `out`'s list stays at
    // one.
    Registry().RelinkAll();
    Registry().RelinkAll();
    EXPECT_EQ(Registry().GetConnectedNode(start), out);
    EXPECT_EQ(Registry().GetConnectedNode(far), in);
    EXPECT_EQ(Registry().GetConnectedNode(out), start);
    EXPECT_EQ(Registry().GetConnectedNode(in), far);
    EXPECT_EQ(Registry().GetListSize(out), 1u);
    EXPECT_EQ(start->GetPosition(), wxPoint(100, 100));
    EXPECT_EQ(far->GetPosition(), wxPoint(300, 100));
    // The far end takes type 0 from the input pin. The loose end and the handle are left alone.
    EXPECT_EQ(far->GetType(), 0);
    EXPECT_EQ(Registry().GetListSize(loose), 0u);
    EXPECT_EQ(Registry().GetListSize(handle), 0u);
}

// A pin node's owner or type set while it is registered: look-ups and
// relinks go by what the node is now.
TEST_F(RegistryTest, PinOwnerAndTypeChangedWhileRegisteredCount)
{
    struct Case
    {
        const char* name;
        const void* newOwner;
        int newType;
        const void* endOwner;
        bool attached;
    };
    const Case cases[] = {
        {"owner changed: an end of the new owner attaches", B, 1, B, true},
        {"owner changed: an end of the old owner does not", B, 1, A, false},
        {"type changed: the end takes the new type", A, 0, A, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NodeSet nodes;
        CNode* pin = nodes.Pin(100, 50, 1, A);
        // The changes are made after NodeSet::Pin has registered the pin, so the registry must see
        // them at look-up time.
        pin->SetOwner(c.newOwner);
        pin->SetType(c.newType);
        EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(101, 50), c.newOwner), pin);
        EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(101, 50), c.newOwner == A ? B : A), nullptr);
        CNode* end = nodes.End(102, 51, c.endOwner);
        Registry().RelinkAll();
        EXPECT_EQ(Registry().GetConnectedNode(end), c.attached ? pin : nullptr);
        // An attached end takes the pin's new type; an end that is not attached keeps
        // NODE_TYPE_LINK.
        EXPECT_EQ(end->GetType(), c.attached ? c.newType : NODE_TYPE_LINK);
        EXPECT_TRUE(Registry().CheckConsistency());
    }
}

// ---------------------------------------------------------------- basic operations

TEST_F(RegistryTest, RegisterTwiceKeepsOneEntryAndItsList)
{
    CNode* pin = Nodes().Pin(0, 0, 1);
    CNode* end = Nodes().End(0, 0);
    ASSERT_TRUE(Registry().Relink(end));
    const size_t count = Registry().GetRegisteredCount();
    // Registering a node that is already registered adds no entry and keeps the node's list.
    Registry().Register(pin);
    Registry().Register(end);
    EXPECT_EQ(Registry().GetRegisteredCount(), count);
    EXPECT_EQ(Registry().GetConnectedNode(pin), end);
    EXPECT_EQ(Registry().GetConnectedNode(end), pin);
}

TEST_F(RegistryTest, UnregisteredOrEmptyNodesAreNotFound)
{
    // The last argument false leaves this end unregistered. The calls below must then do nothing
    // and return nothing, and must not disturb `empty`.
    CNode* unregistered = Nodes().End(0, 0, nullptr, false);
    CNode* empty = Nodes().End(0, 0);
    EXPECT_FALSE(Registry().IsRegistered(unregistered));
    EXPECT_EQ(Registry().GetConnectedNode(unregistered), nullptr);
    EXPECT_EQ(Registry().GetConnectedPin(unregistered), nullptr);
    EXPECT_EQ(Registry().GetConnectedNode(empty), nullptr);
    Registry().ClearConnections(unregistered);
    Registry().Unregister(unregistered);
    Registry().RemoveFromAllLists(unregistered);
    EXPECT_TRUE(Registry().IsRegistered(empty));
}

TEST_F(RegistryTest, ConnectCases)
{
    CNode* pin = Nodes().Pin(50, 50, 1, A);
    // 30 px from the pin, well outside reach.
    CNode* far = Nodes().End(80, 50, A);
    // A target that does not accept the node: true, nothing changes.
    EXPECT_TRUE(Registry().Connect(far, pin));
    EXPECT_EQ(Registry().GetListSize(far), 0u);
    EXPECT_EQ(far->GetPosition(), wxPoint(80, 50));
    // An unregistered node: true, nothing changes.
    CNode* unregistered = Nodes().End(51, 50, A, false);
    EXPECT_TRUE(Registry().Connect(unregistered, pin));
    EXPECT_EQ(unregistered->GetPosition(), wxPoint(51, 50));
    // Accepted: the node lists the target and moves onto it; the target's
    // own list is Relink's business.
    CNode* near = Nodes().End(53, 47, A);
    EXPECT_TRUE(Registry().Connect(near, pin));
    EXPECT_EQ(Registry().GetConnectedNode(near), pin);
    EXPECT_EQ(near->GetPosition(), wxPoint(50, 50));
    EXPECT_EQ(Registry().GetListSize(pin), 0u);
    // A node whose list is not empty: false.
    CNode* second = Nodes().Pin(52, 52, 0, A);
    EXPECT_FALSE(Registry().Connect(near, second));
    EXPECT_EQ(Registry().GetListSize(near), 1u);
}

// Several ends listing one pin (each connected to it): removing them one by
// one, or the pin, leaves every list mirrored and no name behind.
TEST_F(RegistryTest, SeveralEndsOnOnePinComeApartCleanly)
{
    // Both orders are tested: ends deleted one at a time, or the pin unregistered while all three
    // ends still list it.
    for (bool pinFirst : {false, true})
    {
        SCOPED_TRACE(pinFirst ? "pin unregistered first" : "ends deleted one by one");
        NodeSet nodes;
        CNode* pin = nodes.Pin(50, 50, 1, A);
        std::vector<CNode*> ends;
        for (int i = 0; i < 3; ++i)
        {
            ends.push_back(nodes.End(51, 50 + i, A));
            // Connect fills only the end's list (see ConnectCases), so the check below confirms
            // that several ends listing one pin is a consistent state.
            ASSERT_TRUE(Registry().Connect(ends.back(), pin));
        }
        ASSERT_TRUE(Registry().CheckConsistency());
        if (pinFirst)
        {
            // Unregistering the pin alone has to clear every end's list.
            Registry().Unregister(pin);
            for (CNode* end : ends)
                EXPECT_EQ(Registry().GetConnectedNode(end), nullptr);
            EXPECT_FALSE(Registry().IsListedAnywhere(pin));
            EXPECT_TRUE(Registry().CheckConsistency());
            continue;
        }
        // The middle end goes first and then the first end, so removal cannot rely on always
        // taking the tail.
        for (CNode* end : {ends[1], ends[0]})
        {
            nodes.Delete(end);
            EXPECT_TRUE(Registry().CheckConsistency());
        }
        EXPECT_EQ(Registry().GetConnectedNode(ends[2]), pin);
        Registry().ClearConnections(ends[2]);
        EXPECT_FALSE(Registry().IsListedAnywhere(pin));
        EXPECT_TRUE(Registry().CheckConsistency());
    }
}

// Counts the moves it receives.
class CountingNode : public CNode
{
public:
    using CNode::CNode;
    // Counts MoveTo calls, to prove the registry moves each attached node once instead of bouncing
    // between the two nodes' lists.
    void MoveTo(wxPoint point) override
    {
        ++moves;
        CNode::MoveTo(point);
    }
    int moves = 0;
};

TEST_F(RegistryTest, MoveNodeMovesAttachedEndsOnce)
{
    kvgraph::FakePin fakePin(QEL_PIN_OUTPUT);
    // Built by hand rather than through NodeSet so that it can be a CountingNode. That is why it
    // is registered, and later removed and freed, explicitly.
    CountingNode* pin = new CountingNode(wxPoint(10, 10), 1, &fakePin, "p");
    CountingNode* end = new CountingNode(wxPoint(11, 11), NODE_TYPE_LINK, nullptr, "");
    end->SetLinkEnd();
    Registry().Register(pin);
    Registry().Register(end);
    ASSERT_TRUE(Registry().Relink(end));
    // The relink may already have moved the end onto the pin, so the counts restart from here.
    pin->moves = end->moves = 0;

    Registry().MoveNode(pin, wxPoint(400, 300));
    EXPECT_EQ(pin->GetPosition(), wxPoint(400, 300));
    EXPECT_EQ(end->GetPosition(), wxPoint(400, 300));
    EXPECT_EQ(pin->moves, 1);
    EXPECT_EQ(end->moves, 1);
    // The look-up now finds the pin at its new spot and no longer at its old one.
    EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(400, 300), nullptr), pin);
    EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(10, 10), nullptr), nullptr);

    // Moving the end moves its pin as well (its list names the pin).
    Registry().MoveNode(end, wxPoint(5, 6));
    EXPECT_EQ(pin->GetPosition(), wxPoint(5, 6));
    EXPECT_EQ(pin->moves, 2);

    for (CNode* n : {static_cast<CNode*>(pin), static_cast<CNode*>(end)})
    {
        Registry().RemoveFromAllLists(n);
        Registry().Unregister(n);
        delete n;
    }
}

TEST_F(RegistryTest, RemoveFromAllListsThenClearConnectionsDetachesAnEnd)
{
    CNode* pin = Nodes().Pin(0, 0, 1);
    CNode* end = Nodes().End(1, 1);
    ASSERT_TRUE(Registry().Relink(end));
    // RemoveFromAllLists takes the end out of other nodes' lists only. ClearConnections then
    // empties the end's own list, and only after both steps is the pin free again.
    Registry().RemoveFromAllLists(end);
    EXPECT_EQ(Registry().GetListSize(pin), 0u);
    EXPECT_EQ(Registry().GetConnectedNode(end), pin);  // its own list stays
    EXPECT_TRUE(Registry().IsRegistered(end));
    Registry().ClearConnections(end);
    EXPECT_EQ(Registry().GetConnectedNode(end), nullptr);
    EXPECT_FALSE(Registry().IsListedAnywhere(pin));
    // The pin is free again.
    CNode* another = Nodes().End(0, 0);
    EXPECT_TRUE(Registry().Relink(another));
    EXPECT_EQ(Registry().GetConnectedNode(pin), another);
}

TEST_F(RegistryTest, UnregisterLeavesNoListNamingTheNode)
{
    CNode* pin = Nodes().Pin(0, 0, 1);
    CNode* end = Nodes().End(0, 0);
    ASSERT_TRUE(Registry().Relink(end));
    Registry().Unregister(pin);  // without RemoveFromAllLists first
    EXPECT_FALSE(Registry().IsRegistered(pin));
    EXPECT_FALSE(Registry().IsListedAnywhere(pin));
    EXPECT_EQ(Registry().GetConnectedNode(end), nullptr);
    EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(0, 0), nullptr), nullptr);
}

// ---------------------------------------------------------------- FindPinNodeAt

TEST_F(RegistryTest, FindPinNodeAtReachOwnerAndKinds)
{
    // Reach is within 4 px on each axis: (204, 96) hits, while (205, 100) and (200, 95) miss. Pins
    // of both documents share one spot, and each owner finds only its own. A null owner matches
    // neither. An end and a handle at (300, 100) are never reported as pins.
    CNode* pin = Nodes().Pin(200, 100, 0, A);
    Nodes().End(300, 100, A);
    Nodes().Handle(300, 100, A);
    CNode* pinB = Nodes().Pin(200, 100, 0, B);
    struct Case
    {
        wxPoint point;
        const void* owner;
        CNode* expected;
    };
    const Case cases[] = {
        {{204, 96}, A, pin},   {{196, 104}, A, pin},     {{205, 100}, A, nullptr}, {{200, 95}, A, nullptr},
        {{200, 100}, B, pinB}, {{200, 100}, nullptr, nullptr}, {{300, 100}, A, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Registry().FindPinNodeAt(c.point, c.owner), c.expected) << c.point.x << "," << c.point.y;
    // Unregistered pin nodes are not found.
    Nodes().Pin(600, 600, 1, A, false);
    EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(600, 600), A), nullptr);
}

TEST_F(RegistryTest, FindPinNodeAtGivesTheFirstInScanOrder)
{
    // The second pin is 2 px away, so most probes hit both pins. The first one must win every
    // time.
    CNode* first = Nodes().Pin(100, 100, 1, A);
    Nodes().Pin(102, 100, 0, A);
    // Whatever cell either lies in, the one registered first wins.
    for (int dx = -2; dx <= 4; ++dx)
        EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(100 + dx, 100), A), first) << dx;
}

// A pin registered later into the slot of a deleted one still comes after
// the pins registered before it.
TEST_F(RegistryTest, ScanOrderIsRegistrationOrderWhenSlotsAreReused)
{
    // `gone` is registered first and then deleted, so `later` may reuse its slot. Scan order must
    // still put `earlier` ahead of `later`.
    CNode* gone = Nodes().Pin(500, 500, 1, A);
    CNode* earlier = Nodes().Pin(300, 100, 1, A);
    Nodes().Delete(gone);
    CNode* later = Nodes().Pin(302, 100, 0, A);
    EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(301, 100), A), earlier);
    // Equally near and both free: the end takes the one registered first.
    CNode* end = Nodes().End(301, 100, A);
    ASSERT_TRUE(Registry().Relink(end));
    EXPECT_EQ(Registry().GetConnectedNode(end), earlier);
    EXPECT_NE(Registry().GetConnectedNode(later), end);
}

// ---------------------------------------------------------------- the grid under moves

// Brute force: the first node, in registration order, with a pin, of the
// owner, hit by the point.
CNode* ScanForPin(const std::vector<CNode*>& inOrder, wxPoint p, const void* owner)
{
    for (CNode* n : inOrder)
    {
        if (n->HasPin() && n->GetOwner() == owner && n->HitTest(p))
            return n;
    }
    return nullptr;
}

// Sixty pins with a fixed seed. Every third pin belongs to B, the rest to A.
TEST_F(RegistryTest, LookUpsStayRightHoweverPinNodesMove)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> coord(-80, 80);
    std::uniform_int_distribution<int> step(-40, 40);
    std::vector<CNode*> inOrder;
    for (int i = 0; i < 60; ++i)
        inOrder.push_back(Nodes().Pin(coord(random), coord(random), i % 2, i % 3 ? A : B));
    for (int round = 0; round < 400; ++round)
    {
        CNode* node = inOrder[random() % inOrder.size()];
        const wxPoint to(coord(random), coord(random));
        // Each of the five move paths is used in turn. Case 4 multiplies the target by 1000, so
        // the node jumps far outside the range of the other pins.
        switch (round % 5)
        {
        case 0: node->SetPosition(to.x, to.y); break;
        case 1: node->SetPosition(to); break;
        case 2: node->MoveTo(to); break;
        case 3: node->MoveBy(step(random), step(random)); break;
        default: Registry().MoveNode(node, to * 1000); break;  // far jumps too
        }
        ASSERT_TRUE(Registry().CheckConsistency()) << "round " << round;
        for (int probe = 0; probe < 20; ++probe)
        {
            // Probe 0 looks at the node's new spot. The others look at random points, with the
            // owner alternating between A and B.
            const wxPoint p = probe == 0 ? node->GetPosition() : wxPoint(coord(random), coord(random));
            const void* owner = probe % 2 ? A : B;
            ASSERT_EQ(Registry().FindPinNodeAt(p, owner), ScanForPin(inOrder, p, owner)) << "round " << round;
        }
    }
}

// A link end changed while registered, by any path: a relink goes by what
// the end is now, not by what it was when registered.
TEST_F(RegistryTest, LinkEndChangedWhileRegisteredRelinksByWhatItIsNow)
{
    // `change` is applied after the end has been registered. `expected` picks which pin, if any,
    // the end must end up on.
    struct Case
    {
        const char* name;
        wxPoint start;
        const void* startOwner;
        void (*change)(CNode* end);
        CNode* (*expected)(CNode* pinA, CNode* pinB);
        wxPoint position;
    };
    auto none = [](CNode*, CNode*) -> CNode* { return nullptr; };
    auto onA = [](CNode* pinA, CNode*) { return pinA; };
    auto onB = [](CNode*, CNode* pinB) { return pinB; };
    // "moved by" takes (90, 50) + (8, 1) = (98, 51), which is in reach of pinA and snaps to (100,
    // 50). The far jump lands at (200, 51) and snaps onto pinB. When the owner is set away from A,
    // the end stays at (101, 50), unattached.
    const Case cases[] = {
        {"set onto a pin", {400, 400}, A, [](CNode* e) { e->SetPosition(101, 50); }, onA, {100, 50}},
        {"moved onto a pin", {400, 400}, A, [](CNode* e) { e->MoveTo(wxPoint(99, 51)); }, onA, {100, 50}},
        {"moved by onto a pin", {90, 50}, A, [](CNode* e) { e->MoveBy(8, 1); }, onA, {100, 50}},
        {"moved by the registry", {400, 400}, A, [](CNode* e) { Registry().MoveNode(e, wxPoint(102, 49)); }, onA,
         {100, 50}},
        {"moved off a pin", {101, 50}, A, [](CNode* e) { e->SetPosition(160, 50); }, none, {160, 50}},
        {"far jump onto a pin", {-90000, 70000}, A, [](CNode* e) { e->SetPosition(200, 51); }, onB, {200, 50}},
        {"owner set to the pin's document", {101, 50}, B, [](CNode* e) { e->SetOwner(A); }, onA, {100, 50}},
        {"owner set away from the pin's document", {101, 50}, A, [](CNode* e) { e->SetOwner(B); }, none, {101, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NodeSet nodes;
        CNode* pinA = nodes.Pin(100, 50, 1, A);
        CNode* pinB = nodes.Pin(200, 50, 0, A);
        CNode* end = nodes.End(c.start.x, c.start.y, c.startOwner);
        c.change(end);
        // The registry's copy of the end must already agree with the change before any relink
        // runs.
        EXPECT_TRUE(Registry().CheckConsistency());
        Registry().RelinkAll();
        EXPECT_EQ(Registry().GetConnectedNode(end), c.expected(pinA, pinB));
        EXPECT_EQ(end->GetPosition(), c.position);
        EXPECT_TRUE(Registry().CheckConsistency());
    }
}

// The type an end takes is its pin's, whatever the end's type was set to
// while it was registered.
TEST_F(RegistryTest, LinkEndTypeSetWhileRegisteredGivesWayToThePins)
{
    CNode* pin = Nodes().Pin(100, 50, 1, A);
    // The pin's type is set to NODE_TYPE_LINK and the end's to NODE_TYPE_INPUT, so the expected
    // type can only come from the pin.
    pin->SetType(NODE_TYPE_LINK);
    CNode* end = Nodes().End(101, 50, A);
    end->SetType(NODE_TYPE_INPUT);
    Registry().RelinkAll();
    EXPECT_EQ(Registry().GetConnectedNode(end), pin);
    EXPECT_EQ(end->GetType(), NODE_TYPE_LINK);
}

// A node registered first and marked a link end afterwards is relinked
// from where it stands when marked or moved later.
TEST_F(RegistryTest, NodeMarkedLinkEndAfterRegistrationIsRelinked)
{
    CNode* pin = Nodes().Pin(100, 50, 1, A);
    // Registered as a handle, so RelinkAll ignores it at first.
    CNode* node = Nodes().Handle(400, 400, A);
    Registry().RelinkAll();
    EXPECT_EQ(Registry().GetConnectedNode(node), nullptr);
    // It is marked a link end and only then moved within reach, so the next relink must use both
    // the new mark and the new spot.
    node->SetLinkEnd();
    node->SetPosition(101, 51);
    ASSERT_TRUE(Registry().CheckConsistency());
    Registry().RelinkAll();
    EXPECT_EQ(Registry().GetConnectedNode(node), pin);
}

// Ends moved, detached, deleted and added at random among pins: after every
// step the registry's copies match the nodes. Every tenth step all ends are
// detached and relinked at once, as when a document is read: then each
// attached end stands on a pin of its own document, and no loose end has a
// free pin of its document in reach.
TEST_F(RegistryTest, LinkEndsStayRightHoweverTheyChange)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coord(0, 160);
    std::vector<CNode*> pins, ends;
    for (int i = 0; i < 40; ++i)
        pins.push_back(Nodes().Pin(coord(random) / 8 * 8, coord(random) / 8 * 8, i % 2, i % 3 ? A : B));
    for (int i = 0; i < 40; ++i)
        ends.push_back(Nodes().End(coord(random), coord(random), i % 3 ? A : B));
    for (int round = 0; round < 600; ++round)
    {
        // A reference into the vector, so that case 4 can put the replacement end in the deleted
        // end's slot.
        CNode*& end = ends[random() % ends.size()];
        switch (round % 6)
        {
        case 0: end->SetPosition(coord(random), coord(random)); break;
        // random() % 9 - 4 gives a step from -4 to 4 on each axis.
        case 1: end->MoveBy(static_cast<int>(random() % 9) - 4, static_cast<int>(random() % 9) - 4); break;
        case 2: Registry().MoveNode(end, wxPoint(coord(random), coord(random))); break;
        case 3: Registry().Relink(end); break;
        case 4:
            Nodes().Delete(end);
            end = Nodes().End(coord(random), coord(random), round % 4 ? A : B);
            break;
        default: end->SetOwner(end->GetOwner() == A ? B : A); break;
        }
        ASSERT_TRUE(Registry().CheckConsistency()) << "round " << round;
        // Only every tenth round goes on to the full detach and relink.
        if (round % 10 != 9)
            continue;
        for (CNode* e : ends)
        {
            // Both calls are needed to detach fully: one clears other nodes' lists, the other
            // clears the end's own.
            Registry().RemoveFromAllLists(e);
            Registry().ClearConnections(e);
        }
        Registry().RelinkAll();
        ASSERT_TRUE(Registry().CheckConsistency()) << "round " << round;
        for (CNode* e : ends)
        {
            // An attached end must share its pin's document and spot. Otherwise no free pin of its
            // document may be in reach of it.
            if (CNode* pin = Registry().GetConnectedNode(e))
            {
                EXPECT_EQ(pin->GetOwner(), e->GetOwner()) << "round " << round;
                EXPECT_EQ(pin->GetPosition(), e->GetPosition()) << "round " << round;
                continue;
            }
            for (CNode* pin : pins)
            {
                EXPECT_FALSE(pin->GetOwner() == e->GetOwner() && pin->HitTest(e->GetPosition()) &&
                             !Registry().GetConnectedNode(pin))
                    << "round " << round;
            }
        }
    }
}

TEST(RegistryLifetime, DeletedRegistryIsRecreatedEmpty)
{
    NodeSet nodes;
    CNode* pin = nodes.Pin(0, 0, 1);
    // Deletes the shared instance. Registry() must then create a new, empty one that knows nothing
    // of the existing pin.
    delete CNodeManager::Instance();
    EXPECT_EQ(Registry().GetRegisteredCount(), 0u);
    EXPECT_FALSE(Registry().IsRegistered(pin));
    pin->MoveBy(3, 3);  // a node of the old registry moves without harm
    // The moved pin is not entered into the new registry.
    EXPECT_EQ(Registry().FindPinNodeAt(wxPoint(3, 3), nullptr), nullptr);
}

}  // namespace
