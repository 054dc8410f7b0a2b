// Units, pins and their life: adding and removing units, state transitions
// (one unit, or all of them shared out over the worker pool) and the hook
// runner.
#include "Engine.h"

#include "Control.h"

#include <algorithm>
#include <chrono>

namespace kvr
{

namespace
{

std::atomic<uint32_t> g_lastUnitHandle{0};

// Disconnect hooks that host functions queued for other units, to run once
// the thread's outermost hook has returned (so no thread ever waits for a
// second unit's gate while it holds one).
struct QueuedHook
{
    Engine* engine;
    PinImpl* pin;
};
thread_local std::deque<QueuedHook> t_queuedHooks;
// Read on every hook: kept in the static TLS block (the library is always
// linked, never opened later), so no look-up call per access.
thread_local size_t t_queuedCount __attribute__((tls_model("initial-exec"))) = 0;
thread_local int t_hookDepth __attribute__((tls_model("initial-exec"))) = 0;

bool SameMedia(const std::vector<QEL_MEDIA_TYPE>& a, const std::vector<QEL_MEDIA_TYPE>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].mainType != b[i].mainType || a[i].subType != b[i].subType)
            return false;
    return true;
}

}  // namespace

bool InsideHook()
{
    return t_hookDepth > 0;
}

int ParamElementSize(int32_t type)
{
    static const int sizes[12] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 8};
    return type >= 0 && type < 12 ? sizes[type] : -1;
}

Engine::Engine(KVR_HANDLE handle)
    : m_handle(handle), m_ringBudget(std::make_shared<RingBudget>(kConnectionBudget)), m_scheduler(this)
{
}

Engine::~Engine()
{
    Shutdown();
}

// ------------------------------------------------------------------ hooks

int32_t Engine::RunHookCall(Unit* unit, int32_t (*call)(void*), void* callable)
{
    int32_t status;
    ++t_hookDepth;
    {
        std::lock_guard<std::mutex> gate(unit->gate);
        status = call(callable);
    }
    --t_hookDepth;
    if (t_hookDepth == 0)
        RunQueuedHooks();
    return status;
}

void Engine::QueueDisconnectHook(PinImpl* pin)
{
    t_queuedHooks.push_back({this, pin});
    ++t_queuedCount;
}

void Engine::RunQueuedHooks()
{
    while (t_queuedCount > 0)
    {
        QueuedHook queued = t_queuedHooks.front();
        t_queuedHooks.pop_front();
        --t_queuedCount;
        queued.engine->CallDisconnectHook(queued.pin);
    }
}

int Engine::PinIndexLocked(const Unit* unit, const PinImpl* pin) const
{
    for (size_t i = 0; i < unit->pins.size(); ++i)
        if (unit->pins[i] == pin)
            return static_cast<int>(i);
    return -1;
}

void Engine::CallDisconnectHook(PinImpl* pin)
{
    Unit* unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        unit = FindLocked(pin->m_unit);
        if (!unit || !unit->table->disconnect)
            return;
    }
    RunHook(unit, [&]() -> int32_t {
        uint16_t index;
        void* instance;
        if (!PinHookTarget(unit, pin, &index, &instance))
            return 0;
        return unit->table->disconnect(instance, index);
    });
}

bool Engine::PinHookTarget(Unit* unit, const PinImpl* pin, uint16_t* index, void** instance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int found = PinIndexLocked(unit, pin);
    *instance = unit->instance;
    if (found < 0 || !*instance)
        return false;
    *index = static_cast<uint16_t>(found);
    return true;
}

// ------------------------------------------------------------------ look-ups

Unit* Engine::FindLocked(QEL_HANDLE unit) const
{
    auto it = m_units.find(unit);
    return it == m_units.end() ? nullptr : it->second.get();
}

