// The recursive lock used by documents, canvases, units and the registry:
// the thread that holds it may take it again (painting does, when a dialog's
// event loop paints once more on the same thread).
#ifndef KELVANOR_GRAPH_LOCK_H
#define KELVANOR_GRAPH_LOCK_H

#include <boost/thread/recursive_mutex.hpp>

typedef boost::recursive_mutex KvMutex;
typedef boost::recursive_mutex::scoped_lock KvLock;

#endif
