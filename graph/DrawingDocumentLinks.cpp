// The document's links: creation, hit tests, attaching ends to pins,
// connecting and disconnecting the two pins in the engine, removal.
#include "DrawingDocument.h"

#include "CNode.h"
#include "CNodeManager.h"
#include "CQel.h"
#include "CQelLine.h"
#include "IDocumentHost.h"
#include "IDocumentPrompts.h"
#include "StringConv.h"

#include <algorithm>
#include <vector>
#include <wx/arrstr.h>

namespace
{

struct CommonType
{
    QEL_MEDIA_TYPE type;
    wxString label;
};

wxString MediaTypeLabel(const QEL_MEDIA_TYPE& type)
{
    std::string mainText;
    std::string subText;
    KVR_GetConstToString(KVR_CONST_MAIN_MEDIA, type.mainType, &mainText);
    KVR_GetConstToString(KVR_CONST_SUB_MEDIA, type.subType, &subText);
    return WxFromStd(mainText) + WxFromStd(subText);
}

CNode* NewLinkEnd(wxPoint point)
{
    CNode* end = new CNode(point, NODE_TYPE_LINK, nullptr, "");
    end->SetLinkEnd();
    return end;
}

}  // namespace

CNode* DrawingDocument::AddLink(wxPoint point, CQelLine** link)
{
    CNode* start = NewLinkEnd(point);
    CNode* end = NewLinkEnd(point);
    // The engine handle names the document in the registry, so the ends
    // only ever attach to this document's pins.
    CQelLine* line = new CQelLine(start, end, m_engine);
    m_links.push_back(std::unique_ptr<CQelLine>(line));
    CNodeManager::Instance()->Relink(start);
    if (link != nullptr)
        *link = line;
    return end;
}

void DrawingDocument::AppendLink(CQelLine* link)
{
    KvLock lock(m_lock);
    m_links.push_back(std::unique_ptr<CQelLine>(link));
}

CQelLine* DrawingDocument::HitTestLink(wxPoint point, const CDrawObject* onTop)
{
    KvLock lock(m_lock);
    // From the last drawn down; `onTop` is only compared, never read.
    CQelLine* top = nullptr;
    for (LinkList::reverse_iterator it = m_links.rbegin(); it != m_links.rend(); ++it)
    {
        CQelLine* link = *it;
        if (!link->HitTest(point))
            continue;
        if (onTop == nullptr || static_cast<const CDrawObject*>(link) == onTop)
            return link;
        if (top == nullptr)
            top = link;
    }
    return top;
}

CNode* DrawingDocument::HitTestLinkNode(wxPoint point, CQelLine** link)
{
    // Ends and handles of later links are drawn over those of earlier ones.
    for (LinkList::reverse_iterator it = m_links.rbegin(); it != m_links.rend(); ++it)
    {
        CQelLine* candidate = *it;
        CNode* node = nullptr;
        if (candidate->HitTestNode(point, &node))
        {
            if (link != nullptr)
                *link = candidate;
            return node;
        }
    }
    return nullptr;
}

bool DrawingDocument::AttachLinkEnd(CNode* node)
{
    if (node == nullptr || !node->IsLinkEnd())
        return true;
    return CNodeManager::Instance()->Relink(node);
}

CQel* DrawingDocument::FindPinOwner(CQelLine* link, IQelPin* pin)
{
    // The pins a link is told about are those at its ends: their pin nodes
    // name their unit.
    CNodeManager* registry = CNodeManager::Instance();
    for (CNode* end : {link->GetNodes().front(), link->GetNodes().back()})
    {
        CNode* pinNode = registry->GetConnectedNode(end);
        CQel* unit = pinNode != nullptr && pinNode->GetPin() == pin ? pinNode->GetUnit() : nullptr;
        if (unit != nullptr && FindUnit(unit->GetUnit()) == unit)
            return unit;
    }
    // Any other pin: the unit of this document with a node for it.
    for (const UnitMap::value_type& entry : m_units)
        if (entry.second->FindPinNode(pin) != nullptr)
            return entry.second;
    return nullptr;
}

void DrawingDocument::NotifyUnitsOfLink(CQelLine* link, IQelPin* pinA, IQelPin* pinB)
{
    KvLock lock(m_lock);
    // Only the units owning the two pins can list the link.
    if (pinB != nullptr)
        if (CQel* unit = FindPinOwner(link, pinB))
            unit->AttachLink(pinB, link);
    if (pinA != nullptr)
        if (CQel* unit = FindPinOwner(link, pinA))
            unit->AttachLink(pinA, link);
}

