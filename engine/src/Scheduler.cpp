// The worker pool: the schedule of process rounds, the workers that run them
// and the shared work of whole-engine transitions.
#include "Scheduler.h"

#include "Control.h"
#include "Engine.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvr
{

namespace
{

// Due units a worker takes at once: fewer trips through the scheduler's lock
// on a large graph, and a round under way delays a unit's stop by at most
// this many rounds of others.
const size_t kBatch = 16;
// A schedule with this many more entries than scheduled units (left by
// units that were taken off) is rebuilt from its live entries.
const size_t kStaleSlack = 1024;

// The pool whose worker the calling thread is, if any.
thread_local const Scheduler* t_workerOf = nullptr;

// Workers run a little below the thread that made the engine: a pool that
// has more rounds to run than cores never starves the GUI thread or the
// notifier.
const int kWorkerNiceness = 5;

id_t ThisThread()
{
    return static_cast<id_t>(syscall(SYS_gettid));
}

}  // namespace

Scheduler::Scheduler(Engine* engine)
    : m_engine(engine), m_interval(kProcessIntervalMicros), m_workerNice(getpriority(PRIO_PROCESS, ThisThread()) + kWorkerNiceness)
{
}

Scheduler::~Scheduler()
{
    Shutdown();
}

int Scheduler::WorkerLimit()
{
    static const int limit = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return static_cast<int>(std::min(64u, std::max(2u, cores)));
    }();
    return limit;
}

bool Scheduler::LiveLocked(const Entry& entry) const
{
    const ScheduleSlot& slot = entry.unit->schedule;
    return slot.scheduled && slot.ticket == entry.ticket;
}

size_t Scheduler::WantedWorkersLocked() const
{
    size_t shares = 0;
    for (const SharedWork* shared : m_shared)
        shares += static_cast<size_t>(shared->unclaimed + shared->running);
    return std::min(static_cast<size_t>(WorkerLimit()), m_scheduled + shares);
}

void Scheduler::CollectEndedLocked(std::vector<std::thread>* ended)
{
    for (auto it = m_workers.begin(); it != m_workers.end();)
    {
        if (!it->finished)
        {
            ++it;
            continue;
        }
        ended->push_back(std::move(it->thread));
        it = m_workers.erase(it);
    }
}

void Scheduler::StartWorkersLocked(std::vector<std::thread>* ended)
{
    CollectEndedLocked(ended);
    while (!m_quit && static_cast<size_t>(m_alive) < WantedWorkersLocked())
    {
        m_workers.emplace_back();
        Worker* worker = &m_workers.back();
        ++m_alive;
        ++g_liveThreads;  // counted from here, so a count read right after a start sees it
        worker->thread = std::thread(&Scheduler::WorkerLoop, this, worker, m_engine->shared_from_this());
    }
}

void Scheduler::Join(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
}

void Scheduler::PushLocked(const Entry& entry)
{
    const bool earliest = m_schedule.empty() || entry.due < m_schedule.top().due;
    m_schedule.push(entry);
    // Idle workers sleep until the earliest due time: a new earliest one
    // needs one of them awake.
    if (earliest && m_idle > 0)
        m_wake.notify_one();
}

void Scheduler::DropStaleLocked()
{
    while (!m_schedule.empty() && !LiveLocked(m_schedule.top()))
        m_schedule.pop();
}

void Scheduler::Add(Unit* const* units, size_t count)
{
    AddUnits(units, count, false);
}

void Scheduler::AddStarted(Unit* const* units, size_t count)
{
    AddUnits(units, count, true);
}

void Scheduler::AddUnits(Unit* const* units, size_t count, bool started)
{
    if (count == 0)
        return;
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit)
            return;
        const Clock::time_point due = Clock::now() + m_interval;
        for (size_t i = 0; i < count; ++i)
        {
            ScheduleSlot& slot = units[i]->schedule;
            if (started && !slot.starting)
                continue;
            if (!slot.scheduled)
            {
                slot.scheduled = true;
                ++m_scheduled;
                PushLocked({due, units[i], slot.ticket});
            }
            // Cleared only now that it is scheduled: a lock-free look sees
            // one of the two.
            slot.starting = false;
        }
        StartWorkersLocked(&ended);
    }
    Join(ended);
}

void Scheduler::Remove(Unit* const* units, size_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    std::vector<Unit*> running;
    for (size_t i = 0; i < count; ++i)
    {
        ScheduleSlot& slot = units[i]->schedule;
        slot.starting = false;
        if (slot.scheduled)
        {
            slot.scheduled = false;
            ++slot.ticket;  // its entry in the schedule is stale from now on
            --m_scheduled;
        }
        if (slot.busy && slot.runner != self)
            running.push_back(units[i]);
    }
    if (m_scheduled == 0)
        m_schedule = decltype(m_schedule)();
    else if (m_schedule.size() > 2 * m_scheduled + kStaleSlack)
    {
        std::vector<Entry> live;
        live.reserve(m_scheduled);
        for (; !m_schedule.empty(); m_schedule.pop())
            if (LiveLocked(m_schedule.top()))
                live.push_back(m_schedule.top());
        m_schedule = decltype(m_schedule)(std::greater<Entry>(), std::move(live));
    }
    // Workers that are not needed any more end.
    if (m_idle > 0 && static_cast<size_t>(m_alive) > WantedWorkersLocked())
        m_wake.notify_all();
    if (running.empty())
        return;
    ++m_waiting;
    m_progress.wait(lock, [&]() {
        for (Unit* unit : running)
            if (unit->schedule.busy)
                return false;
        return true;
    });
    --m_waiting;
}

