// Without a display (and under ThreadSanitizer): the relay that carries
// engine notifications from the engine's notifier thread to the GUI thread.
// The callback only queues (code, observer id) to its window; once the
// window disowns the relay nothing reaches it, even while the engine keeps
// notifying, and the window can go at once.
#include "canvas/CanvasRelay.h"
#include "engine/kvr.h"
#include "engine/kvr_testctl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>
#include <wx/app.h>

namespace
{

// Stands in for the canvas: records what arrives, and on which thread.
class Receiver : public wxEvtHandler
{
public:
    Receiver() { Bind(EVT_ENGINE_NOTIFICATION, &Receiver::OnNotification, this); }

    std::vector<std::pair<int, long>> m_received;
    bool m_onMainThread = true;

private:
    void OnNotification(wxThreadEvent& event)
    {
        m_received.emplace_back(event.GetInt(), event.GetExtraLong());
        m_onMainThread = m_onMainThread && wxThread::IsMain();
    }
};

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
    void* context = CanvasRelay::Open(&receiver);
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
    void* context = CanvasRelay::Open(receiver);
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
    void* firstContext = CanvasRelay::Open(&first);
    void* secondContext = CanvasRelay::Open(&second);
    EXPECT_NE(firstContext, secondContext);
    CanvasRelay::Disown(firstContext);
    void* third = CanvasRelay::Open(&first);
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
