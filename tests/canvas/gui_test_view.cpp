// The document view: the template that pairs it with the document, what
// File New builds (child frame, canvas, drop target, state text), the view's
// own command, and the teardown when a document window closes -- refused by
// the save prompt, requested twice, from the frame or from the document
// manager -- after which no engine notification reaches the canvas.
#include "canvas_fixture.h"

#include "canvas/CanvasRelay.h"
#include "canvas/Ids.h"
#include "graph/DrawingCommand.h"
#include "support/kvtest_toolkit.h"
#include "support/kvtest_temp.h"

#include <wx/cmdproc.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/weakref.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

class ViewTest : public CanvasFixture
{
protected:
    // Two wired units, a third loose one, and canvas references to all of
    // it, so a teardown has every kind of object to let go of.
    DrawingDocument* BuildGraph()
    {
        DrawingDocument* doc = NewDocument();
        CQel* a = AddUnit(doc, 100, 100);
        CQel* b = AddUnit(doc, 300, 120);
        CQel* c = AddUnit(doc, 500, 300);
        CQelLine* link = Wire(doc, a, 1, b, 0);
        Canvas* canvas = CanvasOf(doc);
        CanvasProbe(canvas).SetSelection({c, link});
        CanvasProbe(canvas).SetActiveLink(link);
        CanvasProbe(canvas).HoverPin() = c->FindPinNode(c->GetPins().at(0));
        CanvasProbe(canvas).CurrentUnit() = c->GetUnit();
        kvrt::ClearCallLog();
        return doc;
    }

    std::vector<std::string> CallsOf(const std::string& name)
    {
        std::vector<std::string> calls;
        for (const kvrt::CallRecord& record : kvrt::CallLog())
            if (record.call == name)
                calls.push_back(std::to_string(record.unit) + "/" + std::to_string(record.observerId));
        return calls;
    }
};

}  // namespace

TEST_F(ViewTest, TemplatePairsTheDocumentWithTheViewForKvnFiles)
{
    const wxList& templates = EditorEnvironment::Manager()->GetTemplates();
    ASSERT_EQ(1u, templates.GetCount());
    wxDocTemplate* docTemplate = static_cast<wxDocTemplate*>(templates.front());
    EXPECT_EQ("Kelvanor Editor", docTemplate->GetDescription());
    EXPECT_EQ("*.kvn", docTemplate->GetFileFilter());
    EXPECT_EQ("", docTemplate->GetDirectory());
    EXPECT_EQ("kvn", docTemplate->GetDefaultExtension());
    EXPECT_EQ("Kelvanor Editor Doc", docTemplate->GetDocumentName());
    EXPECT_EQ("Kelvanor Editor View", docTemplate->GetViewName());
    EXPECT_EQ(wxString("DrawingDocument"), docTemplate->GetDocClassInfo()->GetClassName());
    EXPECT_EQ(wxString("DrawingView"), docTemplate->GetViewClassInfo()->GetClassName());
    EXPECT_TRUE(docTemplate->IsVisible());
}

