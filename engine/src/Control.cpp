// Armed failures, the call log and the other test-control state.
#include "Control.h"

#include "Engine.h"
#include "TestHooks.h"

#include <mutex>
#include <vector>

namespace kvr
{

// Nothing here sets this back to false, so once EnableTestControl has run, every later call is
// checked and logged.
std::atomic<bool> g_testControlOn{false};
std::atomic<bool> g_manualScheduling{false};
std::atomic<int> g_liveModules{0};
std::atomic<int> g_liveThreads{0};
std::atomic<int> g_liveParamInterfaces{0};

namespace
{

struct ArmedFailure
{
    std::string call;
    int32_t status;
    // skip counts the matching calls that pass before this failure fires. ArmFailure never stores
    // a times of 0.
    int skip;
    int times;  // < 0: without end
    // A null engine or a 0 unit matches any engine or any unit.
    KVR_HANDLE engine;
    QEL_HANDLE unit;
};

std::mutex g_controlMutex;
std::vector<ArmedFailure> g_armed;
// The log grows with every call until ClearCallLog empties it.
std::vector<kvrt::CallRecord> g_log;

bool Matches(const ArmedFailure& armed, const char* call, KVR_HANDLE engine, QEL_HANDLE unit)
{
    // For example, a failure armed with a null engine and unit 5 matches that call on every
    // engine, but only when the call names unit 5.
    return armed.call == call && (!armed.engine || armed.engine == engine) && (!armed.unit || armed.unit == unit);
}

}  // namespace

ApiCall::ApiCall(const char* call, KVR_HANDLE engine, QEL_HANDLE unit, IQelPin* pin, IQelPin* pin2)
    : m_call(call), m_record{call, engine, unit, 0, pin, pin2, 0}
{
}

int32_t ApiCall::Fault()
{
    if (!g_testControlOn.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard<std::mutex> lock(g_controlMutex);
    // Failures fire in the order they were armed; a matching call passes
    // an armed failure's skip count before it fails.
    for (auto it = g_armed.begin(); it != g_armed.end(); ++it)
    {
        if (!Matches(*it, m_call, m_record.engine, m_record.unit))
            continue;
        // Consuming a skip moves on to later entries, so a failure armed afterwards can still fail
        // this call. With skip 2, the first two matching calls pass and the third fails.
        if (it->skip > 0)
        {
            --it->skip;
            continue;
        }
        int32_t status = it->status;
        // A negative times never counts down, so the failure fires on every match. With times 3,
        // it fires three times and is then erased. The erase is harmless because the loop returns
        // at once.
        if (it->times > 0 && --it->times == 0)
            g_armed.erase(it);
        return status;
    }
    return 0;
}

KVR_STATUS ApiCall::Done(KVR_STATUS status)
{
    if (g_testControlOn.load(std::memory_order_relaxed))
    {
        m_record.status = status;
        std::lock_guard<std::mutex> lock(g_controlMutex);
        g_log.push_back(m_record);
    }
    return status;
}

}  // namespace kvr

namespace kvr_internal
{

using namespace kvr;

void EnableTestControl()
{
    g_testControlOn = true;
}

void ArmFailure(const std::string& call, int32_t status, int skip, int times, KVR_HANDLE engine,
                QEL_HANDLE unit)
{
    // A times of 0 arms nothing, and a negative skip is clamped to 0.
    if (times == 0)
        return;
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_armed.push_back({call, status, skip < 0 ? 0 : skip, times, engine, unit});
}

void DisarmAll()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_armed.clear();
}

std::vector<kvrt::CallRecord> CallLog()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    // Returns a copy, so the caller can read it while other calls keep logging.
    return g_log;
}

void ClearCallLog()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_log.clear();
}

int CallCount(const std::string& call)
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    int count = 0;
    for (const kvrt::CallRecord& record : g_log)
        if (record.call == call)
            ++count;
    return count;
}

kvrt::LiveCounts Live()
{
    kvrt::LiveCounts counts{};
    // Each engine is counted as it is reached in the snapshot.
    for (const std::shared_ptr<Engine>& engine : LiveEngines())
    {
        ++counts.engines;
        counts.units += engine->UnitCount();
        counts.observers += engine->ObserverCount();
    }
    // These counters are read outside any lock, so they need not agree with the engine counts
    // above at a single instant.
    counts.modules = g_liveModules;
    counts.threads = g_liveThreads;
    counts.paramInterfaces = g_liveParamInterfaces;
    return counts;
}

KVR_STATUS Fire(KVR_HANDLE handle, QEL_HANDLE unit, int32_t code)
{
    std::shared_ptr<Engine> engine = FindEngine(handle);
    return engine ? engine->Fire(unit, code) : KVR_E_HANDLE;
}

KVR_STATUS Flush(KVR_HANDLE handle)
{
    std::shared_ptr<Engine> engine = FindEngine(handle);
    return engine ? engine->Flush() : KVR_E_HANDLE;
}

size_t PendingNotifications(KVR_HANDLE handle)
{
    std::shared_ptr<Engine> engine = FindEngine(handle);
    // An unknown handle gives 0, the same as an engine with nothing pending.
    return engine ? engine->PendingNotes() : 0;
}

size_t ConnectionStorage(KVR_HANDLE handle)
{
    std::shared_ptr<Engine> engine = FindEngine(handle);
    return engine ? engine->ConnectionStorage() : 0;
}

KVR_STATUS LimitConnectionStorage(KVR_HANDLE handle, size_t bytes)
{
    std::shared_ptr<Engine> engine = FindEngine(handle);
    if (!engine)
        return KVR_E_HANDLE;
    engine->LimitConnectionStorage(bytes);
    return KVR_OK;
}

int WorkerLimit()
{
    return Scheduler::WorkerLimit();
}

void SetManualScheduling(bool on)
{
    // While this is on, RunRound returns true without calling the unit's process hook, so
    // processing happens only through Step.
    g_manualScheduling = on;
}

KVR_STATUS Step(KVR_HANDLE handle, int steps)
{
    std::shared_ptr<Engine> engine = FindEngine(handle);
    if (!engine)
        return KVR_E_HANDLE;
    // A steps of 0 or less does nothing and still returns KVR_OK. Each StepOnce runs one process
    // call on every unit running at that moment, and a unit whose process call fails goes into
    // error.
    for (int i = 0; i < steps; ++i)
        engine->StepOnce();
    return KVR_OK;
}

}  // namespace kvr_internal
