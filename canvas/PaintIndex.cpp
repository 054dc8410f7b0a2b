#include "PaintIndex.h"

#include "PaintGeometry.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"

#include <algorithm>

PaintIndex::PaintIndex(PaintExtents& extents)
    : m_extents(extents), m_nextLinkOrder(0), m_fontGeneration(extents.GetFontGeneration())
{
}

void PaintIndex::Update(DrawingDocument& doc)
{
    if (m_fontGeneration != m_extents.GetFontGeneration())
    {
        // Every name measure may have changed.
        m_fontGeneration = m_extents.GetFontGeneration();
        m_units.MarkAllChanged();
    }
    TakeInNewUnits(doc);
    TakeInNewLinks(doc);
    // Units first: laying a unit out moves its pin nodes, and with them the
    // ends of the links attached there.
    PlaceChangedUnits();
    PlaceChangedLinks();
}

void PaintIndex::TakeInNewUnits(DrawingDocument& doc)
{
    DrawingDocument::UnitMap& units = doc.GetUnits();
    if (m_units.GetCount() == units.size())
        return;
    // New units have the highest handles: they end the map.
    for (auto it = units.rbegin(); it != units.rend() && !m_units.Contains(*it->second); ++it)
        m_units.Add(*it->second, it->first);
    if (m_units.GetCount() == units.size())
        return;
    for (const auto& entry : units)
        m_units.Add(*entry.second, entry.first);
}

void PaintIndex::TakeInNewLinks(DrawingDocument& doc)
{
    DrawingDocument::LinkList& links = doc.GetLinks();
    if (m_links.GetCount() == links.size())
        return;
    // New links were appended: they end the list, in the order to draw.
    auto first = links.end();
    while (first != links.begin() && !m_links.Contains(**std::prev(first)))
        --first;
    for (auto it = first; it != links.end(); ++it)
        m_links.Add(**it, m_nextLinkOrder++);
    if (m_links.GetCount() == links.size())
        return;
    // A link in the middle of the list that was never seen: number them
    // all again, in list order.
    for (CQelLine* link : links)
    {
        m_links.Add(*link, 0);
        m_links.SetOrder(*link, m_nextLinkOrder++);
    }
}

void PaintIndex::PlaceChangedUnits()
{
    // Laying out marks a unit changed again: placed in the next round.
    m_changedUnits.clear();
    for (m_units.TakeChanged(m_changed); !m_changed.empty(); m_units.TakeChanged(m_changed))
    {
        m_pendingLayout.clear();
        for (CDrawObject* object : m_changed)
        {
            CQel* unit = static_cast<CQel*>(object);
            m_changedUnits.push_back(unit->GetUnit());
            if (!unit->IsLayoutValid())
                m_pendingLayout.push_back(unit);
            else
                m_units.Place(*unit, m_extents.UnitIndexArea(*unit));
        }
        // The order of a full drawing: new pin nodes register in it.
        std::sort(m_pendingLayout.begin(), m_pendingLayout.end(),
                  [](CQel* a, CQel* b) { return a->GetUnit() < b->GetUnit(); });
        for (CQel* unit : m_pendingLayout)
            unit->UpdateLayout();
    }
}

void PaintIndex::PlaceChangedLinks()
{
    m_links.TakeChanged(m_changed);
    for (CDrawObject* object : m_changed)
    {
        CQelLine* link = static_cast<CQelLine*>(object);
        m_links.Place(*link, m_extents.LinkExtent(*link));
    }
}

void PaintIndex::Collect(const wxRect& visible, CNode* hoverPin, std::vector<CQel*>& units,
                         std::vector<CQelLine*>& links)
{
    units.clear();
    links.clear();
    // A hovered pin's label reaches out of its unit's area: that unit is
    // sought where the pin is.
    wxRect areas[2] = {visible, wxRect()};
    size_t count = 1;
    if (hoverPin != nullptr && hoverPin->IsHighlighted())
        areas[count++] = wxRect(hoverPin->GetPosition(), wxSize(1, 1));
    m_units.Query(areas, count, m_found);
    // Most units found lie wholly inside the visible part, and their extent
    // meets it whatever it is.
    const bool areaHoldsExtent = m_extents.IndexAreaHoldsExtent();
    for (CDrawObject* object : m_found)
    {
        CQel* unit = static_cast<CQel*>(object);
        if ((areaHoldsExtent && visible.Contains(m_units.GetArea(*unit))) ||
            m_extents.UnitExtent(*unit).Intersects(visible))
            units.push_back(unit);
    }
    // A link is placed by its extent itself, as it was at the start of
    // this paint: what the grid answers is what meets the visible part.
    m_links.Query(areas, 1, m_found);
    for (CDrawObject* object : m_found)
        links.push_back(static_cast<CQelLine*>(object));
}
