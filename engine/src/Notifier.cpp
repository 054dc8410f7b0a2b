// Observers and the notifier thread. Every notification is queued as (code,
// observer id) and delivered on the engine's own notifier thread with no lock
// held, so a callback may make any KVR_ call, detaching itself included.
//
// Observers are found through their unit, so queueing costs what the unit
// has, not what the engine has. A (code, observer) waits in the queue at most
// once: a repeat that comes before the notifier has taken it is merged into
// it (the observer reads the unit's latest state when it is called), one that
// comes later is queued again. So the queue never holds more than
// kMaxPendingCodes entries per observer (and a pin and a picture code on
// top, which are never dropped), however fast a unit notifies.
#include "Control.h"
#include "Engine.h"

#include <algorithm>
#include <chrono>

namespace kvr
{

namespace
{
// What a note may wait beyond its time: far below a frame of the screen.
const std::chrono::microseconds kNotifierLinger(250);
std::atomic<int32_t> g_lastObserverId{0};
thread_local Engine::NoteBatch* t_noteBatch __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace

Engine::NoteBatch::NoteBatch(Engine* engine) : m_engine(engine), m_outer(t_noteBatch)
{
    t_noteBatch = this;
}

Engine::NoteBatch::~NoteBatch()
{
    Flush();
    t_noteBatch = m_outer;
}

void Engine::NoteBatch::Flush()
{
    if (m_notes.empty())
        return;
    std::lock_guard<std::mutex> lock(m_engine->m_noteMutex);
    for (const auto& note : m_notes)
        m_engine->QueueNoteLocked(note.first, note.second);
    m_notes.clear();
}

void Engine::StartNotifier()
{
    ++g_liveThreads;
    m_notifier = std::thread(&Engine::NotifierLoop, this, shared_from_this());
    m_notifierId = m_notifier.get_id();
}

void Engine::StopNotifier()
{
    {
        std::lock_guard<std::mutex> lock(m_noteMutex);
        m_noteQuit = true;
        m_notes.clear();
        for (auto& entry : m_observers)
            entry.second.unit->observers.clear();
        m_observers.clear();
    }
    m_noteWake.notify_all();
    m_noteDone.notify_all();
    if (!m_notifier.joinable())
        return;
    // Released from inside one of its own callbacks: the thread ends by
    // itself when the callback returns, and holds the engine until then.
    if (std::this_thread::get_id() == m_notifierId)
        m_notifier.detach();
    else
        m_notifier.join();
}

void Engine::NotifierLoop(std::shared_ptr<Engine> self)
{
    const auto ready = [&]() { return m_noteQuit || !m_notes.empty(); };
    std::unique_lock<std::mutex> lock(m_noteMutex);
    for (;;)
    {
        // Notes often come in runs, one per call of a loop on another
        // thread (a document read, a close). Waking this thread for each
        // would cost that thread a call into the system every time: for a
        // short while after the queue empties, a note waits to be looked
        // for instead.
        if (!ready())
        {
            m_notifierLingers = true;
            m_noteWake.wait_for(lock, kNotifierLinger, ready);
            m_notifierLingers = false;
        }
        m_noteWake.wait(lock, ready);
        if (m_noteQuit)
            break;
        Note note = m_notes.front();
        m_notes.pop_front();
        // A note of an observer detached meanwhile is passed over.
        auto it = m_observers.find(note.observerId);
        if (it != m_observers.end())
        {
            it->second.Taken(note.code);
            const KVR_OBSERVER_CALLBACK callback = it->second.callback;
            void* const context = it->second.context;
            m_inFlight = note.observerId;
            lock.unlock();
            callback(note.code, note.observerId, context);
            lock.lock();
            m_inFlight = 0;
        }
        m_noteDone.notify_all();
    }
    lock.unlock();
    // The engine may end here when it was released from inside a callback;
    // the thread counts as running until it has.
    self.reset();
    --g_liveThreads;
}

void Engine::QueueNoteLocked(Unit* unit, int32_t code)
{
    if (m_noteQuit)
        return;
    // The notifier waits only on an empty queue.
    const bool wasEmpty = m_notes.empty();
    for (Observer* observer : unit->observers)
    {
        if (!observer->Admits(code))
            continue;
        observer->pending[observer->pendingCount++] = code;
        m_notes.push_back({code, observer->id});
    }
    if (wasEmpty && !m_notes.empty() && !m_notifierLingers)
        m_noteWake.notify_one();
}

void Engine::QueueNote(Unit* unit, int32_t code)
{
    if (t_noteBatch && t_noteBatch->m_engine == this)
    {
        t_noteBatch->m_notes.emplace_back(unit, code);
        return;
    }
    std::lock_guard<std::mutex> lock(m_noteMutex);
    QueueNoteLocked(unit, code);
}

void Engine::QueueNotes(Unit* unit, Unit* other, int32_t code)
{
    if (t_noteBatch && t_noteBatch->m_engine == this)
    {
        QueueNote(unit, code);
        if (other != unit)
            QueueNote(other, code);
        return;
    }
    std::lock_guard<std::mutex> lock(m_noteMutex);
    QueueNoteLocked(unit, code);
    if (other != unit)
        QueueNoteLocked(other, code);
}

KVR_STATUS Engine::Attach(QEL_HANDLE handle, KVR_OBSERVER_CALLBACK callback, void* context, int32_t* id)
{
    Unit* unit = FindUnit(handle);
    if (!unit)
        return KVR_E_UNIT;
    std::lock_guard<std::mutex> lock(m_noteMutex);
    if (m_noteQuit)
        return KVR_E_HANDLE;
    int32_t newId = ++g_lastObserverId;
    if (newId <= 0)  // after two thousand million attachments: never 0
    {
        g_lastObserverId = 1;
        newId = 1;
    }
    Observer& observer = m_observers[newId];
    observer = {newId, unit, callback, context, {}, 0};
    unit->observers.push_back(&observer);
    *id = newId;
    return KVR_OK;
}

KVR_STATUS Engine::Detach(int32_t id)
{
    std::unique_lock<std::mutex> lock(m_noteMutex);
    auto it = m_observers.find(id);
    if (it == m_observers.end())
        return KVR_E_OBSERVER;
    // Its waiting notes stay in the queue; the notifier passes them over.
    std::vector<Observer*>& observers = it->second.unit->observers;
    observers.erase(std::find(observers.begin(), observers.end(), &it->second));
    m_observers.erase(it);
    m_noteDone.notify_all();
    // From inside its own callback the running call is the caller's; it
    // cannot be waited for, and no other call for the id can start.
    if (std::this_thread::get_id() != m_notifierId)
        m_noteDone.wait(lock, [&]() { return m_inFlight != id; });
    return KVR_OK;
}

KVR_STATUS Engine::Fire(QEL_HANDLE handle, int32_t code)
{
    Unit* unit = FindUnit(handle);
    if (!unit)
        return KVR_E_UNIT;
    QueueNote(unit, code);
    return KVR_OK;
}

KVR_STATUS Engine::Flush()
{
    std::unique_lock<std::mutex> lock(m_noteMutex);
    if (std::this_thread::get_id() == m_notifierId)
        return KVR_E_STATE;
    m_noteDone.wait(lock, [&]() { return m_noteQuit || (m_notes.empty() && m_inFlight == 0); });
    return KVR_OK;
}

size_t Engine::PendingNotes()
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    return m_notes.size();
}

int Engine::ObserverCount()
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    return static_cast<int>(m_observers.size());
}

}  // namespace kvr