TEST_F(ViewTest, NewDocumentShowsAnEmptyCanvasInItsOwnChildFrame)
{
    DrawingDocument* first = NewDocument();
    DrawingDocument* second = NewDocument();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    DrawingView* view = ViewOf(second);
    ASSERT_NE(nullptr, view);
    EXPECT_NE(ViewOf(first)->GetChildFrame(), view->GetChildFrame());

    wxDocMDIChildFrame* child = view->GetChildFrame();
    Canvas* canvas = view->GetCanvas();
    ASSERT_NE(nullptr, canvas);
    EXPECT_EQ(child, canvas->GetParent());
    EXPECT_EQ(child, CanvasProbe(canvas).Frame());
    EXPECT_EQ(view, CanvasProbe(canvas).View());
    EXPECT_EQ(child, GetMainFrame()->GetActiveChild());
    EXPECT_TRUE(child->IsShown());
    // The maximum size the view sets does not keep the canvas from filling
    // its frame.
    EXPECT_EQ(child->GetClientSize(), canvas->GetSize());
    EXPECT_GT(canvas->GetClientSize().x, 300);

    EXPECT_NE(nullptr, dynamic_cast<CanvasDropTarget*>(child->GetDropTarget()));
    EXPECT_EQ(wxBG_STYLE_PAINT, canvas->GetBackgroundStyle());
    int ux = 0, uy = 0;
    canvas->GetScrollPixelsPerUnit(&ux, &uy);
    EXPECT_EQ(wxPoint(20, 20), wxPoint(ux, uy));
    EXPECT_EQ(wxSize(4096, 3072), canvas->GetVirtualSize());
    EXPECT_EQ(1.0f, CanvasProbe(canvas).Zoom());
    EXPECT_FALSE(CanvasProbe(canvas).Timer()->IsRunning());

    // The state text goes to the main frame's status bar.
    wxStatusBar* status = GetMainFrame()->GetStatusBar();
    ASSERT_NE(nullptr, status);
    EXPECT_EQ("   State of selected Qel   ", status->GetStatusText(0));

    // An empty graph paints the whole area in the canvas colour.
    const wxImage image = Render(canvas);
    for (int y = 0; y < image.GetHeight(); y += 7)
        for (int x = 0; x < image.GetWidth(); x += 7)
            ASSERT_EQ(Describe(kCanvasColour), Describe(PixelOf(image, x, y))) << x << "," << y;
}

TEST_F(ViewTest, AClosingWindowTakesItsStateTextFromTheMainFrameButNoOtherText)
{
    wxStatusBar* status = GetMainFrame()->GetStatusBar();
    ASSERT_NE(nullptr, status);
    // The state of a unit of each document, shown by a paint.
    auto showState = [](DrawingDocument* doc, CQel* unit) {
        CanvasProbe(CanvasOf(doc)).CurrentUnit() = unit->GetUnit();
        CanvasOf(doc)->Refresh();
        PumpUntil([] { return GetMainFrame()->GetStatusBar()->GetStatusText(0) != kNoUnitStateText; });
    };
    DrawingDocument* first = NewDocument();
    CQel* running = AddUnit(first, 100, 100);
    ASSERT_GE(KVR_StartQel(first->GetEngine(), running->GetUnit()), 0);
    showState(first, running);
    const wxString runningText = status->GetStatusText(0);
    ASSERT_NE(kNoUnitStateText, runningText);

    // The only window closes: its unit's state does not stay behind.
    EditorEnvironment::Manager()->CloseDocument(first, true);
    kvtest::PumpEvents();
    EXPECT_EQ("", status->GetStatusText(0));

    // Something else wrote there since (a menu's help): that text stays.
    first = NewDocument();
    running = AddUnit(first, 100, 100);
    ASSERT_GE(KVR_StartQel(first->GetEngine(), running->GetUnit()), 0);
    showState(first, running);
    status->SetStatusText("Opens a document", 0);
    EditorEnvironment::Manager()->CloseDocument(first, true);
    kvtest::PumpEvents();
    EXPECT_EQ("Opens a document", status->GetStatusText(0));
}

TEST_F(ViewTest, CanvasMadeWhileAllCountersShowStartsItsTimer)
{
    g_showAllTxRx = true;
    DrawingDocument* doc = NewDocument();
    EXPECT_TRUE(CanvasProbe(CanvasOf(doc)).Timer()->IsRunning());
}

