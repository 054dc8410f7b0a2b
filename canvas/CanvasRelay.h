// Carries engine notifications from the engine's threads to the GUI thread.
//
// The context that a canvas gives the engine with every observer is the id
// of a relay: a process-wide entry naming the window that receives the
// notifications. The observer callback, on the engine's thread, only queues
// (code, observer id) to that window and returns; the window handles it on
// the GUI thread. When the window goes it disowns its relay, and from then
// on a notification through it is dropped. Relay ids are never reused and
// the context is never dereferenced, so no engine thread can reach a freed
// window, even one whose observers could not be detached.
#ifndef KELVANOR_CANVAS_CANVASRELAY_H
#define KELVANOR_CANVAS_CANVASRELAY_H

#include <cstdint>
#include <wx/event.h>

// Queued to the relay's window: GetInt() is the notification code,
// GetExtraLong() the observer id.
wxDECLARE_EVENT(EVT_ENGINE_NOTIFICATION, wxThreadEvent);

namespace CanvasRelay
{

// A new relay delivering to `target`; returns the context for the engine.
void* Open(wxEvtHandler* target);
// After this returns, nothing reaches the relay's target any more. A
// context that is not open, or no longer, is ignored.
void Disown(void* context);
// Relays currently open (for tests).
size_t OpenCount();

}  // namespace CanvasRelay

// The observer callback given to the engine for every unit of a canvas.
void ObserverCallback(int32_t code, int32_t observerId, void* context);

#endif
