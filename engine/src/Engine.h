// The inside of one engine instance: its units, their pins, connections and
// parameters, the worker pool that runs the units' process rounds and the
// notifier thread that calls observers.
//
// Locks, in the order they may be taken:
//   Unit::control  serialises state transitions of one unit (hooks, schedule)
//   Unit::gate     serialises the hooks of one unit instance
//   Engine::m_mutex   guards the graph: units, pins, connections, values
//   Unit::flow     guards one unit's pin list and its pins' connections for
//                  the data path (taken alone by host functions, or under
//                  m_mutex by whoever changes them, one unit at a time)
//   Engine::m_noteMutex  guards observers and the notification queue
//   the scheduler's mutex, RingBuffer's own mutex
// None of them is held while a unit hook or an observer runs, except a unit's
// own control and gate. Host functions (called from inside hooks) take only
// m_mutex, a flow lock and m_noteMutex; they never call a hook: effects on
// other units (a peer's disconnect hook) are queued on the calling thread and
// run once that thread's outermost hook has returned (see RunHook).
#ifndef KELVANOR_ENGINE_ENGINE_H
#define KELVANOR_ENGINE_ENGINE_H

#include "RingBuffer.h"
#include "Scheduler.h"
#include "kvr.h"
#include "kvr_unit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvr
{

class Engine;
struct Unit;

// Interval of one process round of a running unit.
constexpr uint32_t kProcessIntervalMicros = 10000;
// Bytes a connection can hold between its two units.
constexpr size_t kConnectionCapacity = 256 * 1024;
// Storage bytes that all connections of one engine may hold together.
constexpr size_t kConnectionBudget = 256u * 1024 * 1024;
// Distinct notification codes that may wait for one observer at once; a
// repeat of a waiting code is merged into it, a new code beyond these is
// dropped. A unit may notify codes of its own faster than they go, but the
// pin and picture codes are never dropped: a host that misses one shows
// pins or a picture the unit no longer has. Each has room of its own on top.
constexpr size_t kMaxPendingCodes = 32;
inline bool NeverDropped(int32_t code)
{
    return code == QEL_NOTIFY_PINS || code == QEL_NOTIFY_FRAME;
}

// The engine library's version: major, minor, release, build.
constexpr uint16_t kVersion[4] = {1, 2, 0, 3};

// The text of a constant of one of the kinds of KVR_GetConstToString, or
// null for an unknown kind or value (ConstText.cpp).
const char* ConstText(int32_t kind, int32_t value);

// Element size of a parameter type code, or -1 for an unknown code.
int ParamElementSize(int32_t type);

// A loaded unit module; unloaded when the last unit of it is gone with its
// engine.
class Module
{
public:
    Module(void* handle, const KvrUnitTable* table);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* Handle() const { return m_handle; }
    const KvrUnitTable* Table() const { return m_table; }

private:
    void* m_handle;
    const KvrUnitTable* m_table;
};

// What tells one state of a unit file from another: a file replaced,
// rewritten or given other rights compares unequal.
struct ModuleFile
{
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds
    uint32_t mode = 0;

    bool operator==(const ModuleFile& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified && changed == other.changed && mode == other.mode;
    }
};

// False when `path` names no regular file.
bool ReadModuleFile(const std::string& path, ModuleFile* file);

// Opens `path` as a unit module. On failure returns the status and leaves
// nothing loaded.
KVR_STATUS OpenModule(const std::string& path, void** handle, const KvrUnitTable** table);
// Drops one loader reference of a module opened again.
void CloseModuleReference(void* handle);

// The host functions every unit instance gets (Host.cpp).
const KvrHostApi& HostApiTable();
// True while the calling thread runs a unit hook.
bool InsideHook();

class PinImpl;

struct Connection
{
    Connection(PinImpl* out, PinImpl* in, const QEL_MEDIA_TYPE& media, std::shared_ptr<RingBudget> budget)
        : output(out), input(in), type(media), ring(kConnectionCapacity, std::move(budget))
    {
    }

    PinImpl* const output;
    PinImpl* const input;
    const QEL_MEDIA_TYPE type;
    RingBuffer ring;
};

class PinImpl : public IQelPin
{
public:
    PinImpl(Engine* engine, Unit* owner, std::string name, int32_t direction);

    KVR_STATUS GetName(std::string* name) override;
    KVR_STATUS GetDirection(int32_t* direction) override;
    KVR_STATUS GetState(int32_t* state) override;
    KVR_STATUS GetByteCount(uint64_t* bytes) override;
    KVR_STATUS GetMediaTypeCount(uint16_t* count) override;
    KVR_STATUS GetMediaType(uint16_t index, QEL_MEDIA_TYPE* type) override;
    KVR_STATUS GetConnectionMediaType(QEL_MEDIA_TYPE* type) override;

    bool Offers(const QEL_MEDIA_TYPE& type) const;

    // The fields below are guarded by the engine's m_mutex, except m_bytes;
    // m_connection is also guarded by its unit's flow lock.
    Engine* m_engine;
    Unit* const m_owner;  // lives as long as the engine
    const QEL_HANDLE m_unit;
    const std::string m_name;
    const int32_t m_direction;
    std::vector<QEL_MEDIA_TYPE> m_media;
    std::shared_ptr<Connection> m_connection;
    bool m_attached = true;  // in its unit's current pin list
    std::atomic<uint64_t> m_bytes{0};

    ~PinImpl() override = default;
};

struct NumericValue
{
    QEL_PARAM_INFO info;
    std::vector<uint8_t> bytes;
};

struct StringValue
{
    std::string name;
    std::string value;
};

// An observer of a unit (guarded by the engine's m_noteMutex).
struct Observer
{
    int32_t id;
    Unit* unit;
    KVR_OBSERVER_CALLBACK callback;
    void* context;
    // The codes queued for it, each once (kMaxPendingCodes at most, and the
    // two that are never dropped).
    int32_t pending[kMaxPendingCodes + 2];
    uint32_t pendingCount;

    bool Waits(int32_t code) const { return std::find(pending, pending + pendingCount, code) != pending + pendingCount; }
    // True when `code` is to be queued for it now.
    bool Admits(int32_t code) const
    {
        return (pendingCount < kMaxPendingCodes || NeverDropped(code)) && !Waits(code);
    }
    void Taken(int32_t code)
    {
        int32_t* found = std::find(pending, pending + pendingCount, code);
        if (found != pending + pendingCount)
            std::copy(found + 1, pending + pendingCount--, found);
    }
};

// What a host function knows of its unit.
struct HostLink
{
    KvrHost host;
    Engine* engine;
    Unit* unit;
};

struct Unit
{
    // What a whole-engine transition touches of every unit comes first, in as
    // few cache lines as it can.
    QEL_HANDLE handle = 0;
    // The state and the removed mark are written under the unit's control
    // lock (removal also under the engine's m_mutex); they and the picture
    // may be read without a lock.
    std::atomic<int32_t> state{QEL_STATE_STOPPED};
    std::atomic<bool> removed{false};
    const KvrUnitTable* table = nullptr;
    void* instance = nullptr;
    std::atomic<const char* const*> picture{nullptr};
    std::mutex control;
    std::mutex gate;
    // Guarded by the scheduler's mutex.
    ScheduleSlot schedule;
    // Guarded by the engine's m_noteMutex: its observers, in attach order.
    std::vector<Observer*> observers;

    std::string path;
    std::shared_ptr<Module> module;
    HostLink link{};

    // Guarded by the engine's m_mutex; pins also by `flow`.
    QEL_INFO info{};
    std::vector<PinImpl*> pins;
    std::vector<NumericValue> numbers;
    std::vector<StringValue> strings;
    int pagesOpen = 0;          // own property pages running
    bool destroyPending = false;  // destroy when the last page closes
    size_t liveIndex = 0;         // place in the engine's m_liveUnits

    std::mutex flow;
};

// A snapshot of the graph, taken under the lock, for export.
struct GraphSnapshot;

class Engine : public std::enable_shared_from_this<Engine>
{
public:
    explicit Engine(KVR_HANDLE handle);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    KVR_HANDLE Handle() const { return m_handle; }

    // Starts the notifier thread; called once, right after construction.
    void StartNotifier();
    // Stops and joins every thread and destroys every unit instance.
    void Shutdown();

    KVR_STATUS AddUnit(const std::string& path, QEL_HANDLE* unit);
    KVR_STATUS RemoveUnit(QEL_HANDLE unit);

    KVR_STATUS GetInfo(QEL_HANDLE unit, QEL_INFO** info);
    KVR_STATUS GetFrame(QEL_HANDLE unit, const char* const** xpm);
    KVR_STATUS GetState(QEL_HANDLE unit, int32_t* state);
    KVR_STATUS GetPinCount(QEL_HANDLE unit, uint16_t* count);
    KVR_STATUS GetPin(QEL_HANDLE unit, uint16_t index, IQelPin** pin);

    KVR_STATUS Connect(IQelPin* a, IQelPin* b, const QEL_MEDIA_TYPE* type);
    KVR_STATUS Disconnect(IQelPin* pin);

    KVR_STATUS Start(QEL_HANDLE unit);
    KVR_STATUS Stop(QEL_HANDLE unit);
    KVR_STATUS Pause(QEL_HANDLE unit);
    enum class Transition { Start, Stop, Pause };
    KVR_STATUS TransitionAll(Transition transition);

    // Parameters (Params.cpp). The unit-pointer forms serve host functions,
    // which may run before the unit is listed (in its create hook).
    bool HasUnit(QEL_HANDLE unit);
    Unit* FindUnit(QEL_HANDLE unit);  // the object stays until release
    bool Released();
    KVR_STATUS ParamCounts(QEL_HANDLE unit, uint16_t* numbers, uint16_t* strings);
    KVR_STATUS ParamInfo(QEL_HANDLE unit, uint16_t index, QEL_PARAM_INFO* info);
    KVR_STATUS StringParamInfo(QEL_HANDLE unit, uint16_t index, QEL_STRING_PARAM_INFO* info);
    KVR_STATUS GetParam(Unit* unit, const std::string& name, void* buffer, uint32_t size);
    KVR_STATUS SetParam(Unit* unit, const std::string& name, const void* buffer, uint32_t size);
    KVR_STATUS GetStringParam(Unit* unit, const std::string& name, std::string* value);
    KVR_STATUS SetStringParam(Unit* unit, const std::string& name, const std::string& value);
    KVR_STATUS SetParamScalar(QEL_HANDLE unit, const std::string& name, const _QEL_PARAMETER& value);
    KVR_STATUS ApplyParams(Unit* unit);
    // Copies of a unit's values, for the generic page.
    KVR_STATUS CopyValues(QEL_HANDLE unit, std::vector<NumericValue>* numbers,
                          std::vector<StringValue>* strings, std::string* name);

    KVR_STATUS ShowPropertyPage(QEL_HANDLE unit, void* parent);
    KVR_STATUS ShowGenericPage(QEL_HANDLE unit, wxWindow* parent);
    KVR_STATUS Save(const std::string& path);

    // Observers and notifications (Notifier.cpp).
    KVR_STATUS Attach(QEL_HANDLE unit, KVR_OBSERVER_CALLBACK callback, void* context, int32_t* id);
    KVR_STATUS Detach(int32_t id);
    KVR_STATUS Fire(QEL_HANDLE unit, int32_t code);
    KVR_STATUS Flush();
    int ObserverCount();
    int UnitCount();

    // One manual process round of every running unit, ascending handles.
    void StepOnce();
    // One scheduled round of a unit, on a worker: false when the unit is not
    // to be scheduled again (it stopped running, or its round failed and it
    // is in the error state now).
    bool RunRound(Unit* unit);
    // Notifications queued and not yet taken by the notifier.
    size_t PendingNotes();
    // Storage bytes the engine's connections hold.
    size_t ConnectionStorage() const { return m_ringBudget->Used(); }
    void LimitConnectionStorage(size_t bytes) { m_ringBudget->SetLimit(bytes); }

    // Host functions (Host.cpp) reach the engine through these.
    KVR_STATUS HostSetPins(Unit* unit, const KvrPinDesc* pins, uint16_t count);
    KVR_STATUS HostSetPicture(Unit* unit, const char* const* xpm);
    KVR_STATUS HostSetTypeScope(Unit* unit, int32_t type, int32_t scope);
    std::shared_ptr<Connection> HostConnection(Unit* unit, uint16_t pin, PinImpl** pinOut);
    KVR_STATUS HostNotify(Unit* unit, int32_t code);

    // Pins use the graph lock for their mutable fields.
    std::mutex& GraphMutex() { return m_mutex; }

    // While one lives on a thread, the notes that thread queues for this
    // engine are gathered and queued together when it goes (or is flushed).
    class NoteBatch
    {
    public:
        explicit NoteBatch(Engine* engine);
        ~NoteBatch();
        void Flush();
        NoteBatch(const NoteBatch&) = delete;
        NoteBatch& operator=(const NoteBatch&) = delete;

    private:
        friend class Engine;
        Engine* m_engine;
        NoteBatch* m_outer;
        std::vector<std::pair<Unit*, int32_t>> m_notes;
    };

private:
    struct Note
    {
        int32_t code;
        int32_t observerId;
    };

    // Runs `hook` under the unit's gate; afterwards, when this is the
    // thread's outermost hook, runs the hooks that it queued for other units.
    template <typename Hook>
    int32_t RunHook(Unit* unit, Hook&& hook)
    {
        typedef typename std::remove_reference<Hook>::type Callable;
        return RunHookCall(unit, [](void* callable) -> int32_t { return (*static_cast<Callable*>(callable))(); },
                           &hook);
    }
    int32_t RunHookCall(Unit* unit, int32_t (*call)(void*), void* callable);
    void QueueDisconnectHook(PinImpl* pin);
    void RunQueuedHooks();
    // The pin's index in its unit's current list, or -1.
    int PinIndexLocked(const Unit* unit, const PinImpl* pin) const;
    // What a pin hook is called with: the pin's index and its unit's
    // instance, read together under the graph lock. False when the pin has
    // left its unit or the unit has no instance: the hook is not called.
    bool PinHookTarget(Unit* unit, const PinImpl* pin, uint16_t* index, void** instance);
    void CallDisconnectHook(PinImpl* pin);

    Unit* FindLocked(QEL_HANDLE unit) const;
    // The unit of a handle, live or removed, or null; without any lock.
    Unit* FindListed(QEL_HANDLE unit) const;
    // Lists a unit just put into m_units (under m_mutex).
    void ListLocked(Unit* unit);
    PinImpl* FindPinLocked(IQelPin* pin) const;
    std::shared_ptr<Module> ShareModule(void* handle, const KvrUnitTable* table);
    // The module of a unit file this engine loaded before and that has not
    // changed since, or null. Opening it again would give the same module,
    // after a walk of every library loaded and a check of its table.
    std::shared_ptr<Module> LoadedModule(const std::string& path, const ModuleFile& file);
    std::shared_ptr<Module> LoadModule(const std::string& path, KVR_STATUS* status);
    void InitUnitValues(Unit* unit);
    void DiscardUnitLocked(Unit* unit);
    // Keeps room in m_removed for every unit present.
    void ReserveRemovedLocked();
    // Stops a unit that is going (removed or released): off the schedule,
    // its stop hook when it is not stopped, its instance destroyed.
    void EndUnit(Unit* unit);
    void CallStopHookOnExit(Unit* unit);
    int32_t ProcessOnce(Unit* unit);
    // Moves one unit to the running, paused or stopped state.
    KVR_STATUS Transit(QEL_HANDLE handle, int32_t target);
    KVR_STATUS TransitUnit(Unit* unit, int32_t target) { return TransitUnit(unit, target, nullptr); }
    void StopNotifier();

    // Runs `read` on the live unit under the graph lock; KVR_E_UNIT for an
    // unknown or removed unit.
    template <typename Read>
    KVR_STATUS WithUnitLocked(QEL_HANDLE handle, Read read)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Unit* unit = FindLocked(handle);
        return unit ? static_cast<KVR_STATUS>(read(*unit)) : KVR_STATUS(KVR_E_UNIT);
    }
    KVR_STATUS InstallPins(Unit* unit, const KvrPinDesc* pins, uint16_t count, bool* changed);
    // Breaks a connection under m_mutex; queues the peer hooks and notes.
    void BreakLocked(PinImpl* pin, bool hookOwnSide);
    // Sets a pin's connection under m_mutex (and its unit's flow lock).
    static void SetConnectionLocked(PinImpl* pin, std::shared_ptr<Connection> connection);

    void EnterErrorState(Unit* unit);
    // Whole-engine transitions gather the units they start, so that they go
    // onto the schedule together.
    KVR_STATUS TransitUnit(Unit* unit, int32_t target, std::vector<Unit*>* started);
    void SetState(Unit* unit, int32_t state);
    void DestroyInstance(Unit* unit);

    void QueueNoteLocked(Unit* unit, int32_t code);  // needs m_noteMutex
    void QueueNote(Unit* unit, int32_t code);
    // The code for both ends of a link (once when they are one unit), queued
    // together: the notifier is woken once, not once for each.
    void QueueNotes(Unit* unit, Unit* other, int32_t code);
    void NotifierLoop(std::shared_ptr<Engine> self);

    GraphSnapshot Snapshot();

    const KVR_HANDLE m_handle;

    std::mutex m_mutex;
    std::atomic<bool> m_released{false};
    std::map<QEL_HANDLE, std::unique_ptr<Unit>> m_units;  // live units
    // The same by handle, read without a lock: a unit's state is asked for
    // by every paint of every unit shown, while the workers' hooks take the
    // graph lock for their parameters. Open addressing, at most half full;
    // entries are never taken out (a removed unit is marked so, and lives
    // until the engine goes), so a look-up ends at the first empty slot.
    // Written under m_mutex; a full index is replaced by one twice its size,
    // and the ones it replaced stay until the engine goes, for readers that
    // are still in them.
    struct UnitIndex
    {
        struct Slot
        {
            std::atomic<QEL_HANDLE> handle{0};
            std::atomic<Unit*> unit{nullptr};
        };
        explicit UnitIndex(size_t size) : mask(size - 1), slots(new Slot[size]) {}
        const size_t mask;
        std::unique_ptr<Slot[]> slots;
        size_t used = 0;
    };
    std::atomic<UnitIndex*> m_index{nullptr};
    std::vector<std::unique_ptr<UnitIndex>> m_indexes;  // the current one last
    std::vector<Unit*> m_liveUnits;  // the same, in no particular order, for whole-engine walks
    std::vector<std::unique_ptr<Unit>> m_removed;        // kept until release
    std::vector<std::unique_ptr<PinImpl>> m_allPins;  // every pin ever made
    std::unordered_set<const IQelPin*> m_pinSet;
    std::map<void*, std::shared_ptr<Module>> m_modules;
    struct LoadedFile
    {
        ModuleFile file;
        void* handle;  // in m_modules
    };
    std::unordered_map<std::string, LoadedFile> m_moduleFiles;  // by the path added
    std::shared_ptr<RingBudget> m_ringBudget;

    std::mutex m_noteMutex;
    std::condition_variable m_noteWake;
    std::condition_variable m_noteDone;
    // Each (code, observer) at most once: a repeat that comes while one is
    // waiting is merged into it.
    std::deque<Note> m_notes;
    std::unordered_map<int32_t, Observer> m_observers;  // each unit lists its own
    int32_t m_inFlight = 0;  // observer id whose callback runs now
    bool m_noteQuit = false;
    // The notifier has just emptied the queue and looks again after a short
    // while: notes queued meanwhile need not wake it.
    bool m_notifierLingers = false;
    std::thread m_notifier;
    std::thread::id m_notifierId;

    Scheduler m_scheduler;

    friend class PinImpl;
};

// The live engines (Api.cpp): the engine of a handle, or null.
std::shared_ptr<Engine> FindEngine(KVR_HANDLE handle);
std::vector<std::shared_ptr<Engine>> LiveEngines();

// A new parameter interface of the unit (Params.cpp).
IQelParam* NewParamInterface(const std::shared_ptr<Engine>& engine, QEL_HANDLE unit);

}  // namespace kvr

#endif
