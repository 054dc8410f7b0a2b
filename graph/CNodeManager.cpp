#include "CNodeManager.h"

#include "CNode.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

std::atomic<CNodeManager*> CNodeManager::s_instance(nullptr);

namespace
{

// Pin nodes are bucketed by position in square cells; a look-up within the
// 4-pixel reach touches one cell mostly and 2 by 2 at worst. Cells over the
// graph area (and a margin) are a flat array; any others live in a map.
const int kCellShift = 6;  // 64 by 64 graph units
const int kFlatColumns = (4096 + 512) >> kCellShift;
const int kFlatRows = (3072 + 512) >> kCellShift;
const int kReach = 4;

int CellCoord(int64_t v)
{
    return static_cast<int>(v >> kCellShift);  // floors negative values too
}

uint64_t CellKey(int cx, int cy)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

struct CellHash
{
    size_t operator()(uint64_t key) const
    {
        uint64_t k = key;
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
};

// A list of nodes in one word: null when empty, the node itself when it
// holds one (almost always), else a tagged pointer to a vector of them. An
// attachment then touches no memory of its own, and an entry stays small
// enough for a whole-graph pass to keep many in cache. Nodes are at least
// pointer-aligned, so the low bit is free for the tag.
class NodeList
{
public:
    NodeList() = default;
    NodeList(NodeList&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    NodeList& operator=(NodeList&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            m_bits = other.m_bits;
            other.m_bits = 0;
        }
        return *this;
    }
    ~NodeList() { Free(); }

    bool empty() const { return m_bits == 0; }
    size_t size() const { return IsMany() ? Many()->size() : (m_bits ? 1 : 0); }
    CNode* front() const { return IsMany() ? Many()->front() : Single(); }
    CNode* operator[](size_t i) const { return IsMany() ? (*Many())[i] : Single(); }

    void push_back(CNode* node)
    {
        if (!m_bits)
        {
            m_bits = reinterpret_cast<uintptr_t>(node);
            return;
        }
        if (!IsMany())
            m_bits = reinterpret_cast<uintptr_t>(new std::vector<CNode*>{Single()}) | kMany;
        Many()->push_back(node);
    }

    // Removes the first occurrence of the node, keeping the order.
    void EraseOne(CNode* node)
    {
        if (!IsMany())
        {
            if (Single() == node)
                m_bits = 0;
            return;
        }
        std::vector<CNode*>* many = Many();
        auto it = std::find(many->begin(), many->end(), node);
        if (it == many->end())
            return;
        many->erase(it);
        if (many->size() == 1)
        {
            CNode* last = many->front();
            delete many;
            m_bits = reinterpret_cast<uintptr_t>(last);
        }
    }

    void clear()
    {
        Free();
        m_bits = 0;
    }

    size_t Count(CNode* node) const
    {
        if (IsMany())
            return static_cast<size_t>(std::count(Many()->begin(), Many()->end(), node));
        return m_bits && Single() == node ? 1 : 0;
    }

private:
    static const uintptr_t kMany = 1;

    bool IsMany() const { return (m_bits & kMany) != 0; }
    CNode* Single() const { return reinterpret_cast<CNode*>(m_bits); }
    std::vector<CNode*>* Many() const { return reinterpret_cast<std::vector<CNode*>*>(m_bits & ~kMany); }
    void Free()
    {
        if (IsMany())
            delete Many();
    }

    uintptr_t m_bits = 0;
};

std::mutex s_instanceMutex;
std::atomic<uint64_t> s_nextRegistryId(1);

}  // namespace

struct CNodeManager::Impl
{
    static const uint32_t kNone = 0xffffffffu;

    // What the registry keeps of every node, by slot. Only what a relink
    // writes is here, so that a whole-graph pass over a large graph reads
    // half a cache line per node; the rest waits in `meta`.
    struct alignas(32) Entry
    {
        CNode* node = nullptr;          // null: a free slot
        NodeList list;                  // the nodes attached to this one
        NodeList holders;               // the nodes whose list names this one
        uint32_t linkEndIndex = kNone;  // position in linkEnds
        bool inGrid = false;            // pin nodes only
    };
    static_assert(sizeof(Entry) == 32, "two entries to a cache line");

