// Observers: what is delivered, on which thread, and the guarantees of
// detach and release, also when they are called from inside a callback.
#include "EngineFixture.h"

#include <algorithm>
#include <atomic>

using kvtest::EngineTest;
using kvtest::NoteRecorder;

namespace
{

// Each test starts with one test-pins unit and one observer on it that records every note into
// m_notes; the attach must hand back a non-zero id.
class Notify : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_unit = AddTestPins();
        ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, m_unit, NoteRecorder::Callback, &m_notes, &m_id));
        EXPECT_NE(0, m_id);
    }

    // Detaches only when m_id is non-zero: tests that detach the observer or release the engine
    // themselves set it to 0, so no second detach happens, and the detach runs before the base
    // teardown.
    void TearDown() override
    {
        if (m_id)
            KVR_DetachQelObserver(m_engine, m_id);
        EngineTest::TearDown();
    }

    QEL_HANDLE m_unit = 0;
    int32_t m_id = 0;
    // Passed to the engine as the callback's context, so it must stay alive while the observer is
    // attached.
    NoteRecorder m_notes;
};

TEST_F(Notify, PinAndPictureChangesArriveOnAnEngineThread)
{
    // A pin change must bring a QEL_NOTIFY_PINS note and a picture change a QEL_NOTIFY_FRAME note;
    // after Flush every note must carry this observer's id and have been delivered on a thread
    // other than the test's.
    Drive(m_unit, {{"pins", "0:in:1/10;1:out:1/10;1:more:1/10"}});
    ASSERT_TRUE(m_notes.WaitFor(QEL_NOTIFY_PINS));
    Drive(m_unit, {{"picture", "large"}});
    ASSERT_TRUE(m_notes.WaitFor(QEL_NOTIFY_FRAME));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    for (const NoteRecorder::Note& note : m_notes.Notes())
    {
        EXPECT_EQ(m_id, note.observerId);
        EXPECT_NE(std::this_thread::get_id(), note.thread) << "code " << note.code;
    }
    // Nothing changed: neither 13 nor 14 again.
    m_notes.Clear();
    // Driving the same picture again must bring neither of those notes, but exactly one
    // QEL_NOTIFY_PARAMS note.
    Drive(m_unit, {{"picture", "large"}});
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(0, m_notes.Count(QEL_NOTIFY_PINS));
    EXPECT_EQ(0, m_notes.Count(QEL_NOTIFY_FRAME));
    EXPECT_EQ(1, m_notes.Count(QEL_NOTIFY_PARAMS));
}

TEST_F(Notify, StateAndConnectionChangesAreReported)
{
    // Flushing between start and stop keeps the two state notes apart so both arrive; connect and
    // disconnect have different codes, so both arrive with no flush between them: STATE, STATE,
    // CONNECTED, DISCONNECTED.
    QEL_HANDLE peer = AddTestPins();
    // Each delivered before the next (a repeat of a waiting one merges).
    ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, m_unit));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    ASSERT_EQ(KVR_OK, KVR_StopQel(m_engine, m_unit));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(m_unit, 1), Pin(peer, 0)));
    ASSERT_EQ(KVR_OK, KVR_DisconnectQelPin(m_engine, Pin(peer, 0)));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    std::vector<int32_t> codes;
    for (const NoteRecorder::Note& note : m_notes.Notes())
        codes.push_back(note.code);
    EXPECT_EQ((std::vector<int32_t>{QEL_NOTIFY_STATE, QEL_NOTIFY_STATE, QEL_NOTIFY_CONNECTED,
                                    QEL_NOTIFY_DISCONNECTED}),
              codes);
}

// The notifier sleeps in two ways: briefly after it empties its queue,
// when a note does not wake it, and then until woken. A note must arrive
// whenever it comes: during either, or as one turns into the other.
TEST_F(Notify, EveryNoteArrivesHoweverLongTheQueueStayedEmpty)
{
    // Three rounds over pauses from none up to 2 ms; each note gets a fresh code from 100 upward,
    // so WaitFor cannot be satisfied by an earlier note and no two notes merge.
    const int pausesUs[] = {0, 50, 200, 240, 250, 260, 300, 600, 2000};
    int32_t code = 100;
    for (int round = 0; round < 3; ++round)
        for (int pause : pausesUs)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
            ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, code));
            ASSERT_TRUE(m_notes.WaitFor(code)) << "note lost after a pause of " << pause << " us";
            ++code;
        }
}

