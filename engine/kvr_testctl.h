// Test control of the Kelvanor engine library: fault injection, call log,
// live-object counts, notification firing and deterministic scheduling.
// Only tests include this header; the editor never does.
//
// The fixture unit "testpins.dll" (built into the fixtures folder, see
// KVRT_FixturePath) is driven entirely by its string parameters, so tests can
// give a unit any pins and picture they need:
//   "pins"    semicolon-separated pin list; each pin is
//             "<direction>:<name>[:<main>/<sub>[,<main>/<sub>...]]"
//             e.g. "0:in;1:out:1/10,1/20;2:odd". Direction is taken as given
//             (0 input, 1 output, anything else stays as written).
//   "picture" "none", "small" (16x16) or "large" (48x32).
//   "type", "scope" decimal codes reported by the descriptor.
// Setting them and calling KVR_UpdateQelParam(engine, unit, "", 1) applies
// them: pins are rebuilt (existing pins with the same direction and name
// keep their IQelPin object) and notification 13 and/or 14 is queued.
// Its defaults: pins "0:in:1/10;1:out:1/10", picture "small", type 4, scope 4.
// Further string parameter:
//   "fail"    comma-separated hooks the unit refuses from the next apply on:
//             "start", "pause", "stop", "connect", "process" (a refused
//             process puts the running unit into the error state) and
//             "apply" (the apply that sets it already fails).
// Its numeric parameters, one per type code, named after the type:
//   "none" (0) x1, "int8" x1, "uint8" x4 = 1 2 3 4, "int16" x1, "uint16" x1,
//   "int32" x1 = -5, "uint32" x3 = 7 8 9, "int64" x1, "uint64" x1,
//   "float" x1 = 0.25, "double" x2 = 1.5 -2.25, "time" (11, unit "us") x1 =
//   1000000; the others start at 0.
// While running it copies what its inputs receive to every output; without
// input pins it writes 256 bytes to each output every round.
//
// The fixture unit "flipper.dll" notifies as fast as a test asks: while it
// runs, every "period"-th process round (numeric, uint32, default 1) it
// switches its picture between testpins' "small" and "large" pictures
// "flips" times (numeric, uint32, default 0), and each switch queues
// notification 14; stopped, it publishes the number of switches it made in
// "switched" (numeric, uint64). Its one output pin carries nothing.
#ifndef KELVANOR_ENGINE_KVR_TESTCTL_H
#define KELVANOR_ENGINE_KVR_TESTCTL_H

#include "kvr.h"

#include <string>
#include <vector>

namespace kvrt
{

// ---- fault injection
// Arms a failure of `call` with `status`: the first `skip` matching calls pass,
// the next `times` calls fail (times < 0: every later call fails). `engine`
// and `unit` narrow the match (null / 0 match any). Call names are the KVR_
// function names ("KVR_AddQel") and the interface methods as
// "IQelPin::GetName", "IQelParam::GetParamInfo", and so on. A failed call
// writes its out arguments as the real failure would (zeroed).
void ArmFailure(const std::string& call, int32_t status, int skip = 0, int times = 1,
                KVR_HANDLE engine = nullptr, QEL_HANDLE unit = 0);
void DisarmAll();

// ---- call log (every KVR_ call and interface method, in call order)
struct CallRecord
{
    std::string call;
    KVR_HANDLE engine;   // null for calls without an engine
    QEL_HANDLE unit;     // 0 when the call names no unit
    int32_t observerId;  // for attach (the new id) and detach, else 0
    IQelPin* pin;        // first pin argument or the called pin, else null
    IQelPin* pin2;       // second pin of a connect call, else null
    int32_t status;      // the status returned
};
std::vector<CallRecord> CallLog();
void ClearCallLog();
int CallCount(const std::string& call);

// ---- live objects
struct LiveCounts
{
    int engines;
    int units;       // units in live engines (removed units are not counted)
    int modules;     // loaded unit modules
    int observers;   // attached observers
    int threads;     // worker and notifier threads running (all engines)
    int paramInterfaces;  // IQelParam objects not yet released
};
LiveCounts Live();

// ---- notifications
// Queues `code` for every observer of `unit`, as the engine itself would.
KVR_STATUS Fire(KVR_HANDLE engine, QEL_HANDLE unit, int32_t code);
// Waits until every queued notification of the engine has been delivered and
// every callback has returned (must not be called from inside a callback).
KVR_STATUS Flush(KVR_HANDLE engine);
// Notifications of the engine queued and not yet taken by its notifier; 0
// for an unknown engine. A (code, observer) waits at most once: a repeat that
// comes while it waits is merged into it, one that comes once the notifier
// has taken it (its callback may be running) is queued again. At most 32
// distinct codes wait for one observer; further ones are dropped, except
// notifications 13 and 14, which are never dropped.
size_t PendingNotifications(KVR_HANDLE engine);

// ---- connections
// A connection holds up to 256 KiB between its pins, but only the storage its
// data needs: none before data flows through it, then grown by doubling from
// 4 KiB. The connections of one engine share a storage budget (256 MiB); one
// that cannot grow holds what its storage holds, and storage comes back when
// a connection is broken.
// Bytes of storage that the engine's connections hold now; 0 for an unknown
// engine.
size_t ConnectionStorage(KVR_HANDLE engine);
// Replaces the engine's storage budget (for connections made afterwards to
// meet it early).
KVR_STATUS LimitConnectionStorage(KVR_HANDLE engine, size_t bytes);

// ---- deterministic scheduling
// Running units are served by a pool of at most WorkerLimit() worker threads
// per engine (the engine's notifier thread comes on top), and only while
// some unit runs or a whole-engine transition is shared out.
int WorkerLimit();
// Manual mode: running units process only when stepped; otherwise the
// workers run their rounds freely.
void SetManualScheduling(bool on);
// Runs `steps` process rounds of every running unit of the engine, in
// ascending unit-handle order, on the calling thread.
KVR_STATUS Step(KVR_HANDLE engine, int steps = 1);

// Disarms all failures, clears the call log and returns to automatic mode.
void Reset();

// Path of a fixture module ("testpins.dll", "flipper.dll", "notaunit.dll" (a
// text file), "noentry.dll" (a shared object without the entry),
// "badabi.dll").
std::string FixturePath(const std::string& name);
// Path of a sample unit module by file name, e.g. "kvsource.dll".
std::string SampleUnitPath(const std::string& name);

}  // namespace kvrt

#endif
