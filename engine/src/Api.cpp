// The KVR_ calls: each checks its arguments, looks its engine up among the
// live ones and hands over to the engine. Out arguments are zeroed first, so
// every failure leaves them zeroed.
#include "Control.h"
#include "Engine.h"

#include <map>
#include <mutex>

namespace kvr
{

namespace
{

// g_enginesMutex guards both g_engines and g_lastEngineSerial, so NewEngineHandle must only run
// while it is held.
std::mutex g_enginesMutex;
// The map holds one shared reference to each live engine. A call that has looked its engine up
// keeps its own shared_ptr, so an engine released during that call stays alive until the call
// returns.
std::map<KVR_HANDLE, std::shared_ptr<Engine>> g_engines;
// This counter only grows and is never reset, which is what keeps each handle distinct.
uintptr_t g_lastEngineSerial = 0;

// Handles are never reused, so a stale one can never reach a newer engine.
KVR_HANDLE NewEngineHandle()
{
    // The increment is not atomic, so callers hold g_enginesMutex. The handle is a fixed base plus
    // 16 times the new serial: the first engine gets base + 16, the second base + 32, and so on.
    return reinterpret_cast<KVR_HANDLE>(static_cast<uintptr_t>(0x4B560000u) + ++g_lastEngineSerial * 16);
}

}  // namespace

// Returns null for a handle that was never issued or has already been released. The returned
// pointer keeps the engine alive after the lock is dropped.
std::shared_ptr<Engine> FindEngine(KVR_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_enginesMutex);
    auto it = g_engines.find(handle);
    return it == g_engines.end() ? nullptr : it->second;
}

// Returns a snapshot copy, so callers such as Live can walk the engines and call into them without
// holding g_enginesMutex.
std::vector<std::shared_ptr<Engine>> LiveEngines()
{
    std::lock_guard<std::mutex> lock(g_enginesMutex);
    std::vector<std::shared_ptr<Engine>> engines;
    for (auto& entry : g_engines)
        engines.push_back(entry.second);
    return engines;
}

namespace
{

// The common frame of a call on one engine: an armed failure, then the
// engine look-up, then `operation` on the engine.
template <typename Operation>
KVR_STATUS OnEngine(ApiCall& call, KVR_HANDLE handle, Operation operation)
{
    // The fault is checked before the handle look-up, so an armed failure fires even for an
    // invalid handle. Every exit passes through Done, so each outcome is logged.
    if (int32_t fault = call.Fault())
        return call.Done(fault);
    std::shared_ptr<Engine> engine = FindEngine(handle);
    if (!engine)
        return call.Done(KVR_E_HANDLE);
    // The lambda gets both a reference and the owning pointer. Only KVR_QueryQelParamInterface
    // uses the pointer, to give the interface it makes a share in the engine.
    return call.Done(operation(*engine, engine));
}

}  // namespace

}  // namespace kvr

using kvr::ApiCall;
using kvr::Engine;
using kvr::OnEngine;
typedef std::shared_ptr<Engine> EnginePtr;

KVR_STATUS KVR_CreateKelvanor(KVR_HANDLE* engine)
{
    // There is no engine handle yet, so the call is recorded and matched against armed failures
    // with a null engine.
    ApiCall call("KVR_CreateKelvanor", nullptr);
    if (engine)
        *engine = nullptr;
    if (int32_t fault = call.Fault())
        return call.Done(fault);
    if (!engine)
        return call.Done(KVR_E_POINTER);
    // The handle is taken under the lock, but the engine is built and its notifier started outside
    // it. The engine is published only at the second lock, so no call can find an engine whose
    // notifier has not started.
    KVR_HANDLE handle;
    {
        std::lock_guard<std::mutex> lock(kvr::g_enginesMutex);
        handle = kvr::NewEngineHandle();
    }
    auto made = std::make_shared<Engine>(handle);
    made->StartNotifier();
    {
        std::lock_guard<std::mutex> lock(kvr::g_enginesMutex);
        kvr::g_engines[handle] = made;
    }
    *engine = handle;
    return call.Done(KVR_OK);
}

KVR_STATUS KVR_ReleaseKelvanor(KVR_HANDLE handle)
{
    ApiCall call("KVR_ReleaseKelvanor", handle);
    if (int32_t fault = call.Fault())
        return call.Done(fault);
    // The engine leaves the map under the lock, so any later look-up gets KVR_E_HANDLE. Shutdown
    // then runs outside the lock, so calls on other engines are not blocked while its units end.
    EnginePtr engine;
    {
        std::lock_guard<std::mutex> lock(kvr::g_enginesMutex);
        auto it = kvr::g_engines.find(handle);
        if (it == kvr::g_engines.end())
            return call.Done(KVR_E_HANDLE);
        engine = it->second;
        kvr::g_engines.erase(it);
    }
    // Engine::Shutdown returns at once when it has already run, so the destructor's own call does
    // nothing more when the last shared reference drops.
    engine->Shutdown();
    return call.Done(KVR_OK);
}

