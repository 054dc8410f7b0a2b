// The selected units and links of one canvas, the most recently added last,
// kept in step with the objects' own selection marks. The document owns the
// objects; the selection only names them.
#ifndef KELVANOR_CANVAS_CANVASSELECTION_H
#define KELVANOR_CANVAS_CANVASSELECTION_H

#include <cstddef>
#include <unordered_set>
#include <vector>

class CDrawObject;

class CanvasSelection
{
public:
    typedef std::vector<CDrawObject*>::const_iterator const_iterator;

    // Appends an object not yet selected and marks it; false, with nothing
    // changed, when it is selected already.
    bool Add(CDrawObject* object);
    // Takes an object out and clears its mark.
    void Remove(CDrawObject* object);
    // Takes out an object about to be deleted: it is compared, never read.
    void Forget(const CDrawObject* object);
    bool Contains(const CDrawObject* object) const;
    // Clears every mark, then the list.
    void Clear();
    // Empties the list without touching the objects (the graph goes, or the
    // objects are deleted).
    void ForgetAll();
    // Marks every selected object again (a press may have cleared a mark).
    void MarkAll();

    // The most recently added object, drawn over all others; null when
    // none.
    CDrawObject* Last() const { return m_order.empty() ? nullptr : m_order.back(); }
    bool IsEmpty() const { return m_order.empty(); }
    size_t GetCount() const { return m_order.size(); }
    const_iterator begin() const { return m_order.begin(); }
    const_iterator end() const { return m_order.end(); }

private:
    std::vector<CDrawObject*> m_order;
    // Membership by set: a band over a large graph selects many objects.
    std::unordered_set<const CDrawObject*> m_members;
};

#endif
