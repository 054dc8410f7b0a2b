// The engine's side of the test control: kvr_testctl (tests only) forwards
// the kvrt:: functions to these.
#ifndef KELVANOR_ENGINE_TESTHOOKS_H
#define KELVANOR_ENGINE_TESTHOOKS_H

#include "kvr_testctl.h"

namespace kvr_internal
{

// Turns call logging and failure checks on for the rest of the process.
void EnableTestControl();

void ArmFailure(const std::string& call, int32_t status, int skip, int times, KVR_HANDLE engine,
                QEL_HANDLE unit);
void DisarmAll();
std::vector<kvrt::CallRecord> CallLog();
void ClearCallLog();
int CallCount(const std::string& call);
kvrt::LiveCounts Live();
KVR_STATUS Fire(KVR_HANDLE engine, QEL_HANDLE unit, int32_t code);
KVR_STATUS Flush(KVR_HANDLE engine);
size_t PendingNotifications(KVR_HANDLE engine);
size_t ConnectionStorage(KVR_HANDLE engine);
KVR_STATUS LimitConnectionStorage(KVR_HANDLE engine, size_t bytes);
int WorkerLimit();
void SetManualScheduling(bool on);
KVR_STATUS Step(KVR_HANDLE engine, int steps);

}  // namespace kvr_internal

#endif
