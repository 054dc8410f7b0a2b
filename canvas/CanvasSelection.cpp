/*
 * Keeps the ordered list and the membership set in step with each object's selection mark: Add and
 * Remove change both and the mark, while Forget and ForgetAll change only the list and never touch
 * the objects.
 */
#include "CanvasSelection.h"

#include "graph/CDrawObject.h"

#include <algorithm>

bool CanvasSelection::Add(CDrawObject* object)
{
    // The set rejects a duplicate before the vector grows, so each object appears once in m_order.
    if (!m_members.insert(object).second)
        return false;
    m_order.push_back(object);
    object->SetSelected(true);
    return true;
}

void CanvasSelection::Remove(CDrawObject* object)
{
    Forget(object);
    object->SetSelected(false);
}

void CanvasSelection::Forget(const CDrawObject* object)
{
    if (m_members.erase(object) == 0)
        return;
    // The set and the vector hold the same objects, so once the set's erase succeeds, find lands
    // on the object.
    m_order.erase(std::find(m_order.begin(), m_order.end(), object));
}

bool CanvasSelection::Contains(const CDrawObject* object) const
{
    return m_members.count(object) != 0;
}

void CanvasSelection::Clear()
{
    for (CDrawObject* object : m_order)
        object->SetSelected(false);
    ForgetAll();
}

void CanvasSelection::ForgetAll()
{
    m_order.clear();
    m_members.clear();
}

void CanvasSelection::MarkAll()
{
    for (CDrawObject* object : m_order)
        object->SetSelected(true);
}
