// The worker pool of one engine: a bounded number of threads that run the
// process rounds of every running unit, and that also lend a hand to whole-
// engine transitions.
//
// A running unit is scheduled for a round every kProcessIntervalMicros. A
// worker takes the units that are due, earliest first, runs their rounds
// and schedules each again one interval later (a round that comes too late is
// not made up for in a burst). A unit is never in two workers at once, so its
// process hook never runs concurrently with itself. There are never more
// workers than WorkerLimit(), nor more than there is work for: a worker that
// is not needed any more ends, and one is started when work is added. Workers
// run a little below the priority of the thread that made the engine, so
// that a pool with more rounds than it can run leaves the GUI responsive.
//
// Lock order: the scheduler's mutex comes after every engine lock and is never
// held while a unit hook runs.
#ifndef KELVANOR_ENGINE_SCHEDULER_H
#define KELVANOR_ENGINE_SCHEDULER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace kvr
{

class Engine;
struct Unit;

// What the scheduler keeps of one unit, guarded by the scheduler's mutex; the
// two marks may also be read without it.
struct ScheduleSlot
{
    std::atomic<bool> scheduled{false};  // running: a round is due or under way
    std::atomic<bool> busy{false};       // a worker has taken its round and not finished it
    // Started, to be scheduled by a later AddStarted (set under the unit's
    // control lock; a Remove meanwhile cancels it).
    std::atomic<bool> starting{false};
    uint32_t ticket = 0;                 // changes whenever the unit is unscheduled
    std::thread::id runner;              // the worker of a busy unit
};

class Scheduler
{
public:
    typedef std::chrono::steady_clock Clock;

    explicit Scheduler(Engine* engine);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Most workers an engine runs: about one per core.
    static int WorkerLimit();

    // Schedules the units' first rounds one interval from now (no effect on
    // a scheduled unit).
    void Add(Unit* const* units, size_t count);
    // The same for units marked `starting`, and only those still marked.
    void AddStarted(Unit* const* units, size_t count);
    // Unschedules the units; returns when none of their rounds runs any
    // more. From inside a round (a hook that stops other units) the rounds
    // that the calling worker itself has taken are not waited for: they
    // come after the hook, and a unit that stopped running skips its round.
    void Remove(Unit* const* units, size_t count);
    void Remove(Unit* unit) { Remove(&unit, 1); }
    // The same for one unit, without the scheduler's lock for a unit that
    // is neither scheduled, nor in a round, nor marked `starting`. For
    // callers that hold the unit's control lock.
    void RemoveIfScheduled(Unit* unit);

    // Runs `work` on the calling thread and on up to `helpers` workers at
    // once; returns when every one of them has returned. `work` shares out
    // what there is to do itself.
    void RunShared(const std::function<void()>& work, int helpers);

    // Waits until the workers that the work no longer needs have ended, and
    // joins them. Callers hold no unit's lock; on one of this pool's own
    // workers it does nothing.
    void Settle();

    // Ends and joins every worker; nothing can be scheduled afterwards.
    void Shutdown();

private:
    struct Entry
    {
        Clock::time_point due;
        Unit* unit;
        uint32_t ticket;
        bool again = true;  // after its round: to be scheduled again
        bool operator>(const Entry& other) const { return due > other.due; }
    };
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };
    struct SharedWork
    {
        const std::function<void()>* work;
        int unclaimed;  // helper shares no worker has taken yet
        int running;    // helper shares being run
    };

    void WorkerLoop(Worker* self, std::shared_ptr<Engine> keep);
    void AddUnits(Unit* const* units, size_t count, bool started);
    bool LiveLocked(const Entry& entry) const;
    size_t WantedWorkersLocked() const;
    // Starts workers until there are as many as the work needs; the threads
    // of ended workers are handed back to be joined.
    void StartWorkersLocked(std::vector<std::thread>* ended);
    void CollectEndedLocked(std::vector<std::thread>* ended);
    void PushLocked(const Entry& entry);
    void DropStaleLocked();
    // One helper share of a shared work, when one is unclaimed.
    bool RunShareLocked(std::unique_lock<std::mutex>& lock);
    // The rounds of the units that are due now (a batch of them).
    void RunDueLocked(std::unique_lock<std::mutex>& lock, std::vector<Entry>& batch);
    static void Join(std::vector<std::thread>& threads);

    Engine* const m_engine;
    const std::chrono::microseconds m_interval;
    const int m_workerNice;  // the workers' niceness

    std::mutex m_mutex;
    std::condition_variable m_wake;      // workers: work came or a due time moved
    std::condition_variable m_progress;  // waiters: a round or a share ended
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_schedule;
    size_t m_scheduled = 0;
    std::list<Worker> m_workers;
    int m_alive = 0;
    int m_idle = 0;
    int m_waiting = 0;  // threads waiting on m_progress
    std::vector<SharedWork*> m_shared;
    bool m_quit = false;
};

}  // namespace kvr

#endif
