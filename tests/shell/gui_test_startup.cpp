// Start-up of the application object: the main frame with its menus, tools,
// accelerators, status bar and filled tree; the command-line files handed to
// the document manager in order once the queued command arrives; the child
// frames of document windows; and the exit order.
#include "shell/CTreeCtrl.h"
#include "shell/CXMLRoot.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

#include "canvas/Canvas.h"
#include "canvas/DrawingView.h"
#include "canvas/Ids.h"
#include "engine/kvr_testctl.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"
#include "support/kvtest.h"
#include "support/kvtest_temp.h"
#include "support/kvtest_toolkit.h"

#include "recording_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/filehistory.h>
#include <wx/laywin.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/toolbar.h>

wxIMPLEMENT_APP_NO_MAIN(KelvanorEditor);

namespace
{

// The editor as it is, but noting where and how large it asks each child
// frame to be: tabbed child frames ignore both.
class ProbeEditor : public KelvanorEditor
{
public:
    static std::vector<wxRect> s_asked;

protected:
    wxDocMDIChildFrame* NewChildFrame(wxDocument* doc, wxView* view, const wxPoint& position,
                                      const wxSize& size) override
    {
        s_asked.push_back(wxRect(position, size));
        return KelvanorEditor::NewChildFrame(doc, view, position, size);
    }
};
std::vector<wxRect> ProbeEditor::s_asked;

}  // namespace

wxApp* kvtest::CreateTestApp()
{
    return new ProbeEditor;
}

namespace fs = std::filesystem;

namespace
{

// A view of its own so that child frames can be made as a document window
// makes them.
class PlainView : public wxView
{
public:
    void OnDraw(wxDC*) override {}
};

// The command handlers of a class's event table.
struct EventTables
{
    template <typename Window>
    static const wxEventTable* Of()
    {
        struct Peek : Window
        {
            static const wxEventTable* Table() { return &Window::sm_eventTable; }
        };
        return Peek::Table();
    }
};

// Records the ids of the information popup instead of running it.
class PopupProbe : public CTreeCtrl
{
public:
    explicit PopupProbe(wxWindow* parent)
        : CTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 200), wxTR_HAS_BUTTONS)
    {
    }
    std::vector<int> ids;

protected:
    void RunPopupMenu(wxMenu& menu, const wxPoint&) override
    {
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator() && item->GetId() != wxID_NONE)
                ids.push_back(item->GetId());
    }
};

// A document that notes, when it goes, how many of its watched nodes are
// still registered: its units and links unregister them only after this.
class WatchedDocument : public DrawingDocument
{
public:
    ~WatchedDocument() override
    {
        ++s_closed;
        for (CNode* node : watched)
            s_registeredAtClose += CNodeManager::Instance()->IsRegistered(node) ? 1 : 0;
    }
    std::vector<CNode*> watched;
    static int s_closed;
    static int s_registeredAtClose;
};
int WatchedDocument::s_closed = 0;
int WatchedDocument::s_registeredAtClose = 0;

struct MenuItem
{
    int id;  // wxID_SEPARATOR for a separator
    const char* text;  // label without mnemonics and accelerator
    const char* accel; // accelerator as wx writes it, or ""
    const char* help;
    wxItemKind kind;
};

struct Menu
{
    const char* title;
    std::vector<MenuItem> items;
};

