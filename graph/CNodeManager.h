// The one table, for all open documents, of which link end sits on which
// pin node, kept both ways so that a moved unit drags its link ends along
// and a link finds its pins. Units and links register the nodes they own
// and unregister them before they delete them; the table only points at
// them. Node owners (CNode::GetOwner) keep documents apart: an end never
// lands on another document's pin.
//
// FindPinNodeAt answers the earliest registered pin node in reach; Relink
// gives an end the nearest free pin instead, so an end dropped between two
// pins goes to the closer one, and fails only when all of them are taken.
// RelinkAll walks the ends in an order of its own. Large graphs rule out a
// walk of every node per look-up: pin nodes sit in a spatial grid and each
// node carries its own entry.
//
// GUI edits and the engine threads' pin re-reads both come here, under no
// common lock of theirs, so one recursive lock guards everything; it is the
// innermost lock, taken after any document, canvas or unit lock.
#ifndef KELVANOR_GRAPH_CNODEMANAGER_H
#define KELVANOR_GRAPH_CNODEMANAGER_H

#include "Lock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <wx/gdicmn.h>

class CNode;
class IQelPin;

class CNodeManager
{
public:
    // Creates the registry on the first call.
    static CNodeManager* Instance();
    virtual ~CNodeManager();

    void Register(CNode* node);
    void Unregister(CNode* node);
    void RemoveFromAllLists(CNode* node);
    void ClearConnections(CNode* node);
    CNode* GetConnectedNode(CNode* node);
    // The pin of GetConnectedNode, read in the same hold of the registry's
    // lock as the node, so that no removal of that pin node comes between.
    IQelPin* GetConnectedPin(CNode* node);
    // First pin node of `owner` hit by the point (within 4 pixels per axis).
    CNode* FindPinNodeAt(wxPoint point, const void* owner);
    bool Connect(CNode* node, CNode* target);
    bool Relink(CNode* node);
    void RelinkAll();
    void MoveNode(CNode* node, wxPoint point);

    // Read-only views for tests and diagnostics. GetListSize reads the node:
    // pass live nodes only. IsRegistered and IsListedAnywhere compare
    // addresses only (linear), so they may be asked about deleted nodes.
    bool IsRegistered(CNode* node);
    size_t GetListSize(CNode* node);
    size_t GetRegisteredCount();
    // True when some registered node's list names `node`.
    bool IsListedAnywhere(CNode* node);
    // Full check of the registry's own indexes against the nodes: every list
    // mirrored by its reverse entries, every pin node in the grid cell of
    // its current position, every link end's copy of its position, owner
    // and type current. Linear; for tests.
    bool CheckConsistency();

private:
    friend class CNode;
    // The position, owner or type of a pin node or a link end changed:
    // keeps the spatial grid and the walk of link ends (which hold copies
    // of them) right.
    static void NodeChanged(CNode* node);
    // A node became a link end: RelinkAll visits it from now on.
    static void NodeMarkedLinkEnd(CNode* node);
    struct Impl;
    // Runs `apply` under the lock of the live registry, if there is one.
    static void WithLiveRegistry(CNode* node, void (*apply)(Impl& impl, CNode* node));

    CNodeManager();
    CNodeManager(const CNodeManager&) = delete;
    CNodeManager& operator=(const CNodeManager&) = delete;

    Impl* m_impl;
    KvMutex m_lock;
    uint64_t m_id;  // told apart from earlier registries of the process
    static std::atomic<CNodeManager*> s_instance;
};

#endif
