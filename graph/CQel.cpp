// The unit object: construction from the engine, pin and picture re-reads,
// link list, hit tests, moves and bounds. Layout and drawing live in
// CQelLayout.cpp and CQelDraw.cpp.
#include "CQel.h"

#include "CNode.h"
#include "CNodeManager.h"
#include "CQelPicture.h"
#include "DrawingDocument.h"
#include "GraphArea.h"
#include "IDocumentPrompts.h"
#include "StringConv.h"

#include <algorithm>

namespace
{

// One error box per engine failure, never retried, asked of the document
// the engine belongs to: while that document reads a file, its boxes are
// merged and counted with the rest of the load's.
void ShowEngineFailure(KVR_HANDLE engine, const char* call)
{
    DrawingDocument::PromptsOf(engine).ShowError(wxString::FromUTF8(call) + " failed !!");
}

// A flat rectangle stands for nothing (a unit not laid out yet, say), and
// usually sits at the origin: it must not stretch the box out to (0, 0).
wxRect UniteRects(const wxRect& a, const wxRect& b)
{
    if (a.width == 0 || a.height == 0)
        return b;
    if (b.width == 0 || b.height == 0)
        return a;
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return wxRect(left, top, right - left, bottom - top);
}

// Touching edges are no overlap, and a flat rectangle overlaps nothing, so
// a unit not laid out yet is never caught by a rubber band.
bool Overlaps(const wxRect& a, const wxRect& b)
{
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
        return false;
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Removes a node from the registry, which takes it out of every connection
// list as well, then frees it.
void DestroyPinNode(CNode* node)
{
    CNodeManager::Instance()->Unregister(node);
    delete node;
}

}  // namespace

CQel::CQel(KVR_HANDLE engine, QEL_HANDLE unit, int32_t observerId, std::string path, int32_t x, int32_t y,
           std::string name)
    : CQelColor(),
      CDrawObject(DRAW_KIND_UNIT),
      m_engine(engine),
      m_unit(unit),
      m_observerId(observerId),
      m_pictureHeight(0),
      m_pictureWidth(0),
      m_type(0),
      m_scope(0),
      m_labelWidth(0),
      m_outputCount(0),
      m_inputCount(0),
      m_bodyPos(x, y),
      m_bodySize(10, 10),
      m_bodyRect(x, y, 0, 0),
      m_titlePos(x, y - 4),
      m_titleSize(10, 4),
      m_titleRect(x, y - 4, 0, 0),
      m_layoutValid(false),
      m_selected(false)
{
    QEL_INFO* info = nullptr;
    if (KVR_GetQelInfo(m_engine, m_unit, &info) < 0 || info == nullptr)
    {
        ShowEngineFailure(m_engine, "KVR_GetQelInfo");
        // Keep what the caller knows, so that saving the document does not
        // lose the unit's module path or its stored name.
        SetNameText(name);
        m_path = path;
        return;
    }
    SetNameText(name.empty() ? info->name : name);
    m_path = path;
    m_version = info->version;
    m_type = info->type;
    m_scope = info->scope;

    UpdatePins();
    ReadPicture();
}

CQel::~CQel()
{
    for (CNode* node : m_pinNodes)
        DestroyPinNode(node);
    m_pinNodes.clear();
    m_pinDirections.clear();
    m_pinNames.clear();
    m_pins.clear();
    // The links stay; they only stop naming this unit.
    for (CDrawObject* link : m_links)
        ForgetListing(link);
    m_links.clear();
    m_picture.reset();
}

// Defined here, beside the unit's link list that it keeps in step.
CDrawObject::~CDrawObject()
{
    if (m_watcher != nullptr)
        m_watcher->OnDrawObjectGone(*this);
    for (CQel* unit : m_listingUnits)
        unit->m_links.remove(this);
}

void CQel::ForgetListing(CDrawObject* link)
{
    std::vector<CQel*>& units = link->m_listingUnits;
    units.erase(std::remove(units.begin(), units.end(), this), units.end());
}

bool CQel::UpdatePins()
{
    KvLock lock(m_lock);
    m_inputCount = 0;
    m_outputCount = 0;

    uint16_t count = 0;
    if (KVR_GetQelPinCount(m_engine, m_unit, &count) < 0)
    {
        ShowEngineFailure(m_engine, "KVR_GetQelPinCount");
        return false;
    }

    // What the previous re-read saw. Links are to be connected again when a
    // pin is new since then, also when the counts came back as they were:
    // a pin that went and came again before this re-read is another pin,
    // and its link was broken with the one that went.
    PinDirectionMap seen;
    seen.swap(m_pinDirections);
    m_pinNames.clear();
    m_pins.clear();
    for (uint16_t index = 0; index < count; ++index)
    {
        IQelPin* pin = nullptr;
        if (KVR_QueryQelPinInterface(m_engine, m_unit, &pin, index) < 0 || pin == nullptr)
        {
            ShowEngineFailure(m_engine, "KVR_QueryQelPinInterface");
            return false;
        }
        AddPin(pin);
    }

    RemoveVanishedPinNodes();
    m_layoutValid = false;
    DrawingChanged();
    return std::any_of(m_pins.begin(), m_pins.end(), [&seen](IQelPin* pin) { return seen.count(pin) == 0; });
}

void CQel::AddPin(IQelPin* pin)
{
    int32_t direction = 0;
    std::string name;
    pin->GetDirection(&direction);
    pin->GetName(&name);
    if (direction == 0)
        ++m_inputCount;
    else
        ++m_outputCount;
    m_pinDirections.insert(std::make_pair(pin, direction));
    m_pinNames.insert(std::make_pair(pin, name));
    m_pins.push_back(pin);
}

void CQel::RemoveVanishedPinNodes()
{
    DrawingDocument* doc = DrawingDocument::OfEngine(m_engine);
    for (auto it = m_pinNodes.begin(); it != m_pinNodes.end();)
    {
        if (m_pinDirections.count((*it)->GetPin()) != 0)
        {
            ++it;
            continue;
        }
        if (doc != nullptr)
            doc->AnnouncePinNodeRemoving(*this, **it);
        DestroyPinNode(*it);
        it = m_pinNodes.erase(it);
    }
}

void CQel::UpdateFrameBitmap()
{
    KvLock lock(m_lock);
    ReadPicture();
}

void CQel::ReadPicture()
{
    const char* const* xpm = nullptr;
    const bool read = KVR_GetQelFrame(m_engine, m_unit, &xpm) >= 0;
    // Units of one module show the same text: it is decoded once for all,
    // so the same picture is the same object.
    std::shared_ptr<const CQelPicture> picture = read ? CQelPicture::Get(xpm) : nullptr;
    // A re-read that finds what is shown changes nothing drawn: a running
    // graph's notices of pictures that went and came back between two
    // reads would otherwise have each such unit drawn afresh.
    if (picture != m_picture)
    {
        m_picture = std::move(picture);
        m_pictureHeight = m_picture ? m_picture->GetHeight() : 0;
        m_pictureWidth = m_picture ? m_picture->GetWidth() : 0;
        DrawingChanged();
    }
    // After the change: the box runs an event loop that may paint.
    if (!read)
        ShowEngineFailure(m_engine, "KVR_GetQelFrame");
}

void CQel::SetName(std::string name)
{
    KvLock lock(m_lock);
    SetNameText(name);
    UpdatePins();
}

void CQel::SetNameText(const std::string& name)
{
    m_name = name;
    m_nameText = WxFromStd(name);
}

std::string CQel::GetName()
{
    KvLock lock(m_lock);
    return m_name;
}

std::string CQel::GetPath()
{
    return m_path;
}

bool CQel::AttachLink(IQelPin* pin, CDrawObject* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
        return true;
    if (FindPinNode(pin) == nullptr)
        return false;
    m_links.push_back(link);
    link->m_listingUnits.push_back(this);
    return true;
}

bool CQel::DetachLink(CDrawObject* link, IQelPin* pin)
{
    if (pin != nullptr && std::find(m_pins.begin(), m_pins.end(), pin) == m_pins.end())
        return false;
    auto it = std::find(m_links.begin(), m_links.end(), link);
    if (it == m_links.end())
        return false;
    m_links.erase(it);
    ForgetListing(link);
    return true;
}

CNode* CQel::FindPinNode(IQelPin* pin)
{
    for (CNode* node : m_pinNodes)
        if (node->GetPin() == pin)
            return node;
    return nullptr;
}

void CQel::UpdatePinCounters()
{
    for (CNode* node : m_pinNodes)
        node->UpdateCounter();
}

bool CQel::HitTest(wxPoint point)
{
    return m_bodyRect.Contains(point) || m_titleRect.Contains(point);
}

void CQel::SetSelected(bool selected)
{
    m_selected = selected;
}

bool CQel::Intersects(const wxRect& rect)
{
    return Overlaps(rect, m_bodyRect) || Overlaps(rect, m_titleRect);
}

bool CQel::CanMoveBy(int32_t dx, int32_t dy) const
{
    // 64-bit sums: a huge delta must be refused, not wrap into the area.
    const int64_t x = m_bodyRect.x, y = m_bodyRect.y;
    const int64_t w = m_bodyRect.width, h = m_bodyRect.height;
    return !(x + w - 1 + dx > GRAPH_AREA_WIDTH || y + h - 1 + dy > GRAPH_AREA_HEIGHT || x + dx < 0 || y + dy < 0);
}

void CQel::MoveBy(int32_t dx, int32_t dy)
{
    if (!CanMoveBy(dx, dy))
        return;
    m_bodyRect.Offset(dx, dy);
    m_titleRect.Offset(dx, dy);
    CNodeManager* registry = CNodeManager::Instance();
    for (CNode* node : m_pinNodes)
        registry->MoveNode(node, node->GetPosition() + wxPoint(dx, dy));
    DrawingChanged();
}

wxRect CQel::GetBoundingRect()
{
    wxRect bounds = UniteRects(m_bodyRect, m_titleRect);
    for (CDrawObject* link : m_links)
        bounds = UniteRects(bounds, link->GetBoundingRect());
    return bounds;
}

void CQel::SetReroute(bool reroute)
{
    for (CDrawObject* link : m_links)
        link->SetReroute(reroute);
}
