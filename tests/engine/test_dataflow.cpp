// Running units: state transitions, bytes moving through connected pins on
// the worker threads and in manual steps, and the error state.
#include "EngineFixture.h"

using kvtest::EngineTest;
using kvtest::Eventually;

namespace
{

class Chain : public EngineTest
{
protected:
    // Tone Source -> Gain -> Renderer, connected in PCM16.
    void SetUp() override
    {
        EngineTest::SetUp();
        m_source = AddSample("kvsource.dll");
        m_gain = AddSample("kvgain.dll");
        m_sink = AddSample("kvrenderer.dll");
        m_pins = {Pin(m_source, 0), Pin(m_gain, 0), Pin(m_gain, 1), Pin(m_sink, 0)};
        ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, m_pins[0], m_pins[1], {QEL_MEDIA_AUDIO, QEL_SUB_PCM16}));
        ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, m_pins[3], m_pins[2], {QEL_MEDIA_AUDIO, QEL_SUB_PCM16}));
    }

    std::vector<uint64_t> Counters()
    {
        std::vector<uint64_t> counts;
        for (IQelPin* pin : m_pins)
            counts.push_back(Bytes(pin));
        return counts;
    }

    QEL_HANDLE m_source = 0, m_gain = 0, m_sink = 0;
    std::vector<IQelPin*> m_pins;
};

TEST_F(Chain, CountersGrowWhileRunningAndStopAfterStop)
{
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    for (QEL_HANDLE unit : {m_source, m_gain, m_sink})
        EXPECT_EQ(QEL_STATE_RUNNING, State(unit));
    // Compared against the thread count taken before the test: three units give three worker
    // threads, and one more thread is the notifier.
    EXPECT_EQ(3, kvrt::Live().threads - m_before.threads - 1);  // one worker each, plus the notifier

    // Waits until more than 10000 bytes reach the sink, so every stage has run before the counters
    // are sampled.
    ASSERT_TRUE(Eventually([&]() { return Bytes(m_pins[3]) > 10000; })) << "no bytes reached the sink";
    // Every one of the four pins must have moved bytes while the engine ran.
    std::vector<uint64_t> running = Counters();
    for (uint64_t count : running)
        EXPECT_GT(count, 0u);

    // After the engine stops, every unit must report stopped and only the notifier stays above the
    // baseline. The counters must then be unchanged after 60 ms, which shows that no worker still
    // moves bytes.
    ASSERT_EQ(KVR_OK, KVR_StopKelvanor(m_engine));
    for (QEL_HANDLE unit : {m_source, m_gain, m_sink})
        EXPECT_EQ(QEL_STATE_STOPPED, State(unit));
    EXPECT_EQ(1, kvrt::Live().threads - m_before.threads);
    std::vector<uint64_t> stopped = Counters();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(stopped, Counters());
    // Bytes only go out once they came in.
    EXPECT_GE(stopped[0], stopped[1]);
    EXPECT_GE(stopped[2], stopped[3]);
}

TEST_F(Chain, ManualStepsMoveExactlyOneRoundEach)
{
    // With manual scheduling, starting the engine moves no bytes on its own. All four counters
    // must still be zero after 30 ms, so bytes move only through kvrt::Step.
    kvrt::SetManualScheduling(true);
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(std::vector<uint64_t>(4, 0), Counters()) << "workers processed in manual mode";

    // 48000 Hz for 10 ms is 480 samples of 2 bytes; units step in handle
    // order, so each round passes the whole chain.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 3));
    // 3 × 960 = 2880 bytes on each of the four pins.
    EXPECT_EQ(std::vector<uint64_t>(4, 3 * 960), Counters());
    // A null engine handle is refused with KVR_E_HANDLE.
    EXPECT_EQ(KVR_E_HANDLE, kvrt::Step(nullptr, 1));
}

