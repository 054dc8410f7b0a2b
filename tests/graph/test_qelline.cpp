#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQelLine.h"

#include <gtest/gtest.h>

TEST(QelLineConstruction, NewLineAtOnePoint)
{
    CNode* a = new CNode(wxPoint(100, 100), NODE_TYPE_LINK, nullptr, "");
    CNode* b = new CNode(wxPoint(100, 100), NODE_TYPE_LINK, nullptr, "");
    a->SetLinkEnd();
    b->SetLinkEnd();
    CQelLine* line = new CQelLine(a, b);
    ASSERT_EQ(line->m_nodes.size(), 6u);
    delete line;
}