namespace
{

// Handles are consecutive: a multiplicative hash spreads them over the index.
size_t IndexSlotOf(QEL_HANDLE handle, size_t mask)
{
    return (static_cast<size_t>(handle) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

const size_t kFirstIndexSize = 1024;

}  // namespace

Unit* Engine::FindListed(QEL_HANDLE handle) const
{
    const UnitIndex* index = m_index.load(std::memory_order_acquire);
    if (index == nullptr || handle == 0)
        return nullptr;
    for (size_t slot = IndexSlotOf(handle, index->mask);; slot = (slot + 1) & index->mask)
    {
        const QEL_HANDLE listed = index->slots[slot].handle.load(std::memory_order_acquire);
        if (listed == handle)
            return index->slots[slot].unit.load(std::memory_order_relaxed);
        if (listed == 0)
            return nullptr;
    }
}

void Engine::ListLocked(Unit* unit)
{
    UnitIndex* index = m_index.load(std::memory_order_relaxed);
    auto put = [](UnitIndex& into, Unit* listed) {
        size_t slot = IndexSlotOf(listed->handle, into.mask);
        while (into.slots[slot].handle.load(std::memory_order_relaxed) != 0)
            slot = (slot + 1) & into.mask;
        // The unit before its handle: a reader that finds the handle finds
        // the unit.
        into.slots[slot].unit.store(listed, std::memory_order_relaxed);
        into.slots[slot].handle.store(listed->handle, std::memory_order_release);
        ++into.used;
    };
    if (index == nullptr || 2 * (index->used + 1) > index->mask + 1)
    {
        // Only the live units move to the new index; the removed ones are
        // not found any more, as in m_units.
        size_t size = index == nullptr ? kFirstIndexSize : 2 * (index->mask + 1);
        while (2 * (m_units.size() + 1) > size)
            size *= 2;
        std::unique_ptr<UnitIndex> grown(new UnitIndex(size));
        for (const auto& entry : m_units)
            if (entry.second.get() != unit)
                put(*grown, entry.second.get());
        index = grown.get();
        m_indexes.push_back(std::move(grown));
        m_index.store(index, std::memory_order_release);
    }
    put(*index, unit);
}

PinImpl* Engine::FindPinLocked(IQelPin* pin) const
{
    if (!m_pinSet.count(pin))
        return nullptr;
    PinImpl* impl = static_cast<PinImpl*>(pin);
    return impl->m_attached ? impl : nullptr;
}

bool Engine::HasUnit(QEL_HANDLE unit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(unit) != nullptr;
}

int Engine::UnitCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_units.size());
}

// ------------------------------------------------------------------ units

std::shared_ptr<Module> Engine::ShareModule(void* handle, const KvrUnitTable* table)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_modules.find(handle);
    if (it != m_modules.end())
    {
        // The loader counted this open again; one reference per engine does.
        CloseModuleReference(handle);
        return it->second;
    }
    auto module = std::make_shared<Module>(handle, table);
    m_modules[handle] = module;
    return module;
}

void Engine::InitUnitValues(Unit* unit)
{
    const KvrUnitTable* table = unit->table;
    unit->info.name = table->name;
    unit->info.version = table->version ? table->version : "";
    unit->info.author = table->author ? table->author : "";
    unit->info.copyright = table->copyright ? table->copyright : "";
    unit->info.type = table->type;
    unit->info.scope = table->scope;
    unit->picture = table->picture;
    for (uint16_t i = 0; i < table->paramCount; ++i)
    {
        const KvrParamDesc& desc = table->params[i];
        NumericValue value;
        value.info.name = desc.name;
        value.info.unit = desc.unit ? desc.unit : "";
        value.info.type = desc.type;
        value.info.count = desc.count;
        value.bytes.assign(static_cast<size_t>(desc.count) * ParamElementSize(desc.type), 0);
        if (desc.initial && !value.bytes.empty())
        {
            const uint8_t* initial = static_cast<const uint8_t*>(desc.initial);
            std::copy(initial, initial + value.bytes.size(), value.bytes.begin());
        }
        unit->numbers.push_back(std::move(value));
    }
    for (uint16_t i = 0; i < table->stringParamCount; ++i)
    {
        const KvrStringParamDesc& desc = table->stringParams[i];
        unit->strings.push_back({desc.name, desc.initial ? desc.initial : ""});
    }
}

