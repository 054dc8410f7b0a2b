// A list that owns the objects it holds. Walking it gives the object
// pointers in list order, as a list of raw pointers would; only the list
// deletes the objects.
#ifndef KELVANOR_GRAPH_OWNINGLIST_H
#define KELVANOR_GRAPH_OWNINGLIST_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>

template <typename T>
class OwningList
{
    typedef std::list<std::unique_ptr<T>> Storage;

public:
    class iterator
    {
    public:
        typedef std::bidirectional_iterator_tag iterator_category;
        typedef T* value_type;
        typedef std::ptrdiff_t difference_type;
        typedef T* reference;
        typedef T* const* pointer;

        iterator() = default;
        explicit iterator(typename Storage::const_iterator base) : m_base(base) {}

        T* operator*() const { return m_base->get(); }
        iterator& operator++()
        {
            ++m_base;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_base;
            return before;
        }
        iterator& operator--()
        {
            --m_base;
            return *this;
        }
        iterator operator--(int)
        {
            iterator before = *this;
            --m_base;
            return before;
        }
        bool operator==(const iterator& other) const { return m_base == other.m_base; }
        bool operator!=(const iterator& other) const { return m_base != other.m_base; }

    private:
        friend class OwningList;
        typename Storage::const_iterator m_base;
    };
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
        const typename Storage::iterator item = m_items.erase(place.m_base, place.m_base);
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
