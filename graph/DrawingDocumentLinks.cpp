// The document's links: creation, hit tests, attaching ends to pins,
// connecting and disconnecting the two pins in the engine, removal.
#include "DrawingDocument.h"

#include "CNode.h"
#include "CNodeManager.h"
#include "CQel.h"
#include "CQelLine.h"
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
    m_links.push_back(line);
    CNodeManager::Instance()->Relink(start);
    if (link != nullptr)
        *link = line;
    return end;
}

void DrawingDocument::AppendLink(CQelLine* link)
{
    KvLock lock(m_lock);
    m_links.push_back(link);
}

CQelLine* DrawingDocument::HitTestLink(wxPoint point)
{
    KvLock lock(m_lock);
    for (CQelLine* link : m_links)
        if (link->HitTest(point))
            return link;
    return nullptr;
}

CNode* DrawingDocument::HitTestLinkNode(wxPoint point, CQelLine** link)
{
    for (CQelLine* candidate : m_links)
    {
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

void DrawingDocument::NotifyUnitsOfLink(CQelLine* link, IQelPin* pinA, IQelPin* pinB)
{
    KvLock lock(m_lock);
    for (const UnitMap::value_type& entry : m_units)
    {
        if (pinB != nullptr)
            entry.second->AttachLink(pinB, link);
        if (pinA != nullptr)
            entry.second->AttachLink(pinA, link);
    }
}

void DrawingDocument::DetachLinkFromUnits(CQelLine* link, IQelPin* pin)
{
    KvLock lock(m_lock);
    for (const UnitMap::value_type& entry : m_units)
        entry.second->DetachLink(link, pin);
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
    DetachLinkFromUnits(link, nullptr);
    LinkList::iterator it = std::find(m_links.begin(), m_links.end(), link);
    if (it != m_links.end())
    {
        DisconnectLink(link);
        delete link;
        m_links.erase(it);
    }
}
