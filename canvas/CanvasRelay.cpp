#include "CanvasRelay.h"

#include "engine/kvr.h"
#include "graph/PooledContainers.h"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

wxDEFINE_EVENT(EVT_ENGINE_NOTIFICATION, wxThreadEvent);

namespace
{

const size_t kMaxWaiting = 1u << 20;

struct Relay
{
    wxEvtHandler* target;
    std::deque<CanvasRelay::Notification> waiting;  // oldest first
    blockpool::UnorderedSet<uint64_t> keys;         // of the waiting ones
    bool eventSent = false;                         // until a Take finds none
};

struct RelayTable
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, Relay> relays;
    uintptr_t lastId = 0;
};

// Never destroyed: an engine thread may still call in while the process's
// static objects are being torn down.
RelayTable& Table()
{
    static RelayTable* table = new RelayTable;
    return *table;
}

uintptr_t IdOf(void* context)
{
    return reinterpret_cast<uintptr_t>(context);
}

uint64_t KeyOf(int32_t code, int32_t observerId)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(code)) << 32) | static_cast<uint32_t>(observerId);
}

}  // namespace

namespace CanvasRelay
{

void* Open(wxEvtHandler* target)
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    const uintptr_t id = ++table.lastId;
    table.relays[id].target = target;
    return reinterpret_cast<void*>(id);
}

void Disown(void* context)
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.relays.erase(IdOf(context));
}

size_t OpenCount()
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    return table.relays.size();
}

bool Take(void* context, std::vector<Notification>* batch, size_t limit)
{
    batch->clear();
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.relays.find(IdOf(context));
    if (found == table.relays.end())
        return false;
    Relay& relay = found->second;
    if (relay.waiting.empty())
    {
        relay.eventSent = false;
        return false;
    }
    while (!relay.waiting.empty() && batch->size() < limit)
    {
        const Notification next = relay.waiting.front();
        relay.waiting.pop_front();
        relay.keys.erase(KeyOf(next.code, next.observerId));
        batch->push_back(next);
    }
    return true;
}

size_t WaitingCount(void* context)
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.relays.find(IdOf(context));
    return found == table.relays.end() ? 0 : found->second.waiting.size();
}

}  // namespace CanvasRelay

void ObserverCallback(int32_t code, int32_t observerId, void* context)
{
    RelayTable& table = Table();
    // Held while queueing, so that Disown cannot return (and the window be
    // deleted) between the look-up and the queueing.
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.relays.find(IdOf(context));
    if (found == table.relays.end())
        return;
    Relay& relay = found->second;
    // A pin or picture change is never dropped: it waits once per observer
    // at most, so it cannot fill the relay.
    const bool droppable = code != QEL_NOTIFY_PINS && code != QEL_NOTIFY_FRAME;
    if ((droppable && relay.waiting.size() >= kMaxWaiting) || !relay.keys.insert(KeyOf(code, observerId)).second)
        return;
    relay.waiting.push_back({code, observerId});
    if (relay.eventSent)
        return;
    relay.eventSent = true;
    wxQueueEvent(relay.target, new wxThreadEvent(EVT_ENGINE_NOTIFICATION));
}
