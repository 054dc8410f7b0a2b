// The registry's lock under two threads: one removes and adds pin nodes (as
// a pin re-read does) while the other relinks and looks up. The editor calls
// the registry from the GUI thread only (graph/Lock.h); this holds its
// operations to being mutually exclusive whoever calls them. Meant to run
// under ThreadSanitizer as well.
#include "graph_fakes.h"

#include "graph/CNodeManager.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using kvgraph::FakePin;
using kvgraph::Registry;

namespace
{

int kDocument = 0;
const int kSlots = 16;

wxPoint SlotPosition(int slot)
{
    return wxPoint(40 * slot, 100);
}

TEST(RegistryThreads, PinChurnWhileRelinkingAndLookingUp)
{
    const size_t baseline = Registry().GetRegisteredCount();
    FakePin pins[kSlots] = {FakePin(1), FakePin(1), FakePin(1), FakePin(1), FakePin(1), FakePin(1),
                            FakePin(1), FakePin(1), FakePin(1), FakePin(1), FakePin(1), FakePin(1),
                            FakePin(1), FakePin(1), FakePin(1), FakePin(1)};
    std::vector<CNode*> ends;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        CNode* end = new CNode(SlotPosition(slot), NODE_TYPE_LINK, nullptr, "");
        end->SetLinkEnd();
        end->SetOwner(&kDocument);
        Registry().Register(end);
        ends.push_back(end);
    }

    std::atomic<bool> stop(false);
    std::thread churn([&] {
        CNode* live[kSlots] = {};
        for (int round = 0; round < 3000; ++round)
        {
            const int slot = round % kSlots;
            if (live[slot])
            {
                Registry().RemoveFromAllLists(live[slot]);
                Registry().Unregister(live[slot]);
                delete live[slot];
                live[slot] = nullptr;
            }
            else
            {
                CNode* pin = new CNode(SlotPosition(slot) + wxPoint(0, 9), 1, &pins[slot], "out");
                pin->SetOwner(&kDocument);
                Registry().Register(pin);
                Registry().MoveNode(pin, SlotPosition(slot));  // a layout move
                live[slot] = pin;
            }
        }
        for (CNode*& pin : live)
        {
            if (!pin)
                continue;
            Registry().RemoveFromAllLists(pin);
            Registry().Unregister(pin);
            delete pin;
        }
        stop = true;
    });

    size_t attachments = 0;
    while (!stop)
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            CNode* end = ends[slot];
            // Detach, put back on the slot, attach again.
            Registry().RemoveFromAllLists(end);
            Registry().ClearConnections(end);
            Registry().MoveNode(end, SlotPosition(slot) + wxPoint(2, -1));
            EXPECT_TRUE(Registry().Relink(end));
            if (IQelPin* pin = Registry().GetConnectedPin(end))
            {
                EXPECT_EQ(pin, &pins[slot]);
                ++attachments;
            }
            Registry().FindPinNodeAt(SlotPosition(slot), &kDocument);
        }
        Registry().RelinkAll();
    }

    EXPECT_TRUE(Registry().CheckConsistency());
    for (CNode* end : ends)
    {
        EXPECT_EQ(Registry().GetConnectedNode(end), nullptr);  // every pin is gone
        Registry().RemoveFromAllLists(end);
        Registry().Unregister(end);
        delete end;
    }
    churn.join();
    EXPECT_EQ(Registry().GetRegisteredCount(), baseline);
    RecordProperty("attachments", static_cast<int>(attachments));
}

}  // namespace