void ExpectMenuBar(wxMenuBar* bar, const std::vector<Menu>& expected)
{
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(expected.size(), bar->GetMenuCount());
    for (size_t m = 0; m < expected.size(); ++m)
    {
        SCOPED_TRACE(expected[m].title);
        EXPECT_EQ(expected[m].title, bar->GetMenuLabel(m));
        wxMenu* menu = bar->GetMenu(m);
        ASSERT_GE(menu->GetMenuItemCount(), expected[m].items.size());
        for (size_t i = 0; i < expected[m].items.size(); ++i)
        {
            const MenuItem& want = expected[m].items[i];
            wxMenuItem* item = menu->FindItemByPosition(i);
            SCOPED_TRACE(want.text);
            if (want.id == wxID_SEPARATOR)
            {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(want.id, item->GetId());
            EXPECT_EQ(want.text, item->GetItemLabelText());
            // A stock item without a help text gets the toolkit's stock help.
            const wxString help = *want.help || !wxIsStockID(want.id) ? wxString(want.help)
                                                                      : wxGetStockHelpString(want.id);
            EXPECT_EQ(help, item->GetHelp());
            EXPECT_EQ(want.kind, item->GetKind());
            wxAcceleratorEntry* accel = item->GetAccel();
            EXPECT_EQ(want.accel, accel ? accel->ToRawString() : wxString());
            delete accel;
        }
    }
}

const std::vector<Menu> kMainMenus = {
    {"&File",
     {{wxID_NEW, "New Kelvanor", "Ctrl+N", "Create a new Kelvanor", wxITEM_NORMAL},
      {wxID_OPEN, "Open", "", "Open Kelvanor file", wxITEM_NORMAL},
      {wxID_SEPARATOR, "", "", "", wxITEM_SEPARATOR},
      {wxID_EXIT, "Exit", "Alt+X", "Quit the program", wxITEM_NORMAL}}},
    {"&Options", {{ID_EDITOR_OPTIONS, "Kelvanor Options", "", "Configure Kelvanor Editor", wxITEM_NORMAL}}},
    {"&Help",
     {{wxID_ABOUT, "About", "F1", "", wxITEM_NORMAL},
      {ID_ENGINE_VERSION, "Kelvanor Version", "", "", wxITEM_NORMAL}}},
};

std::vector<Menu> DocumentMenus()
{
    return {
        {"&File",
         {{wxID_NEW, "New Kelvanor", "Ctrl+N", "Create a new Kelvanor", wxITEM_NORMAL},
          {wxID_OPEN, "Open", "", "Open Kelvanor file", wxITEM_NORMAL},
          {wxID_CLOSE, "Close Kelvanor", "", "Close this window", wxITEM_NORMAL},
          {wxID_SAVE, "Save", "", "Save Kelvanor", wxITEM_NORMAL},
          {wxID_SAVEAS, "Save As...", "", "Save Kelvanor As", wxITEM_NORMAL},
          {ID_EXPORT, "Export Kelvanor", "", "Export Kelvanor", wxITEM_NORMAL},
          {wxID_SEPARATOR, "", "", "", wxITEM_SEPARATOR},
          {ID_PRINT, "Print...", "", "Print", wxITEM_NORMAL},
          {ID_PAGE_SETUP, "Page Setup...", "", "Page setup", wxITEM_NORMAL},
          {ID_PRINT_PREVIEW, "Print Preview", "", "Preview", wxITEM_NORMAL},
          {wxID_SEPARATOR, "", "", "", wxITEM_SEPARATOR},
          {wxID_EXIT, "Exit", "Alt+X", "Quit the program", wxITEM_NORMAL}}},
        {"&Insert",
         {{ID_INSERT_QEL, "Insert Qel", "", "Insert Qel", wxITEM_NORMAL},
          {ID_INSERT_LINK, "Insert Qel link", "", "Insert Link", wxITEM_NORMAL}}},
        {"&Kelvanor",
         {{ID_ENGINE_START, "Start", "", "Start Kelvanor", wxITEM_NORMAL},
          {ID_ENGINE_STOP, "Stop", "", "Stop Kelvanor", wxITEM_NORMAL},
          {ID_ENGINE_PAUSE, "Pause", "", "Pause Kelvanor", wxITEM_NORMAL}}},
        {"&Options",
         {{ID_EDITOR_OPTIONS, "Kelvanor Options", "", "Configure Kelvanor Editor", wxITEM_NORMAL},
          {ID_DESIGN_LOCK, "Design lock", "", "Lock Kelvanor Editor design", wxITEM_CHECK},
          {ID_SHOW_ALL_TXRX, "Show all TxRx bytes", "", "Show all TxRx Bytes", wxITEM_CHECK}}},
        {"&About",
         {{ID_ENGINE_VERSION, "Kelvanor Version", "", "", wxITEM_NORMAL},
          {wxID_ABOUT, "About Kelvanor Editor", "", "", wxITEM_NORMAL}}},
    };
}

// One start of the editor for the whole program: the application object is
// the process's, and OnInit runs once.
class Startup : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = kvtest::MakeTempFolder("kvstart");
        EXPECT_FALSE(s_dir.empty()) << "no folder under " << kvtest::TempRoot();
        Frame::UseSettingsPathForTesting(s_dir + "/KelvanorEditor.conf");

        KelvanorEditor& app = wxGetApp();
        const char* args[] = {"kelvanor-editor", "/graphs/first.kvn", "/graphs/second one.kvn"};
        app.argv.Init(3, const_cast<char**>(args));
        app.argc = 3;
        s_engines = kvrt::Live().engines;
        s_screenBefore = kvtest::ScreenImage(ScreenCorner());
        s_initResult = app.OnInit();
        // The queued command is posted, not sent: it waits for the loop.
        s_pendingAfterInit = app.HasPendingEvents();
        s_recording = RecordingTemplate::ReplaceTemplates(app.GetDocManager());
        kvtest::PumpEvents(200);
        s_screenAfter = kvtest::ScreenImage(ScreenCorner());
    }

    static void TearDownTestSuite()
    {
        Frame::UseSettingsPathForTesting("");
        fs::remove_all(s_dir);
    }

    // Where a window that draws before the toolkit has made it ends up: the
    // screen's top left corner.
    static wxRect ScreenCorner()
    {
        return wxRect(0, 0, 400, 1000).Intersect(wxDisplay(0u).GetGeometry());
    }

    static std::string s_dir;
    static wxString s_unitDir;
    static int s_engines;
    static bool s_initResult;
    static bool s_pendingAfterInit;
    static wxImage s_screenBefore;
    static wxImage s_screenAfter;
    static RecordingTemplate* s_recording;
};
RecordingTemplate* Startup::s_recording = nullptr;
wxImage Startup::s_screenBefore;
wxImage Startup::s_screenAfter;
std::string Startup::s_dir;
// The sample units are built beside the test programs.
wxString Startup::s_unitDir = wxString::FromUTF8(fs::path(kvrt::SampleUnitPath("kvsource.dll")).parent_path().string());
int Startup::s_engines = 0;
bool Startup::s_initResult = false;
bool Startup::s_pendingAfterInit = false;

}  // namespace

