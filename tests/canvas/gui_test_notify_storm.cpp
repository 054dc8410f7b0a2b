// A unit that notifies in a tight loop, on the real engine, relay and canvas:
// what waits for the window stays bounded (repeats merge in the engine and in
// the relay), every turn of the event loop returns and runs what else was
// queued, and once the unit stops the canvas shows its latest picture. And a
// flood of waiting notifications is handled a bounded share per turn.
#include "canvas_fixture.h"

#include "canvas/CanvasRelay.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <thread>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

class StormTest : public OneDocumentFixture
{
protected:
    // The flipper unit added as the reader adds a unit, switching its
    // picture `flips` times every round once it runs.
    CQel* AddFlipper(uint32_t flips)
    {
        KVR_HANDLE engine = m_doc->GetEngine();
        const std::string path = kvrt::FixturePath("flipper.dll");
        QEL_HANDLE unit = 0;
        EXPECT_GE(KVR_AddQel(engine, path, &unit), 0);
        IQelParam* param = nullptr;
        EXPECT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        if (param != nullptr)
        {
            EXPECT_GE(param->SetParam("flips", &flips, sizeof(flips)), 0);
            param->Release();
        }
        EXPECT_GE(KVR_UpdateQelParam(engine, unit, "", _QEL_PARAMETER(1)), 0);
        const int32_t observer = m_canvas->AttachQelObserver(engine, unit);
        EXPECT_NE(0, observer);
        CQel* qel = new CQel(engine, unit, observer, path, 100, 100, "");
        qel->ComputeLayout();
        m_doc->InsertUnit(qel);
        return qel;
    }

    // Width of the unit's picture in the engine now (its XPM header).
    int EnginePictureWidth(CQel* unit)
    {
        const char* const* xpm = nullptr;
        EXPECT_GE(KVR_GetQelFrame(m_doc->GetEngine(), unit->GetUnit(), &xpm), 0);
        return xpm != nullptr ? std::atoi(xpm[0]) : 0;
    }
};

}  // namespace