    struct Meta
    {
        uint64_t order = 0;            // registration sequence: scan order of candidates
        int32_t cellX = 0, cellY = 0;  // pin nodes: their grid cell
    };

    // A pin node in its cell with copies of everything a look-up compares
    // (position, owner, type, the end it holds), so that a look-up reads the
    // cell's contiguous slots and never the pin nodes themselves, which lie
    // all over the heap. The node and its order are read by slot, for the
    // pin found only.
    struct GridSlot
    {
        int32_t x, y;
        int32_t type;
        uint32_t slot;
        const void* owner;
        CNode* holder;  // first node of the pin's list; null: the pin is free
    };
    static_assert(sizeof(GridSlot) == 32, "two grid slots to a cache line");
    typedef std::vector<GridSlot> Cell;

    // A registered link end with copies of what a relink compares, kept by
    // NodeChanged as the end moves: RelinkAll walks these and reads no end
    // node that stays where it is.
    struct LinkEnd
    {
        uint32_t slot;
        int32_t x, y;
        int32_t type;
        const void* owner;
    };

    explicit Impl(uint64_t registryId) : id(registryId), flat(kFlatColumns * kFlatRows) {}

    uint64_t id;
    std::vector<Entry> slots;
    std::vector<Meta> meta;  // beside slots, index for index
    std::vector<uint32_t> freeSlots;
    size_t live = 0;
    uint64_t nextOrder = 0;
    std::vector<Cell> flat;
    std::unordered_map<uint64_t, Cell, CellHash> overflow;
    std::vector<LinkEnd> linkEnds;  // RelinkAll's walk

    Entry* Find(CNode* node)
    {
        if (!node || node->m_registryId != id)
            return nullptr;
        const uint32_t s = node->m_registrySlot;
        if (s >= slots.size() || slots[s].node != node)
            return nullptr;
        return &slots[s];
    }

    uint32_t SlotOf(const Entry& entry) const { return static_cast<uint32_t>(&entry - slots.data()); }

    Cell* CellAt(int cx, int cy, bool create)
    {
        if (IsFlatCell(cx, cy))
            return &flat[static_cast<size_t>(cy) * kFlatColumns + cx];
        const uint64_t key = CellKey(cx, cy);
        if (create)
            return &overflow[key];
        auto it = overflow.find(key);
        return it == overflow.end() ? nullptr : &it->second;
    }

    static bool IsFlatCell(int cx, int cy) { return cx >= 0 && cx < kFlatColumns && cy >= 0 && cy < kFlatRows; }

    void AddToGrid(CNode* node, Entry& entry)
    {
        const uint32_t s = SlotOf(entry);
        const wxPoint p = node->GetPosition();
        meta[s].cellX = CellCoord(p.x);
        meta[s].cellY = CellCoord(p.y);
        entry.inGrid = true;
        CellAt(meta[s].cellX, meta[s].cellY, true)
            ->push_back(GridSlot{p.x, p.y, node->GetType(), s, node->GetOwner(), entry.list.front()});
    }

    void RemoveFromGrid(Entry& entry)
    {
        const uint32_t s = SlotOf(entry);
        Cell* cell = CellAt(meta[s].cellX, meta[s].cellY, false);
        entry.inGrid = false;
        if (!cell)
            return;
        for (size_t i = 0; i < cell->size(); ++i)
        {
            if ((*cell)[i].slot == s)
            {
                (*cell)[i] = cell->back();
                cell->pop_back();
                break;
            }
        }
        if (cell->empty() && !IsFlatCell(meta[s].cellX, meta[s].cellY))
            overflow.erase(CellKey(meta[s].cellX, meta[s].cellY));
    }