TEST_F(Startup, MainFrameIsShownWithItsMenusAndStatusBar)
{
    EXPECT_TRUE(s_initResult);
    Frame* frame = GetMainFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(frame, wxGetApp().GetTopWindow());
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ("Kelvanor Editor", frame->GetTitle());
    EXPECT_EQ("MDIParentFrame", frame->GetName());
    EXPECT_EQ("Dornhavel", wxGetApp().GetVendorName());
    ExpectMenuBar(frame->GetMenuBar(), kMainMenus);

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(1, status->GetFieldsCount());
    EXPECT_EQ("status_line", status->GetName());
    EXPECT_TRUE(frame->GetToolBar() && frame->GetToolBar()->GetToolsCount() == 13);
    EXPECT_TRUE(frame->GetAcceleratorTable()->IsOk());
}

// The screen outside the editor's windows is as it was: no part of the main
// window drew before the toolkit had made its window.
TEST_F(Startup, NothingIsDrawnOutsideTheEditorsWindows)
{
    ASSERT_TRUE(s_screenBefore.IsOk() && s_screenAfter.IsOk());
    std::vector<wxRect> windows;
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShownOnScreen())
            windows.push_back(window->GetScreenRect());
    // The tree panel is where the early drawing went, at its own size.
    const wxRect area = wxRect(wxPoint(0, 0), GetMainFrame()->GetSashWindow()->GetSize()).Intersect(ScreenCorner());
    ASSERT_FALSE(area.IsEmpty());
    int changed = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
        {
            bool inWindow = false;
            for (const wxRect& window : windows)
                inWindow = inWindow || window.Contains(x, y);
            if (inWindow)
                continue;
            if (s_screenBefore.GetRed(x, y) != s_screenAfter.GetRed(x, y) ||
                s_screenBefore.GetGreen(x, y) != s_screenAfter.GetGreen(x, y) ||
                s_screenBefore.GetBlue(x, y) != s_screenAfter.GetBlue(x, y))
                ++changed;
        }
    EXPECT_EQ(0, changed) << "pixels drawn on the screen outside the editor's windows";

    // Placed without drawing, the tree still fills the panel inside its sash
    // as the panel's own layout puts it.
    const wxRect placed = GetMainFrame()->GetTree()->GetRect();
    GetMainFrame()->GetSashWindow()->SizeWindows();
    EXPECT_EQ(placed, GetMainFrame()->GetTree()->GetRect());
}

