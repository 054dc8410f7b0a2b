// The document's engine instance and its units: construction, release,
// look-ups and the removal of one or all units. Links are in
// DrawingDocumentLinks.cpp, the file format in DrawingDocumentFile.cpp.
#include "DrawingDocument.h"

#include "CQel.h"
#include "CQelLine.h"
#include "IDocumentHost.h"
#include "IDocumentPrompts.h"
#include "MessageText.h"
#include "ParamTypes.h"

#include <mutex>
#include <unordered_map>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(DrawingDocument, wxDocument);

namespace
{

// Every document by its engine instance, which is its own for its whole
// life: a unit object knows only its engine.
std::mutex g_documentsLock;
std::unordered_map<KVR_HANDLE, DrawingDocument*>& DocumentsByEngine()
{
    static std::unordered_map<KVR_HANDLE, DrawingDocument*> documents;
    return documents;
}

}  // namespace

DrawingDocument* DrawingDocument::OfEngine(KVR_HANDLE engine)
{
    std::lock_guard<std::mutex> lock(g_documentsLock);
    auto found = engine != nullptr ? DocumentsByEngine().find(engine) : DocumentsByEngine().end();
    return found != DocumentsByEngine().end() ? found->second : nullptr;
}

IDocumentPrompts& DrawingDocument::PromptsOf(KVR_HANDLE engine)
{
    DrawingDocument* doc = OfEngine(engine);
    return doc != nullptr ? doc->GetPrompts() : IDocumentPrompts::Default();
}

DrawingDocument::DrawingDocument()
    : wxDocument(nullptr), m_engine(nullptr), m_prompts(&IDocumentPrompts::Default()), m_lastLoad(kvdoc::LOAD_COMPLETE)
{
    if (KVR_CreateKelvanor(&m_engine) < 0)
    {
        m_engine = nullptr;
        ShowError("CreateKelvanor failed !!");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_documentsLock);
        DocumentsByEngine()[m_engine] = this;
    }
    FillParamTypeSizes();
}

wxString DrawingDocument::GetUserReadableName() const
{
    return DisplayableText(wxDocument::GetUserReadableName());
}

DrawingDocument::~DrawingDocument()
{
    // The view deletes the objects when it closes. A document that never
    // had a view, or whose open failed, still holds them: their nodes are
    // in the process-wide registry and must not outlive the document.
    if (!m_units.empty() || !m_links.empty())
        DeleteAllUnits();
    if (m_engine != nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(g_documentsLock);
            DocumentsByEngine().erase(m_engine);
        }
        if (KVR_ReleaseKelvanor(m_engine) < 0)
            ShowError("KVR_ReleaseKelvanor failed !!");
        m_engine = nullptr;
    }
}

void DrawingDocument::SetPrompts(IDocumentPrompts* prompts)
{
    m_prompts = prompts != nullptr ? prompts : &IDocumentPrompts::Default();
}

void DrawingDocument::ShowError(const wxString& text)
{
    m_prompts->ShowError(text);
}

CQel* DrawingDocument::FindUnit(QEL_HANDLE unit)
{
    return m_units.Find(unit);
}

QEL_HANDLE DrawingDocument::HitTestUnit(wxPoint point, const CDrawObject* onTop)
{
    KvLock lock(m_lock);
    // From the last drawn down; `onTop` is only compared, never read.
    QEL_HANDLE top = 0;
    for (UnitMap::reverse_iterator it = m_units.rbegin(); it != m_units.rend(); ++it)
    {
        CQel* unit = it->second;
        if (unit == nullptr || !unit->HitTest(point))
            continue;
        if (onTop == nullptr || static_cast<const CDrawObject*>(unit) == onTop)
            return it->first;
        if (top == 0)
            top = it->first;
    }
    return top;
}

void DrawingDocument::GetUnitStateText(QEL_HANDLE unit, std::string& text)
{
    int32_t state = 0;
    if (KVR_GetQelState(m_engine, unit, &state) < 0)
    {
        ShowError("KVR_GetQelState failed !!");
        return;
    }
    KVR_GetConstToString(KVR_CONST_STATE, state, &text);
}

