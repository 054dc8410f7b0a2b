// The pooled storage of graph objects: blocks of every pooled size are
// distinct, aligned and reused; slabs go back to the system when emptied
// (one empty slab of a size is kept); sizes beyond the pool and blocks of
// unknown size are given back to the right allocator; an object whose
// constructor throws leaves nothing behind. The sanitizer builds run the
// same pool: under AddressSanitizer a misuse of a pooled block is reported.
#include "graph/BlockPool.h"
#include "graph/CNode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

namespace
{

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif

CNode* NewNode()
{
    return new CNode(wxPoint(1, 2), NODE_TYPE_LINK, nullptr, "a pin with a long name");
}

struct Throwing
{
    KV_POOLED_STORAGE
    explicit Throwing(bool fail) : payload{}
    {
        if (fail)
            throw std::runtime_error("constructor failed");
    }
    char payload[200];
};

TEST(BlockPoolTest, BlocksOfEverySizeAreDistinctAlignedAndKeepTheirContents)
{
    const std::size_t sizes[] = {1, 15, 16, 17, 100, 144, 512, 1000, 1024, 1025, 5000};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 300; ++round)
        for (std::size_t size : sizes)
        {
            unsigned char* block = static_cast<unsigned char*>(blockpool::Allocate(size));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
            std::memset(block, static_cast<int>(blocks.size() & 0xff), size);
            blocks.emplace_back(block, size);
        }
    std::set<unsigned char*> distinct;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        distinct.insert(blocks[i].first);
        const unsigned char fill = static_cast<unsigned char>(i & 0xff);
        ASSERT_TRUE(std::all_of(blocks[i].first, blocks[i].first + blocks[i].second,
                                [fill](unsigned char c) { return c == fill; }))
            << "block " << i << " of " << blocks[i].second << " bytes was overwritten";
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    for (const auto& block : blocks)
        blockpool::Free(block.first, block.second);
}

TEST(BlockPoolTest, EmptiedSlabsGoBackToTheSystemAndFreedBlocksAreReused)
{
    // A smaller limit than the editor's: the same rules on less memory.
    const size_t kept = 16;
    const size_t limit = blockpool::KeptEmptySlabLimit();
    blockpool::SetKeptEmptySlabLimit(kept);
    const blockpool::Usage before = blockpool::CurrentUsage();
    // 144-byte blocks for twice as many slabs as are kept empty.
    const size_t count = 2 * kept * (blockpool::kSlabBytes / 144);
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i)
        blocks.push_back(blockpool::Allocate(144));
    const blockpool::Usage full = blockpool::CurrentUsage();
    EXPECT_EQ(full.blocks, before.blocks + blocks.size());
    EXPECT_GE(full.slabs, before.slabs + 2 * kept - 1);

    // A block given back is the next one handed out.
    void* last = blocks.back();
    blockpool::Free(last, 144);
    EXPECT_EQ(blockpool::Allocate(144), last);

    for (void* block : blocks)
        blockpool::Free(block, 144);
    const blockpool::Usage after = blockpool::CurrentUsage();
    EXPECT_EQ(after.blocks, before.blocks);
    // Beyond the empty slabs kept for reuse, every slab went back.
    EXPECT_LE(after.slabs, before.slabs + kept);

    // The kept slabs serve new blocks without taking more from the system.
    std::vector<void*> again;
    for (size_t i = 0; i < blockpool::kSlabBytes / 144; ++i)
        again.push_back(blockpool::Allocate(144));
    EXPECT_EQ(blockpool::CurrentUsage().slabs, after.slabs);
    for (void* block : again)
        blockpool::Free(block, 144);
    blockpool::SetKeptEmptySlabLimit(limit);
}

TEST(BlockPoolTest, BlocksOfUnknownSizeGoBackToTheAllocatorTheyCameFrom)
{
    const blockpool::Usage before = blockpool::CurrentUsage();
    void* pooled = blockpool::TryAllocate(300);
    void* large = blockpool::TryAllocate(4096);  // beyond the pool: the ordinary heap
    ASSERT_NE(pooled, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks + 1);
    blockpool::FreeUnsized(large);
    blockpool::FreeUnsized(pooled);
    blockpool::FreeUnsized(nullptr);
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks);
}

TEST(BlockPoolTest, AnObjectWhoseConstructorThrowsLeavesNoBlockBehind)
{
    const blockpool::Usage before = blockpool::CurrentUsage();
    EXPECT_THROW(new Throwing(true), std::runtime_error);
    EXPECT_THROW(new (std::nothrow) Throwing(true), std::runtime_error);
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks);
    Throwing* object = new (std::nothrow) Throwing(false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks + 1);
    delete object;
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks);
}

TEST(BlockPoolTest, NodesOfEveryKindLiveInThePoolAndLeaveIt)
{
    const blockpool::Usage before = blockpool::CurrentUsage();
    std::vector<CNode*> nodes;
    for (int i = 0; i < 1000; ++i)
        nodes.push_back(new CNode(wxPoint(i, i), NODE_TYPE_LINK, nullptr, i % 2 ? "" : "a pin with a long name"));
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks + nodes.size());
    for (CNode* node : nodes)
        delete node;
    EXPECT_EQ(blockpool::CurrentUsage().blocks, before.blocks);
}

#ifndef KV_TEST_ASAN
// The word where a live object keeps its virtual table: once the block is
// freed it must not lead anywhere (such as to another freed block), so that
// a virtual call through a freed object faults at once. Under
// AddressSanitizer reading it is itself reported (below).
TEST(BlockPoolTest, AFreedObjectsVirtualTableWordIsNoAddress)
{
    CNode* first = NewNode();
    CNode* second = NewNode();
    const std::uintptr_t addresses[] = {reinterpret_cast<std::uintptr_t>(first),
                                        reinterpret_cast<std::uintptr_t>(second)};
    delete first;
    delete second;
    for (std::uintptr_t address : addresses)
    {
        std::uintptr_t word;
        std::memcpy(&word, reinterpret_cast<const void*>(address), sizeof word);
        // A user-space address of x86-64 or of a 48-bit arm64 space has its
        // top 17 bits clear; the null page does not count as none.
        EXPECT_NE(word >> 47, 0u) << std::hex << "freed block's first word 0x" << word;
    }
}
#endif

#ifdef KV_TEST_ASAN
// A misuse of a pooled block stops the program with AddressSanitizer's
// report, as a misuse of a heap block does.
TEST(BlockPoolDeathTest, MisusesOfPooledBlocksAreReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* what;
        void (*misuse)();
    } cases[] = {
        {"a virtual call through a deleted node",
         []() {
             CNode* volatile node = NewNode();
             delete node;
             node->GetType();
         }},
        {"a read of a field of a deleted node",
         []() {
             CNode* volatile node = NewNode();
             const void* volatile label = &node->GetLabel();
             delete node;
             (void)*static_cast<const volatile char*>(label);
         }},
        {"a write past the end of what was asked for",
         []() {
             char* volatile block = static_cast<char*>(blockpool::Allocate(40));
             block[40] = 1;
         }},
        {"a write past the end of a whole block",
         []() {
             char* volatile block = static_cast<char*>(blockpool::Allocate(48));
             block[48] = 1;
         }},
        {"a block given back twice",
         []() {
             void* volatile block = blockpool::Allocate(64);
             blockpool::Free(block, 64);
             blockpool::Free(block, 64);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(c.misuse(), "use-after-poison");
    }
}
#endif

}  // namespace
