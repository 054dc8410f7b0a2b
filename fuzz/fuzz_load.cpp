// Fuzz target of a document load as the editor runs it: the document's own
// load handler builds units and links with the real engine and the sample
// units, the links are then attached and connected as the first paint after
// a load does, and the document is emptied as closing its view empties it.
//
// Stored unit paths resolve against a folder that holds every sample unit
// under its file name, so a stored "kvsource.dll" loads the real source
// unit wherever the build lives.
//
// Checked for every input: the engine holds exactly the units that the
// document made, each with its own observer; no parameter interface is left
// open; the load asked for no dialog but message boxes; once the document
// is emptied no unit, observer or registered node is left behind; and when
// a document goes, its engine and the engine's threads go with it.
#include "tests/support/kvtest_headless.h"

#include "canvas/CanvasRelay.h"
#include "canvas/ModalPrompts.h"
#include "engine/kvr.h"
#include "engine/kvr_testctl.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/IDocumentHost.h"
#include "graph/IDocumentPrompts.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <wx/docview.h>
#include <wx/mstream.h>

namespace
{

kvtest::BoxRecorder* g_boxes = nullptr;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::filesystem::path g_unitFolder;

void RemoveUnitFolder()
{
    std::error_code error;
    std::filesystem::remove_all(g_unitFolder, error);
}

// Makes the folder of sample units (removed again at exit) and works in it.
// Each unit is also opened once here and never closed: the engine then only
// counts its own opens and closes up and down, and an instrumented module is
// never unmapped while the fuzzer still reads its coverage counters.
void PrepareUnitFolder()
{
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(kvrt::SampleUnitPath("kvsource.dll")).parent_path();
    const fs::path folder = fs::temp_directory_path() / ("kvfuzz_units_" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(folder, error);
    g_unitFolder = folder;
    std::atexit(RemoveUnitFolder);
    for (const fs::directory_entry& entry : fs::directory_iterator(bin))
    {
        if (entry.path().extension() != ".dll")
            continue;
        const fs::path link = folder / entry.path().filename();
        fs::remove(link, error);
        fs::create_symlink(entry.path(), link, error);
        Check(dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr);
    }
    Check(chdir(folder.c_str()) == 0);
}

// Handles the notifications on this thread as the canvas does: a pin or
// picture change makes the unit read them again.
class Receiver : public wxEvtHandler
{
public:
    explicit Receiver(DrawingDocument& doc) : m_doc(doc)
    {
        Bind(EVT_ENGINE_NOTIFICATION, &Receiver::OnNotification, this);
    }

private:
    void OnNotification(wxThreadEvent& event)
    {
        const int32_t code = event.GetInt();
        if (code != QEL_NOTIFY_PINS && code != QEL_NOTIFY_FRAME)
            return;
        KvLock lock(m_doc.GetLock());
        for (const auto& entry : m_doc.GetUnits())
        {
            if (entry.second->GetObserverId() != event.GetExtraLong())
                continue;
            if (code == QEL_NOTIFY_PINS)
                entry.second->UpdatePins();
            else
                entry.second->UpdateFrameBitmap();
            return;
        }
    }

    DrawingDocument& m_doc;
};

// The document's first view, as the reader finds its host: the observers
// go through a relay to the receiver, as a canvas's do.
class LoadHost : public wxView, public IDocumentHost
{
public:
    explicit LoadHost(void* context) : m_context(context) {}

    void OnDraw(wxDC*) override {}

    int32_t AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit) override
    {
        int32_t observerId = 0;
        if (KVR_AttachQelObserverEx(engine, unit, ObserverCallback, m_context, &observerId) >= 0)
            return observerId;
        KVR_RemoveQel(engine, unit);
        IDocumentPrompts::Default().ShowError("KVR_AttachQelObserverEx failed !!");
        return 0;
    }
    void MarkConnectLinksPending() override { pending = true; }
    void RequestRepaint() override {}

    bool pending = false;

private:
    void* m_context;
};

// Whether connecting the link without a stored type could ask the user to
// choose one (both pins offer several types); no dialog window can exist
// here.
bool MayAskForType(CQelLine* link)
{
    IQelPin* first = link->GetFirstPin();
    IQelPin* last = link->GetLastPin();
    if (first == nullptr || last == nullptr)
        return false;
    uint16_t firstTypes = 0;
    uint16_t lastTypes = 0;
    first->GetMediaTypeCount(&firstTypes);
    last->GetMediaTypeCount(&lastTypes);
    return firstTypes > 1 && lastTypes > 1;
}

// The first paint's step after a load: attach every link end, then connect
// each link with its stored media type.
void ConnectLinks(DrawingDocument& doc)
{
    KvLock lock(doc.GetLock());
    CNodeManager::Instance()->RelinkAll();
    for (CQelLine* link : doc.GetLinks())
    {
        const QEL_MEDIA_TYPE& type = link->GetMediaType();
        const bool stored = type.mainType != 0 || type.subType != 0;
        if (stored || !MayAskForType(link))
            doc.ConnectLink(link, stored ? &type : nullptr);
    }
}

void CheckLoadedDocument(DrawingDocument& doc)
{
    Check(kvrt::Live().units == static_cast<int>(doc.GetUnits().size()));
    Check(kvrt::Live().paramInterfaces == 0);
    std::set<int32_t> observers;
    for (const auto& entry : doc.GetUnits())
    {
        int32_t state = 0;
        Check(entry.second != nullptr && entry.first == entry.second->GetUnit());
        Check(KVR_GetQelState(doc.GetEngine(), entry.first, &state) >= 0);
        Check(entry.second->GetObserverId() != 0);
        observers.insert(entry.second->GetObserverId());
    }
    Check(observers.size() == doc.GetUnits().size());
    Check(kvrt::Live().observers == static_cast<int>(observers.size()));
    // A link end attaches only to a pin of one of this document's units.
    for (CQelLine* link : doc.GetLinks())
        for (IQelPin* pin : {link->GetFirstPin(), link->GetLastPin()})
        {
            if (pin == nullptr)
                continue;
            bool owned = false;
            for (const auto& entry : doc.GetUnits())
                for (IQelPin* own : entry.second->GetPins())
                    owned = owned || own == pin;
            Check(owned);
        }
}

size_t g_registered = 0;

// The document and its view, as a window shows it. One document serves a
// run of inputs and is emptied after each, as closing its view empties it:
// a fresh engine for every input would cost more than the load. The engine
// keeps the pins of removed units until it is released, so after a run of
// inputs the document goes and a fresh one comes.
class Session
{
public:
    Session() : m_doc(new DrawingDocument), m_receiver(*m_doc)
    {
        Check(m_doc->GetEngine() != nullptr);
        m_context = CanvasRelay::Open(&m_receiver);
        m_host = new LoadHost(m_context);
        m_host->SetDocument(m_doc);
    }

