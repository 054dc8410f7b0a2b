// Start-up of the application object: the main frame with its menus, tools,
// accelerators, status bar and filled tree; the command-line files handed to
// the document manager in order once the queued command arrives; the child
// frames of document windows; and the exit order.
#include "shell/CTreeCtrl.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

#include "canvas/Ids.h"
#include "engine/kvr_testctl.h"
#include "graph/Globals.h"
#include "support/kvtest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <wx/docview.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/toolbar.h>

wxIMPLEMENT_APP_NO_MAIN(KelvanorEditor);

wxApp* kvtest::CreateTestApp()
{
    return new KelvanorEditor;
}

namespace fs = std::filesystem;

namespace
{

// Stands in for the document template: records the paths the document
// manager is asked to open and opens nothing.
class RecordingTemplate : public wxDocTemplate
{
public:
    explicit RecordingTemplate(wxDocManager* manager)
        : wxDocTemplate(manager, "Kelvanor Editor", "*.kvn", "", "kvn", "Test Doc", "Test View", nullptr, nullptr,
                        wxTEMPLATE_VISIBLE)
    {
    }
    wxDocument* CreateDocument(const wxString& path, long) override
    {
        s_opened.push_back(path);
        return nullptr;
    }
    static std::vector<wxString> s_opened;
};
std::vector<wxString> RecordingTemplate::s_opened;

// A view of its own so that child frames can be made as a document window
// makes them.
class PlainView : public wxView
{
public:
    void OnDraw(wxDC*) override {}
};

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
        char name[] = "/tmp/kvstartXXXXXX";
        s_dir = mkdtemp(name);
        Frame::UseSettingsPathForTesting(s_dir + "/KelvanorEditor.conf");

        KelvanorEditor& app = wxGetApp();
        const char* args[] = {"kelvanor-editor", "/graphs/first.kvn", "/graphs/second one.kvn"};
        app.argv.Init(3, const_cast<char**>(args));
        app.argc = 3;
        s_engines = kvrt::Live().engines;
        s_initResult = app.OnInit();
        // The queued command is posted, not sent: it waits for the loop.
        s_pendingAfterInit = app.HasPendingEvents();
        // The recording template stands in for the editor's own, which would
        // really open the files.
        wxDocManager* manager = app.GetDocManager();
        while (!manager->GetTemplates().empty())
        {
            wxDocTemplate* editorTemplate = static_cast<wxDocTemplate*>(manager->GetTemplates().front());
            manager->DisassociateTemplate(editorTemplate);
            delete editorTemplate;
        }
        new RecordingTemplate(manager);
    }

    static void TearDownTestSuite()
    {
        Frame::UseSettingsPathForTesting("");
        fs::remove_all(s_dir);
    }

    static std::string s_dir;
    static int s_engines;
    static bool s_initResult;
    static bool s_pendingAfterInit;
};
std::string Startup::s_dir;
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
    EXPECT_EQ((std::vector<wxString>{"/graphs/first.kvn", "/graphs/second one.kvn"}), RecordingTemplate::s_opened);
    kvtest::PumpEvents();
    EXPECT_EQ(2u, RecordingTemplate::s_opened.size()) << "posted once";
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
    doc->DeleteAllViews();
    kvtest::PumpEvents();
    g_designLock = false;
}

TEST_F(Startup, CloseRequestWritesTheSettingsAndExitClearsEverything)
{
    const std::string settings = s_dir + "/KelvanorEditor.conf";
    ASSERT_FALSE(fs::exists(settings));
    Frame* frame = GetMainFrame();
    EXPECT_TRUE(frame->Close(false));
    kvtest::PumpEvents();
    EXPECT_TRUE(fs::exists(settings));

    KelvanorEditor& app = wxGetApp();
    EXPECT_EQ(0, app.OnExit());
    EXPECT_EQ(nullptr, GetMainFrame());
    EXPECT_EQ(nullptr, app.GetDocManager());
}
