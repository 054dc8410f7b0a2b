// The main frame: settings read at construction and written at every close
// request, print setup, tool bar, accelerators, the tree panel and its sash,
// queued and dropped files, and the frame's own command handlers.
#include "shell/CEditorPropertySheet.h"
#include "shell/CTreeCtrl.h"
#include "shell/CXMLRoot.h"
#include "shell/Frame.h"

#include "canvas/Ids.h"
#include "engine/kvr.h"
#include "graph/Globals.h"
#include "support/kvtest.h"
#include "support/kvtest_temp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <wx/checkbox.h>
#include <wx/cmndata.h>
#include <wx/laywin.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

namespace fs = std::filesystem;

namespace
{

// Records what the frame asks the document manager to open.
class RecordingDocManager : public wxDocManager
{
public:
    // Flags 0, and false skips the manager's own initialisation, so only this recorder's override
    // handles open requests.
    RecordingDocManager() : wxDocManager(0, false) {}
    // Returns null after recording, so no document is ever made; the two vectors grow in step, and
    // index i of each describes the same request.
    wxDocument* CreateDocument(const wxString& path, long flags) override
    {
        m_opened.push_back(path);
        m_flags.push_back(flags);
        return nullptr;
    }
    std::vector<wxString> m_opened;
    std::vector<long> m_flags;
};

class FrameTest : public ::testing::Test
{
protected:
    // Each test gets its own settings file in a new temp folder, so nothing one test writes is
    // read by the next; both global flags start cleared because the frame reads and sets them.
    void SetUp() override
    {
        m_dir = kvtest::MakeTempFolder("kvframe");
        ASSERT_FALSE(m_dir.empty());
        m_settings = m_dir + "/KelvanorEditor.conf";
        Frame::UseSettingsPathForTesting(m_settings);
        g_designLock = false;
        g_showAllTxRx = false;
    }

    void TearDown() override
    {
        // The frame goes first, while the settings path still points into the folder; only then is
        // the path cleared and the folder removed.
        DestroyFrame();
        Frame::UseSettingsPathForTesting("");
        fs::remove_all(m_dir);
        g_designLock = false;
        g_showAllTxRx = false;
    }

    Frame* MakeFrame()
    {
        m_manager = new RecordingDocManager;
        m_frame = new Frame(m_manager, nullptr, "Kelvanor Editor", wxPoint(0, 0), wxSize(800, 600),
                            wxDEFAULT_FRAME_STYLE | wxHSCROLL | wxVSCROLL);
        m_frame->Show();
        kvtest::PumpEvents();
        return m_frame;
    }

    // Callable after a test has already let the frame go: a null m_frame skips the destroy, and
    // deleting a null manager does nothing.
    void DestroyFrame()
    {
        if (m_frame)
        {
            // Destroyed without a close request, so no settings are written.
            m_frame->Destroy();
            kvtest::PumpEvents();
            m_frame = nullptr;
        }
        // The manager is deleted only after the frame that was given it is destroyed and its
        // pending events pumped.
        delete m_manager;
        m_manager = nullptr;
    }

    // Writes the settings before the frame is built; the ASSERT in this void helper ends only the
    // helper, so the calling test goes on.
    void WriteSettings(const std::vector<std::string>& dirs, bool lock)
    {
        ASSERT_EQ(0, CXMLRoot(m_settings).Save(dirs, lock));
    }

