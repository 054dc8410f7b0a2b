// One open graph: its own engine instance for its whole life, its units by
// handle, its links in creation or load order, and its recursive lock.
#ifndef KELVANOR_GRAPH_DRAWINGDOCUMENT_H
#define KELVANOR_GRAPH_DRAWINGDOCUMENT_H

#include "DocumentFormat.h"
#include "Lock.h"
#include "OwningList.h"
#include "OwningMap.h"
#include "PooledContainers.h"

#include "../engine/kvr.h"

#include <string>
#include <unordered_map>
#include <vector>
#include <wx/docview.h>

class CDrawObject;
class CQel;
class CQelLine;
class CNode;
class IDocumentHost;
class IDocumentPrompts;
class wxInputStream;
class wxOutputStream;
class wxWindow;

class DrawingDocument : public wxDocument
{
    wxDECLARE_DYNAMIC_CLASS(DrawingDocument);

public:
    // Both own their objects; walking them gives plain pointers.
    typedef OwningMap<QEL_HANDLE, CQel> UnitMap;
    typedef OwningList<CQelLine> LinkList;

    DrawingDocument();
    ~DrawingDocument() override;

    // ---- units
    CQel* FindUnit(QEL_HANDLE unit);
    // The unit drawn on top at the point: units are drawn in ascending
    // handle order, each over the ones before, and the view draws `onTop`
    // (its last selected object) over them all.
    QEL_HANDLE HitTestUnit(wxPoint point, const CDrawObject* onTop = nullptr);
    void GetUnitStateText(QEL_HANDLE unit, std::string& text);
    void StopUnit(QEL_HANDLE unit);
    void DisplayUnitPropertyPage(QEL_HANDLE unit, wxWindow* parent);
    void RemoveUnit(QEL_HANDLE unit);
    void DeleteAllUnits();
    // Inserts a unit object under the document lock, which every reader of
    // the map holds; the document owns it from then on.
    void InsertUnit(CQel* unit);
    // The unit whose engine observer has the id, or null; kept in step with
    // the unit map, so a notification finds its unit without a walk.
    CQel* FindUnitByObserver(int32_t observerId) const;

    // ---- links
    CNode* AddLink(wxPoint point, CQelLine** link);
    // The same for links, drawn in list order; their ends and handles are
    // drawn after everything else, in list order too.
    CQelLine* HitTestLink(wxPoint point, const CDrawObject* onTop = nullptr);
    CNode* HitTestLinkNode(wxPoint point, CQelLine** link);
    bool AttachLinkEnd(CNode* node);
    void NotifyUnitsOfLink(CQelLine* link, IQelPin* pinA, IQelPin* pinB);
    void DetachLinkFromUnits(CQelLine* link, IQelPin* pin);
    bool ConnectLink(CQelLine* link, const QEL_MEDIA_TYPE* mediaType);
    void DisconnectLink(CQelLine* link);
    void RemoveLink(CQelLine* link, bool takeLock);
    // Appends a link object under the document lock (the reader's loaded
    // links; creating a link registers its nodes); the document owns it
    // from then on.
    void AppendLink(CQelLine* link);

    // ---- file format (over wx streams: the framework's std-stream entry
    // points are replaced by DoOpenDocument and DoSaveDocument)
    wxOutputStream& SaveObject(wxOutputStream& stream);
    wxInputStream& LoadObject(wxInputStream& stream);
#if wxUSE_STD_IOSTREAM
    // The framework's std-stream forms do the same through adapters.
    std::ostream& SaveObject(std::ostream& stream) override;
    std::istream& LoadObject(std::istream& stream) override;
#endif

    // ---- accessors
    KVR_HANDLE GetEngine() const { return m_engine; }
    UnitMap& GetUnits() { return m_units; }
    LinkList& GetLinks() { return m_links; }
    KvMutex& GetLock() { return m_lock; }

    // How the document asks the user: the editor's boxes and dialog unless
    // another answerer is set (not owned; null sets the default again).
    void SetPrompts(IDocumentPrompts* prompts);
    IDocumentPrompts& GetPrompts() const { return *m_prompts; }
    // The document's error box, through its prompts.
    void ShowError(const wxString& text);
    // The prompts of the document whose engine instance this is (a unit
    // reaches its document's prompts through its engine handle); the
    // editor's own boxes for an engine of no document.
    static IDocumentPrompts& PromptsOf(KVR_HANDLE engine);
    // The document whose engine instance this is, or null.
    static DrawingDocument* OfEngine(KVR_HANDLE engine);
    // Tells every view that `unit` is about to delete the node of a pin
    // that went (IDocumentHost::OnPinNodeRemoving).
    void AnnouncePinNodeRemoving(CQel& unit, CNode& pin);

    // The name in window titles and prompts: a file name's bytes that are
    // not UTF-8 are shown as U+FFFD, as in the boxes.
    wxString GetUserReadableName() const override;

protected:
    // Open and save as the framework does, but over wx streams; a save
    // replaces the file only once the whole document is written.
    bool DoSaveDocument(const wxString& file) override;
    bool DoOpenDocument(const wxString& file) override;

private:
    UnitMap m_units;
    blockpool::UnorderedMap<int32_t, CQel*> m_unitsByObserver;
    LinkList m_links;
    KVR_HANDLE m_engine;
    KvMutex m_lock;
    IDocumentPrompts* m_prompts;
    // Outcome of the last LoadObject (a kvdoc::LoadResult, or
    // LOAD_OUT_OF_MEMORY).
    int m_lastLoad;
    enum { LOAD_OUT_OF_MEMORY = -1 };
    // A file that did not load completely: it holds more than the document,
    // so the first save over it asks before it replaces it.
    wxString m_partlyLoadedFile;

    // Media types of a pin, keyed by sub type (the first of a sub type wins).
    typedef std::map<int32_t, int32_t> MediaTypeMap;
    static MediaTypeMap ReadMediaTypes(IQelPin* pin);
    // Connects the input side first: with the type the user picks when the
    // two pins share several, else with the engine's own choice. False on a
    // cancelled choice or a refused connection.
    bool ConnectByCommonType(IQelPin* input, IQelPin* other);
    // Checks a connect status; a non-zero one is reported and gives false.
    bool ConnectSucceeded(KVR_STATUS status);
    // The unit of this document that owns the pin, found from the link's
    // ends (a walk of the units only for a pin at neither end).
    CQel* FindPinOwner(CQelLine* link, IQelPin* pin);
    // Detaches the link from the unit that owns the pin, then disconnects
    // the pin when the engine reports it connected. False when that fails.
    bool DisconnectPin(CQelLine* link, IQelPin* pin);
    // The views that host the document: they hear of objects about to go.
    std::vector<IDocumentHost*> GetHosts();
};

#endif