TEST_F(Chain, PausedUnitsKeepTheirBytesAndResume)
{
    kvrt::SetManualScheduling(true);
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    // One step brings all four pins to 960 before the gain is paused.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 1));
    ASSERT_EQ(KVR_OK, KVR_PauseQel(m_engine, m_gain));
    EXPECT_EQ(QEL_STATE_PAUSED, State(m_gain));
    // Two more steps run while the gain is paused. The source output reaches 3 × 960 = 2880 while
    // the other three pins stay at 960, so 1920 bytes wait in the source-to-gain connection.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 2));
    // The source goes on; the gain neither reads nor writes.
    EXPECT_EQ((std::vector<uint64_t>{3 * 960, 960, 960, 960}), Counters());
    // After the restart, one step brings every pin to 4 × 960 = 3840. The source adds its 960, and
    // the gain takes the 2880 bytes waiting for it in that single step, so a paused unit loses
    // nothing.
    ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, m_gain));
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 1));
    EXPECT_EQ((std::vector<uint64_t>{4 * 960, 4 * 960, 4 * 960, 4 * 960}), Counters());
}

// One row of the state table: the state the set-up reaches, the call to make, the status the call
// must return and the state that must follow.
struct TransitionCase
{
    const char* label;
    int32_t from;  // reached by the set-up calls
    // One of KVR_StartQel, KVR_PauseQel or KVR_StopQel, or NoCall to check the state a new unit
    // starts in.
    KVR_STATUS (*call)(KVR_HANDLE, QEL_HANDLE);
    KVR_STATUS status;
    int32_t to;
};

// Makes no engine call and returns KVR_OK, so the NewIsStopped row only checks the state of a
// fresh unit.
KVR_STATUS NoCall(KVR_HANDLE, QEL_HANDLE)
{
    return KVR_OK;
}

class Transition : public EngineTest, public ::testing::WithParamInterface<TransitionCase>
{
};

TEST_P(Transition, MovesBetweenStates)
{
    const TransitionCase& c = GetParam();
    // A new unit is stopped; one start makes it running; a start then a pause makes it paused. The
    // ASSERT below confirms the set-up before the call is judged.
    QEL_HANDLE unit = AddTestPins();
    if (c.from == QEL_STATE_RUNNING || c.from == QEL_STATE_PAUSED)
    {
        ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, unit));
    }
    if (c.from == QEL_STATE_PAUSED)
    {
        ASSERT_EQ(KVR_OK, KVR_PauseQel(m_engine, unit));
    }
    ASSERT_EQ(c.from, State(unit));
    EXPECT_EQ(c.status, c.call(m_engine, unit)) << c.label;
    EXPECT_EQ(c.to, State(unit)) << c.label;
}

// Each instance is named by its label. The rows expect start and stop to be accepted from each of
// the three states, repeats included. Pausing a stopped unit is refused with KVR_E_STATE and
// leaves the unit stopped.
INSTANTIATE_TEST_SUITE_P(
    States, Transition,
    ::testing::Values(
        TransitionCase{"NewIsStopped", QEL_STATE_STOPPED, NoCall, KVR_OK, QEL_STATE_STOPPED},
        TransitionCase{"StartStopped", QEL_STATE_STOPPED, KVR_StartQel, KVR_OK, QEL_STATE_RUNNING},
        TransitionCase{"StartRunning", QEL_STATE_RUNNING, KVR_StartQel, KVR_OK, QEL_STATE_RUNNING},
        TransitionCase{"StartPaused", QEL_STATE_PAUSED, KVR_StartQel, KVR_OK, QEL_STATE_RUNNING},
        TransitionCase{"PauseRunning", QEL_STATE_RUNNING, KVR_PauseQel, KVR_OK, QEL_STATE_PAUSED},
        TransitionCase{"PausePaused", QEL_STATE_PAUSED, KVR_PauseQel, KVR_OK, QEL_STATE_PAUSED},
        TransitionCase{"PauseStopped", QEL_STATE_STOPPED, KVR_PauseQel, KVR_E_STATE, QEL_STATE_STOPPED},
        TransitionCase{"StopRunning", QEL_STATE_RUNNING, KVR_StopQel, KVR_OK, QEL_STATE_STOPPED},
        TransitionCase{"StopPaused", QEL_STATE_PAUSED, KVR_StopQel, KVR_OK, QEL_STATE_STOPPED},
        TransitionCase{"StopStopped", QEL_STATE_STOPPED, KVR_StopQel, KVR_OK, QEL_STATE_STOPPED}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.label); });