void DrawingDocument::StopUnit(QEL_HANDLE unit)
{
    if (KVR_StopQel(m_engine, unit) < 0)
        ShowError("KVR_StopQel failed !!");
}

void DrawingDocument::DisplayUnitPropertyPage(QEL_HANDLE unit, wxWindow* parent)
{
    if (KVR_DisplayQelPropertyPage(m_engine, unit, parent) < 0)
        ShowError("KVR_DisplayQelPropertyPage failed !!");
}

void DrawingDocument::InsertUnit(CQel* unit)
{
    KvLock lock(m_lock);
    const QEL_HANDLE handle = unit->GetUnit();
    CQel* const previous = m_units.Find(handle);
    if (previous != nullptr)
        m_unitsByObserver.erase(previous->GetObserverId());
    // The same object inserted again stays; another one replaces it.
    if (previous != unit)
        m_units.Set(handle, std::unique_ptr<CQel>(unit));
    // Units loaded without a view have no observer.
    if (unit->GetObserverId() != 0)
        m_unitsByObserver[unit->GetObserverId()] = unit;
}

CQel* DrawingDocument::FindUnitByObserver(int32_t observerId) const
{
    auto found = m_unitsByObserver.find(observerId);
    return found == m_unitsByObserver.end() ? nullptr : found->second;
}

std::vector<IDocumentHost*> DrawingDocument::GetHosts()
{
    std::vector<IDocumentHost*> hosts;
    for (wxObject* object : GetViews())
        if (IDocumentHost* host = dynamic_cast<IDocumentHost*>(object))
            hosts.push_back(host);
    return hosts;
}

void DrawingDocument::AnnouncePinNodeRemoving(CQel& unit, CNode& pin)
{
    for (IDocumentHost* host : GetHosts())
        host->OnPinNodeRemoving(unit, pin);
}

void DrawingDocument::RemoveUnit(QEL_HANDLE handle)
{
    CQel* unit = FindUnit(handle);
    if (unit == nullptr)
        return;
    // Before any box below runs an event loop that paints.
    for (IDocumentHost* host : GetHosts())
        host->OnUnitRemoving(*unit);
    const int32_t observerId = unit->GetObserverId();
    const CQel::LinkList links = unit->GetLinks();

    {
        KvLock lock(m_lock);
        for (CDrawObject* link : links)
            RemoveLink(static_cast<CQelLine*>(link), false);
    }

    // Without the lock: the detach waits for running notifications, which
    // take the lock themselves.
    if (m_engine != nullptr)
    {
        // A unit loaded without a view has no observer to detach.
        if (observerId != 0)
            KVR_DetachQelObserver(m_engine, observerId);
        if (KVR_RemoveQel(m_engine, handle) < 0)
            ShowError("KVR_RemoveQel failed !!");
    }

    KvLock lock(m_lock);
    m_unitsByObserver.erase(observerId);
    m_units.Erase(handle);
}

void DrawingDocument::DeleteAllUnits()
{
    for (IDocumentHost* host : GetHosts())
        host->OnAllRemoving();
    // Observers first, so that no notification can reach a unit object
    // that is about to go.
    for (const UnitMap::value_type& entry : m_units)
    {
        const int32_t observerId = entry.second != nullptr ? entry.second->GetObserverId() : 0;
        if (observerId != 0 && KVR_DetachQelObserver(m_engine, observerId) < 0)
            ShowError("KVR_DetachQelObserver failed !!");
    }

    std::vector<QEL_HANDLE> removed;
    {
        KvLock lock(m_lock);
        removed.reserve(m_units.size());
        for (const UnitMap::value_type& entry : m_units)
            removed.push_back(entry.first);
        m_unitsByObserver.clear();
        m_units.Clear();
    }

    if (m_engine != nullptr)
        for (QEL_HANDLE handle : removed)
            if (KVR_RemoveQel(m_engine, handle) < 0)
                ShowError("KVR_RemoveQel failed !!");

    KvLock lock(m_lock);
    m_links.Clear();
}
