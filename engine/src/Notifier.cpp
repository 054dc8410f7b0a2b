// Observers and the notifier thread. Every notification is queued as (code,
// observer id) and delivered on the engine's own notifier thread with no lock
// held, so a callback may make any KVR_ call, detaching itself included.
#include "Control.h"
#include "Engine.h"

#include <algorithm>

namespace kvr
{

namespace
{
std::atomic<int32_t> g_lastObserverId{0};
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
    std::unique_lock<std::mutex> lock(m_noteMutex);
    for (;;)
    {
        m_noteWake.wait(lock, [&]() { return m_noteQuit || !m_notes.empty(); });
        if (m_noteQuit)
            break;
        Note note = m_notes.front();
        m_notes.pop_front();
        auto it = m_observers.find(note.observerId);
        if (it != m_observers.end())
        {
            Observer observer = it->second;
            m_inFlight = note.observerId;
            lock.unlock();
            observer.callback(note.code, note.observerId, observer.context);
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

void Engine::QueueNoteLocked(QEL_HANDLE unit, int32_t code)
{
    if (m_noteQuit)
        return;
    bool queued = false;
    for (auto& entry : m_observers)
        if (entry.second.unit == unit)
        {
            m_notes.push_back({code, entry.first});
            queued = true;
        }
    if (queued)
        m_noteWake.notify_one();
}

void Engine::QueueNote(QEL_HANDLE unit, int32_t code)
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    QueueNoteLocked(unit, code);
}

KVR_STATUS Engine::Attach(QEL_HANDLE unit, KVR_OBSERVER_CALLBACK callback, void* context, int32_t* id)
{
    if (!HasUnit(unit))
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
    m_observers[newId] = {unit, callback, context};
    *id = newId;
    return KVR_OK;
}

KVR_STATUS Engine::Detach(int32_t id)
{
    std::unique_lock<std::mutex> lock(m_noteMutex);
    auto it = m_observers.find(id);
    if (it == m_observers.end())
        return KVR_E_OBSERVER;
    m_observers.erase(it);
    m_notes.erase(std::remove_if(m_notes.begin(), m_notes.end(),
                                 [id](const Note& note) { return note.observerId == id; }),
                  m_notes.end());
    m_noteDone.notify_all();
    // From inside its own callback the running call is the caller's; it
    // cannot be waited for, and no other call for the id can start.
    if (std::this_thread::get_id() != m_notifierId)
        m_noteDone.wait(lock, [&]() { return m_inFlight != id; });
    return KVR_OK;
}

KVR_STATUS Engine::Fire(QEL_HANDLE unit, int32_t code)
{
    if (!HasUnit(unit))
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

int Engine::ObserverCount()
{
    std::lock_guard<std::mutex> lock(m_noteMutex);
    return static_cast<int>(m_observers.size());
}

}  // namespace kvr
