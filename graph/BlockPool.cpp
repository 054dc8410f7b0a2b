#include "BlockPool.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <new>
#include <sys/mman.h>

// Under AddressSanitizer the pool tells it what it does, so that its checks
// reach pooled objects as they reach heap ones: a block is addressable only
// while it is handed out (a use after free, or past the end, is reported as
// a use of poisoned memory), a redzone follows every block, and each slab is
// a region the leak checker scans for the heap blocks that pooled objects
// own. ThreadSanitizer needs nothing: every block changes hands under the
// pool's mutex, which it sees.
#if defined(__SANITIZE_ADDRESS__)
#define KV_BLOCKPOOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_BLOCKPOOL_ASAN 1
#endif
#endif

#ifdef KV_BLOCKPOOL_ASAN
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace blockpool
{

namespace
{

const std::size_t kSlabSize = kSlabBytes;  // a power of two: a block finds its slab by masking
const std::size_t kGrain = 16;             // block sizes are multiples of this, as is alignment
const std::size_t kLargest = 1024;         // larger objects go to the ordinary heap
const std::size_t kClasses = kLargest / kGrain;

// A block given back. Its first word, where an object keeps its virtual
// table, holds an address no process can map rather than the free list's
// link: a virtual call through a freed object faults there and then,
// instead of jumping through whatever the list points at.
struct FreeBlock
{
    std::uintptr_t mark;
    FreeBlock* next;
};
const std::uintptr_t kFreedMark = 0xdeadbeefdeadbeefull;
static_assert(sizeof(FreeBlock) <= kGrain, "a free block fits the smallest one");

#ifdef KV_BLOCKPOOL_ASAN

const std::size_t kRedzone = kGrain;  // after every block, never addressable

void Poison(void* begin, std::size_t size)
{
    ASAN_POISON_MEMORY_REGION(begin, size);
}

void Unpoison(void* begin, std::size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(begin, size);
}

// The first byte of a block handed out is addressable: a block given back
// twice is reported here, at the second give-back.
void CheckHandedOut(void* block)
{
    (void)*static_cast<volatile const char*>(block);
}

// A freed block keeps no pointer the leak checker would follow.
void Wipe(void* block, std::size_t size)
{
    std::memset(block, 0, size);
}

void WatchSlab(void* slab)
{
    __lsan_register_root_region(slab, kSlabSize);
}

void ForgetSlab(void* slab)
{
    __lsan_unregister_root_region(slab, kSlabSize);
    // Whatever the system maps here next starts addressable.
    Unpoison(slab, kSlabSize);
}

#else

const std::size_t kRedzone = 0;

inline void Poison(void*, std::size_t)
{
}
inline void Unpoison(void*, std::size_t)
{
}
inline void CheckHandedOut(void*)
{
}
inline void Wipe(void*, std::size_t)
{
}
inline void WatchSlab(void*)
{
}
inline void ForgetSlab(void*)
{
}

#endif

struct SizeClass;

// The head of a slab, at its start; the blocks follow.
struct alignas(kGrain) Slab
{
    Slab* prev;            // in the class's list of slabs with room
    Slab* next;
    FreeBlock* freed;      // blocks given back
    char* fresh;           // the first block never handed out
    char* end;             // the end of the last whole block
    std::size_t live;      // blocks handed out
    SizeClass* sizeClass;
    bool listed;           // in the list of slabs with room
    bool kept;             // empty, and kept for reuse
};

struct SizeClass
{
    std::size_t blockSize = 0;
    std::size_t stride = 0;    // from one block to the next: the block and its redzone
    Slab* withRoom = nullptr;  // slabs that can hand out a block
};

struct Pool
{
    std::mutex lock;
    SizeClass classes[kClasses];
    std::unordered_set<const Slab*> slabs;  // every slab taken from the system
    std::size_t blocks = 0;
    std::size_t emptySlabs = 0;  // kept for reuse, at most keptLimit
    std::size_t keptLimit = kKeptEmptySlabs;

    Pool()
    {
        for (std::size_t i = 0; i < kClasses; ++i)
        {
            classes[i].blockSize = (i + 1) * kGrain;
            classes[i].stride = classes[i].blockSize + kRedzone;
        }
    }
};

// Never destroyed: objects may be deleted while the program exits.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

void* MapAlignedSlab()
{
    // Twice the size, then trimmed to the aligned slab inside.
    const std::size_t span = 2 * kSlabSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kSlabSize - 1) & ~(kSlabSize - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + kSlabSize)
        munmap(reinterpret_cast<void*>(aligned + kSlabSize), end - (aligned + kSlabSize));
    return reinterpret_cast<void*>(aligned);
}

void Link(SizeClass& sizeClass, Slab* slab)
{
    slab->prev = nullptr;
    slab->next = sizeClass.withRoom;
    if (sizeClass.withRoom != nullptr)
        sizeClass.withRoom->prev = slab;
    sizeClass.withRoom = slab;
    slab->listed = true;
}

void Unlink(SizeClass& sizeClass, Slab* slab)
{
    if (slab->prev != nullptr)
        slab->prev->next = slab->next;
    else
        sizeClass.withRoom = slab->next;
    if (slab->next != nullptr)
        slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->listed = false;
}

Slab* NewSlab(Pool& pool, SizeClass& sizeClass)
{
    Slab* slab = static_cast<Slab*>(MapAlignedSlab());
    char* base = reinterpret_cast<char*>(slab);
    slab->freed = nullptr;
    slab->fresh = base + sizeof(Slab);
    const std::size_t room = kSlabSize - sizeof(Slab);
    slab->end = slab->fresh + room / sizeClass.stride * sizeClass.stride;
    slab->live = 0;
    slab->sizeClass = &sizeClass;
    slab->kept = false;
    try
    {
        pool.slabs.insert(slab);
    }
    catch (...)
    {
        munmap(slab, kSlabSize);
        throw;
    }
    WatchSlab(slab);
    // Nothing past the head is handed out yet.
    Poison(slab->fresh, kSlabSize - sizeof(Slab));
    Link(sizeClass, slab);
    return slab;
}

void UnmapSlab(Pool& pool, Slab* slab)
{
    pool.slabs.erase(slab);
    ForgetSlab(slab);
    munmap(slab, kSlabSize);
}

bool IsFull(const Slab* slab, std::size_t stride)
{
    return slab->freed == nullptr && slab->fresh + stride > slab->end;
}

// The next block of a slab with room.
void* TakeBlock(Slab* slab, const SizeClass& sizeClass)
{
    FreeBlock* freed = slab->freed;
    if (freed == nullptr)
    {
        void* block = slab->fresh;
        slab->fresh += sizeClass.stride;
        return block;
    }
    Unpoison(freed, sizeof(FreeBlock));
    slab->freed = freed->next;
    Poison(freed, sizeof(FreeBlock));
    return freed;
}

void GiveBlock(Slab* slab, void* block, const SizeClass& sizeClass)
{
    CheckHandedOut(block);
    Unpoison(block, sizeClass.blockSize);
    Wipe(block, sizeClass.blockSize);
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->mark = kFreedMark;
    freed->next = slab->freed;
    slab->freed = freed;
    Poison(block, sizeClass.blockSize);
}

Slab* SlabOf(void* block)
{
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(kSlabSize - 1));
}

}  // namespace

