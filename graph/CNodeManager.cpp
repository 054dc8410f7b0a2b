#include "CNodeManager.h"

#include "CNode.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

std::atomic<CNodeManager*> CNodeManager::s_instance(nullptr);

namespace
{

// Pin nodes are bucketed by position in square cells; a look-up within the
// 4-pixel reach touches at most 2 by 2 cells.
const int kCellShift = 5;  // 32 by 32 graph units
const int kReach = 4;

int CellCoord(int64_t v)
{
    return static_cast<int>(v >> kCellShift);  // floors negative values too
}

int64_t CellKey(int cx, int cy)
{
    return (static_cast<int64_t>(cx) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(cy));
}

struct CellHash
{
    size_t operator()(int64_t key) const
    {
        uint64_t k = static_cast<uint64_t>(key);
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
};

void EraseOne(std::vector<CNode*>& nodes, CNode* node)
{
    auto it = std::find(nodes.begin(), nodes.end(), node);
    if (it != nodes.end())
        nodes.erase(it);
}

std::mutex s_instanceMutex;

}  // namespace

struct CNodeManager::Impl
{
    struct Entry
    {
        uint64_t order = 0;             // scan order: registration sequence
        std::vector<CNode*> list;       // the nodes attached to this one
        std::vector<CNode*> holders;    // the nodes whose list names this one
        bool inGrid = false;
        int64_t cell = 0;
    };

    struct GridSlot
    {
        uint64_t order;
        CNode* node;
    };

    std::unordered_map<CNode*, Entry> entries;
    std::unordered_map<int64_t, std::vector<GridSlot>, CellHash> grid;
    std::map<uint64_t, CNode*> withoutPin;  // RelinkAll walks these, in scan order
    uint64_t nextOrder = 0;

    Entry* Find(CNode* node)
    {
        auto it = entries.find(node);
        return it == entries.end() ? nullptr : &it->second;
    }

    static int64_t CellOf(CNode* node)
    {
        const wxPoint p = node->GetPosition();
        return CellKey(CellCoord(p.x), CellCoord(p.y));
    }

    void AddToGrid(CNode* node, Entry& entry)
    {
        entry.cell = CellOf(node);
        entry.inGrid = true;
        grid[entry.cell].push_back(GridSlot{entry.order, node});
    }

    void RemoveFromGrid(CNode* node, Entry& entry)
    {
        auto cell = grid.find(entry.cell);
        if (cell == grid.end())
            return;
        std::vector<GridSlot>& slots = cell->second;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (slots[i].node == node)
            {
                slots[i] = slots.back();
                slots.pop_back();
                break;
            }
        }
        if (slots.empty())
            grid.erase(cell);
        entry.inGrid = false;
    }

    // Visits the pin nodes whose cells cover the square of `reach` around p.
    template <typename Visit>
    void ForCandidates(wxPoint p, Visit visit)
    {
        const int x0 = CellCoord(static_cast<int64_t>(p.x) - kReach);
        const int x1 = CellCoord(static_cast<int64_t>(p.x) + kReach);
        const int y0 = CellCoord(static_cast<int64_t>(p.y) - kReach);
        const int y1 = CellCoord(static_cast<int64_t>(p.y) + kReach);
        for (int cx = x0; cx <= x1; ++cx)
        {
            for (int cy = y0; cy <= y1; ++cy)
            {
                auto cell = grid.find(CellKey(cx, cy));
                if (cell == grid.end())
                    continue;
                for (const GridSlot& slot : cell->second)
                    visit(slot);
            }
        }
    }

    // Appends `target` to the list of `node` and records the reverse entry.
    void Append(CNode* node, Entry& nodeEntry, CNode* target, Entry& targetEntry)
    {
        nodeEntry.list.push_back(target);
        targetEntry.holders.push_back(node);
    }

    void ClearList(CNode* node, Entry& entry)
    {
        for (CNode* listed : entry.list)
        {
            if (Entry* listedEntry = Find(listed))
                EraseOne(listedEntry->holders, node);
        }
        entry.list.clear();
    }

    void RemoveFromHolders(CNode* node, Entry& entry)
    {
        for (CNode* holder : entry.holders)
        {
            if (Entry* holderEntry = Find(holder))
                EraseOne(holderEntry->list, node);
        }
        entry.holders.clear();
    }
};

