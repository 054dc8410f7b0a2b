// An ordered map that owns the objects it maps to. Walking it gives
// (key, object pointer) pairs in ascending key order, as a map of raw
// pointers would; only the map deletes the objects.
#ifndef KELVANOR_GRAPH_OWNINGMAP_H
#define KELVANOR_GRAPH_OWNINGMAP_H

#include "OwningIterator.h"
#include "PooledContainers.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

template <typename Key, typename T>
class OwningMap
{
    typedef blockpool::Map<Key, std::unique_ptr<T>> Storage;

public:
    typedef std::pair<const Key, T*> value_type;

    struct ReadEntry
    {
        value_type operator()(const typename Storage::value_type& entry) const
        {
            return value_type(entry.first, entry.second.get());
        }
    };
    typedef OwningIterator<typename Storage::const_iterator, ReadEntry> iterator;
    typedef iterator const_iterator;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef reverse_iterator const_reverse_iterator;

    OwningMap() = default;
    OwningMap(const OwningMap&) = delete;
    OwningMap& operator=(const OwningMap&) = delete;
    ~OwningMap() { Clear(); }

    iterator begin() const { return iterator(m_items.begin()); }
    iterator end() const { return iterator(m_items.end()); }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }
    iterator find(const Key& key) const { return iterator(m_items.find(key)); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    // The object under the key, or null.
    T* Find(const Key& key) const
    {
        auto found = m_items.find(key);
        return found == m_items.end() ? nullptr : found->second.get();
    }
    // Puts the object under the key; what was there before goes.
    void Set(const Key& key, std::unique_ptr<T> object) { m_items[key] = std::move(object); }
    // Takes the key's entry out and deletes its object.
    void Erase(const Key& key)
    {
        auto found = m_items.find(key);
        if (found == m_items.end())
            return;
        // Out of the map before it is deleted: nothing finds an object
        // while it goes.
        std::unique_ptr<T> doomed = std::move(found->second);
        m_items.erase(found);
    }
    // Empties the map, then deletes the objects in ascending key order.
    void Clear()
    {
        Storage doomed;
        doomed.swap(m_items);
        for (auto& entry : doomed)
            entry.second.reset();
    }

private:
    Storage m_items;
};

#endif
