// Kelvanor engine interface: the calls, records and pin/parameter
// interfaces that hosts use to build and run processing graphs of Qel units.
//
// Conventions
// - Every call returns a signed 32-bit status; negative is failure. The two
//   pin-connect calls report failure as any non-zero status.
// - Out arguments are written on success and zeroed (null, 0, empty) on
//   failure. A null out pointer is a failure (KVR_E_POINTER).
// - An engine handle is opaque and checked against the live engines; a unit
//   handle is a non-zero number, rising and never reused in a process; an
//   observer id is non-zero. Unknown or stale handles give a negative status.
// - Strings are byte strings (UTF-8 on this platform) passed by value.
// - Pins stay valid, at the same address, until their engine is released.
//   Pictures (XPM data) stay valid until their engine is released.
// - Observer callbacks run on the engine's notifier thread, never from inside
//   a KVR_ call; KVR_ calls are allowed from inside a callback. A
//   notification that repeats one still waiting for the same observer (same
//   code) is merged into it: the observer reads the unit's latest state.
// - Whole-engine start, pause and stop run every unit's transition before
//   they return, shared out over the engine's worker pool on a large graph;
//   their status is the failure of the lowest unit handle, or success.
#ifndef KELVANOR_ENGINE_KVR_H
#define KELVANOR_ENGINE_KVR_H

#include <cstdint>
#include <string>

class wxWindow;

// ---------------------------------------------------------------- statuses
typedef int32_t KVR_STATUS;

enum : int32_t
{
    KVR_OK = 0,
    KVR_E_FAIL = -1,          // unspecified failure
    KVR_E_POINTER = -2,       // null out pointer or null pin
    KVR_E_HANDLE = -3,        // unknown or stale engine handle
    KVR_E_UNIT = -4,          // unknown or removed unit handle
    KVR_E_OBSERVER = -5,      // unknown observer id
    KVR_E_NOFILE = -6,        // the unit file does not exist or cannot be read
    KVR_E_NOTUNIT = -7,       // the file is not a unit module
    KVR_E_ABI = -8,           // the unit module has another ABI version
    KVR_E_PIN = -9,           // unknown pin, or pin of another engine
    KVR_E_INDEX = -10,        // index out of range
    KVR_E_DIRECTION = -11,    // two pins of one direction
    KVR_E_CONNECTED = -12,    // a pin is already connected
    KVR_E_NOTCONNECTED = -13, // the pin is not connected
    KVR_E_MEDIA = -14,        // no common media type / a pin lacks the type
    KVR_E_STATE = -15,        // the operation is not allowed in this state
    KVR_E_PARAM = -16,        // unknown parameter name or bad value size
    KVR_E_IO = -17,           // writing a file failed
    KVR_E_KIND = -18,         // unknown constant kind or value
    KVR_E_UNITFAIL = -19      // the unit's own hook refused
};

// ---------------------------------------------------------------- handles
struct KVR_ENGINE;
typedef KVR_ENGINE* KVR_HANDLE;  // opaque engine handle
typedef uint32_t QEL_HANDLE;     // unit handle, 0 = none

// Notification callback: (code, observer id, context given at attachment).
typedef void (*KVR_OBSERVER_CALLBACK)(int32_t code, int32_t observerId, void* context);

// ---------------------------------------------------------------- constants
// Unit states. Bands: running < 100, paused 100..199, stopped 200..299,
// error >= 300. A new unit is stopped.
enum : int32_t
{
    QEL_STATE_RUNNING = 10,
    QEL_STATE_PAUSED = 100,
    QEL_STATE_STOPPED = 200,
    QEL_STATE_ERROR = 300
};

// Pin directions and states.
enum : int32_t
{
    QEL_PIN_INPUT = 0,
    QEL_PIN_OUTPUT = 1,
    QEL_PIN_FREE = 0,
    QEL_PIN_CONNECTED = 1
};

// Notification codes delivered to observers.
enum : int32_t
{
    QEL_NOTIFY_STATE = 1,        // the unit's state changed
    QEL_NOTIFY_CONNECTED = 2,    // one of the unit's pins was connected
    QEL_NOTIFY_DISCONNECTED = 3, // one of the unit's pins was disconnected
    QEL_NOTIFY_ERROR = 4,        // the unit entered the error state
    QEL_NOTIFY_PARAMS = 5,       // the unit applied new parameter values
    QEL_NOTIFY_PINS = 13,        // the unit's pins changed
    QEL_NOTIFY_FRAME = 14        // the unit's picture changed
};

