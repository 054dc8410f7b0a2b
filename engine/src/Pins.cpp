// IQelPin: what a host reads of a pin. A pin outlives its unit (and its own
// removal from the unit) until the engine is released, so every method works
// on the pin's last known data.
#include "Control.h"
#include "Engine.h"

namespace kvr
{

PinImpl::PinImpl(Engine* engine, Unit* owner, std::string name, int32_t direction)
    : m_engine(engine), m_owner(owner), m_unit(owner->handle), m_name(std::move(name)), m_direction(direction)
{
}

bool PinImpl::Offers(const QEL_MEDIA_TYPE& type) const
{
    for (const QEL_MEDIA_TYPE& own : m_media)
        if (own.mainType == type.mainType && own.subType == type.subType)
            return true;
    return false;
}

namespace
{

// One pin method: the call is recorded, an armed failure or a null out
// pointer fails it (its out value stays zeroed), else `read` fills it.
template <typename Out, typename Read>
KVR_STATUS PinMethod(const char* name, PinImpl* pin, Out* out, Read read)
{
    ApiCall call(name, pin->m_engine->Handle(), pin->m_unit, pin);
    if (out)
        *out = Out{};
    if (int32_t fault = call.Fault())
        return call.Done(fault);
    if (!out)
        return call.Done(KVR_E_POINTER);
    std::lock_guard<std::mutex> lock(pin->m_engine->GraphMutex());
    return call.Done(read());
}

}  // namespace

KVR_STATUS PinImpl::GetName(std::string* name)
{
    return PinMethod("IQelPin::GetName", this, name, [&]() {
        *name = m_name;
        return KVR_OK;
    });
}

KVR_STATUS PinImpl::GetDirection(int32_t* direction)
{
    return PinMethod("IQelPin::GetDirection", this, direction, [&]() {
        *direction = m_direction;
        return KVR_OK;
    });
}

KVR_STATUS PinImpl::GetState(int32_t* state)
{
    return PinMethod("IQelPin::GetState", this, state, [&]() {
        *state = m_connection ? QEL_PIN_CONNECTED : QEL_PIN_FREE;
        return KVR_OK;
    });
}

KVR_STATUS PinImpl::GetByteCount(uint64_t* bytes)
{
    return PinMethod("IQelPin::GetByteCount", this, bytes, [&]() {
        *bytes = m_bytes.load();
        return KVR_OK;
    });
}

KVR_STATUS PinImpl::GetMediaTypeCount(uint16_t* count)
{
    return PinMethod("IQelPin::GetMediaTypeCount", this, count, [&]() {
        *count = static_cast<uint16_t>(m_media.size());
        return KVR_OK;
    });
}

KVR_STATUS PinImpl::GetMediaType(uint16_t index, QEL_MEDIA_TYPE* type)
{
    return PinMethod("IQelPin::GetMediaType", this, type, [&]() {
        if (index >= m_media.size())
            return KVR_E_INDEX;
        *type = m_media[index];
        return KVR_OK;
    });
}

KVR_STATUS PinImpl::GetConnectionMediaType(QEL_MEDIA_TYPE* type)
{
    return PinMethod("IQelPin::GetConnectionMediaType", this, type, [&]() {
        if (!m_connection)
            return KVR_E_NOTCONNECTED;
        *type = m_connection->type;
        return KVR_OK;
    });
}

}  // namespace kvr