TEST_F(StormTest, ATightlyNotifyingUnitLeavesTheLoopTurningAndItsLatestPictureShown)
{
    // Rounds long enough that the unit notifies the whole time; an odd
    // count, so each round ends on the other picture than the last.
    CQel* unit = AddFlipper(200001);
    kvtest::PumpEvents();
    KVR_HANDLE engine = m_doc->GetEngine();
    ASSERT_GE(KVR_StartQel(engine, unit->GetUnit()), 0);

    size_t engineMost = 0, relayMost = 0;
    int turns = 0, ran = 0;
    for (; turns < 60; ++turns)
    {
        // What waits while the window does not look.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engineMost = std::max(engineMost, kvrt::PendingNotifications(engine));
        relayMost = std::max(relayMost, CanvasRelay::WaitingCount(m_canvas->GetObserverContext()));
        // Queued behind whatever the storm brings: runs when the loop turns.
        m_canvas->CallAfter([&ran]() { ++ran; });
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
    EXPECT_EQ(turns, ran) << "every turn of the loop ran what was queued behind the notifications";
    // One picture note and one state note at most, however many changes.
    EXPECT_LE(engineMost, 2u);
    EXPECT_LE(relayMost, 2u);

    ASSERT_GE(KVR_StopQel(engine, unit->GetUnit()), 0);
    ASSERT_GE(kvrt::Flush(engine), 0);
    const int latest = EnginePictureWidth(unit);
    kvtest::PumpEvents(50);
    EXPECT_EQ(0u, CanvasRelay::WaitingCount(m_canvas->GetObserverContext()));
    EXPECT_EQ(latest, unit->GetPictureWidth()) << "the canvas shows the unit's latest picture";
}

TEST_F(StormTest, OneTurnOfTheLoopHandlesABoundedShareAndTheRestFollows)
{
    CQel* unit = AddFlipper(0);
    kvtest::PumpEvents();
    void* context = m_canvas->GetObserverContext();
    // As many waiting notifications as a large graph's start brings: state
    // changes, which only repaint, of as many observers.
    const int32_t first = unit->GetObserverId() + 1;
    const size_t count = 20000;
    for (size_t i = 0; i < count; ++i)
        ObserverCallback(QEL_NOTIFY_STATE, first + static_cast<int32_t>(i), context);
    ASSERT_EQ(count, CanvasRelay::WaitingCount(context));

    wxTheApp->ProcessPendingEvents();
    const size_t left = CanvasRelay::WaitingCount(context);
    EXPECT_GT(left, 0u) << "one turn took them all";
    EXPECT_LT(left, count) << "one turn took none";
    // Later turns take the rest.
    for (int i = 0; i < 2000 && CanvasRelay::WaitingCount(context) > 0; ++i)
        kvtest::PumpEvents(2);
    EXPECT_EQ(0u, CanvasRelay::WaitingCount(context));
}

// The turns of a long drain hold their repaints back while the last paint
// was costly (here, as if it took a minute), and the turn that empties the
// queue repaints what they owe.
TEST_F(StormTest, AStormOfSeveralTurnsRepaintsOnceTheLastTurnHasRun)
{
    CQel* unit = AddFlipper(0);
    std::shared_ptr<int> counted = std::make_shared<int>(0);
    m_canvas->Bind(wxEVT_PAINT, [counted](wxPaintEvent& event) {
        ++*counted;
        event.Skip();
    });
    for (int quiet = 0, turn = 0; quiet < 10 && turn < 400; ++turn)
    {
        const int before = *counted;
        kvtest::PumpEvents(10);
        quiet = *counted == before ? quiet + 1 : 0;
    }
    *counted = 0;
    const RepaintPacer::Clock::time_point now = RepaintPacer::Clock::now();
    Probe().Pacer().Painted(now - std::chrono::minutes(1), now);

    void* context = m_canvas->GetObserverContext();
    const int32_t first = unit->GetObserverId() + 1;
    for (int32_t i = 0; i < 20000; ++i)
        ObserverCallback(QEL_NOTIFY_STATE, first + i, context);
    wxTheApp->ProcessPendingEvents();
    ASSERT_GT(CanvasRelay::WaitingCount(context), 0u) << "the drain should take several turns";
    int paintsWhileWaiting = 0;
    for (int i = 0; i < 2000 && CanvasRelay::WaitingCount(context) > 0; ++i)
    {
        paintsWhileWaiting = *counted;
        kvtest::PumpEvents(2);
    }
    ASSERT_EQ(0u, CanvasRelay::WaitingCount(context));
    EXPECT_EQ(0, paintsWhileWaiting) << "a turn with notifications still waiting repainted";
    EXPECT_TRUE(PumpUntil([counted] { return *counted > 0; })) << "the last turn did not repaint";
}

TEST_F(StormTest, ANotificationFindsItsUnitOnlyWhileTheDocumentHoldsIt)
{
    // Looked up through the document's index, which follows every insertion
    // and removal.
    CQel* kept = AddFlipper(0);
    CQel* removed = AddFlipper(0);
    CQel* alsoRemoved = AddFlipper(0);
    kvtest::PumpEvents();
    const int32_t removedId = removed->GetObserverId();
    const QEL_HANDLE removedUnit = removed->GetUnit();
    EXPECT_EQ(kept, m_doc->FindUnitByObserver(kept->GetObserverId()));
    EXPECT_EQ(removed, m_doc->FindUnitByObserver(removedId));
    m_doc->RemoveUnit(removedUnit);
    EXPECT_EQ(nullptr, m_doc->FindUnitByObserver(removedId));
    EXPECT_EQ(alsoRemoved, m_doc->FindUnitByObserver(alsoRemoved->GetObserverId()));

    kvrt::ClearCallLog();
    m_canvas->HandleNotification(QEL_NOTIFY_FRAME, removedId);
    EXPECT_EQ(0, kvrt::CallCount("KVR_GetQelFrame")) << "nothing read for a unit that is gone";
    m_canvas->HandleNotification(QEL_NOTIFY_FRAME, kept->GetObserverId());
    EXPECT_EQ(1, kvrt::CallCount("KVR_GetQelFrame"));

    const int32_t keptId = kept->GetObserverId();
    m_doc->DeleteAllUnits();
    EXPECT_EQ(nullptr, m_doc->FindUnitByObserver(keptId));
    kvrt::ClearCallLog();
    m_canvas->HandleNotification(QEL_NOTIFY_FRAME, keptId);
    EXPECT_EQ(0, kvrt::CallCount("KVR_GetQelFrame"));
}