void DrawingDocument::DetachLinkFromUnits(CQelLine* link, IQelPin* pin)
{
    KvLock lock(m_lock);
    // Only the units that list the link can forget it (a copy: detaching
    // changes the list).
    const std::vector<CQel*> listing = link->GetListingUnits();
    for (CQel* unit : listing)
        if (FindUnit(unit->GetUnit()) == unit)
            unit->DetachLink(link, pin);
}

DrawingDocument::MediaTypeMap DrawingDocument::ReadMediaTypes(IQelPin* pin)
{
    MediaTypeMap types;
    uint16_t count = 0;
    if (pin->GetMediaTypeCount(&count) < 0)
        return types;
    for (uint16_t index = 0; index < count; ++index)
    {
        QEL_MEDIA_TYPE type = {0, 0};
        if (pin->GetMediaType(index, &type) >= 0)
            types.insert(std::make_pair(type.subType, type.mainType));
    }
    return types;
}

bool DrawingDocument::ConnectSucceeded(KVR_STATUS status)
{
    if (status == 0)
        return true;
    ShowError(wxString::Format("Cannot connect QelPins, hr=%d", static_cast<int>(status)));
    return false;
}

bool DrawingDocument::ConnectByCommonType(IQelPin* input, IQelPin* other)
{
    const MediaTypeMap inputTypes = ReadMediaTypes(input);
    const MediaTypeMap otherTypes = ReadMediaTypes(other);
    std::vector<CommonType> common;
    for (const MediaTypeMap::value_type& entry : inputTypes)
    {
        MediaTypeMap::const_iterator match = otherTypes.find(entry.first);
        if (match == otherTypes.end() || match->second != entry.second)
            continue;
        const QEL_MEDIA_TYPE type = {entry.second, entry.first};
        common.push_back(CommonType{type, MediaTypeLabel(type)});
    }

    if (common.size() <= 1)
        return ConnectSucceeded(KVR_ConnectQelPin(m_engine, input, other));

    wxArrayString labels;
    for (const CommonType& entry : common)
        labels.Add(entry.label);
    const int chosen = m_prompts->ChooseMediaType(labels);
    if (chosen < 0 || static_cast<size_t>(chosen) >= common.size())
        return false;
    return ConnectSucceeded(KVR_ConnectQelPinEx(m_engine, input, other, common[chosen].type));
}

bool DrawingDocument::ConnectLink(CQelLine* link, const QEL_MEDIA_TYPE* mediaType)
{
    if (link->IsConnected())
        return true;
    IQelPin* first = link->GetFirstPin();
    IQelPin* last = link->GetLastPin();
    if (first == nullptr || last == nullptr)
    {
        // A loose end connects nothing; the unit at the other end still
        // lists the link, so that it follows the unit.
        NotifyUnitsOfLink(link, last, first);
        return true;
    }

    IQelPin* pinA = nullptr;
    IQelPin* pinB = nullptr;
    if (mediaType != nullptr)
    {
        if (!ConnectSucceeded(KVR_ConnectQelPinEx(m_engine, last, first, *mediaType)))
            return false;
        pinA = last;
        pinB = first;
    }
    else
    {
        int32_t direction = 0;
        first->GetDirection(&direction);
        pinA = direction == QEL_PIN_INPUT ? first : last;
        pinB = pinA == first ? last : first;
        if (!ConnectByCommonType(pinA, pinB))
            return false;
    }
    link->SetConnected(true);
    NotifyUnitsOfLink(link, pinA, pinB);
    return true;
}

bool DrawingDocument::DisconnectPin(CQelLine* link, IQelPin* pin)
{
    DetachLinkFromUnits(link, pin);
    int32_t state = 0;
    if (pin->GetState(&state) >= 0 && state == QEL_PIN_CONNECTED && KVR_DisconnectQelPin(m_engine, pin) < 0)
    {
        ShowError("KVR_DisconnectQelPin failed !!");
        return false;
    }
    return true;
}

void DrawingDocument::DisconnectLink(CQelLine* link)
{
    if (!link->IsConnected())
        return;
    IQelPin* first = link->GetFirstPin();
    IQelPin* last = link->GetLastPin();
    if (first != nullptr && !DisconnectPin(link, first))
        return;
    if (last != nullptr && !DisconnectPin(link, last))
        return;
    link->SetConnected(false);
}

void DrawingDocument::RemoveLink(CQelLine* link, bool takeLock)
{
    KvLock lock(m_lock, boost::defer_lock);
    if (takeLock)
        lock.lock();
    // Before a failure box below runs an event loop that paints.
    for (IDocumentHost* host : GetHosts())
        host->OnLinkRemoving(*link);
    DetachLinkFromUnits(link, nullptr);
    const LinkList::iterator it = m_links.Find(link);
    if (it != m_links.end())
    {
        DisconnectLink(link);
        m_links.Erase(it);
    }
}