// A second observer on the same unit gets a different id; one fired code reaches each observer
// exactly once, tagged with that observer's own id.
TEST_F(Notify, EveryObserverOfTheUnitIsCalledWithItsOwnId)
{
    NoteRecorder second;
    int32_t secondId = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, m_unit, NoteRecorder::Callback, &second, &secondId));
    EXPECT_NE(m_id, secondId);
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, 42));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    ASSERT_EQ(1u, m_notes.Notes().size());
    ASSERT_EQ(1u, second.Notes().size());
    EXPECT_EQ(m_id, m_notes.Notes()[0].observerId);
    EXPECT_EQ(secondId, second.Notes()[0].observerId);
    EXPECT_EQ(42, second.Notes()[0].code);
    // A second detach of the same id and a detach of id 0 are refused, and firing at a handle with
    // no unit gives KVR_E_UNIT.
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, secondId));
    EXPECT_EQ(KVR_E_OBSERVER, KVR_DetachQelObserver(m_engine, secondId));
    EXPECT_EQ(KVR_E_OBSERVER, KVR_DetachQelObserver(m_engine, 0));
    EXPECT_EQ(KVR_E_UNIT, kvrt::Fire(m_engine, 9999999, 1));
}

// Each callback takes 50 ms, so twenty fired notes leave a backlog; once one callback has started,
// detach must not return until it has finished, and no further callback may follow.
TEST_F(Notify, DetachWaitsForTheRunningCallbackAndNoneStartsAfterIt)
{
    std::atomic<bool> inside{false};
    std::atomic<bool> started{false};
    m_notes.SetHook([&](int32_t, int32_t) {
        inside = true;
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inside = false;
    });
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, 100 + i));
    ASSERT_TRUE(kvtest::Eventually([&]() { return started.load(); }));
    ASSERT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, m_id));
    EXPECT_FALSE(inside.load()) << "detach returned while the callback ran";
    // Counted right after the detach, and m_id is cleared so TearDown does not detach again; fewer
    // than twenty delivered shows the backlog was dropped, not drained.
    size_t delivered = m_notes.Notes().size();
    m_id = 0;
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(delivered, m_notes.Notes().size());
    EXPECT_LT(delivered, 20u);
}

TEST_F(Notify, DetachingItselfFromInsideTheCallbackDoesNotDeadlock)
{
    std::atomic<int32_t> result{1};
    // result starts at 1 to mark the callback as not yet called, so only the first callback
    // detaches; of the two fired notes only that first one may be recorded, and Flush must still
    // return.
    m_notes.SetHook([&](int32_t, int32_t id) {
        if (result == 1)
            result = KVR_DetachQelObserver(m_engine, id);
    });
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, 7));
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, 8));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(KVR_OK, result.load());
    ASSERT_EQ(1u, m_notes.Notes().size()) << "a call after the detach";
    m_id = 0;
}

TEST_F(Notify, CallbacksMayCallTheEngineButNeverRunInsideACall)
{
    std::atomic<int> pinCounts{0};
    std::atomic<int32_t> flushFromInside{0};
    // On a pin note the callback reads the pin count, which must already be the three pins just
    // set, and it calls Flush from inside, which must be refused with KVR_E_STATE.
    m_notes.SetHook([&](int32_t code, int32_t) {
        uint16_t count = 0;
        if (code == QEL_NOTIFY_PINS && KVR_GetQelPinCount(m_engine, m_unit, &count) == KVR_OK)
            pinCounts = count;
        flushFromInside = kvrt::Flush(m_engine);
    });
    Drive(m_unit, {{"pins", "0:a;0:b;0:c"}});
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(3, pinCounts.load());
    EXPECT_EQ(KVR_E_STATE, flushFromInside.load());
    for (const NoteRecorder::Note& note : m_notes.Notes())
        EXPECT_NE(std::this_thread::get_id(), note.thread);
}