void Scheduler::RemoveIfScheduled(Unit* unit)
{
    // In this order: a mark goes only once the next one is set, and a round
    // is taken only while the unit is scheduled.
    const ScheduleSlot& slot = unit->schedule;
    if (slot.starting || slot.scheduled || slot.busy)
        Remove(unit);
}

void Scheduler::RunShared(const std::function<void()>& work, int helpers)
{
    SharedWork shared{&work, 0, 0};
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_quit && helpers > 0)
        {
            shared.unclaimed = std::min(helpers, WorkerLimit());
            m_shared.push_back(&shared);
            StartWorkersLocked(&ended);
            m_wake.notify_all();
        }
    }
    Join(ended);
    work();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The work shares itself out: once it has returned here, a share that no
    // worker took has nothing left to do.
    shared.unclaimed = 0;
    ++m_waiting;
    m_progress.wait(lock, [&]() { return shared.running == 0; });
    --m_waiting;
    m_shared.erase(std::remove(m_shared.begin(), m_shared.end(), &shared), m_shared.end());
}

bool Scheduler::RunShareLocked(std::unique_lock<std::mutex>& lock)
{
    for (SharedWork* shared : m_shared)
    {
        if (shared->unclaimed == 0)
            continue;
        --shared->unclaimed;
        ++shared->running;
        lock.unlock();
        (*shared->work)();
        lock.lock();
        --shared->running;
        if (m_waiting > 0)
            m_progress.notify_all();
        return true;
    }
    return false;
}

void Scheduler::RunDueLocked(std::unique_lock<std::mutex>& lock, std::vector<Entry>& batch)
{
    const Clock::time_point now = Clock::now();
    batch.clear();
    while (!m_schedule.empty() && batch.size() < kBatch && m_schedule.top().due <= now)
    {
        Entry entry = m_schedule.top();
        m_schedule.pop();
        if (!LiveLocked(entry))
            continue;
        // Restarted by a hook while an earlier round of it is still taken.
        if (entry.unit->schedule.busy)
        {
            entry.due = now + m_interval;
            PushLocked(entry);
            continue;
        }
        entry.unit->schedule.busy = true;
        entry.unit->schedule.runner = std::this_thread::get_id();
        batch.push_back(entry);
    }
    if (batch.empty())
        return;
    // More are due: another worker may take them meanwhile.
    if (m_idle > 0 && !m_schedule.empty() && m_schedule.top().due <= now)
        m_wake.notify_one();
    lock.unlock();
    for (Entry& entry : batch)
        entry.again = m_engine->RunRound(entry.unit);
    lock.lock();
    const Clock::time_point after = Clock::now();
    for (Entry& entry : batch)
    {
        ScheduleSlot& slot = entry.unit->schedule;
        slot.busy = false;
        if (!LiveLocked(entry))
            continue;
        if (!entry.again)
        {
            slot.scheduled = false;
            ++slot.ticket;
            --m_scheduled;
            continue;
        }
        // The next round one interval after this one was due; a round that
        // came too late is not made up for in a burst.
        entry.due += m_interval;
        if (entry.due < after)
            entry.due = after + m_interval;
        PushLocked(entry);
    }
    if (m_waiting > 0)
        m_progress.notify_all();
}

void Scheduler::WorkerLoop(Worker* self, std::shared_ptr<Engine> keep)
{
    t_workerOf = this;
    setpriority(PRIO_PROCESS, ThisThread(), std::min(19, m_workerNice));
    std::vector<Entry> batch;
    batch.reserve(kBatch);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit)
    {
        if (RunShareLocked(lock))
            continue;
        if (static_cast<size_t>(m_alive) > WantedWorkersLocked())
            break;
        DropStaleLocked();
        if (m_schedule.empty())
        {
            ++m_idle;
            m_wake.wait(lock);
            --m_idle;
            continue;
        }
        const Clock::time_point due = m_schedule.top().due;
        if (due > Clock::now())
        {
            ++m_idle;
            m_wake.wait_until(lock, due);
            --m_idle;
            continue;
        }
        RunDueLocked(lock, batch);
    }
    --m_alive;
    self->finished = true;
    if (m_waiting > 0)
        m_progress.notify_all();
    lock.unlock();
    // The engine may end here (released while this worker still held it);
    // nothing of this object is touched after.
    keep.reset();
    --g_liveThreads;
}

void Scheduler::Settle()
{
    if (t_workerOf == this)
        return;
    std::vector<std::thread> ended;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (static_cast<size_t>(m_alive) > WantedWorkersLocked())
        {
            m_wake.notify_all();
            ++m_waiting;
            m_progress.wait(lock, [&]() { return m_quit || static_cast<size_t>(m_alive) <= WantedWorkersLocked(); });
            --m_waiting;
        }
        CollectEndedLocked(&ended);
    }
    Join(ended);
}

void Scheduler::Shutdown()
{
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        workers.swap(m_workers);
    }
    m_wake.notify_all();
    for (Worker& worker : workers)
    {
        if (!worker.thread.joinable())
            continue;
        if (worker.thread.get_id() == std::this_thread::get_id())
            worker.thread.detach();
        else
            worker.thread.join();
    }
}

}  // namespace kvr