TEST_F(Startup, RecentFilesAreListedOnTheMainFileMenu)
{
    wxFileHistory* history = wxGetApp().GetDocManager()->GetFileHistory();
    ASSERT_NE(nullptr, history);
    const wxList& menus = history->GetMenus();
    ASSERT_EQ(1u, menus.GetCount());
    EXPECT_EQ(GetMainFrame()->GetMenuBar()->GetMenu(0), menus.GetFirst()->GetData());
}

TEST_F(Startup, TreeIsFilledFromTheExecutableDirectoryAndItsEngineReleased)
{
    CTreeCtrl* tree = GetMainFrame()->GetTree();
    ASSERT_NE(nullptr, tree);
    // The sample units are built beside the test programs.
    const wxTreeItemId sources = tree->FindTypeItem(QEL_SCOPE_AUDIO, QEL_TYPE_SOURCE);
    ASSERT_TRUE(sources.IsOk());
    size_t units = 0;
    for (const auto& scope : {QEL_SCOPE_AUDIO, QEL_SCOPE_VIDEO, QEL_SCOPE_TEXT, QEL_SCOPE_DATA, QEL_SCOPE_NETWORK,
                              QEL_SCOPE_ALL, QEL_SCOPE_MISC})
        for (int type = 1; type <= 7; ++type)
            units += tree->GetChildrenCount(tree->FindTypeItem(scope, type), false);
    EXPECT_GE(units, 6u) << "the sample units";
    EXPECT_EQ(s_engines, kvrt::Live().engines);
}

TEST_F(Startup, QueuedFilesReachTheDocumentManagerInOrder)
{
    EXPECT_TRUE(s_pendingAfterInit);
    const wxArrayString& queued = GetMainFrame()->GetQueuedFiles();
    ASSERT_EQ(2u, queued.size());
    kvtest::PumpEvents();
    EXPECT_EQ((std::vector<wxString>{"/graphs/first.kvn", "/graphs/second one.kvn"}), s_recording->m_opened);
    kvtest::PumpEvents();
    EXPECT_EQ(2u, s_recording->m_opened.size()) << "posted once";
}