    // The grid slot of a pin node in the grid.
    GridSlot* GridSlotOf(const Entry& entry)
    {
        const uint32_t s = SlotOf(entry);
        Cell* cell = CellAt(meta[s].cellX, meta[s].cellY, false);
        if (!cell)
            return nullptr;
        for (GridSlot& slot : *cell)
        {
            if (slot.slot == s)
                return &slot;
        }
        return nullptr;
    }

    // A pin node moved or took another owner or type: its slot follows.
    void UpdateGrid(CNode* node, Entry& entry)
    {
        const wxPoint p = node->GetPosition();
        const Meta& m = meta[SlotOf(entry)];
        if (CellCoord(p.x) != m.cellX || CellCoord(p.y) != m.cellY)
        {
            RemoveFromGrid(entry);
            AddToGrid(node, entry);
            return;
        }
        if (GridSlot* slot = GridSlotOf(entry))
        {
            slot->x = p.x;
            slot->y = p.y;
            slot->type = node->GetType();
            slot->owner = node->GetOwner();
        }
    }

    // The entry's list changed: a pin's slot names the end it now holds.
    void ListChanged(const Entry& entry)
    {
        if (!entry.inGrid)
            return;
        if (GridSlot* slot = GridSlotOf(entry))
            slot->holder = entry.list.front();
    }

    // Calls visit(slot) for every pin node within reach of p. Always
    // inlined: called out of line, the visit reads all it compares through
    // memory, which is most of a relink's work.
    template <typename Visit>
    __attribute__((always_inline)) inline void ForEachPinInReach(wxPoint p, Visit visit)
    {
        const int64_t px = p.x, py = p.y;
        const int x0 = CellCoord(px - kReach), x1 = CellCoord(px + kReach);
        const int y0 = CellCoord(py - kReach), y1 = CellCoord(py + kReach);
        for (int cx = x0; cx <= x1; ++cx)
        {
            for (int cy = y0; cy <= y1; ++cy)
            {
                const Cell* cell = CellAt(cx, cy, false);
                if (!cell)
                    continue;
                for (const GridSlot& slot : *cell)
                    if (std::abs(slot.x - px) <= kReach && std::abs(slot.y - py) <= kReach)
                        visit(slot);
            }
        }
    }

    bool RegisteredBefore(const GridSlot& a, const GridSlot& b) const { return meta[a.slot].order < meta[b.slot].order; }

    // The pin node of the lowest order, within reach of p, whose slot
    // accept(slot) takes.
    template <typename Accept>
    CNode* FirstPinInReach(wxPoint p, Accept accept)
    {
        const GridSlot* best = nullptr;
        ForEachPinInReach(p, [&](const GridSlot& slot) {
            if (accept(slot) && (!best || RegisteredBefore(slot, *best)))
                best = &slot;
        });
        return best ? slots[best->slot].node : nullptr;
    }

    // A link end's record follows its node.
    void UpdateLinkEnd(CNode* node, const Entry& entry)
    {
        LinkEnd& end = linkEnds[entry.linkEndIndex];
        end.x = node->m_pos[0];
        end.y = node->m_pos[1];
        end.type = node->GetType();
        end.owner = node->GetOwner();
    }

    // The ends of a whole-graph pass lie all over the heap. The walk goes
    // by batches of ends, and asks for what a batch will read (the ends'
    // entries, and every line of the cells at their positions: a cell holds
    // several pins, and the one in reach may lie in any line; both are known
    // from the walk's own records) a few batches ahead, so that the misses
    // of one batch overlap one another and the relinks of the batches
    // before, and a large graph does not wait on memory at every end. The
    // entry of the pin an end takes is not asked for ahead: only a second
    // walk of the cell finds it, which costs more than the miss it would
    // hide.
    // Always inlined: a function of prefetches and reads alone counts as
    // free of effects to the compiler, which then drops the calls to it.
    static const size_t kBatch = 8;
    static const size_t kAhead = 2;

