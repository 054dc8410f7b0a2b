// The worker pool: many running units on a bounded number of threads, every
// one of them processed, stops that return only once no round runs; and the
// whole-engine transitions, small (done by the caller) and large (shared out
// over the pool), their statuses, and the calls from inside a callback.
#include "EngineFixture.h"

#include <atomic>

using kvtest::EngineTest;
using kvtest::Eventually;
using kvtest::NoteRecorder;

namespace
{

class Pool : public EngineTest
{
protected:
    void Wire(int pairs)
    {
        for (const Pair& pair : AddPairs(pairs))
        {
            m_producers.push_back(pair.producer);
            m_inputs.push_back(pair.input);
        }
    }

    std::vector<uint64_t> Received()
    {
        std::vector<uint64_t> bytes;
        for (IQelPin* pin : m_inputs)
            bytes.push_back(Bytes(pin));
        return bytes;
    }

    int ThreadsAdded() { return kvrt::Live().threads - m_before.threads; }

    std::vector<QEL_HANDLE> m_producers;
    std::vector<IQelPin*> m_inputs;
};

TEST_F(Pool, ManyRunningUnitsShareBoundedWorkersAndEveryOneIsProcessed)
{
    const int pairs = 150;  // far more running units than workers
    Wire(pairs);
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    EXPECT_LE(ThreadsAdded(), kvrt::WorkerLimit() + 1) << "workers and the notifier";
    EXPECT_GE(ThreadsAdded(), 2);

    // Round after round, not once: four rounds' bytes reach every consumer.
    EXPECT_TRUE(Eventually(
        [&]() {
            for (uint64_t bytes : Received())
                if (bytes < 4 * 256)
                    return false;
            return true;
        },
        20.0))
        << "a running unit was not processed round after round";
    EXPECT_LE(ThreadsAdded(), kvrt::WorkerLimit() + 1);

    // One unit stopped while the others run: no round of it after the call.
    ASSERT_EQ(KVR_OK, KVR_StopQel(m_engine, m_producers[0]));
    const uint64_t sent = Bytes(Pin(m_producers[0], 0));
    // All of them: the workers are joined when the call returns.
    ASSERT_EQ(KVR_OK, KVR_StopKelvanor(m_engine));
    EXPECT_EQ(1, ThreadsAdded()) << "only the notifier is left";
    const std::vector<uint64_t> stopped = Received();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sent, Bytes(Pin(m_producers[0], 0)));
    EXPECT_EQ(stopped, Received());
}

TEST_F(Pool, FewerRunningUnitsThanTheLimitKeepOneWorkerEach)
{
    if (kvrt::WorkerLimit() < 3)
        GTEST_SKIP() << "needs a pool of three";
    Wire(1);
    QEL_HANDLE third = AddTestPins();
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    EXPECT_EQ(3 + 1, ThreadsAdded());
    ASSERT_EQ(KVR_OK, KVR_PauseQel(m_engine, third));
    EXPECT_EQ(2 + 1, ThreadsAdded());
    ASSERT_EQ(KVR_OK, KVR_RemoveQel(m_engine, m_producers[0]));
    EXPECT_EQ(1 + 1, ThreadsAdded());
    ASSERT_EQ(KVR_OK, KVR_StartQel(m_engine, third));
    EXPECT_EQ(2 + 1, ThreadsAdded());
}

// ---- whole-engine transitions

struct WholeEngineCase
{
    const char* label;
    int units;  // the small graph is walked by the caller, the large one shared out
};

class WholeEngine : public EngineTest, public ::testing::WithParamInterface<WholeEngineCase>
{
};

TEST_P(WholeEngine, CallsReachEveryUnitAndReportAFailure)
{
    const int count = GetParam().units;
    std::vector<QEL_HANDLE> units;
    for (int i = 0; i < count; ++i)
        units.push_back(AddTestPins());
    const QEL_HANDLE refusing = units[count / 2];
    Drive(refusing, {{"fail", "start"}});

    auto states = [&]() {
        std::map<int32_t, int> seen;
        for (QEL_HANDLE unit : units)
            if (unit != refusing)
                ++seen[State(unit)];
        return seen;
    };
    const std::map<int32_t, int> others = {{QEL_STATE_RUNNING, count - 1}};
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_StartKelvanor(m_engine)) << "a refused start is no success";
    EXPECT_EQ(others, states());
    EXPECT_EQ(QEL_STATE_STOPPED, State(refusing));
    EXPECT_LE(kvrt::Live().threads - m_before.threads, kvrt::WorkerLimit() + 1);

    // Pausing the engine pauses the running units and leaves the stopped one.
    EXPECT_EQ(KVR_OK, KVR_PauseKelvanor(m_engine));
    EXPECT_EQ((std::map<int32_t, int>{{QEL_STATE_PAUSED, count - 1}}), states());
    EXPECT_EQ(QEL_STATE_STOPPED, State(refusing));
    EXPECT_EQ(1, kvrt::Live().threads - m_before.threads) << "no worker for paused units";

    EXPECT_EQ(KVR_OK, KVR_StopKelvanor(m_engine));
    EXPECT_EQ((std::map<int32_t, int>{{QEL_STATE_STOPPED, count - 1}}), states());
    EXPECT_EQ(QEL_STATE_STOPPED, State(refusing));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeEngine,
                         ::testing::Values(WholeEngineCase{"ThreeUnits", 3}, WholeEngineCase{"ManyUnits", 700}),
                         [](const ::testing::TestParamInfo<WholeEngineCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(Pool, AWholeEngineCallFromInsideACallbackStopsALargeGraph)
{
    Wire(400);
    NoteRecorder notes;
    int32_t id = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, m_producers[0], NoteRecorder::Callback, &notes, &id));
    std::atomic<int32_t> stopped{1};
    notes.SetHook([&](int32_t code, int32_t) {
        if (code == 99)
            stopped = KVR_StopKelvanor(m_engine);
    });
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    ASSERT_EQ(KVR_OK, kvrt::Fire(m_engine, m_producers[0], 99));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(KVR_OK, stopped.load());
    for (QEL_HANDLE unit : m_producers)
        ASSERT_EQ(QEL_STATE_STOPPED, State(unit));
    EXPECT_EQ(1, kvrt::Live().threads - m_before.threads);
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, id));
}

}  // namespace
