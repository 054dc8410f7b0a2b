// Engine notifications as the canvas handles them once the relay has brought
// them to the GUI thread: pins re-read (and links marked for connection
// when a pin count grew), pictures re-read, references to vanished pin
// nodes dropped, notifications that arrive while one is being handled; and
// the pin-counter timer with its toggle.
#include "canvas_fixture.h"

#include "canvas/Ids.h"

#include <memory>
#include <wx/timer.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

class NotifyTest : public OneDocumentFixture
{
protected:
    // Gives a unit new pins or picture through the engine, which notifies
    // from its own thread, then lets the canvas handle what arrived; no
    // paint runs in between.
    void Change(CQel* unit, const UnitSetup& setup)
    {
        Configure(m_doc->GetEngine(), unit->GetUnit(), setup);
        Deliver();
    }

    void Deliver()
    {
        ASSERT_GE(kvrt::Flush(m_doc->GetEngine()), 0);
        wxTheApp->ProcessPendingEvents();
    }

    void Tick()
    {
        wxTimerEvent tick(*Probe().Timer());
        m_canvas->ProcessWindowEvent(tick);
    }

};

}  // namespace

TEST_F(NotifyTest, MorePinsAreReadAndMarkEveryLinkForConnection)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    UnitSetup more;
    more.pins = "0:in:1/10;1:out:1/10;1:second:1/10";
    Change(unit, more);
    EXPECT_EQ(2u, unit->GetOutputCount());
    EXPECT_TRUE(Probe().ConnectLinksPending());
    EXPECT_FALSE(unit->IsLayoutValid()) << "laid out again at the next paint";
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(NotifyTest, FewerOrRenamedPinsLeaveTheConnectionMarkAndForgetAVanishedHoveredPin)
{
    CQel* unit = AddUnit(m_doc, 100, 100, UnitSetup{"0:in:1/10;1:out:1/10;1:spare:1/10"});
    Render(m_canvas);
    CNode* spare = unit->FindPinNode(unit->GetPins().at(2));
    ASSERT_NE(nullptr, spare);
    spare->SetHighlight(true);
    Probe().HoverPin() = spare;
    Probe().PinUnderPointer() = spare;
    Probe().Timer()->Start(kTxRxTimerPeriod);
    CNode* kept = unit->FindPinNode(unit->GetPins().at(0));

    Change(unit, UnitSetup{"0:in:1/10;1:out:1/10"});
    EXPECT_EQ(1u, unit->GetOutputCount());
    EXPECT_FALSE(Probe().ConnectLinksPending());
    EXPECT_EQ(nullptr, Probe().HoverPin());
    EXPECT_EQ(nullptr, Probe().PinUnderPointer());
    EXPECT_FALSE(Probe().Timer()->IsRunning());
    // The timer and the paint never reach the deleted node.
    Tick();
    Render(m_canvas);

    // A hovered pin that stays is kept.
    Probe().HoverPin() = kept;
    Change(unit, UnitSetup{"0:in:1/10;1:renamed:1/10"});
    EXPECT_EQ(kept, Probe().HoverPin());

    // So is the hovered pin of another unit while this one's pins go.
    CQel* other = AddUnit(m_doc, 400, 100);
    Render(m_canvas);
    CNode* elsewhere = other->FindPinNode(other->GetPins().at(1));
    ASSERT_NE(nullptr, elsewhere);
    Probe().HoverPin() = elsewhere;
    Probe().PinUnderPointer() = elsewhere;
    Change(unit, UnitSetup{"0:in:1/10"});
    EXPECT_EQ(0u, unit->GetOutputCount());
    EXPECT_EQ(elsewhere, Probe().HoverPin());
    EXPECT_EQ(elsewhere, Probe().PinUnderPointer());
}

TEST_F(NotifyTest, APictureChangeIsReadAgain)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    ASSERT_FALSE(unit->HasPicture());
    UnitSetup pictured;
    pictured.picture = "large";
    Change(unit, pictured);
    EXPECT_TRUE(unit->HasPicture());
    EXPECT_EQ(48, unit->GetPictureWidth());
    EXPECT_FALSE(Probe().ConnectLinksPending());
}