void* Allocate(std::size_t size)
{
    if (size == 0 || size > kLargest)
        return ::operator new(size);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    SizeClass& sizeClass = pool.classes[(size - 1) / kGrain];
    Slab* slab = sizeClass.withRoom != nullptr ? sizeClass.withRoom : NewSlab(pool, sizeClass);
    void* block = TakeBlock(slab, sizeClass);
    // Exactly what was asked for: the rest of the block is past the end.
    Unpoison(block, size);
    if (slab->kept)
    {
        slab->kept = false;
        --pool.emptySlabs;
    }
    ++slab->live;
    ++pool.blocks;
    if (IsFull(slab, sizeClass.stride))
        Unlink(sizeClass, slab);
    return block;
}

void Free(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (size == 0 || size > kLargest)
    {
        ::operator delete(block);
        return;
    }
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    Slab* slab = SlabOf(block);
    SizeClass& sizeClass = *slab->sizeClass;
    GiveBlock(slab, block, sizeClass);
    --slab->live;
    --pool.blocks;
    if (!slab->listed)
        Link(sizeClass, slab);
    if (slab->live != 0)
        return;
    if (pool.emptySlabs < pool.keptLimit)
    {
        slab->kept = true;
        ++pool.emptySlabs;
        return;
    }
    Unlink(sizeClass, slab);
    UnmapSlab(pool, slab);
}

void* TryAllocate(std::size_t size) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void FreeUnsized(void* block) noexcept
{
    if (block == nullptr)
        return;
    std::size_t size = 0;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        const Slab* slab = SlabOf(block);
        if (pool.slabs.count(slab) != 0)
            size = slab->sizeClass->blockSize;
    }
    if (size == 0)
        ::operator delete(block);
    else
        Free(block, size);
}

Usage CurrentUsage()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return Usage{pool.slabs.size(), pool.blocks};
}

std::size_t KeptEmptySlabLimit()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.keptLimit;
}

void SetKeptEmptySlabLimit(std::size_t slabs)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.keptLimit = slabs;
}

}  // namespace blockpool
