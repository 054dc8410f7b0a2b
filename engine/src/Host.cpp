// The host functions that unit instances call: pin and picture changes,
// parameter access and the data flow through their connections.
#include "Engine.h"

#include <cstring>

namespace kvr
{

namespace
{

// The KvrHost pointer that a unit instance receives is its HostLink, which carries the engine and
// the unit; each host function below forwards its call through it.
HostLink* LinkOf(KvrHost* host)
{
    return reinterpret_cast<HostLink*>(host);
}

int32_t HostSetPins(KvrHost* host, const KvrPinDesc* pins, uint16_t count)
{
    if (!host)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->HostSetPins(LinkOf(host)->unit, pins, count);
}

int32_t HostSetPicture(KvrHost* host, const char* const* xpm)
{
    if (!host)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->HostSetPicture(LinkOf(host)->unit, xpm);
}

int32_t HostSetTypeScope(KvrHost* host, int32_t type, int32_t scope)
{
    if (!host)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->HostSetTypeScope(LinkOf(host)->unit, type, scope);
}

int32_t HostGetParam(KvrHost* host, const char* name, void* buffer, uint32_t size)
{
    if (!host || !name)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->GetParam(LinkOf(host)->unit, name, buffer, size);
}

int32_t HostSetParam(KvrHost* host, const char* name, const void* buffer, uint32_t size)
{
    if (!host || !name)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->SetParam(LinkOf(host)->unit, name, buffer, size);
}

// A buffer of size 0 with a null pointer is allowed, because nothing is copied in that case.
int32_t HostGetStringParam(KvrHost* host, const char* name, char* buffer, uint32_t size)
{
    if (!host || !name || (size && !buffer))
        return KVR_E_POINTER;
    std::string value;
    KVR_STATUS status = LinkOf(host)->engine->GetStringParam(LinkOf(host)->unit, name, &value);
    if (status < 0)
        return status;
    // Copies at most size - 1 bytes, always adds a terminator and returns the full length capped
    // at INT32_MAX, so a call with size 0 gives the buffer size needed. For example, "hello" with
    // size 3 fills "he" and returns 5.
    if (size)
    {
        size_t copied = std::min<size_t>(value.size(), size - 1);
        std::memcpy(buffer, value.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX));
}

int32_t HostSetStringParam(KvrHost* host, const char* name, const char* value)
{
    if (!host || !name || !value)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->SetStringParam(LinkOf(host)->unit, name, value);
}

int32_t HostApplyParams(KvrHost* host)
{
    if (!host)
        return KVR_E_POINTER;
    // Inside a hook the unit's gate is held: applying would wait for itself.
    if (InsideHook())
        return KVR_E_STATE;
    return LinkOf(host)->engine->ApplyParams(LinkOf(host)->unit);
}

// The connection of the pin, when the pin has the given direction.
std::shared_ptr<Connection> PinConnection(KvrHost* host, uint16_t pin, int32_t direction, PinImpl** impl)
{
    if (!host)
        return nullptr;
    auto connection = LinkOf(host)->engine->HostConnection(LinkOf(host)->unit, pin, impl);
    // *impl is set only when the pin index is in range, which is the only case where a connection
    // can be non-null. Callers therefore read impl only after checking the result. A pin of the
    // wrong direction counts as unconnected.
    if (connection && (*impl)->m_direction != direction)
        return nullptr;
    return connection;
}

// Returns the bytes waiting in the connection's ring; 0 when the pin is unconnected, out of range
// or an output.
uint32_t HostReadable(KvrHost* host, uint16_t pin)
{
    PinImpl* impl;
    auto connection = PinConnection(host, pin, QEL_PIN_INPUT, &impl);
    return connection ? connection->ring.Readable() : 0;
}

uint32_t HostWritable(KvrHost* host, uint16_t pin)
{
    PinImpl* impl;
    auto connection = PinConnection(host, pin, QEL_PIN_OUTPUT, &impl);
    return connection ? connection->ring.Writable() : 0;
}

// Takes up to size bytes from the ring and adds the count actually read to the pin's byte total;
// returns 0 when the pin is unconnected or buffer is null.
uint32_t HostRead(KvrHost* host, uint16_t pin, void* buffer, uint32_t size)
{
    PinImpl* impl;
    auto connection = PinConnection(host, pin, QEL_PIN_INPUT, &impl);
    if (!connection || !buffer)
        return 0;
    uint32_t count = connection->ring.Read(buffer, size);
    impl->m_bytes += count;
    return count;
}

// Same as HostRead, but puts bytes into the ring of an output pin.
uint32_t HostWrite(KvrHost* host, uint16_t pin, const void* buffer, uint32_t size)
{
    PinImpl* impl;
    auto connection = PinConnection(host, pin, QEL_PIN_OUTPUT, &impl);
    if (!connection || !buffer)
        return 0;
    uint32_t count = connection->ring.Write(buffer, size);
    impl->m_bytes += count;
    return count;
}

// Unlike the data functions, this accepts a pin of either direction; an unconnected pin gets media
// {0, 0} and KVR_E_NOTCONNECTED.
int32_t HostConnectionMedia(KvrHost* host, uint16_t pin, KvrMedia* media)
{
    if (!host || !media)
        return KVR_E_POINTER;
    PinImpl* impl;
    auto connection = LinkOf(host)->engine->HostConnection(LinkOf(host)->unit, pin, &impl);
    if (!connection)
    {
        *media = {0, 0};
        return KVR_E_NOTCONNECTED;
    }
    *media = {connection->type.mainType, connection->type.subType};
    return KVR_OK;
}

int32_t HostNotify(KvrHost* host, int32_t code)
{
    if (!host)
        return KVR_E_POINTER;
    return LinkOf(host)->engine->HostNotify(LinkOf(host)->unit, code);
}

// Entries must stay in the order of KvrHostApi's fields; the first field holds the size of the
// table itself.
const KvrHostApi g_hostApi = {
    sizeof(KvrHostApi), HostSetPins,  HostSetPicture, HostSetTypeScope,   HostGetParam,
    HostSetParam,       HostGetStringParam, HostSetStringParam, HostApplyParams,  HostReadable,
    HostWritable,       HostRead,     HostWrite,      HostConnectionMedia, HostNotify,
};

}  // namespace

const KvrHostApi& HostApiTable()
{
    return g_hostApi;
}

// ------------------------------------------------------------------ engine side

KVR_STATUS Engine::HostSetPins(Unit* unit, const KvrPinDesc* pins, uint16_t count)
{
    // Returns whatever status InstallPins gives, and queues a pins note only when it reports a
    // change; the note is queued after m_mutex is released.
    bool changed = false;
    KVR_STATUS status;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (unit->removed)
            return KVR_E_UNIT;
        status = InstallPins(unit, pins, count, &changed);
    }
    if (changed)
        QueueNote(unit, QEL_NOTIFY_PINS);
    // Called outside any hook, the peers' disconnect hooks run now.
    if (!InsideHook())
        RunQueuedHooks();
    return status;
}

