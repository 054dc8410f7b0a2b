// Parameter values of units and the IQelParam interface over them. The
// engine stores every value; a unit reads them in its applyParams hook.
#include "Control.h"
#include "Engine.h"
#include "ParamText.h"

#include <cstring>

namespace kvr
{

namespace
{

// Linear search by name that returns the first match, or null. Every caller shown holds m_mutex
// around it and the pointer's use.
NumericValue* FindNumber(Unit* unit, const std::string& name)
{
    for (NumericValue& value : unit->numbers)
        if (value.info.name == name)
            return &value;
    return nullptr;
}

// The numeric value `name` when a whole copy of it through `buffer` of
// `size` bytes is allowed; else null, with the status saying why.
NumericValue* CheckedNumber(Unit* unit, const std::string& name, const void* buffer, uint32_t size,
                            KVR_STATUS* status)
{
    // A removed unit fails with KVR_E_UNIT before any name lookup. Then an unknown name or a
    // buffer smaller than the value gives KVR_E_PARAM, and a null buffer gives KVR_E_POINTER only
    // when the value has bytes to copy. A larger buffer passes. Example: a value of 4 x float is
    // 16 bytes, so size 8 gives KVR_E_PARAM and size 32 gives KVR_OK.
    NumericValue* value = unit->removed ? nullptr : FindNumber(unit, name);
    *status = unit->removed ? KVR_E_UNIT
              : !value || size < value->bytes.size() ? KVR_E_PARAM
              : !value->bytes.empty() && !buffer     ? KVR_E_POINTER
                                                     : KVR_OK;
    // The pointer is non-null exactly when the status is KVR_OK, so callers test only the pointer.
    return *status == KVR_OK ? value : nullptr;
}

StringValue* FindString(Unit* unit, const std::string& name)
{
    for (StringValue& value : unit->strings)
        if (value.name == name)
            return &value;
    return nullptr;
}

// Strings have no buffer checks. The result is null whenever the status is not KVR_OK, because a
// removed unit skips the lookup.
StringValue* CheckedString(Unit* unit, const std::string& name, KVR_STATUS* status)
{
    StringValue* value = unit->removed ? nullptr : FindString(unit, name);
    *status = unit->removed ? KVR_E_UNIT : value ? KVR_OK : KVR_E_PARAM;
    return value;
}

}  // namespace

// The lock covers only the lookup, and the unit pointer is used after it is released. That is why
// GetParam and the other accessors check unit->removed again under the lock.
Unit* Engine::FindUnit(QEL_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(handle);
}

bool Engine::Released()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
}

// Both counts are taken in one locked pass, so the number and string counts agree with each other.
KVR_STATUS Engine::ParamCounts(QEL_HANDLE handle, uint16_t* numbers, uint16_t* strings)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        *numbers = static_cast<uint16_t>(unit.numbers.size());
        *strings = static_cast<uint16_t>(unit.strings.size());
        return KVR_OK;
    });
}

KVR_STATUS Engine::ParamInfo(QEL_HANDLE handle, uint16_t index, QEL_PARAM_INFO* info)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        // An index at or past the count gives KVR_E_INDEX and leaves info untouched.
        if (index >= unit.numbers.size())
            return KVR_E_INDEX;
        *info = unit.numbers[index].info;
        return KVR_OK;
    });
}

KVR_STATUS Engine::StringParamInfo(QEL_HANDLE handle, uint16_t index, QEL_STRING_PARAM_INFO* info)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        if (index >= unit.strings.size())
            return KVR_E_INDEX;
        // Only the name is copied; the string's value is not part of its info.
        info->name = unit.strings[index].name;
        return KVR_OK;
    });
}

// The lock is held across the copy, so a concurrent SetParam never leaves half a value in the
// buffer. Exactly bytes.size() bytes are copied, not size.
KVR_STATUS Engine::GetParam(Unit* unit, const std::string& name, void* buffer, uint32_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KVR_STATUS status;
    NumericValue* value = CheckedNumber(unit, name, buffer, size, &status);
    if (value && !value->bytes.empty())
        std::memcpy(buffer, value->bytes.data(), value->bytes.size());
    return status;
}