TEST_F(NotifyTest, NotificationsForNoUnitOrOfOtherKindsChangeNothing)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    kvrt::ClearCallLog();
    // A unit still being added (observer live, not in the map yet), one
    // already removed, and the codes that only ask for a repaint.
    m_canvas->HandleNotification(QEL_NOTIFY_PINS, unit->GetObserverId() + 1000);
    m_canvas->HandleNotification(QEL_NOTIFY_FRAME, unit->GetObserverId() + 1000);
    for (int32_t code : std::vector<int32_t>{QEL_NOTIFY_STATE, QEL_NOTIFY_CONNECTED, QEL_NOTIFY_ERROR, 99})
        m_canvas->HandleNotification(code, unit->GetObserverId());
    EXPECT_TRUE(kvrt::CallLog().empty()) << "nothing read from the engine";
    EXPECT_FALSE(Probe().ConnectLinksPending());
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(NotifyTest, ANotificationArrivingWhileABoxOfAnotherIsOpenWaitsForIt)
{
    CQel* unit = AddUnit(m_doc, 100, 100);
    Configure(m_doc->GetEngine(), unit->GetUnit(), UnitSetup{"0:in:1/10;1:out:1/10;1:b:1/10"});
    kvrt::Flush(m_doc->GetEngine());
    kvrt::ArmFailure("KVR_GetQelPinCount", KVR_E_FAIL);

    int readsWhileOpen = -1;
    kvtest::Dialogs().Push([&](wxDialog*) {
        // The box's event loop runs: another pin change comes in.
        kvrt::Fire(m_doc->GetEngine(), unit->GetUnit(), QEL_NOTIFY_PINS);
        kvrt::Flush(m_doc->GetEngine());
        wxTheApp->ProcessPendingEvents();
        readsWhileOpen = kvrt::CallCount("KVR_GetQelPinCount");
        return wxID_OK;
    });
    kvrt::ClearCallLog();
    wxTheApp->ProcessPendingEvents();

    ASSERT_EQ(1u, kvtest::Dialogs().Count());
    EXPECT_EQ("KVR_GetQelPinCount failed !!", kvtest::Dialogs().Records()[0].message);
    EXPECT_EQ(1, readsWhileOpen) << "not re-read inside the first re-read";
    // Afterwards the waiting notification is handled.
    EXPECT_GE(kvrt::CallCount("KVR_GetQelPinCount"), 2);
    EXPECT_EQ(2u, unit->GetOutputCount());
}

TEST_F(NotifyTest, TimerRefreshesEveryCounterOnlyWhileAllAreShown)
{
    // A source (no inputs) writes to its output each round; its
    // neighbour receives.
    kvrt::SetManualScheduling(true);
    CQel* source = AddUnit(m_doc, 100, 100, UnitSetup{"1:out:1/10"});
    CQel* sink = AddUnit(m_doc, 400, 100, UnitSetup{"0:in:1/10"});
    Render(m_canvas);
    CQelLine* link = Wire(m_doc, source, 0, sink, 0);
    ASSERT_NE(nullptr, link);
    ASSERT_GE(KVR_StartKelvanor(m_doc->GetEngine()), 0);
    ASSERT_GE(kvrt::Step(m_doc->GetEngine(), 3), 0);
    CNode* out = source->FindPinNode(source->GetPins().at(0));
    CNode* in = sink->FindPinNode(sink->GetPins().at(0));

    // Neither shown nor hovered: a tick reads nothing.
    Tick();
    EXPECT_EQ(0u, out->GetCounter());
    EXPECT_EQ(0u, in->GetCounter());
    // Hovered: that pin only.
    Probe().HoverPin() = in;
    Tick();
    EXPECT_EQ(0u, out->GetCounter());
    EXPECT_GT(in->GetCounter(), 0u);
    // All shown: every pin.
    Probe().HoverPin() = nullptr;
    g_showAllTxRx = true;
    Tick();
    EXPECT_GT(out->GetCounter(), 0u);
    KVR_StopKelvanor(m_doc->GetEngine());
}

