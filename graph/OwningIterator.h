// The iterator of the owning containers: it walks the container's own
// entries (unique_ptrs) and gives what `Read` makes of each, so that a walk
// sees plain pointers and never the ownership.
#ifndef KELVANOR_GRAPH_OWNINGITERATOR_H
#define KELVANOR_GRAPH_OWNINGITERATOR_H

#include <cstddef>
#include <iterator>
#include <utility>

template <typename Base, typename Read>
class OwningIterator
{
public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef decltype(Read()(*std::declval<Base>())) value_type;
    typedef std::ptrdiff_t difference_type;
    // The values are made as they are read.
    typedef value_type reference;
    struct pointer
    {
        value_type value;
        const value_type* operator->() const { return &value; }
    };

    OwningIterator() = default;
    explicit OwningIterator(Base base) : m_base(base) {}

    value_type operator*() const { return Read()(*m_base); }
    pointer operator->() const { return pointer{**this}; }
    OwningIterator& operator++()
    {
        ++m_base;
        return *this;
    }
    OwningIterator operator++(int)
    {
        OwningIterator before = *this;
        ++m_base;
        return before;
    }
    OwningIterator& operator--()
    {
        --m_base;
        return *this;
    }
    OwningIterator operator--(int)
    {
        OwningIterator before = *this;
        --m_base;
        return before;
    }
    bool operator==(const OwningIterator& other) const { return m_base == other.m_base; }
    bool operator!=(const OwningIterator& other) const { return m_base != other.m_base; }

    // The container's own entry.
    const Base& GetBase() const { return m_base; }

private:
    Base m_base;
};

#endif