// Checks the numeric bands of the state constants: running is below 100, paused is 100 to 199,
// stopped is 200 to 299, and error is 300 or above.
TEST_F(EngineTest, StateTextsFallInTheirBands)
{
    EXPECT_LT(QEL_STATE_RUNNING, 100);
    EXPECT_GE(QEL_STATE_PAUSED, 100);
    EXPECT_LT(QEL_STATE_PAUSED, 200);
    EXPECT_GE(QEL_STATE_STOPPED, 200);
    EXPECT_LT(QEL_STATE_STOPPED, 300);
    EXPECT_GE(QEL_STATE_ERROR, 300);
}

TEST_F(EngineTest, RefusingHooksFailTheCallOrSetTheErrorState)
{
    QEL_HANDLE unit = AddTestPins();
    // With "fail" set to "start", KVR_StartQel must return KVR_E_UNITFAIL and the unit must stay
    // stopped.
    Drive(unit, {{"fail", "start"}});
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_StartQel(m_engine, unit));
    EXPECT_EQ(QEL_STATE_STOPPED, State(unit));

    // A failing process step happens on the unit's worker after a start that succeeded, so the
    // error appears later. The test waits for QEL_STATE_ERROR and for the observer to record
    // QEL_NOTIFY_ERROR.
    Drive(unit, {{"fail", "process"}});
    kvtest::NoteRecorder notes;
    int32_t id = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, unit, kvtest::NoteRecorder::Callback, &notes, &id));
    ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, unit));
    ASSERT_TRUE(Eventually([&]() { return State(unit) == QEL_STATE_ERROR; }));
    EXPECT_TRUE(notes.WaitFor(QEL_NOTIFY_ERROR));
    // Stopping leaves the error state; a fixed unit starts again.
    EXPECT_EQ(KVR_OK, KVR_StopQel(m_engine, unit));
    EXPECT_EQ(QEL_STATE_STOPPED, State(unit));
    // Now only the stop fails. The start succeeds, and the stop returns KVR_E_UNITFAIL and leaves
    // the unit in the error state instead of stopped.
    Drive(unit, {{"fail", "stop"}});
    ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, unit));
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_StopQel(m_engine, unit));
    EXPECT_EQ(QEL_STATE_ERROR, State(unit));
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, id));
}

TEST_F(EngineTest, RemovingARunningConnectedUnitStopsItAndFreesItsPeer)
{
    QEL_HANDLE source = AddTestPins();
    Drive(source, {{"pins", "1:out:1/10"}});
    QEL_HANDLE sink = AddTestPins();
    IQelPin* in = Pin(sink, 0);
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(source, 0), in));
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    ASSERT_TRUE(Eventually([&]() { return Bytes(in) > 0; }));
    // Removing the running source must free the sink's input pin and end the source's worker. That
    // leaves the sink's worker and the notifier above the baseline.
    ASSERT_EQ(KVR_OK, KVR_RemoveQel(m_engine, source));
    EXPECT_EQ(QEL_PIN_FREE, PinState(in));
    EXPECT_EQ(1 + 1, kvrt::Live().threads - m_before.threads);  // the sink's worker and the notifier
}

TEST_F(EngineTest, ReleaseJoinsEveryThread)
{
    for (int i = 0; i < 3; ++i)
        AddTestPins();
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    // Three running units give three workers plus the notifier.
    EXPECT_EQ(4, kvrt::Live().threads - m_before.threads);
    ASSERT_EQ(KVR_OK, KVR_ReleaseKelvanor(m_engine));
    // The handle is not valid after release, so the member is cleared. The thread count must then
    // be back at the baseline, which shows release joined every thread.
    m_engine = nullptr;
    EXPECT_EQ(m_before.threads, kvrt::Live().threads);
}

}  // namespace

