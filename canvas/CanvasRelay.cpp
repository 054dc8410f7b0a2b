#include "CanvasRelay.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

wxDEFINE_EVENT(EVT_ENGINE_NOTIFICATION, wxThreadEvent);

namespace
{

struct RelayTable
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, wxEvtHandler*> targets;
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

}  // namespace

namespace CanvasRelay
{

void* Open(wxEvtHandler* target)
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    const uintptr_t id = ++table.lastId;
    table.targets.emplace(id, target);
    return reinterpret_cast<void*>(id);
}

void Disown(void* context)
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.targets.erase(IdOf(context));
}

size_t OpenCount()
{
    RelayTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    return table.targets.size();
}

}  // namespace CanvasRelay

void ObserverCallback(int32_t code, int32_t observerId, void* context)
{
    RelayTable& table = Table();
    // Held while queueing, so that Disown cannot return (and the window be
    // deleted) between the look-up and the queueing.
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.targets.find(IdOf(context));
    if (found == table.targets.end())
        return;
    wxThreadEvent* event = new wxThreadEvent(EVT_ENGINE_NOTIFICATION);
    event->SetInt(code);
    event->SetExtraLong(observerId);
    wxQueueEvent(found->second, event);
}
