// Storage of the graph's small, numerous objects (nodes, links and units):
// blocks of one size carved from 256 KiB slabs, each slab keeping its own
// free blocks. A graph of thousands of objects then lives in a few dense
// slabs instead of all over the heap: creating and deleting one costs a few
// pointer moves, a whole document goes slab by slab, and its objects never
// sit between the engine's own allocations, whose frees would otherwise
// have to merge with every hole the editor's objects left.
//
// A slab goes back to the system once its last block is freed, unless fewer
// than kKeptEmptySlabs empty slabs are kept for the next objects: closing a
// document then leaves its slabs, up to 256 MiB (what a graph of about
// 50,000 units fills), ready for the next one instead of unmapping them and
// having the next document fault fresh pages in again. Each unmapping is a
// call into the system that every thread of the process pays for, and a
// close of thousands of units empties dozens of slabs. The pool never keeps
// more than it once had in use, as the C library's heap does.
//
// The sanitizer builds run this same pool: under AddressSanitizer a block
// is addressable only while it is handed out, so a use after free or past
// the end of a pooled object is reported as it would be for a heap one
// (BlockPool.cpp).
#ifndef KELVANOR_GRAPH_BLOCKPOOL_H
#define KELVANOR_GRAPH_BLOCKPOOL_H

#include <cstddef>
#include <new>

namespace blockpool
{

const std::size_t kSlabBytes = 256 * 1024;
const std::size_t kKeptEmptySlabs = 1024;

// A block of at least `size` bytes, aligned for any object; throws
// std::bad_alloc as operator new does.
void* Allocate(std::size_t size);
// Gives back a block from Allocate with the same `size`.
void Free(void* block, std::size_t size) noexcept;
// As Allocate, null when there is no memory.
void* TryAllocate(std::size_t size) noexcept;
// Gives back a block whose size is not known: one from TryAllocate whose
// object's constructor threw.
void FreeUnsized(void* block) noexcept;

// What the pool holds now, for tests: slabs taken from the system and
// blocks handed out.
struct Usage
{
    std::size_t slabs;
    std::size_t blocks;
};
Usage CurrentUsage();
// How many empty slabs are kept (kKeptEmptySlabs unless set), for tests
// that fill and empty the pool without filling the machine.
std::size_t KeptEmptySlabLimit();
void SetKeptEmptySlabLimit(std::size_t slabs);

// A standard allocator over the pool, for the node-based containers that
// graph objects keep (a unit's pins and links, a document's tables).
template <typename T>
struct Allocator
{
    static_assert(alignof(T) <= 16, "pool blocks are aligned to 16 bytes");
    typedef T value_type;

    Allocator() noexcept = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count) { return static_cast<T*>(Allocate(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { Free(block, count * sizeof(T)); }

    friend bool operator==(const Allocator&, const Allocator&) noexcept { return true; }
    friend bool operator!=(const Allocator&, const Allocator&) noexcept { return false; }
};

}  // namespace blockpool

// Gives a class (and the classes derived from it) pooled storage.
#define KV_POOLED_STORAGE                                                                               \
    static void* operator new(std::size_t size) { return blockpool::Allocate(size); }                  \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept                         \
    {                                                                                                   \
        return blockpool::TryAllocate(size);                                                            \
    }                                                                                                   \
    static void operator delete(void* block, std::size_t size) noexcept { blockpool::Free(block, size); } \
    static void operator delete(void* block, const std::nothrow_t&) noexcept { blockpool::FreeUnsized(block); }

#endif
