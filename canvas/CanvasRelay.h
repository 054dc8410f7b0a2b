// Carries engine notifications from the engine's threads to the GUI thread.
//
// The context that a canvas gives the engine with every observer is the id
// of a relay: a process-wide entry naming the window that receives the
// notifications. The observer callback, on the engine's thread, only records
// (code, observer id) in the relay and returns; the window takes what waits
// on the GUI thread. When the window goes it disowns its relay, and from then
// on a notification through it is dropped. Relay ids are never reused and
// the context is never dereferenced, so no engine thread can reach a freed
// window, even one whose observers could not be detached.
//
// What waits is bounded: a (code, observer id) waits at most once, and a
// repeat that comes while it waits is merged into it (the window reads the
// unit's latest state when it handles it). One that comes once the window
// has taken it waits again. Past a million waiting in one relay (only a unit
// that invents codes gets there) new ones are dropped, except pin and
// picture changes (13, 14). The window gets one event when notifications
// start to wait, and then takes them with Take until none is left, in as
// many turns of its event loop as it likes; no further event comes until
// then.
#ifndef KELVANOR_CANVAS_CANVASRELAY_H
#define KELVANOR_CANVAS_CANVASRELAY_H

#include <cstddef>
#include <cstdint>
#include <vector>
#include <wx/event.h>

// Queued to the relay's window when notifications start to wait.
wxDECLARE_EVENT(EVT_ENGINE_NOTIFICATION, wxThreadEvent);

namespace CanvasRelay
{

struct Notification
{
    int32_t code;
    int32_t observerId;
    bool operator==(const Notification& other) const
    {
        return code == other.code && observerId == other.observerId;
    }
};

// A new relay delivering to `target`; returns the context for the engine.
void* Open(wxEvtHandler* target);
// After this returns, nothing reaches the relay's target any more. A
// context that is not open, or no longer, is ignored.
void Disown(void* context);
// Relays currently open (for tests).
size_t OpenCount();

// On the GUI thread: replaces `batch` by up to `limit` of the waiting
// notifications, oldest first. False, with `batch` empty, when none waited:
// the next notification sends a new event.
bool Take(void* context, std::vector<Notification>* batch, size_t limit);
// Notifications waiting in the relay (for tests and benchmarks).
size_t WaitingCount(void* context);

}  // namespace CanvasRelay

// The observer callback given to the engine for every unit of a canvas.
void ObserverCallback(int32_t code, int32_t observerId, void* context);

#endif