namespace
{

// Producers each wired to a consumer, stepped by hand.
class Storage : public EngineTest
{
protected:
    // Every Storage test uses manual scheduling, so connection storage changes only on explicit
    // steps.
    void SetUp() override
    {
        EngineTest::SetUp();
        kvrt::SetManualScheduling(true);
    }

    // Adds the given number of producer-consumer pairs through AddPairs. Each producer's output
    // pin and each consumer's handle are kept at matching indices.
    void Wire(int pairs)
    {
        for (const Pair& pair : AddPairs(pairs))
        {
            m_outputs.push_back(pair.output);
            m_consumers.push_back(pair.consumer);
        }
    }

    std::vector<IQelPin*> m_outputs;
    std::vector<QEL_HANDLE> m_consumers;
};

// Storage one connection holds once data has passed through it while its reader keeps up.
const size_t kFirstStorage = 4096;
// Bytes one connection holds when its reader stops reading.
const size_t kCapacity = 256 * 1024;

TEST_F(Storage, AConnectionTakesStorageOnlyForTheDataInIt)
{
    Wire(100);
    EXPECT_EQ(0u, kvrt::ConnectionStorage(m_engine)) << "nothing before data flows";
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    // There are 100 pairs, and each consumer drains its connection. Each connection therefore
    // holds exactly kFirstStorage: 100 × 4096 = 409600 bytes in all.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 5));
    // Each consumer steps after its producer and takes every byte.
    EXPECT_EQ(100 * kFirstStorage, kvrt::ConnectionStorage(m_engine));

    // A reader that stops reading: its writer fills the whole capacity, as
    // much as a connection has always held.
    ASSERT_EQ(KVR_OK, KVR_PauseQel(m_engine, m_consumers[0]));
    const uint64_t before = Bytes(m_outputs[0]);
    // The step count is 262144 / 256 + 10 = 1034. The writer's count must rise by exactly
    // kCapacity, so it stops writing at the limit while steps are still left.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, static_cast<int>(kCapacity / 256) + 10));
    EXPECT_EQ(before + kCapacity, Bytes(m_outputs[0]));
    // 99 × 4096 + 262144 = 667648; the other 99 connections are unchanged.
    EXPECT_EQ(99 * kFirstStorage + kCapacity, kvrt::ConnectionStorage(m_engine));

    // Broken, a connection gives its storage back.
    ASSERT_EQ(KVR_OK, KVR_DisconnectQelPin(m_engine, m_outputs[0]));
    // Only the disconnected connection's kCapacity is released; the other 99 keep theirs.
    EXPECT_EQ(99 * kFirstStorage, kvrt::ConnectionStorage(m_engine));
}

TEST_F(Storage, TheConnectionsOfAnEngineShareOneBudget)
{
    // 64 KiB shared by all three connections.
    const size_t budget = 64 * 1024;
    ASSERT_EQ(KVR_OK, kvrt::LimitConnectionStorage(m_engine, budget));
    Wire(3);
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    // All consumers pause before any step, so every byte written stays in a connection.
    for (QEL_HANDLE consumer : m_consumers)
        ASSERT_EQ(KVR_OK, KVR_PauseQel(m_engine, consumer));
    // 400 steps write into three unread connections. The shared budget must cap the total.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 400));
    EXPECT_LE(kvrt::ConnectionStorage(m_engine), budget);
    // Every connection holds what its storage holds, no byte more.
    uint64_t held = 0;
    for (IQelPin* output : m_outputs)
        held += Bytes(output);
    // With no reader, the bytes each output wrote are the bytes still stored, so storage equals
    // the sum of the output counters.
    EXPECT_EQ(kvrt::ConnectionStorage(m_engine), held);
    // The budget must be at least half used.
    EXPECT_GE(held, budget / 2) << "the budget is used, not left idle";
}

}  // namespace