std::shared_ptr<Module> Engine::LoadedModule(const std::string& path, const ModuleFile& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto known = m_moduleFiles.find(path);
    if (known == m_moduleFiles.end())
        return nullptr;
    auto module = m_modules.find(known->second.handle);
    if (!(known->second.file == file) || module == m_modules.end())
    {
        m_moduleFiles.erase(known);
        return nullptr;
    }
    return module->second;
}

std::shared_ptr<Module> Engine::LoadModule(const std::string& path, KVR_STATUS* status)
{
    ModuleFile file;
    if (!ReadModuleFile(path, &file))
    {
        *status = KVR_E_NOFILE;
        return nullptr;
    }
    if (std::shared_ptr<Module> module = LoadedModule(path, file))
    {
        *status = KVR_OK;
        return module;
    }
    void* handle = nullptr;
    const KvrUnitTable* table = nullptr;
    *status = OpenModule(path, &handle, &table);
    if (*status < 0)
        return nullptr;
    std::shared_ptr<Module> module = ShareModule(handle, table);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moduleFiles[path] = {file, handle};
    return module;
}

KVR_STATUS Engine::AddUnit(const std::string& path, QEL_HANDLE* handleOut)
{
    KVR_STATUS status = KVR_OK;
    std::shared_ptr<Module> module = LoadModule(path, &status);
    if (!module)
        return status;
    const KvrUnitTable* table = module->Table();

    auto unit = std::make_unique<Unit>();
    unit->handle = ++g_lastUnitHandle;
    unit->path = path;
    unit->module = std::move(module);
    unit->table = table;
    unit->link.host.api = &HostApiTable();
    unit->link.engine = this;
    unit->link.unit = unit.get();
    InitUnitValues(unit.get());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool changed;
        status = InstallPins(unit.get(), table->pins, table->pinCount, &changed);
    }

    void* instance = nullptr;
    if (status >= 0)
    {
        status = RunHook(unit.get(), [&]() { return table->create(&unit->link.host, &instance); });
        if (status < 0)
            status = KVR_E_UNITFAIL;
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    if (status >= 0 && m_released)
        status = KVR_E_HANDLE;
    if (status < 0)
    {
        DiscardUnitLocked(unit.get());
        lock.unlock();
        if (instance)
            table->destroy(instance);
        return status;
    }
    unit->instance = instance;
    QEL_HANDLE handleValue = unit->handle;
    unit->liveIndex = m_liveUnits.size();
    m_liveUnits.push_back(unit.get());
    Unit* listed = unit.get();
    m_units[handleValue] = std::move(unit);
    ListLocked(listed);
    ReserveRemovedLocked();
    *handleOut = handleValue;
    return KVR_OK;
}

void Engine::DiscardUnitLocked(Unit* unit)
{
    // A unit that never became visible: its pins and, when it was the only
    // user, its module go again.
    for (PinImpl* pin : unit->pins)
    {
        m_pinSet.erase(pin);
        // Its pins were made last, or nearly so.
        for (auto it = m_allPins.rbegin(); it != m_allPins.rend(); ++it)
            if (it->get() == pin)
            {
                m_allPins.erase(std::next(it).base());
                break;
            }
    }
    unit->pins.clear();
    void* handle = unit->module->Handle();
    unit->module.reset();
    auto it = m_modules.find(handle);
    if (it != m_modules.end() && it->second.use_count() == 1)
    {
        // Its handle may come back for another file.
        for (auto known = m_moduleFiles.begin(); known != m_moduleFiles.end();)
            known = known->second.handle == handle ? m_moduleFiles.erase(known) : std::next(known);
        m_modules.erase(it);
    }
}

KVR_STATUS Engine::RemoveUnit(QEL_HANDLE handle)
{
    Unit* unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_units.find(handle);
        if (it == m_units.end())
            return KVR_E_UNIT;
        unit = it->second.get();
        unit->removed = true;
        for (PinImpl* pin : unit->pins)
        {
            pin->m_attached = false;
            if (pin->m_connection)
                BreakLocked(pin, false);
        }
        Unit* last = m_liveUnits.back();
        m_liveUnits[unit->liveIndex] = last;
        last->liveIndex = unit->liveIndex;
        m_liveUnits.pop_back();
        // AddUnit left room for this unit: the push allocates nothing.
        m_removed.push_back(std::move(it->second));
        m_units.erase(it);
    }
    EndUnit(unit);
    RunQueuedHooks();
    m_scheduler.Settle();
    return KVR_OK;
}