// Unit types (match the editor's type table).
enum : int32_t
{
    QEL_TYPE_SOURCE = 1,
    QEL_TYPE_RENDERER = 2,
    QEL_TYPE_ANALYSER = 3,
    QEL_TYPE_PROCESS = 4,
    QEL_TYPE_SPLITTER = 5,
    QEL_TYPE_MIXER = 6,
    QEL_TYPE_FREE_USER = 7
};

// Unit scopes (match the editor's scope table).
enum : int32_t
{
    QEL_SCOPE_MISC = 0,
    QEL_SCOPE_AUDIO = 1,
    QEL_SCOPE_VIDEO = 2,
    QEL_SCOPE_TEXT = 3,
    QEL_SCOPE_DATA = 4,
    QEL_SCOPE_NETWORK = 5,
    QEL_SCOPE_ALL = 1000
};

// Parameter type codes 0..11 (element sizes 0,1,1,2,2,4,4,8,8,4,8,8).
enum : int32_t
{
    QEL_PARAM_NONE = 0,
    QEL_PARAM_INT8 = 1,
    QEL_PARAM_UINT8 = 2,
    QEL_PARAM_INT16 = 3,
    QEL_PARAM_UINT16 = 4,
    QEL_PARAM_INT32 = 5,
    QEL_PARAM_UINT32 = 6,
    QEL_PARAM_INT64 = 7,
    QEL_PARAM_UINT64 = 8,
    QEL_PARAM_FLOAT = 9,
    QEL_PARAM_DOUBLE = 10,
    QEL_PARAM_TIME = 11  // 64-bit time in microseconds
};

// Main media codes.
enum : int32_t
{
    QEL_MEDIA_AUDIO = 1,
    QEL_MEDIA_VIDEO = 2,
    QEL_MEDIA_TEXT = 3,
    QEL_MEDIA_DATA = 4
};

// Sub media codes.
enum : int32_t
{
    QEL_SUB_PCM16 = 10,
    QEL_SUB_PCMFLOAT = 11,
    QEL_SUB_RGB24 = 20,
    QEL_SUB_YUV420 = 21,
    QEL_SUB_UTF8 = 30,
    QEL_SUB_RAW = 40,
    QEL_SUB_PACKETS = 41
};

// Kinds of KVR_GetConstToString.
enum : int32_t
{
    KVR_CONST_STATE = 0,
    KVR_CONST_UNIT_TYPE = 1,
    KVR_CONST_PARAM_TYPE = 2,
    KVR_CONST_MAIN_MEDIA = 4,
    KVR_CONST_SUB_MEDIA = 5,
    KVR_CONST_SCOPE = 7
};

// ---------------------------------------------------------------- records
struct QEL_INFO
{
    std::string name;
    std::string version;
    std::string author;
    std::string copyright;
    int32_t type;
    int32_t scope;
};

struct QEL_MEDIA_TYPE
{
    int32_t mainType;
    int32_t subType;
};

struct QEL_PARAM_INFO
{
    std::string name;
    std::string unit;     // unit of measure, e.g. "Hz"
    int32_t type;         // parameter type code 0..11
    uint32_t count;       // number of elements
};

struct QEL_STRING_PARAM_INFO
{
    std::string name;
};

// A single value given to KVR_UpdateQelParam. With an empty name the call
// applies the unit's current parameter values (value 1 = apply); with a name
// it sets that numeric parameter's first element from the value and applies.
struct _QEL_PARAMETER
{
    int64_t intValue;
    double realValue;
    _QEL_PARAMETER(int64_t i = 0) : intValue(i), realValue(static_cast<double>(i)) {}
};

// ---------------------------------------------------------------- pin
// A pin of a unit. Owned by the engine; valid until the engine is released.
class IQelPin
{
public:
    virtual KVR_STATUS GetName(std::string* name) = 0;
    virtual KVR_STATUS GetDirection(int32_t* direction) = 0;  // 0 input, 1 output
    virtual KVR_STATUS GetState(int32_t* state) = 0;          // 1 connected
    virtual KVR_STATUS GetByteCount(uint64_t* bytes) = 0;
    virtual KVR_STATUS GetMediaTypeCount(uint16_t* count) = 0;
    virtual KVR_STATUS GetMediaType(uint16_t index, QEL_MEDIA_TYPE* type) = 0;
    virtual KVR_STATUS GetConnectionMediaType(QEL_MEDIA_TYPE* type) = 0;

protected:
    virtual ~IQelPin() {}
};