KVR_STATUS Engine::HostSetPicture(Unit* unit, const char* const* xpm)
{
    if (unit->removed)
        return KVR_E_UNIT;
    // The exchange stores the new picture atomically without the graph lock; a note is queued only
    // when the pointer differs from the previous one, so setting the same picture twice notifies
    // once.
    if (unit->picture.exchange(xpm) != xpm)
        QueueNote(unit, QEL_NOTIFY_FRAME);
    return KVR_OK;
}

KVR_STATUS Engine::HostSetTypeScope(Unit* unit, int32_t type, int32_t scope)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (unit->removed)
        return KVR_E_UNIT;
    // Type and scope change under m_mutex, so Snapshot never copies a half-updated info.
    unit->info.type = type;
    unit->info.scope = scope;
    return KVR_OK;
}

std::shared_ptr<Connection> Engine::HostConnection(Unit* unit, uint16_t pin, PinImpl** pinOut)
{
    // Only the unit's own lock: the data path of one unit never waits for
    // the graph or for other units. A removed unit's pins are all free.
    std::lock_guard<std::mutex> flow(unit->flow);
    // An out-of-range pin returns null and leaves *pinOut unset.
    if (pin >= unit->pins.size())
        return nullptr;
    *pinOut = unit->pins[pin];
    return unit->pins[pin]->m_connection;
}

// Queues code for the unit's observers; they are called later on the notifier thread, and the
// return value is always KVR_OK.
KVR_STATUS Engine::HostNotify(Unit* unit, int32_t code)
{
    QueueNote(unit, code);
    return KVR_OK;
}

}  // namespace kvr