TEST_F(NotifyTest, CounterToggleStartsAndStopsTheActiveCanvasTimerOnly)
{
    DrawingDocument* other = NewDocument();  // now the active window
    Canvas* active = CanvasOf(other);
    ASSERT_EQ(active, GetMainFrame()->GetActiveCanvas());

    wxCommandEvent toggle(wxEVT_MENU, ID_SHOW_ALL_TXRX);
    GetMainFrame()->ProcessWindowEvent(toggle);
    EXPECT_TRUE(g_showAllTxRx);
    EXPECT_TRUE(CanvasProbe(active).Timer()->IsRunning());
    EXPECT_EQ(kTxRxTimerPeriod, CanvasProbe(active).Timer()->GetInterval());
    EXPECT_FALSE(CanvasProbe(active).Timer()->IsOneShot());
    EXPECT_FALSE(Probe().Timer()->IsRunning());

    // Already running: keeps running at its period.
    active->EnableTxRxTimer(true);
    EXPECT_TRUE(CanvasProbe(active).Timer()->IsRunning());
    EXPECT_EQ(kTxRxTimerPeriod, CanvasProbe(active).Timer()->GetInterval());

    GetMainFrame()->ProcessWindowEvent(toggle);
    EXPECT_FALSE(g_showAllTxRx);
    EXPECT_FALSE(CanvasProbe(active).Timer()->IsRunning());
}

// What a user waits to see comes with a paint: a notification, a tick of
// the counter timer, and Start and Stop of the engine each end in one.
enum RepaintTrigger
{
    TRIGGER_NOTIFICATION,
    TRIGGER_TIMER_TICK,
    TRIGGER_ENGINE_START,
    TRIGGER_ENGINE_STOP
};

TEST_F(NotifyTest, WhatChangesTheScreenEndsInAPaint)
{
    const std::pair<const char*, RepaintTrigger> cases[] = {
        {"notification", TRIGGER_NOTIFICATION},
        {"timer tick", TRIGGER_TIMER_TICK},
        {"engine start", TRIGGER_ENGINE_START},
        {"engine stop", TRIGGER_ENGINE_STOP},
    };
    CQel* unit = AddUnit(m_doc, 100, 100);
    // A tick repaints when a shown counter moved: a source feeding a sink,
    // stepped by hand, with the sink's input under the pointer.
    kvrt::SetManualScheduling(true);
    CQel* source = AddUnit(m_doc, 100, 300, UnitSetup{"1:out:1/10"});
    CQel* sink = AddUnit(m_doc, 400, 300, UnitSetup{"0:in:1/10"});
    Render(m_canvas);
    ASSERT_NE(nullptr, Wire(m_doc, source, 0, sink, 0));
    CNode* in = sink->FindPinNode(sink->GetPins().at(0));
    // Shared with the handler, which goes with the canvas.
    std::shared_ptr<int> counted = std::make_shared<int>(0);
    int& paints = *counted;
    m_canvas->Bind(wxEVT_PAINT, [counted](wxPaintEvent& event) {
        ++*counted;
        event.Skip();
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        if (c.second == TRIGGER_TIMER_TICK)
        {
            ASSERT_GE(KVR_StartKelvanor(m_doc->GetEngine()), 0);
            ASSERT_GE(kvrt::Step(m_doc->GetEngine(), 3), 0);
            Probe().HoverPin() = in;
        }
        // Until the paints that were asked for before have run.
        for (int quiet = 0, turn = 0; quiet < 10 && turn < 400; ++turn)
        {
            const int before = paints;
            kvtest::PumpEvents(10);
            quiet = paints == before ? quiet + 1 : 0;
        }
        paints = 0;
        wxCommandEvent command;
        switch (c.second)
        {
        case TRIGGER_NOTIFICATION:
            kvrt::Fire(m_doc->GetEngine(), unit->GetUnit(), 1);
            Deliver();
            break;
        case TRIGGER_TIMER_TICK:
            Tick();
            break;
        case TRIGGER_ENGINE_START:
            m_canvas->OnEngineStart(command);
            break;
        case TRIGGER_ENGINE_STOP:
            m_canvas->OnEngineStop(command);
            break;
        }
        EXPECT_TRUE(PumpUntil([&paints] { return paints > 0; }));
        if (c.second == TRIGGER_TIMER_TICK)
        {
            EXPECT_GT(in->GetCounter(), 0u) << "the tick read no counter";
            Probe().HoverPin() = nullptr;
            KVR_StopKelvanor(m_doc->GetEngine());
        }
    }
}
