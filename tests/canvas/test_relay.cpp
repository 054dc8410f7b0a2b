// Without a display (and under ThreadSanitizer): the relay that carries
// engine notifications from the engine's notifier thread to the GUI thread.
// The callback only records (code, observer id) for its window, a repeat of
// one still waiting merged into it, and wakes the window once; once the
// window disowns the relay nothing reaches it, even while the engine keeps
// notifying, and the window can go at once.
#include "canvas/CanvasRelay.h"
#include "engine/kvr.h"
#include "engine/kvr_testctl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <wx/app.h>

namespace
{

// Stands in for the canvas: on the relay's event takes what waits, and
// records it with the thread it was taken on.
class Receiver : public wxEvtHandler
{
public:
    Receiver() { Bind(EVT_ENGINE_NOTIFICATION, &Receiver::OnNotification, this); }

    void* m_context = nullptr;
    std::vector<std::pair<int, long>> m_received;
    bool m_onMainThread = true;
    int m_events = 0;
    // Runs after each batch taken (as a canvas's handling would).
    std::function<void()> m_afterBatch;

private:
    void OnNotification(wxThreadEvent&)
    {
        ++m_events;
        std::vector<CanvasRelay::Notification> batch;
        while (CanvasRelay::Take(m_context, &batch, 2))
        {
            for (const CanvasRelay::Notification& taken : batch)
                m_received.emplace_back(taken.code, taken.observerId);
            if (m_afterBatch)
                m_afterBatch();
        }
        m_onMainThread = m_onMainThread && wxThread::IsMain();
    }
};

void* OpenFor(Receiver& receiver)
{
    receiver.m_context = CanvasRelay::Open(&receiver);
    return receiver.m_context;
}

class RelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvrt::Reset();
        ASSERT_GE(KVR_CreateKelvanor(&m_engine), 0);
        ASSERT_GE(KVR_AddQel(m_engine, kvrt::FixturePath("testpins.dll"), &m_unit), 0);
    }

    void TearDown() override
    {
        if (m_engine != nullptr)
            KVR_ReleaseKelvanor(m_engine);
        kvrt::Reset();
    }

    KVR_HANDLE m_engine = nullptr;
    QEL_HANDLE m_unit = 0;
};

}  // namespace

TEST_F(RelayTest, CallbackOnlyQueuesAndTheWindowHandlesOnItsOwnThread)
{
    Receiver receiver;
    void* context = OpenFor(receiver);
    int32_t observer = 0;
    ASSERT_GE(KVR_AttachQelObserverEx(m_engine, m_unit, ObserverCallback, context, &observer), 0);

    const int32_t codes[] = {QEL_NOTIFY_STATE, QEL_NOTIFY_PINS, QEL_NOTIFY_FRAME};
    for (int32_t code : codes)
        ASSERT_GE(kvrt::Fire(m_engine, m_unit, code), 0);
    ASSERT_GE(kvrt::Flush(m_engine), 0);
    // Delivered by the engine, but nothing handled before the loop runs.
    EXPECT_TRUE(receiver.m_received.empty());
    wxAppConsole::GetInstance()->ProcessPendingEvents();

    const std::vector<std::pair<int, long>> expected = {
        {QEL_NOTIFY_STATE, observer}, {QEL_NOTIFY_PINS, observer}, {QEL_NOTIFY_FRAME, observer}};
    EXPECT_EQ(expected, receiver.m_received);
    EXPECT_TRUE(receiver.m_onMainThread);
    KVR_DetachQelObserver(m_engine, observer);
    CanvasRelay::Disown(context);
}