    std::string m_dir;
    std::string m_settings;
    RecordingDocManager* m_manager = nullptr;
    Frame* m_frame = nullptr;
};

// Builds a wxArrayString so expectations compare directly with the frame's directory lists.
wxArrayString Strings(std::initializer_list<const char*> items)
{
    wxArrayString out;
    for (const char* item : items)
        out.Add(item);
    return out;
}

// Counts units as the direct children of each scope-and-type folder the tree finds, over seven
// scopes and every type from source to free user.
size_t CountUnits(CTreeCtrl* tree)
{
    size_t units = 0;
    for (int scope : {QEL_SCOPE_AUDIO, QEL_SCOPE_VIDEO, QEL_SCOPE_TEXT, QEL_SCOPE_DATA, QEL_SCOPE_NETWORK,
                      QEL_SCOPE_ALL, QEL_SCOPE_MISC})
        for (int type = QEL_TYPE_SOURCE; type <= QEL_TYPE_FREE_USER; ++type)
            units += tree->GetChildrenCount(tree->FindTypeItem(scope, type), false);
    return units;
}

// Sends a menu command straight to the window's handlers, as a menu click would, with no menu
// open.
void SendCommand(wxWindow* window, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

}  // namespace

// With no settings file the frame falls back to a single directory: the executable's, without a
// trailing slash.
TEST_F(FrameTest, WithoutSettingsUsesTheExecutableDirectoryUnlocked)
{
    MakeFrame();
    const wxString exeDir = GetExecutableDirectory();
    EXPECT_FALSE(exeDir.empty());
    EXPECT_FALSE(exeDir.EndsWith("/"));
    ASSERT_EQ(1u, m_frame->GetUnitDirs().size());
    EXPECT_EQ(exeDir, m_frame->GetUnitDirs()[0]);
    EXPECT_FALSE(m_frame->GetLockOnStart());
    EXPECT_FALSE(g_designLock);
    EXPECT_FALSE(fs::exists(m_settings)) << "building the frame writes nothing";
}

TEST_F(FrameTest, ReadsDirectoriesAndLockOnStart)
{
    WriteSettings({"/units/one", "/units/with blank"}, true);
    MakeFrame();
    EXPECT_EQ(Strings({"/units/one", "/units/with blank"}), m_frame->GetUnitDirs());
    EXPECT_TRUE(m_frame->GetLockOnStart());
    EXPECT_TRUE(g_designLock);
}

TEST_F(FrameTest, LockOffNeverClearsAnExistingDesignLock)
{
    WriteSettings({"/units"}, false);
    g_designLock = true;
    MakeFrame();
    EXPECT_TRUE(g_designLock);
}

// A4 is 210 by 297 millimetres: the page setup keeps the portrait size while its print data names
// the rotated paper that landscape needs.
TEST_F(FrameTest, PrintSetupIsLandscapeA4WithFifteenMillimetreMargins)
{
    MakeFrame();
    ASSERT_NE(nullptr, g_printData);
    ASSERT_NE(nullptr, g_pageSetupData);
    EXPECT_EQ(wxLANDSCAPE, g_printData->GetOrientation());
    EXPECT_EQ(wxPAPER_A4, g_printData->GetPaperId());
    EXPECT_EQ(wxPoint(15, 15), g_pageSetupData->GetMarginTopLeft());
    EXPECT_EQ(wxPoint(15, 15), g_pageSetupData->GetMarginBottomRight());
    EXPECT_EQ(wxSize(210, 297), g_pageSetupData->GetPaperSize());
    EXPECT_EQ(wxPAPER_A4_ROTATED, g_pageSetupData->GetPrintData().GetPaperId());
    EXPECT_TRUE(g_qelNameFont.IsOk());
    EXPECT_TRUE(g_qelNameFont.GetUnderlined());
    EXPECT_TRUE(g_pinNumberFont.IsOk());
    EXPECT_FALSE(g_pinNumberFont.GetUnderlined());

    // Destroying the frame frees the print globals and sets them to null, so they exist only while
    // a frame does.
    DestroyFrame();
    EXPECT_EQ(nullptr, g_printData);
    EXPECT_EQ(nullptr, g_pageSetupData);
}

TEST_F(FrameTest, ToolBarHoldsTheTenToolsInOrder)
{
    MakeFrame();
    struct Tool
    {
        int id;
        const char* label;
        const char* help;
    };
    // wxID_SEPARATOR marks a separator.
    const Tool expected[] = {
        {wxID_NEW, "New", "New Kelvanor"},
        {wxID_OPEN, "Open", "Open file"},
        {wxID_SAVE, "Save", "Save file"},
        {wxID_SEPARATOR, "", ""},
        {ID_TOOL_ADD_QEL, "Add", "Add Qel"},
        {ID_TOOL_ADD_LINK, "Link", "Add Link"},
        {wxID_SEPARATOR, "", ""},
        {ID_ZOOM_IN, "Zoom +", "Zoom in"},
        {ID_ZOOM_OUT, "Zoom -", "Zoom out"},
        {wxID_SEPARATOR, "", ""},
        {ID_TOOL_START, "Start", "Start Kelvanor"},
        {ID_TOOL_PAUSE, "Pause", "Pause Kelvanor"},
        {ID_TOOL_STOP, "Stop", "Stop Kelvanor"},
    };
    wxToolBar* toolBar = m_frame->GetToolBar();
    ASSERT_NE(nullptr, toolBar);
    EXPECT_EQ("toolbar", toolBar->GetName());
    // The count includes the separators, so 13 is expected.
    ASSERT_EQ(WXSIZEOF(expected), toolBar->GetToolsCount());
    for (size_t i = 0; i < WXSIZEOF(expected); ++i)
    {
        const wxToolBarToolBase* tool = toolBar->GetToolByPos(static_cast<int>(i));
        SCOPED_TRACE(i);
        if (expected[i].id == wxID_SEPARATOR)
        {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(expected[i].id, tool->GetId());
        EXPECT_EQ(expected[i].label, tool->GetLabel());
        EXPECT_EQ(expected[i].help, tool->GetShortHelp());
        EXPECT_EQ(wxITEM_NORMAL, tool->GetKind());
        // Every tool is a plain button with a 16 by 16 bitmap.
        EXPECT_EQ(wxSize(16, 16), tool->GetNormalBitmap().GetSize());
    }
}

TEST_F(FrameTest, AcceleratorsSendNewExitAndAbout)
{
    MakeFrame();
    const wxAcceleratorTable* table = m_frame->GetAcceleratorTable();
    ASSERT_TRUE(table && table->IsOk());
    struct Key
    {
        int code;
        bool ctrl;
        bool alt;
        int command;  // -1: no accelerator
    };
    // The first row maps Ctrl+N, Ctrl+X and Ctrl+A; the second checks that N without Ctrl, X with
    // Alt instead of Ctrl, and Ctrl+C find no command.
    const Key keys[] = {
        {'N', true, false, wxID_NEW}, {'X', true, false, wxID_EXIT}, {'A', true, false, wxID_ABOUT},
        {'N', false, false, -1},      {'C', true, false, -1},        {'X', false, true, -1},
    };
    for (const Key& key : keys)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key.code;
        event.m_controlDown = key.ctrl;
        event.m_altDown = key.alt;
        // GetCommand answers -1 when no entry of the table matches the key event.
        EXPECT_EQ(key.command, table->GetCommand(event)) << char(key.code) << " ctrl " << key.ctrl;
    }
}

TEST_F(FrameTest, TreeSitsInTheLeftSashPanel)
{
    MakeFrame();
    wxSashLayoutWindow* sash = m_frame->GetSashWindow();
    ASSERT_NE(nullptr, sash);
    EXPECT_EQ(ID_TREE_SASH, sash->GetId());
    EXPECT_EQ("layoutWindow", sash->GetName());
    EXPECT_EQ(wxLAYOUT_LEFT, sash->GetAlignment());
    EXPECT_TRUE(sash->GetSashVisible(wxSASH_RIGHT));
    ASSERT_NE(nullptr, m_frame->GetTree());
    EXPECT_EQ(sash, m_frame->GetTree()->GetParent());
    EXPECT_EQ(ID_QEL_TREE, m_frame->GetTree()->GetId());
    EXPECT_EQ(0, sash->GetPosition().x);
    EXPECT_EQ(200, sash->GetSize().x);
    EXPECT_EQ(m_frame->GetClientSize().y, sash->GetSize().y);
    // The client window starts right where the 200-pixel tree panel ends, so the two do not
    // overlap.
    EXPECT_EQ(200, m_frame->GetClientWindow()->GetPosition().x);
}

TEST_F(FrameTest, SashDragResizesThePanelUnlessOutOfRange)
{
    MakeFrame();
    wxSashLayoutWindow* sash = m_frame->GetSashWindow();

    // A drag reported as out of range leaves the panel at 200 even though its rectangle asks for
    // 320.
    wxSashEvent outOfRange(ID_TREE_SASH, wxSASH_RIGHT);
    outOfRange.SetEventObject(sash);
    outOfRange.SetDragRect(wxRect(0, 0, 320, 400));
    outOfRange.SetDragStatus(wxSASH_STATUS_OUT_OF_RANGE);
    m_frame->ProcessWindowEvent(outOfRange);
    EXPECT_EQ(200, sash->GetSize().x);

    wxSashEvent drag(ID_TREE_SASH, wxSASH_RIGHT);
    drag.SetEventObject(sash);
    drag.SetDragRect(wxRect(0, 0, 320, 400));
    drag.SetDragStatus(wxSASH_STATUS_OK);
    // The event goes to the frame, which handles it for the sash: a valid drag takes the
    // rectangle's width of 320 and moves the client window to match.
    m_frame->ProcessWindowEvent(drag);
    EXPECT_EQ(320, sash->GetSize().x);
    EXPECT_EQ(320, m_frame->GetClientWindow()->GetPosition().x);
}

TEST_F(FrameTest, QueuedFilesOpenSilentlyInOrder)
{
    MakeFrame();
    // With an empty queue the command asks the manager for nothing.
    SendCommand(m_frame, ID_OPEN_QUEUED_FILES);
    EXPECT_TRUE(m_manager->m_opened.empty());

    m_frame->QueueFile("/data/first.kvn");
    m_frame->QueueFile("/data/second.kvn");
    SendCommand(m_frame, ID_OPEN_QUEUED_FILES);
    EXPECT_EQ((std::vector<wxString>{"/data/first.kvn", "/data/second.kvn"}), m_manager->m_opened);
    // wxDOC_SILENT asks the manager to open each file without showing a dialog.
    EXPECT_EQ((std::vector<long>{wxDOC_SILENT, wxDOC_SILENT}), m_manager->m_flags);
}

TEST_F(FrameTest, DroppedFilesOpenInOrderAndTheDropIsACopy)
{
    MakeFrame();
    wxDropTarget* installed = m_frame->GetDropTarget();
    DropTarget* target = dynamic_cast<DropTarget*>(installed);
    ASSERT_NE(nullptr, target);

    // The drop coordinates do not matter; each path goes to the manager in the order given.
    EXPECT_TRUE(target->OnDropFiles(5, 5, Strings({"/d/one.kvn", "/d/two.kvn"})));
    EXPECT_EQ((std::vector<wxString>{"/d/one.kvn", "/d/two.kvn"}), m_manager->m_opened);

    // Whatever the source proposes, the answer never asks it to delete.
    for (wxDragResult proposed : {wxDragMove, wxDragCopy, wxDragLink})
    {
        EXPECT_EQ(wxDragCopy, target->OnEnter(1, 1, proposed));
        EXPECT_EQ(wxDragCopy, target->OnDragOver(1, 1, proposed));
    }
    // DeliverDrop reads its files from the target's data object, so a file added there is what the
    // drop delivers.
    wxFileDataObject* data = static_cast<wxFileDataObject*>(target->GetDataObject());
    data->AddFile("/d/three.kvn");
    EXPECT_EQ(wxDragCopy, target->DeliverDrop(1, 1));
    EXPECT_EQ("/d/three.kvn", m_manager->m_opened.back());
}

TEST_F(FrameTest, CloseRequestWritesSettingsEvenWhenASavePromptRefuses)
{
    // Settings exist first so the frame reads them; the file is then removed, so its reappearance
    // shows that the close request wrote it.
    WriteSettings({"/units/a"}, false);
    MakeFrame();
    m_frame->AddUnitDir("/units/added");
    m_frame->SetLockOnStart(true);
    fs::remove(m_settings);

    // A modified document whose save prompt the user cancels.
    wxDocument* doc = new wxDocument;
    doc->SetDocumentName("Kelvanor Editor Doc");
    doc->SetTitle("graph");
    m_manager->AddDocument(doc);
    doc->Modify(true);
    // The save prompt answers cancel, which vetoes the close.
    kvtest::Dialogs().PushResult(wxID_CANCEL);

    // Close(false) lets handlers veto, so it returns false here.
    EXPECT_FALSE(m_frame->Close(false));
    ASSERT_EQ(1u, kvtest::Dialogs().Count()) << "the save prompt";
    EXPECT_EQ("message", kvtest::Dialogs().Records()[0].kind);
    kvtest::PumpEvents();
    EXPECT_TRUE(m_frame->IsShown()) << "a refused close keeps the frame";

    std::vector<std::string> dirs;
    bool lock = false;
    // Read back in the same format the test wrote with: the directories read at construction plus
    // the one added, and the option set before the close.
    ASSERT_EQ(0, CXMLRoot(m_settings).Load(dirs, lock));
    EXPECT_EQ((std::vector<std::string>{"/units/a", "/units/added"}), dirs);
    EXPECT_TRUE(lock);

    // Accepted this time: the frame goes, the settings are written again.
    doc->Modify(false);
    fs::remove(m_settings);
    EXPECT_TRUE(m_frame->Close(false));
    kvtest::PumpEvents();
    // The accepted close destroyed the frame, so TearDown must not destroy it again.
    m_frame = nullptr;
    EXPECT_TRUE(fs::exists(m_settings));
    // Closing the frame also removed the document from the manager.
    EXPECT_TRUE(m_manager->GetDocuments().empty());
}

TEST_F(FrameTest, AboutAndEngineVersionBoxes)
{
    MakeFrame();
    // Every dialog answers OK, so both boxes return without a user.
    kvtest::Dialogs().AcceptAll(wxID_OK);
    SendCommand(m_frame, wxID_ABOUT);
    SendCommand(m_frame, ID_ENGINE_VERSION);
    ASSERT_EQ(2u, kvtest::Dialogs().Count());

    const kvtest::DialogRecord& about = kvtest::Dialogs().Records()[0];
    EXPECT_EQ("About KelvanorEditor", about.caption);
    // The about text splits into four lines on new lines; only the first, name and version, is
    // checked exactly.
    wxArrayString lines = wxSplit(about.message, '\n', 0);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Kelvanor Editor 1.16", lines[0]);
    EXPECT_TRUE(about.style & wxOK);

    // The version box must show the engine's four numbers in order, in the exact layout below, new
    // lines and spaces included.
    uint16_t v[4] = {0, 0, 0, 0};
    KVR_GetKelvanorVersion(&v[0], &v[1], &v[2], &v[3]);
    const kvtest::DialogRecord& version = kvtest::Dialogs().Records()[1];
    EXPECT_EQ("Kelvanor Version", version.caption);
    EXPECT_EQ(wxString::Format("Kelvanor version: \n %u.%u.%u.%u\n", v[0], v[1], v[2], v[3]), version.message);
}

TEST_F(FrameTest, DesignLockAndTxRxCommandsToggleTheirFlags)
{
    MakeFrame();
    SendCommand(m_frame, ID_DESIGN_LOCK);
    EXPECT_TRUE(g_designLock);
    SendCommand(m_frame, ID_DESIGN_LOCK);
    EXPECT_FALSE(g_designLock);
    SendCommand(m_frame, ID_SHOW_ALL_TXRX);
    EXPECT_TRUE(g_showAllTxRx);
    SendCommand(m_frame, ID_SHOW_ALL_TXRX);
    EXPECT_FALSE(g_showAllTxRx);
    EXPECT_FALSE(m_frame->GetLockOnStart()) << "the design lock is not the start option";
}

TEST_F(FrameTest, OptionsReloadTheTreeOnlyWhenClosedWithOk)
{
    MakeFrame();
    ASSERT_EQ(0u, CountUnits(m_frame->GetTree())) << "the constructor does not fill the tree";

    // Closed with the close box after ticking the option: the option is
    // changed, the design lock and the tree are not.
    kvtest::Dialogs().Push([](wxDialog* dialog) {
        // The pushed handler runs in place of the shown dialog: it ticks the box through its
        // event, as a user would, and closes with cancel.
        CEditorPropertySheet* sheet = dynamic_cast<CEditorPropertySheet*>(dialog);
        EXPECT_NE(nullptr, sheet);
        if (sheet)
        {
            wxCommandEvent tick(wxEVT_CHECKBOX, ID_LOCK_ON_START);
            tick.SetEventObject(sheet->GetCheckBox());
            tick.SetInt(1);
            sheet->GetCheckBox()->ProcessWindowEvent(tick);
        }
        return wxID_CANCEL;
    });
    // The tick set the lock-on-start value through the sheet at once, and cancel does not undo it.
    SendCommand(m_frame, ID_EDITOR_OPTIONS);
    EXPECT_TRUE(m_frame->GetLockOnStart());
    EXPECT_FALSE(g_designLock);
    EXPECT_EQ(0u, CountUnits(m_frame->GetTree()));

    // An OK answer makes the frame scan its directories, here the executable's, into the tree.
    kvtest::Dialogs().PushResult(wxID_OK);
    SendCommand(m_frame, ID_EDITOR_OPTIONS);
    EXPECT_GE(CountUnits(m_frame->GetTree()), 6u) << "the sample units beside the executable";
    // Each options command showed exactly one dialog.
    EXPECT_EQ(2u, kvtest::Dialogs().Count());
}