    __attribute__((always_inline)) inline void PrefetchBatch(size_t batch)
    {
        const size_t begin = batch * kBatch;
        const size_t end = std::min(linkEnds.size(), begin + kBatch);
        for (size_t i = begin; i < end; ++i)
        {
            const LinkEnd& record = linkEnds[i];
            __builtin_prefetch(&slots[record.slot]);
            const Cell* cell = CellAt(CellCoord(record.x), CellCoord(record.y), false);
            if (cell && !cell->empty())
            {
                const char* first = reinterpret_cast<const char*>(cell->data());
                const char* last = reinterpret_cast<const char*>(cell->data() + cell->size()) - 1;
                for (const char* line = first; line <= last; line += 64)
                    __builtin_prefetch(line);
                __builtin_prefetch(last);  // the steps from an unaligned start can pass over it
            }
        }
    }

    void RelinkAll()
    {
        // Relink neither registers nor unregisters, so the walk stays valid.
        const size_t batches = (linkEnds.size() + kBatch - 1) / kBatch;
        for (size_t ahead = 0; ahead < kAhead && ahead < batches; ++ahead)
            PrefetchBatch(ahead);
        for (size_t batch = 0; batch < batches; ++batch)
        {
            if (batch + kAhead < batches)
                PrefetchBatch(batch + kAhead);
            const size_t end = std::min(linkEnds.size(), (batch + 1) * kBatch);
            for (size_t i = batch * kBatch; i < end; ++i)
            {
                const Entry& entry = slots[linkEnds[i].slot];
                if (!entry.inGrid && entry.list.empty())
                    RelinkEnd(i);
            }
        }
    }

    // Connect and Relink, under the registry's lock already held.
    bool Connect(CNode* node, CNode* target)
    {
        if (!node || !target || !target->CanConnect(*node))
            return true;
        Entry* nodeEntry = Find(node);
        Entry* targetEntry = Find(target);
        if (!nodeEntry || !targetEntry)
            return true;
        if (!nodeEntry->list.empty())
            return false;
        Append(*nodeEntry, *targetEntry);
        node->MoveTo(target->GetPosition());
        return true;
    }

    bool Relink(CNode* node)
    {
        // Only a registered link end attaches; one already attached stays as
        // it is.
        const Entry* entry = Find(node);
        if (!entry || entry->inGrid || !entry->list.empty() || entry->linkEndIndex == kNone)
            return true;
        return RelinkEnd(entry->linkEndIndex);
    }

    // Relink of the detached link end of record i.
    bool RelinkEnd(size_t i)
    {
        // Pins stand close together in dense graphs: of the pins in reach,
        // the nearest free one takes the end (of equally near ones, the one
        // registered first). A pin that holds another end only counts when
        // no free pin is in reach; one that still names this end keeps it.
        // A pin of the grid takes an end of its own owner within reach: the
        // rule of CNode::CanConnect, read from the slots.
        const LinkEnd end = linkEnds[i];  // a copy: a move below rewrites the record
        CNode* node = slots[end.slot].node;
        const wxPoint p(end.x, end.y);
        const GridSlot* nearest = nullptr;
        int64_t nearestDistance = 0;
        bool taken = false;
        bool holdsThisEnd = false;
        ForEachPinInReach(p, [&](const GridSlot& slot) {
            if (slot.owner != end.owner)
                return;
            if (slot.holder)
            {
                (slot.holder == node ? holdsThisEnd : taken) = true;
                return;
            }
            const int64_t dx = slot.x - static_cast<int64_t>(p.x), dy = slot.y - static_cast<int64_t>(p.y);
            const int64_t distance = dx * dx + dy * dy;
            if (!nearest || distance < nearestDistance ||
                (distance == nearestDistance && RegisteredBefore(slot, *nearest)))
            {
                nearest = &slot;
                nearestDistance = distance;
            }
        });
        if (holdsThisEnd)
            return true;
        if (!nearest)
            return !taken;

        // One pin takes the end, so the end is listed by one pin at most.
        // The end lists the pin and moves onto it, then the pin lists the
        // end. The move may reach the link's watcher: the entries are found
        // again by slot after it. An end already on its pin with its type
        // (as in a document just read) is left alone: a move to where it
        // stands would still tell its link, and write to the end and the
        // link, which a whole-graph pass would pay for at every end.
        // Without a call out of the registry, the pin's grid slot found
        // above still stands and takes the end without a second walk.
        const uint32_t pinSlot = nearest->slot;
        const wxPoint at(nearest->x, nearest->y);
        const bool callsOut = end.type != nearest->type || p != at;
        GridSlot* pinGridSlot = callsOut ? nullptr : const_cast<GridSlot*>(nearest);
        if (end.type != nearest->type)
            node->SetType(nearest->type);
        Append(slots[end.slot], slots[pinSlot]);
        if (p != at)
            node->MoveTo(at);
        Append(slots[pinSlot], slots[end.slot], pinGridSlot);
        return true;
    }