TEST_F(Startup, ChildFramesCarryTheDocumentMenusAndStepTheirPosition)
{
    g_designLock = true;
    g_showAllTxRx = false;
    wxDocument* doc = new wxDocument;
    wxGetApp().GetDocManager()->AddDocument(doc);
    std::vector<wxDocMDIChildFrame*> children;
    for (int i = 0; i < 2; ++i)
    {
        PlainView* view = new PlainView;
        view->SetDocument(doc);
        wxDocMDIChildFrame* child = wxGetApp().CreateChildFrame(doc, view, true);
        view->SetFrame(child);
        children.push_back(child);
    }
    wxDocMDIChildFrame* child = children.back();
    EXPECT_EQ(GetMainFrame(), child->GetMDIParent());
    EXPECT_EQ("frame", child->GetName());
    ExpectMenuBar(child->GetMenuBar(), DocumentMenus());
    wxMenuBar* bar = child->GetMenuBar();
    EXPECT_TRUE(bar->IsChecked(ID_DESIGN_LOCK));
    EXPECT_FALSE(bar->IsChecked(ID_SHOW_ALL_TXRX));

    // The design lock command toggles the flag, never a check mark.
    wxCommandEvent toggle(wxEVT_MENU, ID_DESIGN_LOCK);
    GetMainFrame()->ProcessWindowEvent(toggle);
    EXPECT_FALSE(g_designLock);
    EXPECT_TRUE(children.front()->GetMenuBar()->IsChecked(ID_DESIGN_LOCK));

    wxMenuBar* plain = nullptr;
    {
        PlainView* view = new PlainView;
        view->SetDocument(doc);
        wxDocMDIChildFrame* noPrint = wxGetApp().CreateChildFrame(doc, view, false);
        view->SetFrame(noPrint);
        plain = noPrint->GetMenuBar();
        EXPECT_EQ(nullptr, plain->FindItem(ID_PRINT));
        EXPECT_EQ(nullptr, plain->FindItem(ID_PAGE_SETUP));
        EXPECT_NE(nullptr, plain->FindItem(ID_EXPORT));
        EXPECT_FALSE(plain->IsChecked(ID_DESIGN_LOCK)) << "made after the toggle";
    }
    // Every child frame of the program so far, in order: the first at
    // (0, 0), each next one 10 pixels right and down, all 500 by 300.
    ASSERT_GE(ProbeEditor::s_asked.size(), 3u);
    for (size_t i = 0; i < ProbeEditor::s_asked.size(); ++i)
        EXPECT_EQ(wxRect(10 * int(i), 10 * int(i), 500, 300), ProbeEditor::s_asked[i]) << "child frame " << i;
    doc->DeleteAllViews();
    kvtest::PumpEvents();
    g_designLock = false;
}

TEST_F(Startup, TheTreePopupsLinesCarryNoCommandId)
{
    // Every command id the user can give: the main menu bar, a document
    // window's menu bar and the tool bar as they are, and the commands the
    // frame, the view and the canvas handle.
    std::set<int> commands;
    std::function<void(wxMenu*)> addMenu = [&](wxMenu* menu) {
        for (wxMenuItem* item : menu->GetMenuItems())
        {
            if (item->IsSubMenu())
                addMenu(item->GetSubMenu());
            else if (!item->IsSeparator())
                commands.insert(item->GetId());
        }
    };
    auto addBar = [&](wxMenuBar* bar) {
        ASSERT_NE(nullptr, bar);
        for (size_t m = 0; m < bar->GetMenuCount(); ++m)
            addMenu(bar->GetMenu(m));
    };
    addBar(GetMainFrame()->GetMenuBar());
    wxDocument* doc = new wxDocument;
    wxGetApp().GetDocManager()->AddDocument(doc);
    PlainView* view = new PlainView;
    view->SetDocument(doc);
    wxDocMDIChildFrame* child = wxGetApp().CreateChildFrame(doc, view, true);
    view->SetFrame(child);
    addBar(child->GetMenuBar());
    wxToolBar* tools = GetMainFrame()->GetToolBar();
    ASSERT_NE(nullptr, tools);
    for (size_t i = 0; i < tools->GetToolsCount(); ++i)
        if (!tools->GetToolByPos(int(i))->IsSeparator())
            commands.insert(tools->GetToolByPos(int(i))->GetId());
    const size_t onBarsAndTools = commands.size();
    for (const wxEventTable* table : {EventTables::Of<Frame>(), EventTables::Of<DrawingView>(),
                                      EventTables::Of<Canvas>()})
        for (const wxEventTableEntry* entry = table->entries; entry->m_fn != nullptr; ++entry)
            if (entry->m_eventType == wxEVT_MENU)
                for (int id = entry->m_id; id <= std::max(entry->m_id, entry->m_lastId); ++id)
                    commands.insert(id);
    EXPECT_GT(onBarsAndTools, 20u);
    EXPECT_GT(commands.size(), onBarsAndTools) << "commands without a menu item, such as cutting a segment";

    // The lines of a unit's information popup, as the tree builds them.
    PopupProbe tree(GetMainFrame());
    tree.LoadQelDirectories(wxArrayString(1, &s_unitDir));
    const wxTreeItemId sources = tree.FindTypeItem(QEL_SCOPE_AUDIO, QEL_TYPE_SOURCE);
    wxTreeItemIdValue cookie;
    const wxTreeItemId unit = tree.GetFirstChild(sources, cookie);
    ASSERT_TRUE(unit.IsOk());
    tree.ShowMenu(unit, wxPoint(5, 5));
    ASSERT_EQ(3u, tree.ids.size());
    for (int id : tree.ids)
        EXPECT_EQ(0u, commands.count(id)) << "popup line " << id << " is also a command";
    EXPECT_EQ(3u, std::set<int>(tree.ids.begin(), tree.ids.end()).size());
    doc->DeleteAllViews();
    kvtest::PumpEvents();
}