void Engine::ReserveRemovedLocked()
{
    // Room for every unit here to be removed, made as units come: callers
    // mostly remove all of them in a row, often right after freeing much of
    // their own memory. One large allocation there would have the C library
    // first merge every small block freed before it, and a list grown by
    // doubling there would copy and free itself again and again.
    const size_t room = m_removed.capacity() - m_removed.size();
    if (room < m_units.size())
        m_removed.reserve(std::max(2 * m_removed.capacity(), m_removed.size() + m_units.size()));
}

void Engine::EndUnit(Unit* unit)
{
    std::lock_guard<std::mutex> control(unit->control);
    m_scheduler.Remove(unit);
    CallStopHookOnExit(unit);
    DestroyInstance(unit);
}

void Engine::CallStopHookOnExit(Unit* unit)
{
    int32_t state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        state = unit->state;
    }
    if (state != QEL_STATE_STOPPED && unit->table->stop)
        RunHook(unit, [&]() { return unit->instance ? unit->table->stop(unit->instance) : 0; });
}

void Engine::DestroyInstance(Unit* unit)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (unit->pagesOpen > 0)
        {
            unit->destroyPending = true;
            return;
        }
    }
    std::lock_guard<std::mutex> gate(unit->gate);
    void* instance;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        instance = unit->instance;
        unit->instance = nullptr;
    }
    if (instance)
        unit->table->destroy(instance);
}

void Engine::Shutdown()
{
    std::vector<Unit*> units;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_released)
            return;
        m_released = true;
        units = m_liveUnits;
    }
    // Off the schedule all at once, so no unit waits for the rounds of
    // others; each is taken off again under its control lock, for one that
    // a transition under way started meanwhile.
    m_scheduler.Remove(units.data(), units.size());
    for (Unit* unit : units)
        EndUnit(unit);
    m_scheduler.Shutdown();
    StopNotifier();
}

// ------------------------------------------------------------------ queries

KVR_STATUS Engine::GetInfo(QEL_HANDLE handle, QEL_INFO** info)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        *info = &unit.info;
        return KVR_OK;
    });
}

KVR_STATUS Engine::GetFrame(QEL_HANDLE handle, const char* const** xpm)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        *xpm = unit.picture;
        return KVR_OK;
    });
}

KVR_STATUS Engine::GetState(QEL_HANDLE handle, int32_t* state)
{
    // Without the graph lock: the state and the removed mark are atomic, and
    // a unit lives until the engine goes. A removal marks the unit before it
    // leaves m_units, so it answers as the locked look-up would.
    Unit* unit = FindListed(handle);
    if (unit == nullptr || unit->removed)
        return KVR_E_UNIT;
    *state = unit->state;
    return KVR_OK;
}

KVR_STATUS Engine::GetPinCount(QEL_HANDLE handle, uint16_t* count)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        *count = static_cast<uint16_t>(unit.pins.size());
        return KVR_OK;
    });
}

KVR_STATUS Engine::GetPin(QEL_HANDLE handle, uint16_t index, IQelPin** pin)
{
    return WithUnitLocked(handle, [&](Unit& unit) {
        if (index >= unit.pins.size())
            return KVR_E_INDEX;
        *pin = unit.pins[index];
        return KVR_OK;
    });
}

// ------------------------------------------------------------------ pins

