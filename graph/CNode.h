// A point of the graph: a unit's pin node, a link node or (CAdjustNode) a
// segment handle. Position in graph units, a 5 by 5 hit region around it and
// a type code.
#ifndef KELVANOR_GRAPH_CNODE_H
#define KELVANOR_GRAPH_CNODE_H

#include "BlockPool.h"

#include <cstdint>
#include <string>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>

class IQelPin;
class CQel;
class CQelLine;
class wxDC;

enum
{
    NODE_TYPE_INPUT = 0,
    NODE_TYPE_OUTPUT = 1,
    NODE_TYPE_HANDLE = 2,
    NODE_TYPE_LINK = 3
};

// Dashed square around the pin under the pointer.
extern wxPen g_pinHighlightPen;
// Font of pin labels and byte counters ("Courier New", pixel size 8 x 12).
extern wxFont g_pinLabelFont;

class CNode
{
private:
    friend class CNodeManager;
    friend class CQelLine;
    // Where the registry keeps this node (valid only for the registry with
    // that id).
    uint64_t m_registryId = 0;
    uint32_t m_registrySlot = 0;

private:
    // What the registry's passes read of every node they visit, together
    // at the object's start, so that a pass over a large graph reads few
    // cache lines of each node.
    int32_t m_type;
    int32_t m_pos[2];
    IQelPin* m_pin;
    const void* m_owner;
    bool m_linkEnd;
    bool m_highlight;

private:
    // The link whose points include this node, told of every move.
    CQelLine* m_link = nullptr;

public:
    KV_POOLED_STORAGE

    CNode(wxPoint position, int type, IQelPin* pin, std::string name);
    virtual ~CNode();

    virtual void DrawHandle(wxDC& dc);
    virtual void Draw(wxDC& dc);
    virtual void SetHighlight(bool highlight);
    virtual bool IsHighlighted();
    virtual const int32_t* GetPositionPtr();  // x, then y
    virtual wxPoint GetPosition();
    virtual void SetPosition(int x, int y);
    virtual void SetPosition(wxPoint point);
    virtual wxRect GetBoundingRect();
    virtual IQelPin* GetPin();
    virtual void MoveTo(wxPoint point);
    virtual void MoveBy(int dx, int dy);
    virtual bool CanConnect(CNode& other);
    virtual bool HitTest(wxPoint point);
    virtual bool HasPin();
    virtual void SetType(int type);
    virtual int GetType();
    virtual void SetLinkEnd();
    virtual bool IsLinkEnd();
    virtual void UpdateCounter();

    // The document the node belongs to (its engine handle); the registry
    // attaches link ends only to pin nodes of the same owner. Not virtual:
    // an addition of this editor's own.
    void SetOwner(const void* owner);
    const void* GetOwner() const { return m_owner; }
    // The unit whose pin node this is (null for other nodes), so that the
    // unit at a link's end is found from the end without a walk of the
    // document's units.
    void SetUnit(CQel* unit) { m_unit = unit; }
    CQel* GetUnit() const { return m_unit; }

    // " <pin name> ", or the default for a node without a name.
    const std::string& GetLabel() const;
    uint64_t GetCounter() const { return m_counter; }

private:
    // Builds g_pinLabelFont the first time it is needed once the GUI
    // toolkit runs (a font cannot be made without it).
    static void EnsureLabelFont();
    void PositionChanged();
    void DrawCounter(wxDC& dc);

    int32_t m_direction;
    std::string m_label;
    uint64_t m_counter;

protected:
    int32_t m_labelOffset;
    int32_t m_labelWidthFactor;

private:
    CQel* m_unit = nullptr;
};

#endif