    void AddLinkEnd(Entry& entry)
    {
        if (entry.linkEndIndex != kNone)
            return;
        entry.linkEndIndex = static_cast<uint32_t>(linkEnds.size());
        linkEnds.push_back(LinkEnd{SlotOf(entry), 0, 0, 0, nullptr});
        UpdateLinkEnd(entry.node, entry);
    }

    void RemoveLinkEnd(Entry& entry)
    {
        if (entry.linkEndIndex == kNone)
            return;
        const LinkEnd moved = linkEnds.back();
        linkEnds[entry.linkEndIndex] = moved;
        slots[moved.slot].linkEndIndex = entry.linkEndIndex;
        linkEnds.pop_back();
        entry.linkEndIndex = kNone;
    }

    // The node's list takes the target. A node of the grid passes its grid
    // slot when it has it at hand.
    void Append(Entry& nodeEntry, Entry& targetEntry, GridSlot* nodeGridSlot = nullptr)
    {
        const bool wasEmpty = nodeEntry.list.empty();
        nodeEntry.list.push_back(targetEntry.node);
        targetEntry.holders.push_back(nodeEntry.node);
        if (!wasEmpty)
            return;
        if (nodeGridSlot)
            nodeGridSlot->holder = nodeEntry.list.front();
        else
            ListChanged(nodeEntry);
    }

    void ClearList(Entry& entry)
    {
        for (size_t i = 0; i < entry.list.size(); ++i)
        {
            if (Entry* listedEntry = Find(entry.list[i]))
                listedEntry->holders.EraseOne(entry.node);
        }
        entry.list.clear();
        ListChanged(entry);
    }