KVR_STATUS Engine::InstallPins(Unit* unit, const KvrPinDesc* descs, uint16_t count, bool* changed)
{
    *changed = false;
    if (count && !descs)
        return KVR_E_POINTER;
    const std::vector<PinImpl*> old = unit->pins;
    std::vector<bool> kept(old.size(), false);
    std::vector<PinImpl*> next;
    for (uint16_t i = 0; i < count; ++i)
    {
        const KvrPinDesc& desc = descs[i];
        std::string name = desc.name ? desc.name : "";
        std::vector<QEL_MEDIA_TYPE> media;
        for (uint16_t j = 0; desc.media && j < desc.mediaCount; ++j)
            media.push_back({desc.media[j].mainType, desc.media[j].subType});

        PinImpl* pin = nullptr;
        for (size_t k = 0; k < old.size() && !pin; ++k)
            if (!kept[k] && old[k]->m_direction == desc.direction && old[k]->m_name == name)
            {
                pin = old[k];
                kept[k] = true;
            }
        if (!pin)
        {
            auto made = std::make_unique<PinImpl>(this, unit, name, desc.direction);
            pin = made.get();
            m_pinSet.insert(pin);
            m_allPins.push_back(std::move(made));
        }
        else if (!SameMedia(pin->m_media, media))
        {
            *changed = true;
        }
        pin->m_media = std::move(media);
        if (pin->m_connection && !pin->Offers(pin->m_connection->type))
            BreakLocked(pin, false);
        next.push_back(pin);
    }
    for (size_t k = 0; k < old.size(); ++k)
        if (!kept[k])
        {
            old[k]->m_attached = false;
            if (old[k]->m_connection)
                BreakLocked(old[k], false);
        }
    if (next != old)
        *changed = true;
    std::lock_guard<std::mutex> flow(unit->flow);
    unit->pins = std::move(next);
    return KVR_OK;
}

void Engine::SetConnectionLocked(PinImpl* pin, std::shared_ptr<Connection> connection)
{
    std::lock_guard<std::mutex> flow(pin->m_owner->flow);
    pin->m_connection = std::move(connection);
}

void Engine::BreakLocked(PinImpl* pin, bool hookOwnSide)
{
    std::shared_ptr<Connection> connection = pin->m_connection;
    PinImpl* peer = connection->output == pin ? connection->input : connection->output;
    SetConnectionLocked(connection->output, nullptr);
    SetConnectionLocked(connection->input, nullptr);
    QueueDisconnectHook(peer);
    if (hookOwnSide)
        QueueDisconnectHook(pin);
    QueueNotes(peer->m_owner, pin->m_owner, QEL_NOTIFY_DISCONNECTED);
}

KVR_STATUS Engine::Connect(IQelPin* a, IQelPin* b, const QEL_MEDIA_TYPE* type)
{
    std::shared_ptr<Connection> connection;
    Unit* outputUnit;
    Unit* inputUnit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PinImpl* first = FindPinLocked(a);
        PinImpl* second = FindPinLocked(b);
        if (!first || !second)
            return KVR_E_PIN;
        if (first->m_direction == second->m_direction || (first->m_direction != QEL_PIN_INPUT &&
                                                          first->m_direction != QEL_PIN_OUTPUT) ||
            (second->m_direction != QEL_PIN_INPUT && second->m_direction != QEL_PIN_OUTPUT))
            return KVR_E_DIRECTION;
        PinImpl* output = first->m_direction == QEL_PIN_OUTPUT ? first : second;
        PinImpl* input = output == first ? second : first;
        if (output->m_connection || input->m_connection)
            return KVR_E_CONNECTED;

        QEL_MEDIA_TYPE chosen{0, 0};
        bool found = false;
        if (type)
        {
            found = output->Offers(*type) && input->Offers(*type);
            chosen = *type;
        }
        else
        {
            // The first type of the output's list that the input offers.
            for (const QEL_MEDIA_TYPE& candidate : output->m_media)
                if (input->Offers(candidate))
                {
                    chosen = candidate;
                    found = true;
                    break;
                }
        }
        if (!found)
            return KVR_E_MEDIA;

        connection = std::make_shared<Connection>(output, input, chosen, m_ringBudget);
        SetConnectionLocked(output, connection);
        SetConnectionLocked(input, connection);
        outputUnit = FindLocked(output->m_unit);
        inputUnit = FindLocked(input->m_unit);
    }

    KvrMedia media{connection->type.mainType, connection->type.subType};
    auto connectHook = [&](Unit* unit, PinImpl* pin) {
        return RunHook(unit, [&]() -> int32_t {
            uint16_t index;
            void* instance;
            if (!unit->table->connect || !PinHookTarget(unit, pin, &index, &instance))
                return 0;
            return unit->table->connect(instance, index, &media);
        });
    };
    bool refused = connectHook(outputUnit, connection->output) < 0;
    if (!refused && connectHook(inputUnit, connection->input) < 0)
    {
        refused = true;
        CallDisconnectHook(connection->output);
    }
    if (refused)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (connection->output->m_connection == connection)
            SetConnectionLocked(connection->output, nullptr);
        if (connection->input->m_connection == connection)
            SetConnectionLocked(connection->input, nullptr);
        return KVR_E_UNITFAIL;
    }
    QueueNotes(outputUnit, inputUnit, QEL_NOTIFY_CONNECTED);
    return KVR_OK;
}