TEST_F(ViewTest, CutLastSegmentOnlyAddsItsHistoryEntry)
{
    DrawingDocument* doc = NewDocument();
    wxCommandEvent command(wxEVT_MENU, ID_CUT_LAST_SEGMENT);
    ViewOf(doc)->GetChildFrame()->ProcessWindowEvent(command);
    wxCommandProcessor* history = doc->GetCommandProcessor();
    ASSERT_EQ(1u, history->GetCommands().GetCount());
    DrawingCommand* entry = dynamic_cast<DrawingCommand*>(history->GetCurrentCommand());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ("Cut Last Segment", entry->GetName());
    EXPECT_EQ(DRAWING_COMMAND_CUT_SEGMENT, entry->GetCode());
    EXPECT_EQ(doc, entry->GetDocument());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ViewTest, RefusedSavePromptKeepsTheWindowAndItsGraph)
{
    DrawingDocument* doc = BuildGraph();
    DrawingView* view = ViewOf(doc);
    wxWeakRef<wxWindow> child(view->GetChildFrame());
    Canvas* canvas = view->GetCanvas();
    doc->Modify(true);

    // Once from the document manager, once from the frame's close button.
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    EXPECT_FALSE(EditorEnvironment::Manager()->CloseDocument(doc));
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    EXPECT_FALSE(child->Close(false));
    kvtest::PumpEvents();

    ASSERT_EQ(2u, kvtest::Dialogs().Count());
    EXPECT_EQ("message", kvtest::Dialogs().Records()[0].kind);
    ASSERT_TRUE(child);
    EXPECT_EQ(canvas, view->GetCanvas());
    EXPECT_EQ(view, CanvasProbe(canvas).View());
    EXPECT_EQ(3u, doc->GetUnits().size());
    EXPECT_EQ(1u, doc->GetLinks().size());
    EXPECT_EQ(2u, CanvasProbe(canvas).Selection().size());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(CallsOf("KVR_RemoveQel").empty());
    EXPECT_TRUE(CallsOf("KVR_DetachQelObserver").empty());
}

TEST_F(ViewTest, CloseRemovesEveryUnitFromTheEngineAndEveryNodeFromTheRegistry)
{
    // Both ways a window closes: the document manager (File Close, exit)
    // deletes the window; the frame's own close keeps it for the frame.
    for (const bool fromFrame : {false, true})
    {
        SCOPED_TRACE(fromFrame ? "frame close" : "document manager close");
        const size_t relays = CanvasRelay::OpenCount();
        DrawingDocument* doc = BuildGraph();
        EXPECT_EQ(relays + 1, CanvasRelay::OpenCount());
        EXPECT_GT(CNodeManager::Instance()->GetRegisteredCount(), m_baseNodes);
        DrawingView* view = ViewOf(doc);
        wxWeakRef<wxWindow> child(view->GetChildFrame());
        wxWeakRef<wxWindow> canvas(view->GetCanvas());

        if (fromFrame)
            EXPECT_TRUE(child->Close(false));
        else
            EXPECT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc));
        kvtest::PumpEvents();

        EXPECT_EQ(0u, kvtest::Dialogs().Count());
        EXPECT_FALSE(child);
        EXPECT_FALSE(canvas);
        EXPECT_TRUE(EditorEnvironment::Manager()->GetDocuments().empty());
        EXPECT_EQ(3u, CallsOf("KVR_DetachQelObserver").size());
        EXPECT_EQ(3u, CallsOf("KVR_RemoveQel").size());
        EXPECT_EQ(m_baseEngines, kvrt::Live().engines);
        EXPECT_EQ(0, kvrt::Live().observers);
        EXPECT_EQ(m_baseNodes, CNodeManager::Instance()->GetRegisteredCount());
        EXPECT_EQ(relays, CanvasRelay::OpenCount());
        kvrt::ClearCallLog();
    }
}

TEST_F(ViewTest, CloseRequestedTwiceTearsTheGraphDownOnce)
{
    DrawingDocument* doc = BuildGraph();
    DrawingView* view = ViewOf(doc);
    wxWeakRef<wxWindow> child(view->GetChildFrame());
    wxWeakRef<wxWindow> canvas(view->GetCanvas());

    EXPECT_TRUE(view->Close(false));
    kvtest::PumpEvents();
    // The canvas goes even though the window stays.
    EXPECT_FALSE(canvas);
    EXPECT_TRUE(child);
    EXPECT_EQ(nullptr, view->GetCanvas());
    EXPECT_TRUE(doc->GetUnits().empty());
    EXPECT_EQ(wxTheApp->GetAppName(), view->GetChildFrame()->GetTitle());

    EXPECT_TRUE(view->Close(false));
    EXPECT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc));
    kvtest::PumpEvents();
    EXPECT_FALSE(child);
    EXPECT_EQ(3u, CallsOf("KVR_RemoveQel").size());
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    EXPECT_EQ(m_baseNodes, CNodeManager::Instance()->GetRegisteredCount());
}

