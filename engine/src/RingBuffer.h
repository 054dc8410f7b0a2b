// Byte ring between an output pin and the input pin connected to it. One
// writer (the output unit's process) and one reader (the input unit's), on
// worker threads; the ring's own mutex is never held while a unit hook or an
// observer runs.
//
// A ring holds at most its capacity, but its storage is only what the data in
// flight needs: none until the first write, then grown by doubling up to the
// capacity. Every ring of an engine draws its storage from one budget, so a
// large graph whose readers lag cannot take memory without bound: a ring that
// cannot grow any more holds what its storage holds.
#ifndef KELVANOR_ENGINE_RINGBUFFER_H
#define KELVANOR_ENGINE_RINGBUFFER_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace kvr
{

// Storage bytes that the rings of one engine may hold together.
class RingBudget
{
public:
    explicit RingBudget(size_t limit) : m_limit(limit) {}
    void SetLimit(size_t limit) { m_limit = limit; }

    // Takes up to `wanted` bytes (all or nothing below `minimum`); returns
    // what was granted.
    size_t Take(size_t wanted, size_t minimum)
    {
        size_t used = m_used.load(std::memory_order_relaxed);
        const size_t limit = m_limit;
        for (;;)
        {
            const size_t left = used < limit ? limit - used : 0;
            const size_t granted = std::min(wanted, left);
            if (granted < minimum)
                return 0;
            if (m_used.compare_exchange_weak(used, used + granted, std::memory_order_relaxed))
                return granted;
        }
    }
    void Give(size_t bytes) { m_used.fetch_sub(bytes, std::memory_order_relaxed); }
    size_t Left() const
    {
        const size_t used = m_used.load(std::memory_order_relaxed), limit = m_limit.load();
        return used < limit ? limit - used : 0;
    }
    size_t Used() const { return m_used.load(std::memory_order_relaxed); }

private:
    std::atomic<size_t> m_limit;
    std::atomic<size_t> m_used{0};
};

class RingBuffer
{
public:
    // The first storage a ring gets (or the write's size, when larger).
    static constexpr size_t kFirstStorage = 4096;

    RingBuffer(size_t capacity, std::shared_ptr<RingBudget> budget)
        : m_capacity(capacity), m_budget(std::move(budget))
    {
    }
    ~RingBuffer()
    {
        if (m_size)
            m_budget->Give(m_size);
    }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    uint32_t Readable() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32_t>(m_used);
    }

    // The room a write may fill: up to the capacity, as long as the storage
    // can still grow that far.
    uint32_t Writable() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32_t>(Reachable() - m_used);
    }

    // Copies as much as fits; returns the bytes written.
    uint32_t Write(const void* source, uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = std::min<size_t>(size, Reachable() - m_used);
        if (m_used + count > m_size)
            Grow(m_used + count);
        // Another ring may have taken the budget meanwhile.
        count = std::min(count, m_size - m_used);
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        size_t tail = m_size ? (m_head + m_used) % m_size : 0;
        for (size_t done = 0; done < count;)
        {
            size_t run = std::min(count - done, m_size - tail);
            std::memcpy(m_data.get() + tail, bytes + done, run);
            done += run;
            tail = (tail + run) % m_size;
        }
        m_used += count;
        return static_cast<uint32_t>(count);
    }

    // Copies out as much as is waiting (up to size); returns the bytes read.
    uint32_t Read(void* target, uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = std::min<size_t>(size, m_used);
        uint8_t* bytes = static_cast<uint8_t*>(target);
        for (size_t done = 0; done < count;)
        {
            size_t run = std::min(count - done, m_size - m_head);
            std::memcpy(bytes + done, m_data.get() + m_head, run);
            done += run;
            m_head = (m_head + run) % m_size;
        }
        m_used -= count;
        return static_cast<uint32_t>(count);
    }

private:
    // The largest storage the ring could grow to now.
    size_t Reachable() const
    {
        const size_t left = m_budget->Left();
        size_t reach = m_size;
        for (size_t next = NextSize(m_size + 1); next > reach && next - m_size <= left; next = NextSize(next + 1))
            reach = next;
        return reach;
    }

    // The storage size a write of `needed` bytes grows to: sizes double from
    // kFirstStorage up to the capacity.
    size_t NextSize(size_t needed) const
    {
        size_t size = m_size ? m_size : std::min(kFirstStorage, m_capacity);
        while (size < needed && size < m_capacity)
            size = std::min(size * 2, m_capacity);
        return size;
    }

    // Replaces the storage by one of at least `needed` bytes (as far as the
    // budget allows), with the waiting bytes moved to its start.
    void Grow(size_t needed)
    {
        const size_t wanted = NextSize(needed);
        const size_t extra = m_budget->Take(wanted - m_size, wanted - m_size);
        if (!extra)
            return;
        const size_t size = m_size + extra;
        std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
        for (size_t done = 0; done < m_used;)
        {
            size_t from = (m_head + done) % m_size;
            size_t run = std::min(m_used - done, m_size - from);
            std::memcpy(data.get() + done, m_data.get() + from, run);
            done += run;
        }
        m_data = std::move(data);
        m_size = size;
        m_head = 0;
    }

    mutable std::mutex m_mutex;
    const size_t m_capacity;
    std::shared_ptr<RingBudget> m_budget;
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;  // storage bytes
    size_t m_head = 0;
    size_t m_used = 0;
};

}  // namespace kvr

#endif
