// Units, pins and their life: adding and removing units, state transitions,
// worker threads and the hook runner.
#include "Engine.h"

#include "Control.h"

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
thread_local int t_hookDepth = 0;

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

Engine::Engine(KVR_HANDLE handle) : m_handle(handle) {}

Engine::~Engine()
{
    Shutdown();
}

// ------------------------------------------------------------------ hooks

int32_t Engine::RunHook(Unit* unit, const std::function<int32_t()>& hook)
{
    int32_t status;
    ++t_hookDepth;
    {
        std::lock_guard<std::mutex> gate(unit->gate);
        status = hook();
    }
    --t_hookDepth;
    if (t_hookDepth == 0)
        RunQueuedHooks();
    return status;
}

void Engine::QueueDisconnectHook(PinImpl* pin)
{
    t_queuedHooks.push_back({this, pin});
}

void Engine::RunQueuedHooks()
{
    while (!t_queuedHooks.empty())
    {
        QueuedHook queued = t_queuedHooks.front();
        t_queuedHooks.pop_front();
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
        int index;
        void* instance;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            index = PinIndexLocked(unit, pin);
            instance = unit->instance;
        }
        if (index < 0 || !instance)
            return 0;
        return unit->table->disconnect(instance, static_cast<uint16_t>(index));
    });
}

// ------------------------------------------------------------------ look-ups

Unit* Engine::FindLocked(QEL_HANDLE unit) const
{
    auto it = m_units.find(unit);
    return it == m_units.end() ? nullptr : it->second.get();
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

KVR_STATUS Engine::AddUnit(const std::string& path, QEL_HANDLE* handleOut)
{
    void* handle = nullptr;
    const KvrUnitTable* table = nullptr;
    KVR_STATUS status = OpenModule(path, &handle, &table);
    if (status < 0)
        return status;

    auto unit = std::make_unique<Unit>();
    unit->handle = ++g_lastUnitHandle;
    unit->path = path;
    unit->module = ShareModule(handle, table);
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
    m_units[handleValue] = std::move(unit);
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
        for (auto it = m_allPins.begin(); it != m_allPins.end(); ++it)
            if (it->get() == pin)
            {
                m_allPins.erase(it);
                break;
            }
    }
    unit->pins.clear();
    void* handle = unit->module->Handle();
    unit->module.reset();
    auto it = m_modules.find(handle);
    if (it != m_modules.end() && it->second.use_count() == 1)
        m_modules.erase(it);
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
        m_removed.push_back(std::move(it->second));
        m_units.erase(it);
    }
    {
        std::lock_guard<std::mutex> control(unit->control);
        StopWorker(unit);
        CallStopHookOnExit(unit);
        DestroyInstance(unit);
    }
    RunQueuedHooks();
    return KVR_OK;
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
        for (auto& entry : m_units)
            units.push_back(entry.second.get());
    }
    for (Unit* unit : units)
    {
        std::lock_guard<std::mutex> control(unit->control);
        StopWorker(unit);
        CallStopHookOnExit(unit);
        DestroyInstance(unit);
    }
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
    return WithUnitLocked(handle, [&](Unit& unit) {
        *state = unit.state;
        return KVR_OK;
    });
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
            auto made = std::make_unique<PinImpl>(this, unit->handle, name, desc.direction);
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
    unit->pins = std::move(next);
    return KVR_OK;
}

void Engine::BreakLocked(PinImpl* pin, bool hookOwnSide)
{
    std::shared_ptr<Connection> connection = pin->m_connection;
    PinImpl* peer = connection->output == pin ? connection->input : connection->output;
    connection->output->m_connection.reset();
    connection->input->m_connection.reset();
    QueueDisconnectHook(peer);
    if (hookOwnSide)
        QueueDisconnectHook(pin);
    QueueNote(peer->m_unit, QEL_NOTIFY_DISCONNECTED);
    if (peer->m_unit != pin->m_unit)
        QueueNote(pin->m_unit, QEL_NOTIFY_DISCONNECTED);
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

        connection = std::make_shared<Connection>();
        connection->output = output;
        connection->input = input;
        connection->type = chosen;
        output->m_connection = connection;
        input->m_connection = connection;
        outputUnit = FindLocked(output->m_unit);
        inputUnit = FindLocked(input->m_unit);
    }

    KvrMedia media{connection->type.mainType, connection->type.subType};
    auto connectHook = [&](Unit* unit, PinImpl* pin) {
        return RunHook(unit, [&]() -> int32_t {
            int index;
            void* instance;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                index = PinIndexLocked(unit, pin);
                instance = unit->instance;
            }
            if (index < 0 || !instance || !unit->table->connect)
                return 0;
            return unit->table->connect(instance, static_cast<uint16_t>(index), &media);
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
            connection->output->m_connection.reset();
        if (connection->input->m_connection == connection)
            connection->input->m_connection.reset();
        return KVR_E_UNITFAIL;
    }
    QueueNote(outputUnit->handle, QEL_NOTIFY_CONNECTED);
    if (inputUnit != outputUnit)
        QueueNote(inputUnit->handle, QEL_NOTIFY_CONNECTED);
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

void Engine::SetState(Unit* unit, int32_t state)
{
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = unit->state != state;
        unit->state = state;
    }
    if (changed)
    {
        if (state == QEL_STATE_ERROR)
            QueueNote(unit->handle, QEL_NOTIFY_ERROR);
        QueueNote(unit->handle, QEL_NOTIFY_STATE);
    }
}