KVR_STATUS Engine::SetParam(Unit* unit, const std::string& name, const void* buffer, uint32_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KVR_STATUS status;
    NumericValue* value = CheckedNumber(unit, name, buffer, size, &status);
    // An empty value copies nothing and still returns KVR_OK.
    if (value && !value->bytes.empty())
        std::memcpy(value->bytes.data(), buffer, value->bytes.size());
    return status;
}

KVR_STATUS Engine::GetStringParam(Unit* unit, const std::string& name, std::string* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KVR_STATUS status;
    if (StringValue* value = CheckedString(unit, name, &status))
        *text = value->value;
    return status;
}

KVR_STATUS Engine::SetStringParam(Unit* unit, const std::string& name, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KVR_STATUS status;
    if (StringValue* value = CheckedString(unit, name, &status))
        value->value = text;
    return status;
}

// Unlike SetParam, this looks the unit up by handle and also runs the unit's applyParams hook
// afterwards.
KVR_STATUS Engine::SetParamScalar(QEL_HANDLE handle, const std::string& name, const _QEL_PARAMETER& scalar)
{
    Unit* unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        unit = FindLocked(handle);
        if (!unit)
            return KVR_E_UNIT;
        NumericValue* value = FindNumber(unit, name);
        // An unknown name, a value with no bytes, or a type StoreScalar rejects all give
        // KVR_E_PARAM, and nothing is stored.
        if (!value || value->bytes.empty() || !StoreScalar(value->info.type, scalar, value->bytes.data()))
            return KVR_E_PARAM;
    }
    // The lock is released first, since ApplyParams takes m_mutex itself and then runs the unit's
    // hook.
    return ApplyParams(unit);
}

// The lambda reads removed and instance under the lock but calls the hook without it.
KVR_STATUS Engine::ApplyParams(Unit* unit)
{
    bool known = true;
    int32_t result = RunHook(unit, [&]() -> int32_t {
        void* instance;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            known = !unit->removed;
            instance = unit->instance;
        }
        // A unit without an instance or an applyParams hook counts as success. The notification is
        // still queued.
        if (!known || !instance || !unit->table->applyParams)
            return 0;
        return unit->table->applyParams(instance);
    });
    // A removed unit gives KVR_E_UNIT, and a negative hook result gives KVR_E_UNITFAIL. Neither
    // queues QEL_NOTIFY_PARAMS.
    if (!known)
        return KVR_E_UNIT;
    if (result < 0)
        return KVR_E_UNITFAIL;
    QueueNote(unit, QEL_NOTIFY_PARAMS);
    return KVR_OK;
}

// Takes a snapshot under the lock, so a caller can work on the copies for long without holding
// m_mutex.
KVR_STATUS Engine::CopyValues(QEL_HANDLE handle, std::vector<NumericValue>* numbers,
                              std::vector<StringValue>* strings, std::string* name)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        *numbers = unit.numbers;
        *strings = unit.strings;
        *name = unit.info.name;
        return KVR_OK;
    });
}

// ------------------------------------------------------------------ IQelParam

namespace
{

// Holds the engine only weakly, so a host's interface does not keep a released engine alive. Each
// call locks it anew in Run. The constructor and destructor keep g_liveParamInterfaces equal to
// the live objects.
class ParamImpl : public IQelParam
{
public:
    ParamImpl(const std::shared_ptr<Engine>& engine, QEL_HANDLE unit)
        : m_engine(engine), m_handle(engine->Handle()), m_unit(unit)
    {
        ++g_liveParamInterfaces;
    }

    KVR_STATUS Release() override
    {
        ApiCall call("IQelParam::Release", m_handle, m_unit);
        // With an armed fault the object is not deleted, and the host's pointer stays valid.
        if (int32_t fault = call.Fault())
            return call.Done(fault);
        delete this;
        return call.Done(KVR_OK);
    }

    KVR_STATUS GetParamCount(uint16_t* count) override
    {
        return Counted("IQelParam::GetParamCount", count, true);
    }

    KVR_STATUS GetStringParamCount(uint16_t* count) override
    {
        return Counted("IQelParam::GetStringParamCount", count, false);
    }

    KVR_STATUS GetParamInfo(uint16_t index, QEL_PARAM_INFO* info) override
    {
        ApiCall call("IQelParam::GetParamInfo", m_handle, m_unit);
        // Zeroed before any check, so every failure leaves a zeroed info for a non-null pointer.
        if (info)
            *info = QEL_PARAM_INFO{};
        return call.Done(Run(call, info, [&](Engine& engine) {
            return engine.ParamInfo(m_unit, index, info);
        }));
    }

