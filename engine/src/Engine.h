// The inside of one engine instance: its units, their pins, connections and
// parameters, the worker threads of running units and the notifier thread
// that calls observers.
//
// Locks, in the order they may be taken:
//   Unit::control  serialises state transitions of one unit (join, hooks)
//   Unit::gate     serialises the hooks of one unit instance
//   Engine::m_mutex   guards the graph: units, pins, connections, values
//   Engine::m_noteMutex  guards observers and the notification queue
//   RingBuffer's own mutex
// m_mutex and m_noteMutex are never held while a unit hook or an observer
// runs. Host functions (called from inside hooks) take only m_mutex and
// m_noteMutex; they never call a hook: effects on other units (a peer's
// disconnect hook) are queued on the calling thread and run once that
// thread's outermost hook has returned (see RunHook).
#ifndef KELVANOR_ENGINE_ENGINE_H
#define KELVANOR_ENGINE_ENGINE_H

#include "RingBuffer.h"
#include "kvr.h"
#include "kvr_unit.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    PinImpl* output;
    PinImpl* input;
    QEL_MEDIA_TYPE type;
    RingBuffer ring{kConnectionCapacity};
};

class PinImpl : public IQelPin
{
public:
    PinImpl(Engine* engine, QEL_HANDLE unit, std::string name, int32_t direction);

    KVR_STATUS GetName(std::string* name) override;
    KVR_STATUS GetDirection(int32_t* direction) override;
    KVR_STATUS GetState(int32_t* state) override;
    KVR_STATUS GetByteCount(uint64_t* bytes) override;
    KVR_STATUS GetMediaTypeCount(uint16_t* count) override;
    KVR_STATUS GetMediaType(uint16_t index, QEL_MEDIA_TYPE* type) override;
    KVR_STATUS GetConnectionMediaType(QEL_MEDIA_TYPE* type) override;

    bool Offers(const QEL_MEDIA_TYPE& type) const;

    // The fields below are guarded by the engine's m_mutex, except m_bytes.
    Engine* m_engine;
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

// What a host function knows of its unit.
struct HostLink
{
    KvrHost host;
    Engine* engine;
    Unit* unit;
};

struct Unit
{
    QEL_HANDLE handle = 0;
    std::string path;
    std::shared_ptr<Module> module;
    const KvrUnitTable* table = nullptr;
    void* instance = nullptr;
    HostLink link{};

    // Guarded by the engine's m_mutex.
    QEL_INFO info{};
    std::vector<PinImpl*> pins;
    const char* const* picture = nullptr;
    int32_t state = QEL_STATE_STOPPED;
    std::vector<NumericValue> numbers;
    std::vector<StringValue> strings;
    bool removed = false;
    int pagesOpen = 0;          // own property pages running
    bool destroyPending = false;  // destroy when the last page closes

    std::mutex control;
    std::mutex gate;

    // The worker of a running unit.
    std::thread worker;
    std::mutex workerMutex;
    std::condition_variable workerWake;
    bool workerStop = false;  // guarded by workerMutex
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

    // Host functions (Host.cpp) reach the engine through these.
    KVR_STATUS HostSetPins(Unit* unit, const KvrPinDesc* pins, uint16_t count);
    KVR_STATUS HostSetPicture(Unit* unit, const char* const* xpm);
    KVR_STATUS HostSetTypeScope(Unit* unit, int32_t type, int32_t scope);
    std::shared_ptr<Connection> HostConnection(Unit* unit, uint16_t pin, PinImpl** pinOut);
    KVR_STATUS HostNotify(Unit* unit, int32_t code);

    // Pins use the graph lock for their mutable fields.
    std::mutex& GraphMutex() { return m_mutex; }

private:
    struct Note
    {
        int32_t code;
        int32_t observerId;
    };
    struct Observer
    {
        QEL_HANDLE unit;
        KVR_OBSERVER_CALLBACK callback;
        void* context;
    };

    // Runs `hook` under the unit's gate; afterwards, when this is the
    // thread's outermost hook, runs the hooks that it queued for other units.
    int32_t RunHook(Unit* unit, const std::function<int32_t()>& hook);
    void QueueDisconnectHook(PinImpl* pin);
    void RunQueuedHooks();
    // The pin's index in its unit's current list, or -1.
    int PinIndexLocked(const Unit* unit, const PinImpl* pin) const;
    void CallDisconnectHook(PinImpl* pin);

    Unit* FindLocked(QEL_HANDLE unit) const;
    PinImpl* FindPinLocked(IQelPin* pin) const;
    std::shared_ptr<Module> ShareModule(void* handle, const KvrUnitTable* table);
    void InitUnitValues(Unit* unit);
    void DiscardUnitLocked(Unit* unit);
    void CallStopHookOnExit(Unit* unit);
    // Finds the unit and takes its control lock; null (with the status) for
    // an unknown or removed unit.
    Unit* LockForTransition(QEL_HANDLE handle, std::unique_lock<std::mutex>* control, int32_t* state,
                            KVR_STATUS* status);
    int32_t ProcessOnce(Unit* unit);
    // Moves one unit to the running, paused or stopped state.
    KVR_STATUS Transit(QEL_HANDLE handle, int32_t target);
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

    void StartWorker(Unit* unit);
    void StopWorker(Unit* unit);
    void WorkerLoop(Unit* unit);
    void EnterErrorState(Unit* unit);
    void SetState(Unit* unit, int32_t state);
    void DestroyInstance(Unit* unit);

    void QueueNoteLocked(QEL_HANDLE unit, int32_t code);  // needs m_noteMutex
    void QueueNote(QEL_HANDLE unit, int32_t code);
    void NotifierLoop(std::shared_ptr<Engine> self);

    GraphSnapshot Snapshot();

    const KVR_HANDLE m_handle;

    std::mutex m_mutex;
    bool m_released = false;
    std::map<QEL_HANDLE, std::unique_ptr<Unit>> m_units;  // live units
    std::vector<std::unique_ptr<Unit>> m_removed;        // kept until release
    std::vector<std::unique_ptr<PinImpl>> m_allPins;  // every pin ever made
    std::unordered_set<const IQelPin*> m_pinSet;
    std::map<void*, std::shared_ptr<Module>> m_modules;

    std::mutex m_noteMutex;
    std::condition_variable m_noteWake;
    std::condition_variable m_noteDone;
    std::deque<Note> m_notes;
    std::map<int32_t, Observer> m_observers;
    int32_t m_inFlight = 0;  // observer id whose callback runs now
    bool m_noteQuit = false;
    std::thread m_notifier;
    std::thread::id m_notifierId;

    friend class PinImpl;
};

// The live engines (Api.cpp): the engine of a handle, or null.
std::shared_ptr<Engine> FindEngine(KVR_HANDLE handle);
std::vector<std::shared_ptr<Engine>> LiveEngines();

// A new parameter interface of the unit (Params.cpp).
IQelParam* NewParamInterface(const std::shared_ptr<Engine>& engine, QEL_HANDLE unit);

}  // namespace kvr

#endif