// Once started, the editor outlives a write past the file-size limit: the
// save fails (and says so) as on a full disk, instead of the system ending
// the process with all its open documents. Tried in a child process of the
// started editor, which inherits how the editor set its process up.
TEST_F(Startup, AWritePastTheFileSizeLimitFailsAndTheEditorLivesOn)
{
    DrawingDocument empty;
    const std::string document = s_dir + "/limited.kvn";
    const std::string settings = s_dir + "/limited.conf";
    const pid_t child = fork();
    if (child == 0)
    {
        const struct rlimit limit = {8, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        wxLogNull quiet;
        const bool documentSaved = empty.OnSaveDocument(document);
        CXMLRoot root(settings);
        const int settingsSaved = root.Save({"/a/folder/of/units/longer/than/the/limit"}, false);
        _exit(!documentSaved && settingsSaved == -2 && root.GetSaveResult().error == EFBIG ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saves did not fail as on a full disk";
    EXPECT_FALSE(fs::exists(document));
    EXPECT_FALSE(fs::exists(settings));
}

TEST_F(Startup, CloseRequestWritesTheSettingsAndExitClearsEverything)
{
    const std::string settings = s_dir + "/KelvanorEditor.conf";
    ASSERT_FALSE(fs::exists(settings));
    Frame* frame = GetMainFrame();
    EXPECT_TRUE(frame->Close(false));
    kvtest::PumpEvents();
    EXPECT_TRUE(fs::exists(settings));

    // A document still open at exit, with a unit and a link: its nodes must
    // still be in the registry they were registered in when it goes.
    KelvanorEditor& app = wxGetApp();
    WatchedDocument* open = new WatchedDocument;
    app.GetDocManager()->AddDocument(open);
    const int enginesOpen = kvrt::Live().engines;
    QEL_HANDLE handle = 0;
    ASSERT_GE(KVR_AddQel(open->GetEngine(), kvrt::FixturePath("testpins.dll"), &handle), 0);
    CQel* unit = new CQel(open->GetEngine(), handle, 0, kvrt::FixturePath("testpins.dll"), 100, 100, "");
    unit->ComputeLayout();
    open->InsertUnit(unit);
    open->watched.push_back(unit->GetPinNodes().front());
    open->watched.push_back(open->AddLink(wxPoint(50, 50), nullptr));
    ASSERT_TRUE(CNodeManager::Instance()->IsRegistered(open->watched[0]));

    EXPECT_EQ(0, app.OnExit());
    EXPECT_EQ(1, WatchedDocument::s_closed);
    EXPECT_EQ(2, WatchedDocument::s_registeredAtClose) << "the registry went before the document";
    EXPECT_EQ(enginesOpen - 1, kvrt::Live().engines);
    EXPECT_EQ(0, kvrt::Live().units);
    EXPECT_EQ(nullptr, GetMainFrame());
    EXPECT_EQ(nullptr, app.GetDocManager());
}
