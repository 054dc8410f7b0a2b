#include "BlockPool.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_BLOCKPOOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_BLOCKPOOL_PLAIN 1
#endif
#endif

namespace blockpool
{

#ifdef KV_BLOCKPOOL_PLAIN

void* Allocate(std::size_t size)
{
    return ::operator new(size);
}

void Free(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

void* TryAllocate(std::size_t size) noexcept
{
    return ::operator new(size, std::nothrow);
}

void FreeUnsized(void* block) noexcept
{
    ::operator delete(block);
}

Usage CurrentUsage()
{
    return Usage{0, 0};
}

std::size_t KeptEmptySlabLimit()
{
    return kKeptEmptySlabs;
}

void SetKeptEmptySlabLimit(std::size_t)
{
}

#else

namespace
{

const std::size_t kSlabSize = kSlabBytes;  // a power of two: a block finds its slab by masking
const std::size_t kGrain = 16;             // block sizes are multiples of this, as is alignment
const std::size_t kLargest = 1024;         // larger objects go to the ordinary heap
const std::size_t kClasses = kLargest / kGrain;

struct FreeBlock
{
    FreeBlock* next;
};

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
            classes[i].blockSize = (i + 1) * kGrain;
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
    slab->end = slab->fresh + room / sizeClass.blockSize * sizeClass.blockSize;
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
    Link(sizeClass, slab);
    return slab;
}

bool IsFull(const Slab* slab, std::size_t blockSize)
{
    return slab->freed == nullptr && slab->fresh + blockSize > slab->end;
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
    void* block;
    if (slab->freed != nullptr)
    {
        block = slab->freed;
        slab->freed = slab->freed->next;
    }
    else
    {
        block = slab->fresh;
        slab->fresh += sizeClass.blockSize;
    }
    if (slab->kept)
    {
        slab->kept = false;
        --pool.emptySlabs;
    }
    ++slab->live;
    ++pool.blocks;
    if (IsFull(slab, sizeClass.blockSize))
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
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = slab->freed;
    slab->freed = freed;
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
    pool.slabs.erase(slab);
    munmap(slab, kSlabSize);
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

#endif

}  // namespace blockpool