TEST_F(Notify, NoneAfterRelease)
{
    std::atomic<bool> inside{false};
    // Fifty 5 ms callbacks build a backlog; WaitFor(0) waits until the first has been recorded,
    // then release must return with no callback running, and the recorded count must not grow
    // afterwards.
    m_notes.SetHook([&](int32_t, int32_t) {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        inside = false;
    });
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, i));
    ASSERT_TRUE(m_notes.WaitFor(0));
    ASSERT_EQ(KVR_OK, KVR_ReleaseKelvanor(m_engine));
    EXPECT_FALSE(inside.load());
    size_t delivered = m_notes.Notes().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(delivered, m_notes.Notes().size());
    // The released handle is refused; m_engine and m_id are cleared so TearDown does not detach
    // through the released handle.
    EXPECT_EQ(KVR_E_HANDLE, KVR_DetachQelObserver(m_engine, m_id));
    m_engine = nullptr;
    m_id = 0;
}

TEST_F(Notify, ReleaseFromInsideACallbackEndsTheEngine)
{
    std::atomic<int32_t> result{1};
    KVR_HANDLE engine = m_engine;
    // The state note from StartQel triggers the hook, which releases the engine from inside the
    // callback; the local copy engine keeps the handle for the checks after m_engine is cleared.
    m_notes.SetHook([&](int32_t, int32_t) {
        if (result == 1)
            result = KVR_ReleaseKelvanor(engine);
    });
    ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, m_unit));
    ASSERT_TRUE(kvtest::Eventually([&]() { return result != 1; }));
    EXPECT_EQ(KVR_OK, result.load());
    int32_t state = 0;
    EXPECT_EQ(KVR_E_HANDLE, KVR_GetQelState(engine, m_unit, &state));
    // The notifier ends by itself once the callback has returned.
    EXPECT_TRUE(kvtest::Eventually([&]() { return kvrt::Live().threads == m_before.threads; }));
    m_engine = nullptr;
    m_id = 0;
}

TEST_F(Notify, AnObserverOutlivesItsUnitUntilDetached)
{
    // After the unit is removed, firing at it fails, but detaching its observer still succeeds;
    // attaching a new observer to the removed handle fails and sets the id to 0.
    ASSERT_EQ(KVR_OK, KVR_RemoveQel(m_engine, m_unit));
    EXPECT_EQ(KVR_E_UNIT, kvrt::Fire(m_engine, m_unit, 1));
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, m_id));
    m_id = 0;
    int32_t id = 5;
    EXPECT_EQ(KVR_E_UNIT, KVR_AttachQelObserverEx(m_engine, m_unit, NoteRecorder::Callback, &m_notes, &id));
    EXPECT_EQ(0, id);
}

}  // namespace

namespace
{

// The notifier held inside a first callback, so that what comes next waits.
class HeldNotifier : public Notify
{
protected:
    void SetUp() override
    {
        Notify::SetUp();
        // Every callback blocks while m_holding is set, after setting m_inside and waking Hold;
        // once Let clears m_holding, later callbacks pass straight through.
        m_notes.SetHook([this](int32_t, int32_t) {
            std::unique_lock<std::mutex> lock(m_holdMutex);
            m_inside = true;
            m_holdWake.notify_all();
            m_holdWake.wait(lock, [this]() { return !m_holding; });
        });
    }

    void TearDown() override
    {
        // Let comes first: Notify::TearDown detaches the observer, and a detach waits for a
        // running callback, so a callback still held would never return.
        Let();
        Notify::TearDown();
    }

    // Fires a first note and returns once its callback is held.
    void Hold(int32_t code)
    {
        {
            // m_inside is reset under the lock before firing, so a value left by an earlier
            // callback cannot satisfy the wait below.
            std::lock_guard<std::mutex> lock(m_holdMutex);
            m_holding = true;
            m_inside = false;
        }
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, code));
        std::unique_lock<std::mutex> lock(m_holdMutex);
        // Bounded to ten seconds so a note that never arrives fails the test instead of hanging
        // it.
        ASSERT_TRUE(m_holdWake.wait_for(lock, std::chrono::seconds(10), [this]() { return m_inside; }));
    }

    void Let()
    {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        m_holding = false;
        m_holdWake.notify_all();
    }

    std::vector<int32_t> Codes()
    {
        std::vector<int32_t> codes;
        for (const NoteRecorder::Note& note : m_notes.Notes())
            codes.push_back(note.code);
        return codes;
    }

    std::mutex m_holdMutex;
    std::condition_variable m_holdWake;
    bool m_inside = false;
    bool m_holding = false;
};