KVR_STATUS Engine::Disconnect(IQelPin* pin)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PinImpl* impl = FindPinLocked(pin);
        if (!impl)
            return KVR_E_PIN;
        if (!impl->m_connection)
            return KVR_E_NOTCONNECTED;
        BreakLocked(impl, true);
    }
    RunQueuedHooks();
    return KVR_OK;
}

// ------------------------------------------------------------------ states

namespace
{

// Units of a whole-engine transition that one thread takes at a time.
const size_t kTransitionChunk = 64;
// From this many units on, a whole-engine transition is shared out over the
// worker pool; below, the calling thread does it alone.
const size_t kSharedTransitionUnits = 512;

}  // namespace

void Engine::SetState(Unit* unit, int32_t state)
{
    if (unit->state.exchange(state) == state)
        return;
    if (state == QEL_STATE_ERROR)
        QueueNote(unit, QEL_NOTIFY_ERROR);
    QueueNote(unit, QEL_NOTIFY_STATE);
}

void Engine::EnterErrorState(Unit* unit)
{
    int32_t running = QEL_STATE_RUNNING;
    if (!unit->state.compare_exchange_strong(running, QEL_STATE_ERROR))
        return;
    QueueNote(unit, QEL_NOTIFY_ERROR);
    QueueNote(unit, QEL_NOTIFY_STATE);
}

KVR_STATUS Engine::Start(QEL_HANDLE handle)
{
    return Transit(handle, QEL_STATE_RUNNING);
}

KVR_STATUS Engine::Pause(QEL_HANDLE handle)
{
    return Transit(handle, QEL_STATE_PAUSED);
}

KVR_STATUS Engine::Stop(QEL_HANDLE handle)
{
    return Transit(handle, QEL_STATE_STOPPED);
}

KVR_STATUS Engine::Transit(QEL_HANDLE handle, int32_t target)
{
    Unit* unit = FindUnit(handle);
    if (!unit)
        return KVR_E_UNIT;
    KVR_STATUS status = TransitUnit(unit, target);
    // A worker that has nothing left to do is gone when the call returns.
    m_scheduler.Settle();
    return status;
}

KVR_STATUS Engine::TransitUnit(Unit* unit, int32_t target, std::vector<Unit*>* started)
{
    std::unique_lock<std::mutex> control(unit->control);
    if (m_released)
        return KVR_E_HANDLE;
    if (unit->removed)
        return KVR_E_UNIT;
    const int32_t state = unit->state;
    if (state == target)
        return KVR_OK;
    // Only a running unit pauses; any unit starts or stops.
    if (target == QEL_STATE_PAUSED && state != QEL_STATE_RUNNING)
        return KVR_E_STATE;
    // Off the schedule first (a running unit, or one whose round failed), so
    // no process round follows the hook.
    m_scheduler.RemoveIfScheduled(unit);
    const KvrUnitTable* table = unit->table;
    int32_t (*hook)(void*) = target == QEL_STATE_RUNNING  ? table->start
                             : target == QEL_STATE_PAUSED ? table->pause
                                                          : table->stop;
    int32_t result = RunHook(unit, [&]() { return unit->instance && hook ? hook(unit->instance) : 0; });
    if (result < 0)
    {
        // A unit that cannot start stays as it was; one that cannot halt
        // cleanly is in error.
        if (target != QEL_STATE_RUNNING)
            SetState(unit, QEL_STATE_ERROR);
        return KVR_E_UNITFAIL;
    }
    SetState(unit, target);
    if (target == QEL_STATE_RUNNING)
    {
        if (started)
        {
            unit->schedule.starting = true;
            started->push_back(unit);
        }
        else
        {
            m_scheduler.Add(&unit, 1);
        }
    }
    return KVR_OK;
}

