#include "CAdjustNode.h"

CAdjustNode::CAdjustNode(wxPoint position, CNode* before, CNode* after, int axis)
    : CNode(position, NODE_TYPE_HANDLE, nullptr, std::string()), m_before(before), m_after(after), m_axis(axis)
{
}

CAdjustNode::~CAdjustNode()
{
}

void CAdjustNode::MoveTo(wxPoint point)
{
    const wxPoint d = point - GetPosition();
    if (m_axis == 0)
        MoveBy(d.x, 0);
    else
        MoveBy(0, d.y);
}

void CAdjustNode::MoveBy(int dx, int dy)
{
    CNode::MoveBy(dx, dy);
    // The segment's ends move along the handle's axis only, by themselves:
    // what the registry attached to them does not follow.
    const int sx = m_axis == 0 ? dx : 0;
    const int sy = m_axis == 0 ? 0 : dy;
    if (m_before)
        m_before->CNode::MoveBy(sx, sy);
    if (m_after)
        m_after->CNode::MoveBy(sx, sy);
}

void CAdjustNode::MoveSelfBy(int dx, int dy)
{
    CNode::MoveBy(dx, dy);
}