TEST_F(HeldNotifier, RepeatsOfAWaitingNoteMergeAndOneTakenAlreadyComesAgain)
{
    // The held FRAME note is already taken from the queue, so the 1000 further FRAME repeats wait
    // as one new note and the 1000 STATE repeats as another: two pending, delivered as FRAME,
    // FRAME, STATE.
    Hold(QEL_NOTIFY_FRAME);
    // The one being delivered is taken: its repeats wait once more, merged.
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, QEL_NOTIFY_FRAME));
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, QEL_NOTIFY_STATE));
    }
    EXPECT_EQ(2u, kvrt::PendingNotifications(m_engine));
    Let();
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ((std::vector<int32_t>{QEL_NOTIFY_FRAME, QEL_NOTIFY_FRAME, QEL_NOTIFY_STATE}), Codes())
        << "in the order they first came";
    EXPECT_EQ(0u, kvrt::PendingNotifications(m_engine));
}

TEST_F(HeldNotifier, EachObserverWaitsForItsOwnAndDistinctCodesAreBounded)
{
    QEL_HANDLE other = AddTestPins();
    NoteRecorder second;
    int32_t secondId = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, other, NoteRecorder::Callback, &second, &secondId));
    // While held, 7 fired twice at the other unit and once at this unit leaves one pending note
    // for each observer, since merging is per observer.
    Hold(1000);  // the notifier is held in the first observer's callback
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, other, 7));
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, other, 7));
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, 7));
    EXPECT_EQ(2u, kvrt::PendingNotifications(m_engine)) << "7 once for each observer";

    // A unit that invents codes faster than they go cannot grow the queue.
    for (int32_t code = 2000; code < 2100; ++code)
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, other, code));
    EXPECT_EQ(1u + 32u, kvrt::PendingNotifications(m_engine));
    Let();
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    ASSERT_EQ(32u, second.Notes().size());
    EXPECT_EQ(7, second.Notes()[0].code);
    EXPECT_EQ(2000, second.Notes()[1].code);
    EXPECT_EQ(2030, second.Notes()[31].code);

    // Detached, its waiting notes are passed over; the others still come.
    Hold(1001);
    // With 8 waiting for each observer the second one is detached: its waiting note is passed
    // over, while this observer still gets its 8.
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, other, 8));
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, 8));
    ASSERT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, secondId));
    Let();
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(32u, second.Notes().size());
    EXPECT_EQ(8, m_notes.Notes().back().code);
}

// However many codes of its own a unit sends, its pin and picture changes
// still come (once each: their repeats merge as any code's do).
TEST_F(HeldNotifier, PinAndPictureChangesComeWhenTheUnitsOwnCodesFillTheQueue)
{
    // The unit's own codes 2000 to 2099 fill its cap of 32, yet the two Drive calls still add one
    // merged pin note and one merged picture note, so 34 wait and each change arrives once.
    Hold(1000);
    for (int32_t code = 2000; code < 2100; ++code)
        ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_unit, code));
    Drive(m_unit, {{"pins", "0:in:1/10;0:more:1/10;1:out:1/10"}, {"picture", "large"}});
    Drive(m_unit, {{"pins", "0:in:1/10"}, {"picture", "small"}});
    EXPECT_EQ(32u + 2u, kvrt::PendingNotifications(m_engine));
    Let();
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(1, m_notes.Count(QEL_NOTIFY_PINS));
    EXPECT_EQ(1, m_notes.Count(QEL_NOTIFY_FRAME));
    const std::vector<int32_t> codes = Codes();
    EXPECT_EQ(32, std::count_if(codes.begin(), codes.end(), [](int32_t code) { return code >= 2000; }))
        << "the unit's own codes are still bounded";
}

}  // namespace