    KVR_STATUS GetStringParamInfo(uint16_t index, QEL_STRING_PARAM_INFO* info) override
    {
        ApiCall call("IQelParam::GetStringParamInfo", m_handle, m_unit);
        if (info)
            *info = QEL_STRING_PARAM_INFO{};
        return call.Done(Run(call, info, [&](Engine& engine) {
            return engine.StringParamInfo(m_unit, index, info);
        }));
    }

    KVR_STATUS GetParam(const std::string& name, void* buffer, uint32_t size) override
    {
        ApiCall call("IQelParam::GetParam", m_handle, m_unit);
        // `this` is passed as the out pointer, so Run's null check cannot fail here. A null buffer
        // is judged later by CheckedNumber, against the value's size.
        return call.Done(Run(call, this, [&](Engine& engine) {
            Unit* unit = engine.FindUnit(m_unit);
            return unit ? engine.GetParam(unit, name, buffer, size) : KVR_E_UNIT;
        }));
    }

    KVR_STATUS SetParam(const std::string& name, const void* buffer, uint32_t size) override
    {
        ApiCall call("IQelParam::SetParam", m_handle, m_unit);
        return call.Done(Run(call, this, [&](Engine& engine) {
            Unit* unit = engine.FindUnit(m_unit);
            return unit ? engine.SetParam(unit, name, buffer, size) : KVR_E_UNIT;
        }));
    }

    KVR_STATUS GetStringParam(const std::string& name, std::string* value) override
    {
        ApiCall call("IQelParam::GetStringParam", m_handle, m_unit);
        // Cleared first, so a failed call leaves an empty string.
        if (value)
            value->clear();
        return call.Done(Run(call, value, [&](Engine& engine) {
            Unit* unit = engine.FindUnit(m_unit);
            return unit ? engine.GetStringParam(unit, name, value) : KVR_E_UNIT;
        }));
    }

    KVR_STATUS SetStringParam(const std::string& name, const std::string& value) override
    {
        ApiCall call("IQelParam::SetStringParam", m_handle, m_unit);
        return call.Done(Run(call, this, [&](Engine& engine) {
            Unit* unit = engine.FindUnit(m_unit);
            return unit ? engine.SetStringParam(unit, name, value) : KVR_E_UNIT;
        }));
    }

protected:
    // Protected, so the object is ended only through Release.
    ~ParamImpl() override { --g_liveParamInterfaces; }

private:
    // The common steps: an armed failure, a null out pointer, an engine that
    // is gone; then the operation itself.
    template <typename Out, typename Operation>
    KVR_STATUS Run(ApiCall& call, Out* out, Operation operation)
    {
        // The order sets which status a call with several faults returns: armed fault, then null
        // out pointer, then missing or released engine.
        if (int32_t fault = call.Fault())
            return fault;
        if (!out)
            return KVR_E_POINTER;
        // Gives null once the engine object is gone, which Run reports as KVR_E_HANDLE.
        std::shared_ptr<Engine> engine = m_engine.lock();
        if (!engine || engine->Released())
            return KVR_E_HANDLE;
        return operation(*engine);
    }

    KVR_STATUS Counted(const char* name, uint16_t* count, bool numeric)
    {
        ApiCall call(name, m_handle, m_unit);
        if (count)
            *count = 0;
        uint16_t numbers = 0, strings = 0;
        KVR_STATUS status = Run(call, count, [&](Engine& engine) {
            return engine.ParamCounts(m_unit, &numbers, &strings);
        });
        // Written only on success; otherwise the zero set above stays. ParamCounts fills both
        // counts, and `numeric` picks one.
        if (status >= 0)
            *count = numeric ? numbers : strings;
        return call.Done(status);
    }

    std::weak_ptr<Engine> m_engine;
    KVR_HANDLE m_handle;
    QEL_HANDLE m_unit;
};

}  // namespace

// The caller owns the result and ends it with Release, not delete.
IQelParam* NewParamInterface(const std::shared_ptr<Engine>& engine, QEL_HANDLE unit)
{
    return new ParamImpl(engine, unit);
}

}  // namespace kvr
