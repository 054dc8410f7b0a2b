// Test control of the engine library (kvr_testctl.h): the kvrt:: functions
// forward to the engine's hooks. Linking this file into a program turns the
// engine's call log and failure checks on.
#include "kvr_testctl.h"

#include "src/TestHooks.h"

namespace kvrt
{

namespace
{
// Programs that use any of these functions log from their first call on.
const bool g_enabled = (kvr_internal::EnableTestControl(), true);

void Enable()
{
    (void)g_enabled;
    kvr_internal::EnableTestControl();
}
}  // namespace

void ArmFailure(const std::string& call, int32_t status, int skip, int times, KVR_HANDLE engine,
                QEL_HANDLE unit)
{
    Enable();
    kvr_internal::ArmFailure(call, status, skip, times, engine, unit);
}

void DisarmAll()
{
    Enable();
    kvr_internal::DisarmAll();
}

std::vector<CallRecord> CallLog()
{
    Enable();
    return kvr_internal::CallLog();
}

void ClearCallLog()
{
    Enable();
    kvr_internal::ClearCallLog();
}

int CallCount(const std::string& call)
{
    Enable();
    return kvr_internal::CallCount(call);
}

LiveCounts Live()
{
    Enable();
    return kvr_internal::Live();
}

KVR_STATUS Fire(KVR_HANDLE engine, QEL_HANDLE unit, int32_t code)
{
    Enable();
    return kvr_internal::Fire(engine, unit, code);
}

KVR_STATUS Flush(KVR_HANDLE engine)
{
    Enable();
    return kvr_internal::Flush(engine);
}

size_t PendingNotifications(KVR_HANDLE engine)
{
    Enable();
    return kvr_internal::PendingNotifications(engine);
}

size_t ConnectionStorage(KVR_HANDLE engine)
{
    Enable();
    return kvr_internal::ConnectionStorage(engine);
}

KVR_STATUS LimitConnectionStorage(KVR_HANDLE engine, size_t bytes)
{
    Enable();
    return kvr_internal::LimitConnectionStorage(engine, bytes);
}

int WorkerLimit()
{
    Enable();
    return kvr_internal::WorkerLimit();
}

void SetManualScheduling(bool on)
{
    Enable();
    kvr_internal::SetManualScheduling(on);
}

KVR_STATUS Step(KVR_HANDLE engine, int steps)
{
    Enable();
    return kvr_internal::Step(engine, steps);
}

void Reset()
{
    Enable();
    kvr_internal::DisarmAll();
    kvr_internal::ClearCallLog();
    kvr_internal::SetManualScheduling(false);
}

std::string FixturePath(const std::string& name)
{
    return std::string(KV_FIXTURE_DIR) + "/" + name;
}

std::string SampleUnitPath(const std::string& name)
{
    return std::string(KV_BIN_DIR) + "/" + name;
}

}  // namespace kvrt