TEST_F(ViewTest, NotificationsQueuedOrSentAfterTheCloseReachNothing)
{
    DrawingDocument* doc = BuildGraph();
    Canvas* canvas = CanvasOf(doc);
    void* context = canvas->GetObserverContext();
    CQel* unit = doc->GetUnits().begin()->second;
    const int32_t observer = unit->GetObserverId();
    // Queued to the canvas, not handled yet when the window closes.
    ASSERT_GE(kvrt::Fire(doc->GetEngine(), unit->GetUnit(), QEL_NOTIFY_PINS), 0);
    ASSERT_GE(kvrt::Flush(doc->GetEngine()), 0);
    ASSERT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc));
    kvtest::PumpEvents();

    // An engine that failed to detach would still call with the old
    // context: the relay has been disowned, so nothing is queued anywhere.
    ObserverCallback(QEL_NOTIFY_PINS, observer, context);
    ObserverCallback(QEL_NOTIFY_FRAME, observer, context);
    EXPECT_FALSE(wxTheApp->HasPendingEvents());
    kvtest::PumpEvents();
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(ViewTest, ASavedDocumentOpensIntoItsCanvasWithObserversAndItsLinksConnectedAfterThePaint)
{
    const std::string dir = kvtest::MakeTempFolder("kvview");
    ASSERT_FALSE(dir.empty());
    const wxString path = wxString(dir) + "/graph.kvn";
    {
        // Saved as shown: the first paint lays the units out with the
        // measured label width, and the attached link ends follow.
        DrawingDocument* doc = BuildGraph();
        Render(CanvasOf(doc));
        ASSERT_TRUE(doc->OnSaveDocument(path));
        ASSERT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc, true));
        kvtest::PumpEvents();
    }
    kvrt::ClearCallLog();

    DrawingDocument* doc =
        dynamic_cast<DrawingDocument*>(EditorEnvironment::Manager()->CreateDocument(path, wxDOC_SILENT));
    ASSERT_NE(nullptr, doc);
    Canvas* canvas = CanvasOf(doc);
    ASSERT_EQ(3u, doc->GetUnits().size());
    ASSERT_EQ(1u, doc->GetLinks().size());
    // Every loaded unit notifies this canvas.
    EXPECT_EQ(3, kvrt::Live().observers);
    for (const kvrt::CallRecord& record : kvrt::CallLog())
    {
        if (record.call == "KVR_AttachQelObserverEx")
        {
            EXPECT_NE(0, record.observerId);
        }
    }
    CQel* unit = doc->GetUnits().begin()->second;
    ASSERT_GE(kvrt::Fire(doc->GetEngine(), unit->GetUnit(), QEL_NOTIFY_STATE), 0);
    ASSERT_GE(kvrt::Flush(doc->GetEngine()), 0);
    EXPECT_TRUE(wxTheApp->HasPendingEvents()) << "queued to the canvas";

    CQelLine* link = doc->GetLinks().front();
    EXPECT_FALSE(link->IsConnected());
    canvas->Refresh();
    canvas->Update();
    EXPECT_TRUE(PumpUntil([canvas] { return !CanvasProbe(canvas).ConnectLinksPending(); }));
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    std::filesystem::remove_all(dir);
}