    // Closed as its view closes it: with its last view the document goes,
    // and its engine with it.
    ~Session()
    {
        CanvasRelay::Disown(m_context);
        m_doc->Modify(false);
        wxTheApp->ProcessPendingEvents();
        delete m_host;
        const kvrt::LiveCounts live = kvrt::Live();
        Check(live.engines == 0 && live.threads == 0);
    }

    DrawingDocument& Doc() { return *m_doc; }
    LoadHost& Host() { return *m_host; }
    int uses = 0;

private:
    DrawingDocument* m_doc;
    Receiver m_receiver;
    void* m_context;
    LoadHost* m_host;
};

const int kInputsPerDocument = 256;
Session* g_session = nullptr;

// At exit the last document goes and wx is taken down, so that the leak
// check at exit sees only what the inputs left behind.
void CloseEverything()
{
    delete g_session;
    g_session = nullptr;
    g_boxes->Unregister();
    delete g_boxes;
    g_boxes = nullptr;
    wxEntryCleanup();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Check(kvtest::StartHeadlessApp(*argc, *argv));
    g_boxes = new kvtest::BoxRecorder;
    g_boxes->Register();
    InstallModalPrompts();
    std::atexit(CloseEverything);
    PrepareUnitFolder();
    g_registered = CNodeManager::Instance()->GetRegisteredCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_session != nullptr && g_session->uses == kInputsPerDocument)
    {
        delete g_session;
        g_session = nullptr;
    }
    if (g_session == nullptr)
        g_session = new Session;
    ++g_session->uses;
    DrawingDocument& doc = g_session->Doc();
    LoadHost& host = g_session->Host();

    // The test control logs every engine call; the counts are all it is
    // asked for here.
    kvrt::ClearCallLog();
    g_boxes->boxes.clear();
    host.pending = false;
    wxMemoryInputStream in(data, size);
    doc.LoadObject(in);
    CheckLoadedDocument(doc);
    if (host.pending)
        ConnectLinks(doc);
    kvrt::Flush(doc.GetEngine());
    wxTheApp->ProcessPendingEvents();
    CheckLoadedDocument(doc);

    // Emptied as the view empties it when it closes; what is still queued
    // then finds no unit.
    doc.DeleteAllUnits();
    wxTheApp->ProcessPendingEvents();
    Check(g_boxes->unexpected == 0);
    const kvrt::LiveCounts live = kvrt::Live();
    Check(live.engines == 1 && live.units == 0 && live.observers == 0 && live.paramInterfaces == 0);
    Check(doc.GetUnits().empty() && doc.GetLinks().empty());
    Check(CNodeManager::Instance()->GetRegisteredCount() == g_registered);
    return 0;
}