KVR_STATUS KVR_AddQel(KVR_HANDLE handle, std::string path, QEL_HANDLE* unit)
{
    ApiCall call("KVR_AddQel", handle);
    // The out value is zeroed before the common frame, so an armed fault, a bad handle and a null
    // pointer all leave it 0.
    if (unit)
        *unit = 0;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // The null check sits inside the lambda, so an armed fault or an unknown handle takes
        // precedence over KVR_E_POINTER.
        return unit ? engine.AddUnit(path, unit) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_RemoveQel(KVR_HANDLE handle, QEL_HANDLE unit)
{
    // The unit is part of the record, so failures armed for one unit match only calls that name
    // it.
    ApiCall call("KVR_RemoveQel", handle, unit);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.RemoveUnit(unit);
    });
}

KVR_STATUS KVR_GetQelInfo(KVR_HANDLE handle, QEL_HANDLE unit, QEL_INFO** info)
{
    ApiCall call("KVR_GetQelInfo", handle, unit);
    if (info)
        *info = nullptr;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // GetInfo hands out a pointer into the unit's own info, not a copy.
        return info ? engine.GetInfo(unit, info) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_GetQelFrame(KVR_HANDLE handle, QEL_HANDLE unit, const char* const** xpm)
{
    ApiCall call("KVR_GetQelFrame", handle, unit);
    if (xpm)
        *xpm = nullptr;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return xpm ? engine.GetFrame(unit, xpm) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_GetQelState(KVR_HANDLE handle, QEL_HANDLE unit, int32_t* state)
{
    ApiCall call("KVR_GetQelState", handle, unit);
    if (state)
        *state = 0;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return state ? engine.GetState(unit, state) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_GetQelPinCount(KVR_HANDLE handle, QEL_HANDLE unit, uint16_t* count)
{
    ApiCall call("KVR_GetQelPinCount", handle, unit);
    if (count)
        *count = 0;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return count ? engine.GetPinCount(unit, count) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_QueryQelPinInterface(KVR_HANDLE handle, QEL_HANDLE unit, IQelPin** pin, uint16_t index)
{
    ApiCall call("KVR_QueryQelPinInterface", handle, unit);
    if (pin)
        *pin = nullptr;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // GetPin answers KVR_E_INDEX when the index is not below the unit's pin count.
        return pin ? engine.GetPin(unit, index, pin) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_QueryQelParamInterface(KVR_HANDLE handle, QEL_HANDLE unit, IQelParam** param)
{
    ApiCall call("KVR_QueryQelParamInterface", handle, unit);
    if (param)
        *param = nullptr;
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr& shared) -> KVR_STATUS {
        if (!param)
            return KVR_E_POINTER;
        // The unit is checked before the interface is made, so no interface is created for an
        // unknown handle. A removal after this check is not prevented.
        if (!engine.HasUnit(unit))
            return KVR_E_UNIT;
        *param = kvr::NewParamInterface(shared, unit);
        return KVR_OK;
    });
}

KVR_STATUS KVR_UpdateQelParam(KVR_HANDLE handle, QEL_HANDLE unit, std::string name, _QEL_PARAMETER value)
{
    ApiCall call("KVR_UpdateQelParam", handle, unit);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // An empty name ignores value and applies the unit's parameters as a whole through
        // ApplyParams. A non-empty name sets that single scalar.
        if (!name.empty())
            return engine.SetParamScalar(unit, name, value);
        kvr::Unit* found = engine.FindUnit(unit);
        return found ? engine.ApplyParams(found) : KVR_E_UNIT;
    });
}

KVR_STATUS KVR_AttachQelObserverEx(KVR_HANDLE handle, QEL_HANDLE unit, KVR_OBSERVER_CALLBACK callback,
                                   void* context, int32_t* observerId)
{
    ApiCall call("KVR_AttachQelObserverEx", handle, unit);
    if (observerId)
        *observerId = 0;
    KVR_STATUS status = OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        if (!observerId || !callback)
            return KVR_E_POINTER;
        KVR_STATUS attached = engine.Attach(unit, callback, context, observerId);
        // The id is recorded whatever Attach returns. It stays 0, as zeroed above, unless Attach
        // wrote one.
        call.SetObserver(*observerId);
        return attached;
    });
    return status;
}

KVR_STATUS KVR_DetachQelObserver(KVR_HANDLE handle, int32_t observerId)
{
    ApiCall call("KVR_DetachQelObserver", handle);
    // The id is set before the frame, so the record carries it even when an armed fault or a bad
    // handle ends the call.
    call.SetObserver(observerId);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.Detach(observerId);
    });
}

