// The recursive lock used by documents, canvases, units and the registry:
// the thread that holds it may take it again (painting does, when a dialog's
// event loop paints once more on the same thread).
//
// Threads: graph/, canvas/ and shell/ run on the GUI thread only. The
// engine's threads reach the editor at one point, the canvas's relay
// (canvas/CanvasRelay.h): the observer callback hands (code, observer id) to
// the GUI thread and returns, and all that a notification does happens
// there. So no engine thread takes these locks. They stay, taken in the
// order document, canvas, unit, registry, so that each operation remains
// whole should a second thread call in, as the thread tests make one do.
#ifndef KELVANOR_GRAPH_LOCK_H
#define KELVANOR_GRAPH_LOCK_H

#include <boost/thread/recursive_mutex.hpp>

typedef boost::recursive_mutex KvMutex;
typedef boost::recursive_mutex::scoped_lock KvLock;

#endif