    void RemoveFromHolders(Entry& entry)
    {
        for (size_t i = 0; i < entry.holders.size(); ++i)
        {
            if (Entry* holderEntry = Find(entry.holders[i]))
            {
                holderEntry->list.EraseOne(entry.node);
                ListChanged(*holderEntry);
            }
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

CNodeManager::CNodeManager() : m_impl(nullptr), m_id(s_nextRegistryId.fetch_add(1))
{
    m_impl = new Impl(m_id);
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

void CNodeManager::WithLiveRegistry(CNode* node, void (*apply)(Impl& impl, CNode* node))
{
    CNodeManager* self = s_instance.load(std::memory_order_acquire);
    if (!self)
        return;
    KvLock lock(self->m_lock);
    if (self->m_impl)
        apply(*self->m_impl, node);
}

void CNodeManager::NodeChanged(CNode* node)
{
    WithLiveRegistry(node, [](Impl& impl, CNode* changed) {
        Impl::Entry* entry = impl.Find(changed);
        if (!entry)
            return;
        if (entry->inGrid)
            impl.UpdateGrid(changed, *entry);
        if (entry->linkEndIndex != Impl::kNone)
            impl.UpdateLinkEnd(changed, *entry);
    });
}

void CNodeManager::NodeMarkedLinkEnd(CNode* node)
{
    WithLiveRegistry(node, [](Impl& impl, CNode* marked) {
        if (Impl::Entry* entry = impl.Find(marked))
            impl.AddLinkEnd(*entry);
    });
}

void CNodeManager::Register(CNode* node)
{
    if (!node)
        return;
    KvLock lock(m_lock);
    if (m_impl->Find(node))
        return;
    uint32_t slot;
    if (!m_impl->freeSlots.empty())
    {
        slot = m_impl->freeSlots.back();
        m_impl->freeSlots.pop_back();
    }
    else
    {
        slot = static_cast<uint32_t>(m_impl->slots.size());
        m_impl->slots.emplace_back();
        m_impl->meta.emplace_back();
        // Room for every slot to come free: closing a large document then
        // frees its nodes without growing this list as it goes.
        if (m_impl->freeSlots.capacity() < m_impl->slots.capacity())
            m_impl->freeSlots.reserve(m_impl->slots.capacity());
    }
    Impl::Entry& entry = m_impl->slots[slot];
    entry.node = node;
    m_impl->meta[slot].order = m_impl->nextOrder++;
    node->m_registryId = m_id;
    node->m_registrySlot = slot;
    ++m_impl->live;
    if (node->HasPin())
        m_impl->AddToGrid(node, entry);
    if (node->IsLinkEnd())
        m_impl->AddLinkEnd(entry);
}

void CNodeManager::Unregister(CNode* node)
{
    KvLock lock(m_lock);
    Impl::Entry* entry = m_impl->Find(node);
    if (!entry)
        return;
    // No list may name a node that is no longer registered: its owner is
    // about to delete it.
    m_impl->RemoveFromHolders(*entry);
    m_impl->ClearList(*entry);
    if (entry->inGrid)
        m_impl->RemoveFromGrid(*entry);
    m_impl->RemoveLinkEnd(*entry);
    const uint32_t slot = node->m_registrySlot;
    *entry = Impl::Entry();
    m_impl->meta[slot] = Impl::Meta();
    node->m_registryId = 0;
    m_impl->freeSlots.push_back(slot);
    --m_impl->live;
}

void CNodeManager::RemoveFromAllLists(CNode* node)
{
    KvLock lock(m_lock);
    if (Impl::Entry* entry = m_impl->Find(node))
        m_impl->RemoveFromHolders(*entry);
}

void CNodeManager::ClearConnections(CNode* node)
{
    KvLock lock(m_lock);
    if (Impl::Entry* entry = m_impl->Find(node))
        m_impl->ClearList(*entry);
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
    // The reach of the grid walk is that of CNode::HitTest.
    return m_impl->FirstPinInReach(point, [owner](const Impl::GridSlot& slot) { return slot.owner == owner; });
}

bool CNodeManager::Connect(CNode* node, CNode* target)
{
    KvLock lock(m_lock);
    return m_impl->Connect(node, target);
}

bool CNodeManager::Relink(CNode* node)
{
    KvLock lock(m_lock);
    return m_impl->Relink(node);
}

void CNodeManager::RelinkAll()
{
    KvLock lock(m_lock);
    m_impl->RelinkAll();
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
    for (size_t i = 0; i < entry->list.size(); ++i)
        entry->list[i]->MoveTo(point);
}

bool CNodeManager::IsRegistered(CNode* node)
{
    KvLock lock(m_lock);
    // Compares addresses only, so tests may ask about a node already deleted.
    for (const Impl::Entry& entry : m_impl->slots)
    {
        if (entry.node == node && node)
            return true;
    }
    return false;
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
    return m_impl->live;
}

bool CNodeManager::IsListedAnywhere(CNode* node)
{
    KvLock lock(m_lock);
    // Walks the lists themselves rather than the reverse entries, so that a
    // fault in the reverse bookkeeping cannot hide a stale name.
    for (const Impl::Entry& entry : m_impl->slots)
    {
        if (entry.node && entry.list.Count(node) > 0)
            return true;
    }
    return false;
}

bool CNodeManager::CheckConsistency()
{
    KvLock lock(m_lock);
    Impl& impl = *m_impl;
    if (impl.meta.size() != impl.slots.size())
        return false;
    // Every grid slot names a registered pin node, with its current
    // position, owner and type and the first node of its list.
    size_t gridCount = 0;
    auto checkCell = [&](const Impl::Cell& cell, int cx, int cy) {
        for (const Impl::GridSlot& slot : cell)
        {
            if (slot.slot >= impl.slots.size() || !impl.slots[slot.slot].node)
                return false;
            const Impl::Entry& entry = impl.slots[slot.slot];
            const Impl::Meta& meta = impl.meta[slot.slot];
            CNode* node = entry.node;
            const wxPoint p = node->GetPosition();
            if (!entry.inGrid || meta.cellX != cx || meta.cellY != cy || CellCoord(p.x) != cx ||
                CellCoord(p.y) != cy || p.x != slot.x || p.y != slot.y)
                return false;
            if (slot.slot != node->m_registrySlot || slot.owner != node->GetOwner() || slot.type != node->GetType() ||
                slot.holder != entry.list.front())
                return false;
            ++gridCount;
        }
        return true;
    };
    for (int cy = 0; cy < kFlatRows; ++cy)
    {
        for (int cx = 0; cx < kFlatColumns; ++cx)
        {
            if (!checkCell(impl.flat[static_cast<size_t>(cy) * kFlatColumns + cx], cx, cy))
                return false;
        }
    }
    for (const auto& item : impl.overflow)
    {
        const int cx = static_cast<int>(static_cast<uint32_t>(item.first >> 32));
        const int cy = static_cast<int>(static_cast<uint32_t>(item.first));
        if (item.second.empty() || !checkCell(item.second, cx, cy))
            return false;
    }

    // Every record of the walk names a registered link end, with its
    // current position, owner and type.
    for (size_t i = 0; i < impl.linkEnds.size(); ++i)
    {
        const Impl::LinkEnd& end = impl.linkEnds[i];
        if (end.slot >= impl.slots.size() || !impl.slots[end.slot].node ||
            impl.slots[end.slot].linkEndIndex != i)
            return false;
        CNode* node = impl.slots[end.slot].node;
        if (end.x != node->GetPosition().x || end.y != node->GetPosition().y || end.type != node->GetType() ||
            end.owner != node->GetOwner())
            return false;
    }

    size_t liveCount = 0, pinCount = 0, linkEndCount = 0;
    for (uint32_t s = 0; s < impl.slots.size(); ++s)
    {
        const Impl::Entry& entry = impl.slots[s];
        if (!entry.node)
        {
            if (!entry.list.empty() || !entry.holders.empty() || entry.inGrid || entry.linkEndIndex != Impl::kNone)
                return false;
            continue;
        }
        ++liveCount;
        CNode* node = entry.node;
        if (node->m_registryId != impl.id || node->m_registrySlot != s || entry.inGrid != node->HasPin())
            return false;
        pinCount += entry.inGrid;
        if (node->IsLinkEnd() != (entry.linkEndIndex != Impl::kNone))
            return false;
        if (entry.linkEndIndex != Impl::kNone)
        {
            ++linkEndCount;
            if (entry.linkEndIndex >= impl.linkEnds.size() || impl.linkEnds[entry.linkEndIndex].slot != s)
                return false;
        }
        for (size_t i = 0; i < entry.list.size(); ++i)
        {
            Impl::Entry* listedEntry = impl.Find(entry.list[i]);
            if (!listedEntry || listedEntry->holders.Count(node) != entry.list.Count(entry.list[i]))
                return false;
        }
        for (size_t i = 0; i < entry.holders.size(); ++i)
        {
            Impl::Entry* holderEntry = impl.Find(entry.holders[i]);
            if (!holderEntry || holderEntry->list.Count(node) == 0)
                return false;
        }
    }
    return liveCount == impl.live && pinCount == gridCount && linkEndCount == impl.linkEnds.size() &&
           liveCount + impl.freeSlots.size() == impl.slots.size();
}