KVR_STATUS Engine::TransitionAll(Transition transition)
{
    const int32_t target = transition == Transition::Start   ? QEL_STATE_RUNNING
                           : transition == Transition::Pause ? QEL_STATE_PAUSED
                                                             : QEL_STATE_STOPPED;
    std::vector<Unit*> units;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        units = m_liveUnits;
    }
    // Only running units pause: the others are no failure of the engine.
    if (transition == Transition::Pause)
        units.erase(std::remove_if(units.begin(), units.end(),
                                   [](const Unit* unit) { return unit->state != QEL_STATE_RUNNING; }),
                    units.end());
    // The calling thread alone walks the units in handle order, as the
    // engine always has; a shared walk has no order.
    const bool shared = units.size() >= kSharedTransitionUnits && !InsideHook();
    if (!shared)
        std::sort(units.begin(), units.end(), [](const Unit* a, const Unit* b) { return a->handle < b->handle; });
    // Halting units come off the schedule all at once: one wait for the
    // rounds under way instead of one per unit.
    if (target != QEL_STATE_RUNNING)
        m_scheduler.Remove(units.data(), units.size());

    // Every thread takes chunks of units in turn and keeps its first failure;
    // the call reports the failure of the lowest handle, as a walk in handle
    // order would.
    std::atomic<size_t> next{0};
    std::mutex failureMutex;
    QEL_HANDLE failedAt = 0;
    KVR_STATUS failure = KVR_OK;
    // Each thread puts what it started on the schedule and queues its notes
    // once, when it has no more units to take: one pass through each lock.
    auto work = [&]() {
        QEL_HANDLE ownAt = 0;
        KVR_STATUS own = KVR_OK;
        std::vector<Unit*> started;
        NoteBatch notes(this);
        for (size_t begin; (begin = next.fetch_add(kTransitionChunk)) < units.size();)
        {
            const size_t end = std::min(units.size(), begin + kTransitionChunk);
            for (size_t i = begin; i < end; ++i)
            {
                KVR_STATUS status = TransitUnit(units[i], target, &started);
                // A unit removed meanwhile is no failure of the whole engine.
                if (status < 0 && status != KVR_E_UNIT && (ownAt == 0 || units[i]->handle < ownAt))
                {
                    ownAt = units[i]->handle;
                    own = status;
                }
            }
        }
        m_scheduler.AddStarted(started.data(), started.size());
        notes.Flush();
        std::lock_guard<std::mutex> lock(failureMutex);
        if (ownAt != 0 && (failedAt == 0 || ownAt < failedAt))
        {
            failedAt = ownAt;
            failure = own;
        }
    };
    // From inside a hook the calling thread may be a worker itself: it does
    // the work alone rather than wait for its peers.
    if (shared)
        m_scheduler.RunShared(work, Scheduler::WorkerLimit());
    else
        work();
    m_scheduler.Settle();
    return failure;
}

// ------------------------------------------------------------------ rounds

int32_t Engine::ProcessOnce(Unit* unit)
{
    // Under the gate the instance cannot change; the state is read as it is.
    return RunHook(unit, [&]() -> int32_t {
        if (unit->state != QEL_STATE_RUNNING || !unit->instance || !unit->table->process)
            return 0;
        return unit->table->process(unit->instance, kProcessIntervalMicros);
    });
}

bool Engine::RunRound(Unit* unit)
{
    if (unit->state != QEL_STATE_RUNNING)
        return false;
    if (g_manualScheduling.load())
        return true;
    if (ProcessOnce(unit) >= 0)
        return true;
    EnterErrorState(unit);
    return false;
}

void Engine::StepOnce()
{
    std::vector<Unit*> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_units)
            if (entry.second->state == QEL_STATE_RUNNING)
                running.push_back(entry.second.get());
    }
    for (Unit* unit : running)
        if (ProcessOnce(unit) < 0)
            EnterErrorState(unit);
}

}  // namespace kvr
