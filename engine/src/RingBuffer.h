// Byte ring between an output pin and the input pin connected to it. One
// writer (the output unit's process) and one reader (the input unit's), on
// different worker threads; the ring's own mutex is never held while a unit
// hook or an observer runs.
#ifndef KELVANOR_ENGINE_RINGBUFFER_H
#define KELVANOR_ENGINE_RINGBUFFER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kvr
{

class RingBuffer
{
public:
    explicit RingBuffer(size_t capacity) : m_data(capacity) {}

    uint32_t Readable() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32_t>(m_used);
    }

    uint32_t Writable() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<uint32_t>(m_data.size() - m_used);
    }

    // Copies as much as fits; returns the bytes written.
    uint32_t Write(const void* source, uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = std::min<size_t>(size, m_data.size() - m_used);
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        size_t tail = (m_head + m_used) % m_data.size();
        for (size_t done = 0; done < count;)
        {
            size_t run = std::min(count - done, m_data.size() - tail);
            std::copy(bytes + done, bytes + done + run, m_data.begin() + tail);
            done += run;
            tail = (tail + run) % m_data.size();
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
            size_t run = std::min(count - done, m_data.size() - m_head);
            std::copy(m_data.begin() + m_head, m_data.begin() + m_head + run, bytes + done);
            done += run;
            m_head = (m_head + run) % m_data.size();
        }
        m_used -= count;
        return static_cast<uint32_t>(count);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_data;
    size_t m_head = 0;
    size_t m_used = 0;
};

}  // namespace kvr

#endif