KVR_STATUS KVR_ConnectQelPin(KVR_HANDLE handle, IQelPin* a, IQelPin* b)
{
    // These calls record unit 0, so a failure armed with a non-zero unit never matches them.
    ApiCall call("KVR_ConnectQelPin", handle, 0, a, b);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // A null type lets Connect pick the first media type in the output's list that the input
        // also offers.
        return a && b ? engine.Connect(a, b, nullptr) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_ConnectQelPinEx(KVR_HANDLE handle, IQelPin* a, IQelPin* b, QEL_MEDIA_TYPE type)
{
    ApiCall call("KVR_ConnectQelPinEx", handle, 0, a, b);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // The pointer refers to the by-value parameter, which lives for the whole call.
        return a && b ? engine.Connect(a, b, &type) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_DisconnectQelPin(KVR_HANDLE handle, IQelPin* pin)
{
    ApiCall call("KVR_DisconnectQelPin", handle, 0, pin);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return pin ? engine.Disconnect(pin) : KVR_E_POINTER;
    });
}

KVR_STATUS KVR_DisplayQelPropertyPage(KVR_HANDLE handle, QEL_HANDLE unit, wxWindow* parent)
{
    ApiCall call("KVR_DisplayQelPropertyPage", handle, unit);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.ShowPropertyPage(unit, parent);
    });
}

KVR_STATUS KVR_StartQel(KVR_HANDLE handle, QEL_HANDLE unit)
{
    ApiCall call("KVR_StartQel", handle, unit);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // Transit settles the scheduler before returning, so idle workers are gone when the call
        // ends.
        return engine.Start(unit);
    });
}

KVR_STATUS KVR_StopQel(KVR_HANDLE handle, QEL_HANDLE unit)
{
    ApiCall call("KVR_StopQel", handle, unit);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.Stop(unit);
    });
}

KVR_STATUS KVR_PauseQel(KVR_HANDLE handle, QEL_HANDLE unit)
{
    ApiCall call("KVR_PauseQel", handle, unit);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.Pause(unit);
    });
}

KVR_STATUS KVR_StartKelvanor(KVR_HANDLE handle)
{
    ApiCall call("KVR_StartKelvanor", handle);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // When several units fail, the status of the one with the lowest handle is returned.
        // KVR_OK means none failed, counting units removed meanwhile as no failure.
        return engine.TransitionAll(Engine::Transition::Start);
    });
}

KVR_STATUS KVR_StopKelvanor(KVR_HANDLE handle)
{
    ApiCall call("KVR_StopKelvanor", handle);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.TransitionAll(Engine::Transition::Stop);
    });
}

KVR_STATUS KVR_PauseKelvanor(KVR_HANDLE handle)
{
    ApiCall call("KVR_PauseKelvanor", handle);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        // Units that are not running are left out, so pausing an engine with nothing running
        // returns KVR_OK.
        return engine.TransitionAll(Engine::Transition::Pause);
    });
}

KVR_STATUS KVR_SaveKelvanor(KVR_HANDLE handle, std::string path)
{
    ApiCall call("KVR_SaveKelvanor", handle);
    return OnEngine(call, handle, [&](Engine& engine, const EnginePtr&) -> KVR_STATUS {
        return engine.Save(path);
    });
}

KVR_STATUS KVR_GetKelvanorVersion(uint16_t* major, uint16_t* minor, uint16_t* release, uint16_t* build)
{
    ApiCall call("KVR_GetKelvanorVersion", nullptr);
    // Every non-null part is zeroed first, so a call with one null pointer still leaves the other
    // three at 0.
    uint16_t* parts[4] = {major, minor, release, build};
    for (uint16_t* part : parts)
        if (part)
            *part = 0;
    if (int32_t fault = call.Fault())
        return call.Done(fault);
    if (!major || !minor || !release || !build)
        return call.Done(KVR_E_POINTER);
    *major = kvr::kVersion[0];
    *minor = kvr::kVersion[1];
    *release = kvr::kVersion[2];
    *build = kvr::kVersion[3];
    return call.Done(KVR_OK);
}

KVR_STATUS KVR_GetConstToString(int32_t kind, int32_t value, std::string* text)
{
    ApiCall call("KVR_GetConstToString", nullptr);
    if (text)
        text->clear();
    if (int32_t fault = call.Fault())
        return call.Done(fault);
    if (!text)
        return call.Done(KVR_E_POINTER);
    // A kind that is known paired with an unknown value also ends as KVR_E_KIND, since the look-up
    // matches on both together.
    const char* found = kvr::ConstText(kind, value);
    if (!found)
        return call.Done(KVR_E_KIND);
    *text = found;
    return call.Done(KVR_OK);
}