TEST_F(ViewTest, AWindowJustOpenedPaintsOnlyOnceTheToolkitHasLaidItsTabOut)
{
    const std::string dir = kvtest::MakeTempFolder("kvview");
    ASSERT_FALSE(dir.empty());
    const wxString paths[] = {wxString(dir) + "/first.kvn", wxString(dir) + "/second.kvn"};
    {
        DrawingDocument* doc = BuildGraph();
        Render(CanvasOf(doc));
        for (const wxString& path : paths)
            ASSERT_TRUE(doc->OnSaveDocument(path));
        ASSERT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc, true));
        kvtest::PumpEvents();
    }
    // The first window of the program and one more tab beside it: each is
    // asked to paint at once, before the event loop ran, as a loaded
    // document and a notification do. A paint then would draw the notebook
    // before its new tab has a size, which the toolkit complains about.
    for (const wxString& path : paths)
    {
        const size_t complaints = kvtest::ToolkitComplaints().size();
        wxDocument* doc = EditorEnvironment::Manager()->CreateDocument(path, wxDOC_SILENT);
        ASSERT_NE(nullptr, doc);
        doc->UpdateAllViews();
        ViewOf(doc)->RequestRepaint();
        CanvasOf(doc)->Update();
        EXPECT_EQ(complaints, kvtest::ToolkitComplaints().size()) << path;

        // The queued repaint still comes, and the links connect after it.
        Canvas* canvas = CanvasOf(doc);
        CQelLine* link = dynamic_cast<DrawingDocument*>(doc)->GetLinks().front();
        EXPECT_TRUE(PumpUntil([canvas] { return !CanvasProbe(canvas).ConnectLinksPending(); })) << path;
        EXPECT_TRUE(link->IsConnected()) << path << ", ends on pins " << (link->GetNodes().front()->GetPin() != nullptr) << (link->GetNodes().back()->GetPin() != nullptr) << ", dialogs " << kvtest::Dialogs().Count();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ViewTest, LoadedLinksConnectAfterAFirstPaintThatComesBeforeTheEnginesNotices)
{
    const std::string dir = kvtest::MakeTempFolder("kvview");
    ASSERT_FALSE(dir.empty());
    const wxString path = wxString(dir) + "/graph.kvn";
    {
        // The units' stored parameters give them a larger picture than a
        // new unit of their kind has: loaded, they are laid out wider.
        DrawingDocument* doc = NewDocument();
        UnitSetup large;
        large.picture = "large";
        CQel* a = AddUnit(doc, 100, 100, large);
        CQel* b = AddUnit(doc, 300, 120, large);
        Render(CanvasOf(doc));
        ASSERT_NE(nullptr, Wire(doc, a, 1, b, 0));
        ASSERT_TRUE(doc->OnSaveDocument(path));
        ASSERT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc, true));
        kvtest::PumpEvents();
    }
    // The first paint, before any event is handled: with the window's
    // area, and with none yet (a paint that shows nothing still lays the
    // units out for the links connected after it).
    const struct
    {
        const char* what;
        bool noArea;
    } cases[] = {{"window's area", false}, {"no area", true}};
    for (const auto& c : cases)
    {
        DrawingDocument* doc =
            dynamic_cast<DrawingDocument*>(EditorEnvironment::Manager()->CreateDocument(path, wxDOC_SILENT));
        ASSERT_NE(nullptr, doc);
        Canvas* canvas = CanvasOf(doc);
        if (c.noArea)
        {
            canvas->SetSize(0, 0);
            ASSERT_EQ(wxSize(0, 0), canvas->GetClientSize());
            wxBitmap pixel(1, 1, 24);
            wxMemoryDC dc(pixel);
            canvas->OnDraw(dc);
        }
        else
        {
            Render(canvas);
        }
        kvtest::PumpEvents();
        ASSERT_FALSE(CanvasProbe(canvas).ConnectLinksPending()) << c.what;
        EXPECT_TRUE(doc->GetLinks().front()->IsConnected()) << c.what;
        EXPECT_EQ(0u, kvtest::Dialogs().Count()) << c.what;
        ASSERT_TRUE(EditorEnvironment::Manager()->CloseDocument(doc, true));
        kvtest::PumpEvents();
    }
    std::filesystem::remove_all(dir);
}
