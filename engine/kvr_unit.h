// Kelvanor unit plug-in interface: what a unit module exports and what the
// engine offers it. A unit module is a shared object (named *.dll) exporting
// one C function, KvrUnitEntry, that returns the unit's table.
//
// Rules for unit writers
// - Every text and array the table points to, and every picture handed to
//   setPicture, must stay valid as long as the module is loaded (use static
//   data). The engine keeps the module loaded until its engine is released.
// - `create` must be cheap: hosts load every unit they find to read its
//   descriptor. Allocate buffers in `start`, not in `create`.
// - The hooks of one instance never run at the same time: the engine calls
//   them one after another, from whatever thread (one of the engine's pool of
//   worker threads calls `process`, about every `intervalMicros`, and the
//   pool's workers may also run hooks of a whole-engine start, pause or
//   stop). The own property page is the exception: it runs on the GUI
//   thread, possibly while `process` runs, and must reach the unit's values
//   only through the host functions (getParam, setParam, applyParams, ...).
// - Host functions may be called from inside any hook. They never call a hook
//   back synchronously. setPins and setPicture are meant for hooks only.
// - Pins are addressed by their index in the unit's current pin list.
// - A hook returns 0 (or any non-negative value) on success; a negative value
//   refuses (connect), fails the call (start, stop, pause, apply) or puts the
//   unit into the error state (process).
#ifndef KELVANOR_ENGINE_KVR_UNIT_H
#define KELVANOR_ENGINE_KVR_UNIT_H

#include <stdint.h>

#define KVR_UNIT_ABI_VERSION 3u
#define KVR_UNIT_ENTRY_NAME "KvrUnitEntry"

#ifdef __cplusplus
extern "C" {
#endif

struct KvrMedia
{
    int32_t mainType;
    int32_t subType;
};

struct KvrPinDesc
{
    const char* name;
    int32_t direction;  // 0 input, 1 output
    const struct KvrMedia* media;
    uint16_t mediaCount;
};

struct KvrParamDesc
{
    const char* name;
    const char* unit;      // unit of measure ("Hz", "dB", ""), may be null
    int32_t type;          // parameter type code 0..11
    uint32_t count;        // number of elements
    const void* initial;   // count x element size bytes, or null for zeros
};

struct KvrStringParamDesc
{
    const char* name;
    const char* initial;  // may be null for ""
};

struct KvrHostApi;

// The engine's side of one unit instance. Hooks get the instance pointer
// that `create` returned; units keep the host pointer `create` received.
struct KvrHost
{
    const struct KvrHostApi* api;
};

struct KvrHostApi
{
    uint32_t size;  // sizeof(struct KvrHostApi) of the engine

    // Replaces the unit's pin list. Pins keeping their direction and name keep
    // their identity (and their connection when the connection's media type
    // is still offered). Queues notification 13 when the list changed.
    int32_t (*setPins)(struct KvrHost* host, const struct KvrPinDesc* pins, uint16_t count);
    // Replaces the unit's picture (XPM lines, static data, or null). Queues
    // notification 14 when the picture changed.
    int32_t (*setPicture)(struct KvrHost* host, const char* const* xpm);
    // Replaces the type and scope codes of the unit's descriptor.
    int32_t (*setTypeScope)(struct KvrHost* host, int32_t type, int32_t scope);

    // Parameter values as the engine stores them (whole value, see kvr.h).
    int32_t (*getParam)(struct KvrHost* host, const char* name, void* buffer, uint32_t size);
    int32_t (*setParam)(struct KvrHost* host, const char* name, const void* buffer, uint32_t size);
    // Copies at most size - 1 bytes and a terminating zero; returns the
    // value's full length, or a negative status.
    int32_t (*getStringParam)(struct KvrHost* host, const char* name, char* buffer, uint32_t size);
    int32_t (*setStringParam)(struct KvrHost* host, const char* name, const char* value);
    // Calls the unit's applyParams hook as KVR_UpdateQelParam would; for the
    // own property page only (never from inside another hook).
    int32_t (*applyParams)(struct KvrHost* host);

    // Data flow on the pin at `pin`: bytes waiting on an input pin, room on
    // an output pin, and the transfers (they return the bytes moved, 0 for a
    // free pin). The engine counts the bytes on the pins.
    uint32_t (*readable)(struct KvrHost* host, uint16_t pin);
    uint32_t (*writable)(struct KvrHost* host, uint16_t pin);
    uint32_t (*read)(struct KvrHost* host, uint16_t pin, void* buffer, uint32_t size);
    uint32_t (*write)(struct KvrHost* host, uint16_t pin, const void* buffer, uint32_t size);
    // The media type of the pin's connection; negative when it is free.
    int32_t (*connectionMedia)(struct KvrHost* host, uint16_t pin, struct KvrMedia* media);

    // Queues a notification code for the unit's observers.
    int32_t (*notify)(struct KvrHost* host, int32_t code);
};

struct KvrUnitTable
{
    uint32_t abiVersion;  // KVR_UNIT_ABI_VERSION
    const char* name;
    const char* version;
    const char* author;
    const char* copyright;
    int32_t type;   // unit type code (kvr.h)
    int32_t scope;  // unit scope code (kvr.h)

    const struct KvrPinDesc* pins;  // the pins of a new instance
    uint16_t pinCount;
    const struct KvrParamDesc* params;
    uint16_t paramCount;
    const struct KvrStringParamDesc* stringParams;
    uint16_t stringParamCount;
    const char* const* picture;  // the picture of a new instance, or null

    // Required: create and destroy. Every other hook may be null (success).
    int32_t (*create)(struct KvrHost* host, void** instance);
    void (*destroy)(void* instance);
    int32_t (*start)(void* instance);
    int32_t (*pause)(void* instance);
    int32_t (*stop)(void* instance);
    // Called about every `intervalMicros` while the unit runs.
    int32_t (*process)(void* instance, uint32_t intervalMicros);
    int32_t (*connect)(void* instance, uint16_t pin, const struct KvrMedia* media);
    int32_t (*disconnect)(void* instance, uint16_t pin);
    // The stored parameter values changed: read them through the host.
    int32_t (*applyParams)(void* instance);
    // The unit's own property page, shown modally over `parent` (a wxWindow*
    // or null) on the GUI thread. Null: the engine shows its generic page.
    int32_t (*propertyPage)(void* instance, void* parent);
};

typedef const struct KvrUnitTable* (*KvrUnitEntryFn)(void);

#ifdef __cplusplus
}
#endif

#endif