TEST_F(RelayTest, NothingReachesAWindowOnceItDisownedItsRelay)
{
    const size_t open = CanvasRelay::OpenCount();
    Receiver* receiver = new Receiver;
    void* context = OpenFor(*receiver);
    EXPECT_EQ(open + 1, CanvasRelay::OpenCount());
    int32_t observer = 0;
    ASSERT_GE(KVR_AttachQelObserverEx(m_engine, m_unit, ObserverCallback, context, &observer), 0);

    // The engine notifies from its own thread the whole time, as one whose
    // observer could not be detached would.
    std::atomic<bool> stop(false);
    std::thread notifier([&] {
        while (!stop.load())
            kvrt::Fire(m_engine, m_unit, QEL_NOTIFY_STATE);
    });
    while (!wxAppConsole::GetInstance()->HasPendingEvents())
        std::this_thread::yield();

    // The window goes the way the canvas does: disown, then delete (which
    // drops what was queued to it).
    CanvasRelay::Disown(context);
    delete receiver;
    EXPECT_EQ(open, CanvasRelay::OpenCount());
    for (int i = 0; i < 200; ++i)
    {
        ObserverCallback(QEL_NOTIFY_PINS, observer, context);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    stop.store(true);
    notifier.join();
    kvrt::Flush(m_engine);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_FALSE(wxAppConsole::GetInstance()->HasPendingEvents());
    KVR_DetachQelObserver(m_engine, observer);
}

TEST_F(RelayTest, RelaysOfDifferentWindowsNeverMix)
{
    Receiver first, second;
    void* firstContext = OpenFor(first);
    void* secondContext = OpenFor(second);
    EXPECT_NE(firstContext, secondContext);
    CanvasRelay::Disown(firstContext);
    void* third = OpenFor(first);
    EXPECT_NE(firstContext, third) << "ids are never reused";

    ObserverCallback(7, 1, firstContext);
    ObserverCallback(8, 2, secondContext);
    ObserverCallback(9, 3, third);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ((std::vector<std::pair<int, long>>{{9, 3}}), first.m_received);
    EXPECT_EQ((std::vector<std::pair<int, long>>{{8, 2}}), second.m_received);
    CanvasRelay::Disown(secondContext);
    CanvasRelay::Disown(third);
}

TEST_F(RelayTest, RepeatsThatFindOneWaitingMergeAndOneEventWakesTheWindow)
{
    Receiver receiver;
    void* context = OpenFor(receiver);
    // Three units' worth of repeats, as a fast engine would send them.
    for (int i = 0; i < 1000; ++i)
    {
        ObserverCallback(QEL_NOTIFY_FRAME, 5, context);
        ObserverCallback(QEL_NOTIFY_STATE, 5, context);
        ObserverCallback(QEL_NOTIFY_FRAME, 6, context);
    }
    EXPECT_EQ(3u, CanvasRelay::WaitingCount(context));
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(1, receiver.m_events);
    EXPECT_EQ((std::vector<std::pair<int, long>>{{QEL_NOTIFY_FRAME, 5}, {QEL_NOTIFY_STATE, 5}, {QEL_NOTIFY_FRAME, 6}}),
              receiver.m_received)
        << "in the order they first came";
    EXPECT_EQ(0u, CanvasRelay::WaitingCount(context));

    // Once the window has taken what waited, the next one wakes it again.
    ObserverCallback(QEL_NOTIFY_FRAME, 5, context);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(2, receiver.m_events);
    EXPECT_EQ(4u, receiver.m_received.size());
    CanvasRelay::Disown(context);
}

// A unit that invents codes faster than the window takes them fills the
// relay; its pin and picture changes still come.
TEST_F(RelayTest, PinAndPictureChangesComeWhenInventedCodesFillTheRelay)
{
    Receiver receiver;
    void* context = OpenFor(receiver);
    const int32_t kFull = 1 << 20;
    for (int32_t code = 1000; code < 1000 + kFull + 10; ++code)
        ObserverCallback(code, 5, context);
    EXPECT_EQ(size_t(kFull), CanvasRelay::WaitingCount(context)) << "invented codes are bounded";
    ObserverCallback(QEL_NOTIFY_PINS, 5, context);
    ObserverCallback(QEL_NOTIFY_FRAME, 5, context);
    ObserverCallback(QEL_NOTIFY_PINS, 5, context);
    EXPECT_EQ(size_t(kFull) + 2, CanvasRelay::WaitingCount(context));
    std::vector<CanvasRelay::Notification> batch;
    std::vector<CanvasRelay::Notification> last;
    while (CanvasRelay::Take(context, &batch, 4096))
        last = batch;
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ((CanvasRelay::Notification{QEL_NOTIFY_PINS, 5}), last[last.size() - 2]);
    EXPECT_EQ((CanvasRelay::Notification{QEL_NOTIFY_FRAME, 5}), last.back());
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    CanvasRelay::Disown(context);
}

TEST_F(RelayTest, ARepeatOfOneTakenAlreadyIsNotLost)
{
    Receiver receiver;
    void* context = OpenFor(receiver);
    int repeats = 0;
    // The unit changes again while the window handles its first batch: the
    // window must see that change too, in the same run of takes.
    receiver.m_afterBatch = [&]() {
        if (repeats++ == 0)
            ObserverCallback(QEL_NOTIFY_FRAME, 5, context);
    };
    ObserverCallback(QEL_NOTIFY_FRAME, 5, context);
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ((std::vector<std::pair<int, long>>{{QEL_NOTIFY_FRAME, 5}, {QEL_NOTIFY_FRAME, 5}}), receiver.m_received);
    EXPECT_EQ(1, receiver.m_events) << "no second event while the window was taking";
    EXPECT_FALSE(wxAppConsole::GetInstance()->HasPendingEvents());
    CanvasRelay::Disown(context);
}