void Engine::EnterErrorState(Unit* unit)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (unit->state != QEL_STATE_RUNNING)
            return;
    }
    SetState(unit, QEL_STATE_ERROR);
}

Unit* Engine::LockForTransition(QEL_HANDLE handle, std::unique_lock<std::mutex>* control, int32_t* state,
                                KVR_STATUS* status)
{
    Unit* unit;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        unit = FindLocked(handle);
    }
    if (!unit)
    {
        *status = KVR_E_UNIT;
        return nullptr;
    }
    *control = std::unique_lock<std::mutex>(unit->control);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (unit->removed || m_released)
    {
        *status = m_released ? KVR_E_HANDLE : KVR_E_UNIT;
        control->unlock();
        return nullptr;
    }
    *state = unit->state;
    *status = KVR_OK;
    return unit;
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
    std::unique_lock<std::mutex> control;
    int32_t state;
    KVR_STATUS status;
    Unit* unit = LockForTransition(handle, &control, &state, &status);
    if (!unit)
        return status;
    if (state == target)
        return KVR_OK;
    // Only a running unit pauses; any unit starts or stops.
    if (target == QEL_STATE_PAUSED && state != QEL_STATE_RUNNING)
        return KVR_E_STATE;
    // The worker (of a running unit, or one that ended in the error state)
    // goes first, so no process round follows the hook.
    StopWorker(unit);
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
        StartWorker(unit);
    return KVR_OK;
}

KVR_STATUS Engine::TransitionAll(Transition transition)
{
    std::vector<QEL_HANDLE> handles;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_units)
            if (transition != Transition::Pause || entry.second->state == QEL_STATE_RUNNING)
                handles.push_back(entry.first);
    }
    KVR_STATUS first = KVR_OK;
    for (QEL_HANDLE handle : handles)
    {
        KVR_STATUS status = transition == Transition::Start  ? Start(handle)
                            : transition == Transition::Stop ? Stop(handle)
                                                             : Pause(handle);
        // A unit removed meanwhile is no failure of the whole engine.
        if (status < 0 && status != KVR_E_UNIT && first == KVR_OK)
            first = status;
    }
    return first;
}

// ------------------------------------------------------------------ workers

void Engine::StartWorker(Unit* unit)
{
    {
        std::lock_guard<std::mutex> lock(unit->workerMutex);
        unit->workerStop = false;
    }
    ++g_liveThreads;  // counted from here, so a count read right after start sees it
    unit->worker = std::thread(&Engine::WorkerLoop, this, unit);
}

void Engine::StopWorker(Unit* unit)
{
    if (!unit->worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(unit->workerMutex);
        unit->workerStop = true;
    }
    unit->workerWake.notify_all();
    unit->worker.join();
}

int32_t Engine::ProcessOnce(Unit* unit)
{
    return RunHook(unit, [&]() -> int32_t {
        void* instance;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (unit->state != QEL_STATE_RUNNING)
                return 0;
            instance = unit->instance;
        }
        if (!instance || !unit->table->process)
            return 0;
        return unit->table->process(instance, kProcessIntervalMicros);
    });
}

void Engine::WorkerLoop(Unit* unit)
{
    const auto interval = std::chrono::microseconds(kProcessIntervalMicros);
    auto next = std::chrono::steady_clock::now() + interval;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(unit->workerMutex);
            if (unit->workerWake.wait_until(lock, next, [&]() { return unit->workerStop; }))
                break;
        }
        next += interval;
        auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + interval;  // a stall is not made up for in a burst
        if (g_manualScheduling.load())
            continue;
        if (ProcessOnce(unit) < 0)
        {
            EnterErrorState(unit);
            break;
        }
    }
    --g_liveThreads;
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
