// Test doubles for the graph geometry: a pin with fixed answers and a set of
// nodes that registers what it makes and cleans up after itself.
#ifndef KELVANOR_TESTS_GRAPH_FAKES_H
#define KELVANOR_TESTS_GRAPH_FAKES_H

#include "engine/kvr.h"
#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"

#include <memory>
#include <string>
#include <vector>

namespace kvgraph
{

class FakePin : public IQelPin
{
public:
    explicit FakePin(int32_t direction, int32_t state = 0, uint64_t bytes = 0)
        : m_direction(direction), m_state(state), m_bytes(bytes)
    {
    }
    ~FakePin() override {}

    KVR_STATUS GetName(std::string* name) override
    {
        *name = "fake";
        return KVR_OK;
    }
    KVR_STATUS GetDirection(int32_t* direction) override
    {
        *direction = m_direction;
        return KVR_OK;
    }
    KVR_STATUS GetState(int32_t* state) override
    {
        *state = m_state;
        return KVR_OK;
    }
    KVR_STATUS GetByteCount(uint64_t* bytes) override
    {
        *bytes = m_bytes;
        return KVR_OK;
    }
    KVR_STATUS GetMediaTypeCount(uint16_t* count) override
    {
        *count = 0;
        return KVR_OK;
    }
    KVR_STATUS GetMediaType(uint16_t, QEL_MEDIA_TYPE* type) override
    {
        *type = QEL_MEDIA_TYPE{0, 0};
        return KVR_E_INDEX;
    }
    KVR_STATUS GetConnectionMediaType(QEL_MEDIA_TYPE* type) override
    {
        *type = QEL_MEDIA_TYPE{0, 0};
        return KVR_OK;
    }

    int32_t m_direction;
    int32_t m_state;
    uint64_t m_bytes;
};

inline CNodeManager& Registry()
{
    return *CNodeManager::Instance();
}

// Nodes made for one test, registered as their kind is in the editor; the
// set removes them from the registry and deletes them when it goes.
class NodeSet
{
public:
    NodeSet() = default;
    NodeSet(const NodeSet&) = delete;
    NodeSet& operator=(const NodeSet&) = delete;
    ~NodeSet()
    {
        for (CNode* node : m_nodes)
            Forget(node);
    }

    // A unit's pin node: type = direction, registered.
    CNode* Pin(int x, int y, int32_t direction, const void* owner = nullptr, bool registerIt = true)
    {
        m_pins.emplace_back(new FakePin(direction));
        CNode* node = new CNode(wxPoint(x, y), direction, m_pins.back().get(), "pin");
        node->SetOwner(owner);
        if (registerIt)
            Registry().Register(node);
        m_nodes.push_back(node);
        return node;
    }

    // A loose link end: type 3, marked, registered.
    CNode* End(int x, int y, const void* owner = nullptr, bool registerIt = true)
    {
        CNode* node = new CNode(wxPoint(x, y), NODE_TYPE_LINK, nullptr, "");
        node->SetLinkEnd();
        node->SetOwner(owner);
        if (registerIt)
            Registry().Register(node);
        m_nodes.push_back(node);
        return node;
    }

    // A segment handle on no segment, registered.
    CNode* Handle(int x, int y, const void* owner = nullptr)
    {
        CNode* node = new CAdjustNode(wxPoint(x, y), nullptr, nullptr, 0);
        node->SetOwner(owner);
        Registry().Register(node);
        m_nodes.push_back(node);
        return node;
    }

    // Unregisters and deletes one node of the set now.
    void Delete(CNode* node)
    {
        for (size_t i = 0; i < m_nodes.size(); ++i)
        {
            if (m_nodes[i] == node)
            {
                Forget(node);
                m_nodes.erase(m_nodes.begin() + i);
                return;
            }
        }
    }

private:
    static void Forget(CNode* node)
    {
        Registry().RemoveFromAllLists(node);
        Registry().Unregister(node);
        delete node;
    }

    std::vector<CNode*> m_nodes;
    std::vector<std::unique_ptr<FakePin>> m_pins;
};

}  // namespace kvgraph

#endif