CNodeManager* CNodeManager::Instance()
{
    CNodeManager* instance = s_instance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard<std::mutex> guard(s_instanceMutex);
    instance = s_instance.load(std::memory_order_relaxed);
    if (!instance)
    {
        instance = new CNodeManager();
        s_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

CNodeManager::CNodeManager() : m_impl(new Impl())
{
}

CNodeManager::~CNodeManager()
{
    {
        std::lock_guard<std::mutex> guard(s_instanceMutex);
        CNodeManager* self = this;
        s_instance.compare_exchange_strong(self, nullptr);
    }
    KvLock lock(m_lock);
    delete m_impl;
    m_impl = nullptr;
}

void CNodeManager::NodeMoved(CNode* node)
{
    CNodeManager* self = s_instance.load(std::memory_order_acquire);
    if (!self)
        return;
    KvLock lock(self->m_lock);
    if (!self->m_impl)
        return;
    Impl::Entry* entry = self->m_impl->Find(node);
    if (!entry || !entry->inGrid)
        return;
    if (Impl::CellOf(node) == entry->cell)
        return;
    self->m_impl->RemoveFromGrid(node, *entry);
    self->m_impl->AddToGrid(node, *entry);
}

void CNodeManager::Register(CNode* node)
{
    if (!node)
        return;
    KvLock lock(m_lock);
    if (m_impl->Find(node))
        return;
    Impl::Entry& entry = m_impl->entries[node];
    entry.order = m_impl->nextOrder++;
    if (node->HasPin())
        m_impl->AddToGrid(node, entry);
    else
        m_impl->withoutPin[entry.order] = node;
}

void CNodeManager::Unregister(CNode* node)
{
    KvLock lock(m_lock);
    Impl::Entry* entry = m_impl->Find(node);
    if (!entry)
        return;
    // No list may name a node that is no longer registered: its owner is
    // about to delete it.
    m_impl->RemoveFromHolders(node, *entry);
    m_impl->ClearList(node, *entry);
    if (entry->inGrid)
        m_impl->RemoveFromGrid(node, *entry);
    else
        m_impl->withoutPin.erase(entry->order);
    m_impl->entries.erase(node);
}

void CNodeManager::RemoveFromAllLists(CNode* node)
{
    KvLock lock(m_lock);
    if (Impl::Entry* entry = m_impl->Find(node))
        m_impl->RemoveFromHolders(node, *entry);
}

void CNodeManager::ClearConnections(CNode* node)
{
    KvLock lock(m_lock);
    if (Impl::Entry* entry = m_impl->Find(node))
        m_impl->ClearList(node, *entry);
}

CNode* CNodeManager::GetConnectedNode(CNode* node)
{
    KvLock lock(m_lock);
    Impl::Entry* entry = m_impl->Find(node);
    if (!entry || entry->list.empty())
        return nullptr;
    return entry->list.front();
}

IQelPin* CNodeManager::GetConnectedPin(CNode* node)
{
    KvLock lock(m_lock);
    CNode* connected = GetConnectedNode(node);
    return connected ? connected->GetPin() : nullptr;
}

CNode* CNodeManager::FindPinNodeAt(wxPoint point, const void* owner)
{
    KvLock lock(m_lock);
    CNode* best = nullptr;
    uint64_t bestOrder = 0;
    m_impl->ForCandidates(point, [&](const Impl::GridSlot& slot) {
        if (best && slot.order >= bestOrder)
            return;
        if (slot.node->GetOwner() == owner && slot.node->HitTest(point))
        {
            best = slot.node;
            bestOrder = slot.order;
        }
    });
    return best;
}

bool CNodeManager::Connect(CNode* node, CNode* target)
{
    if (!node || !target)
        return true;
    KvLock lock(m_lock);
    if (!target->CanConnect(*node))
        return true;
    Impl::Entry* nodeEntry = m_impl->Find(node);
    Impl::Entry* targetEntry = m_impl->Find(target);
    if (!nodeEntry || !targetEntry)
        return true;
    if (!nodeEntry->list.empty())
        return false;
    m_impl->Append(node, *nodeEntry, target, *targetEntry);
    node->MoveTo(target->GetPosition());
    return true;
}

bool CNodeManager::Relink(CNode* node)
{
    if (!node)
        return true;
    KvLock lock(m_lock);
    Impl::Entry* entry = m_impl->Find(node);
    // Only a registered link end attaches; one already attached stays as it is.
    if (!entry || !node->IsLinkEnd() || node->HasPin() || !entry->list.empty())
        return true;

    const wxPoint at = node->GetPosition();
    CNode* pin = nullptr;
    uint64_t pinOrder = 0;
    m_impl->ForCandidates(at, [&](const Impl::GridSlot& slot) {
        if (pin && slot.order >= pinOrder)
            return;
        if (slot.node != node && slot.node->CanConnect(*node))
        {
            pin = slot.node;
            pinOrder = slot.order;
        }
    });
    if (!pin)
        return true;

    Impl::Entry* pinEntry = m_impl->Find(pin);
    if (!pinEntry->list.empty())
        return pinEntry->list.front() == node;

    // The first pin in reach takes the end; the scan stops there, so the end
    // is listed by one pin at most.
    node->SetType(pin->GetType());
    Connect(node, pin);
    m_impl->Append(pin, *pinEntry, node, *entry);
    return true;
}

void CNodeManager::RelinkAll()
{
    KvLock lock(m_lock);
    for (const auto& slot : m_impl->withoutPin)
    {
        if (slot.second->IsLinkEnd())
            Relink(slot.second);
    }
}

void CNodeManager::MoveNode(CNode* node, wxPoint point)
{
    if (!node)
        return;
    KvLock lock(m_lock);
    node->MoveTo(point);
    Impl::Entry* entry = m_impl->Find(node);
    if (!entry)
        return;
    for (CNode* attached : entry->list)
        attached->MoveTo(point);
}

bool CNodeManager::IsRegistered(CNode* node)
{
    KvLock lock(m_lock);
    return m_impl->Find(node) != nullptr;
}

size_t CNodeManager::GetListSize(CNode* node)
{
    KvLock lock(m_lock);
    Impl::Entry* entry = m_impl->Find(node);
    return entry ? entry->list.size() : 0;
}

size_t CNodeManager::GetRegisteredCount()
{
    KvLock lock(m_lock);
    return m_impl->entries.size();
}

bool CNodeManager::IsListedAnywhere(CNode* node)
{
    KvLock lock(m_lock);
    // Walks the lists themselves rather than the reverse entries, so that a
    // fault in the reverse bookkeeping cannot hide a stale name.
    for (const auto& item : m_impl->entries)
    {
        const std::vector<CNode*>& list = item.second.list;
        if (std::find(list.begin(), list.end(), node) != list.end())
            return true;
    }
    return false;
}

bool CNodeManager::CheckConsistency()
{
    KvLock lock(m_lock);
    size_t gridCount = 0;
    for (const auto& cell : m_impl->grid)
    {
        for (const Impl::GridSlot& slot : cell.second)
        {
            Impl::Entry* entry = m_impl->Find(slot.node);
            if (!entry || !entry->inGrid || entry->cell != cell.first || entry->order != slot.order ||
                Impl::CellOf(slot.node) != cell.first)
                return false;
            ++gridCount;
        }
    }
    if (gridCount + m_impl->withoutPin.size() != m_impl->entries.size())
        return false;
    for (const auto& item : m_impl->entries)
    {
        CNode* node = item.first;
        const Impl::Entry& entry = item.second;
        for (CNode* listed : entry.list)
        {
            Impl::Entry* listedEntry = m_impl->Find(listed);
            if (!listedEntry || std::count(listedEntry->holders.begin(), listedEntry->holders.end(), node) !=
                                    std::count(entry.list.begin(), entry.list.end(), listed))
                return false;
        }
        for (CNode* holder : entry.holders)
        {
            Impl::Entry* holderEntry = m_impl->Find(holder);
            if (!holderEntry || std::find(holderEntry->list.begin(), holderEntry->list.end(), node) ==
                                    holderEntry->list.end())
                return false;
        }
        if (!entry.inGrid)
        {
            auto it = m_impl->withoutPin.find(entry.order);
            if (it == m_impl->withoutPin.end() || it->second != node)
                return false;
        }
    }
    return true;
}
