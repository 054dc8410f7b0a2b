// A list that owns the objects it holds. Walking it gives the object
// pointers in list order, as a list of raw pointers would; only the list
// deletes the objects.
#ifndef KELVANOR_GRAPH_OWNINGLIST_H
#define KELVANOR_GRAPH_OWNINGLIST_H

#include "OwningIterator.h"
#include "PooledContainers.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>

template <typename T>
class OwningList
{
    typedef blockpool::List<std::unique_ptr<T>> Storage;

public:
    struct ReadEntry
    {
        T* operator()(const std::unique_ptr<T>& item) const { return item.get(); }
    };
    typedef OwningIterator<typename Storage::const_iterator, ReadEntry> iterator;
    typedef iterator const_iterator;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef reverse_iterator const_reverse_iterator;

    OwningList() = default;
    OwningList(const OwningList&) = delete;
    OwningList& operator=(const OwningList&) = delete;
    ~OwningList() { Clear(); }

    iterator begin() const { return iterator(m_items.begin()); }
    iterator end() const { return iterator(m_items.end()); }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    T* front() const { return m_items.front().get(); }
    T* back() const { return m_items.back().get(); }

    void push_back(std::unique_ptr<T> object) { m_items.push_back(std::move(object)); }
    // The object's place, or end().
    iterator Find(const T* object) const
    {
        return iterator(std::find_if(m_items.begin(), m_items.end(),
                                     [object](const std::unique_ptr<T>& item) { return item.get() == object; }));
    }
    // Takes the entry out and deletes its object.
    void Erase(iterator place)
    {
        // Out of the list before it is deleted: nothing finds an object
        // while it goes.
        const typename Storage::iterator item = m_items.erase(place.GetBase(), place.GetBase());
        std::unique_ptr<T> doomed = std::move(*item);
        m_items.erase(item);
    }
    // Empties the list, then deletes the objects in list order.
    void Clear()
    {
        Storage doomed;
        doomed.swap(m_items);
        for (auto& item : doomed)
            item.reset();
    }

private:
    Storage m_items;
};

#endif
