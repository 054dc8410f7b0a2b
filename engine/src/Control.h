// Call accounting of the engine: every KVR_ call and interface method passes
// through one ApiCall, which asks the test control for an armed failure and
// records the call. Both cost one atomic load while no test control is linked.
#ifndef KELVANOR_ENGINE_CONTROL_H
#define KELVANOR_ENGINE_CONTROL_H

#include "kvr.h"
#include "kvr_testctl.h"

#include <atomic>

namespace kvr
{

extern std::atomic<bool> g_testControlOn;
// Manual scheduling: worker threads leave processing to kvrt::Step.
extern std::atomic<bool> g_manualScheduling;

// Live-object counters read by kvrt::Live.
extern std::atomic<int> g_liveModules;
extern std::atomic<int> g_liveThreads;
extern std::atomic<int> g_liveParamInterfaces;

class ApiCall
{
public:
    ApiCall(const char* call, KVR_HANDLE engine, QEL_HANDLE unit = 0, IQelPin* pin = nullptr,
            IQelPin* pin2 = nullptr);

    // The armed failure status for this call, or 0. Ask once per call.
    int32_t Fault();
    void SetObserver(int32_t id) { m_record.observerId = id; }
    // Records the call with its status and returns the status.
    KVR_STATUS Done(KVR_STATUS status);

private:
    const char* m_call;
    kvrt::CallRecord m_record;
};

}  // namespace kvr

#endif