// ---------------------------------------------------------------- parameters
// The parameter interface of a unit: obtained by KVR_QueryQelParamInterface,
// given back with Release. Values set here are applied by KVR_UpdateQelParam.
class IQelParam
{
public:
    virtual KVR_STATUS Release() = 0;
    virtual KVR_STATUS GetParamCount(uint16_t* count) = 0;
    virtual KVR_STATUS GetStringParamCount(uint16_t* count) = 0;
    virtual KVR_STATUS GetParamInfo(uint16_t index, QEL_PARAM_INFO* info) = 0;
    virtual KVR_STATUS GetStringParamInfo(uint16_t index, QEL_STRING_PARAM_INFO* info) = 0;
    // Copies the parameter's whole value (count x element size bytes) into
    // buffer; fails with KVR_E_PARAM when bufferSize is smaller than that.
    virtual KVR_STATUS GetParam(const std::string& name, void* buffer, uint32_t bufferSize) = 0;
    // Takes the parameter's whole value from buffer; fails with KVR_E_PARAM
    // when bufferSize is smaller than that. Extra bytes are ignored.
    virtual KVR_STATUS SetParam(const std::string& name, const void* buffer, uint32_t bufferSize) = 0;
    virtual KVR_STATUS GetStringParam(const std::string& name, std::string* value) = 0;
    virtual KVR_STATUS SetStringParam(const std::string& name, const std::string& value) = 0;

protected:
    virtual ~IQelParam() {}
};

// ---------------------------------------------------------------- calls
KVR_STATUS KVR_CreateKelvanor(KVR_HANDLE* engine);
KVR_STATUS KVR_ReleaseKelvanor(KVR_HANDLE engine);

KVR_STATUS KVR_AddQel(KVR_HANDLE engine, std::string path, QEL_HANDLE* unit);
KVR_STATUS KVR_RemoveQel(KVR_HANDLE engine, QEL_HANDLE unit);

// The descriptor stays the engine's; it is valid until the unit is removed.
KVR_STATUS KVR_GetQelInfo(KVR_HANDLE engine, QEL_HANDLE unit, QEL_INFO** info);
// The XPM text stays the engine's; a unit without a picture gives null.
KVR_STATUS KVR_GetQelFrame(KVR_HANDLE engine, QEL_HANDLE unit, const char* const** xpm);
KVR_STATUS KVR_GetQelState(KVR_HANDLE engine, QEL_HANDLE unit, int32_t* state);

KVR_STATUS KVR_GetQelPinCount(KVR_HANDLE engine, QEL_HANDLE unit, uint16_t* count);
KVR_STATUS KVR_QueryQelPinInterface(KVR_HANDLE engine, QEL_HANDLE unit, IQelPin** pin, uint16_t index);

KVR_STATUS KVR_QueryQelParamInterface(KVR_HANDLE engine, QEL_HANDLE unit, IQelParam** param);
KVR_STATUS KVR_UpdateQelParam(KVR_HANDLE engine, QEL_HANDLE unit, std::string name, _QEL_PARAMETER value);

KVR_STATUS KVR_AttachQelObserverEx(KVR_HANDLE engine, QEL_HANDLE unit, KVR_OBSERVER_CALLBACK callback,
                                   void* context, int32_t* observerId);
// Returns only when no callback for the id runs or can still start.
KVR_STATUS KVR_DetachQelObserver(KVR_HANDLE engine, int32_t observerId);

// The pins may come in either order; the engine picks the media type.
KVR_STATUS KVR_ConnectQelPin(KVR_HANDLE engine, IQelPin* a, IQelPin* b);
KVR_STATUS KVR_ConnectQelPinEx(KVR_HANDLE engine, IQelPin* a, IQelPin* b, QEL_MEDIA_TYPE type);
// Disconnects the pin and its peer.
KVR_STATUS KVR_DisconnectQelPin(KVR_HANDLE engine, IQelPin* pin);

// Shows the unit's own property page (or a generic parameter page) modally.
KVR_STATUS KVR_DisplayQelPropertyPage(KVR_HANDLE engine, QEL_HANDLE unit, wxWindow* parent);

KVR_STATUS KVR_StartQel(KVR_HANDLE engine, QEL_HANDLE unit);
KVR_STATUS KVR_StopQel(KVR_HANDLE engine, QEL_HANDLE unit);
KVR_STATUS KVR_PauseQel(KVR_HANDLE engine, QEL_HANDLE unit);
KVR_STATUS KVR_StartKelvanor(KVR_HANDLE engine);
KVR_STATUS KVR_StopKelvanor(KVR_HANDLE engine);
KVR_STATUS KVR_PauseKelvanor(KVR_HANDLE engine);

// Writes the engine's graph as XML (temporary file, then rename).
KVR_STATUS KVR_SaveKelvanor(KVR_HANDLE engine, std::string path);

KVR_STATUS KVR_GetKelvanorVersion(uint16_t* major, uint16_t* minor, uint16_t* release, uint16_t* build);
KVR_STATUS KVR_GetConstToString(int32_t kind, int32_t value, std::string* text);

#endif
