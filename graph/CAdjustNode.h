// The square the user grabs in the middle of a link segment to push the
// segment out of the way. It moves the bends at both of the segment's ends
// together and only across the segment, so the segment stays straight.
#ifndef KELVANOR_GRAPH_CADJUSTNODE_H
#define KELVANOR_GRAPH_CADJUSTNODE_H

#include "CNode.h"

class CAdjustNode : public CNode
{
public:
    CAdjustNode(wxPoint position, CNode* before, CNode* after, int axis);
    ~CAdjustNode() override;

    // Constrained drag: moves along x only (axis 0) or y only (otherwise).
    void MoveTo(wxPoint point) override;
    // Moves the handle and, along its axis, both ends of its segment.
    void MoveBy(int dx, int dy) override;
    // Moves the handle alone.
    virtual void MoveSelfBy(int dx, int dy);

    CNode* GetBefore() const { return m_before; }
    CNode* GetAfter() const { return m_after; }
    int32_t GetAxis() const { return m_axis; }
    void SetAxis(int32_t axis) { m_axis = axis; }

private:
    CNode* m_before;
    CNode* m_after;
    int32_t m_axis;
};

#endif
