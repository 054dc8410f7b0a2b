// What a document needs of the window that shows it: while it loads a file
// (the view implements it for its canvas, and the document finds it as its
// first view; a document without such a view loads without observers), and
// whenever it deletes objects (every such view hears of it).
#ifndef KELVANOR_GRAPH_IDOCUMENTHOST_H
#define KELVANOR_GRAPH_IDOCUMENTHOST_H

#include "../engine/kvr.h"

#include <cstdint>

class CNode;
class CQel;
class CQelLine;

class IDocumentHost
{
public:
    virtual ~IDocumentHost() {}

    // Attaches the canvas's observer callback to a loaded unit and returns
    // the observer id; on failure it removes the unit from the engine,
    // shows "KVR_AttachQelObserverEx failed !!" and returns 0.
    virtual int32_t AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit) = 0;
    // Connect every link in the engine at the next paint.
    virtual void MarkConnectLinksPending() = 0;
    // Repaint the whole window now (erasing the background).
    virtual void RequestRepaint() = 0;

    // The document is about to delete a unit (its links are announced
    // before, each by itself), a link, or every object it holds: the window
    // lets go of every reference it keeps into them. They are whole until
    // the call returns.
    virtual void OnUnitRemoving(CQel&) {}
    virtual void OnLinkRemoving(CQelLine&) {}
    virtual void OnAllRemoving() {}
    // A re-read of a unit's pins is about to delete the node of a pin that
    // went (whole until the call returns).
    virtual void OnPinNodeRemoving(CQel&, CNode&) {}
};

#endif
