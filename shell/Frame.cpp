#include "Frame.h"

#include "CEditorPropertySheet.h"
#include "CTreeCtrl.h"
#include "CTreePanel.h"
#include "CXMLRoot.h"

#include "canvas/Canvas.h"
#include "canvas/DrawingView.h"
#include "canvas/Ids.h"
#include "canvas/MessageBox.h"
#include "engine/kvr.h"
#include "graph/Globals.h"
#include "graph/GraphArea.h"
#include "graph/MessageText.h"
#include "graph/StringConv.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/cmndata.h>
#include <wx/filename.h>
#include <wx/laywin.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/sysopt.h>
#include <wx/toolbar.h>

#include "tool_add_link.xpm"
#include "tool_add_qel.xpm"
#include "tool_new.xpm"
#include "tool_open.xpm"
#include "tool_pause.xpm"
#include "tool_save.xpm"
#include "tool_start.xpm"
#include "tool_stop.xpm"
#include "tool_zoom_in.xpm"
#include "tool_zoom_out.xpm"

namespace
{

// The tree panel's width until its sash is dragged, and the least it keeps
// when the window is too narrow for the width it was dragged to.
const int kTreePanelWidth = 200;
const int kLeastTreePanelWidth = 20;
// The smallest canvas that is still of use: a unit or two and room to draw
// a link between them. Its document window's tab and frame come on top.
const wxSize kLeastCanvasSize(240, 180);
const wxSize kDocumentWindowExtra(12, 48);

// The toolkit's status bar draws every new text at once, and with it
// whatever else of the main window waits to be drawn: a document window
// opened or closed writes the unit state text, and so drew the tree, the
// tool bar and the frame once more in the middle of its own work. The text
// is drawn at the next paint instead, a moment later.
class StatusBarDrawnWithWindow : public wxStatusBar
{
public:
    StatusBarDrawnWithWindow(wxWindow* parent, wxWindowID id, long style, const wxString& name)
        : wxStatusBar(parent, id, style, name)
    {
    }

protected:
    void DoUpdateStatusText(int number) override
    {
        wxRect field;
        if (GetFieldRect(number, field))
            Refresh(true, &field);
    }
};

}  // namespace

Frame* g_mainFrame = nullptr;

Frame* GetMainFrame()
{
    return g_mainFrame;
}

wxString GetExecutableDirectory()
{
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

// ---------------------------------------------------------------- drop target

DropTarget::DropTarget(Frame* frame) : m_frame(frame)
{
}

bool DropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names)
{
    m_frame->OnDropFiles(x, y, names);
    return true;
}

// A file manager treats a "move" answer as leave to delete its files, so
// every answer of this target is a copy whatever the source proposed.
wxDragResult DropTarget::OnEnter(wxCoord, wxCoord, wxDragResult)
{
    return wxDragCopy;
}

wxDragResult DropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult)
{
    return wxDragCopy;
}

wxDragResult DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult)
{
    if (!GetData())
        return wxDragNone;
    return DeliverDrop(x, y);
}

wxDragResult DropTarget::DeliverDrop(wxCoord x, wxCoord y)
{
    wxFileDataObject* data = static_cast<wxFileDataObject*>(GetDataObject());
    return OnDropFiles(x, y, data->GetFilenames()) ? wxDragCopy : wxDragNone;
}

// ---------------------------------------------------------------- frame

wxIMPLEMENT_CLASS(Frame, wxDocMDIParentFrame);

// The close handler is bound in the constructor instead: the document
// framework binds its own close handler, which closes the documents and may
// veto, and the settings must be written before that runs.
wxBEGIN_EVENT_TABLE(Frame, wxDocMDIParentFrame)
    EVT_MENU(wxID_ABOUT, Frame::OnAbout)
    EVT_MENU(ID_ENGINE_VERSION, Frame::OnEngineVersion)
    EVT_MENU(ID_EDITOR_OPTIONS, Frame::OnOptions)
    EVT_MENU(ID_DESIGN_LOCK, Frame::OnDesignLock)
    EVT_MENU(ID_SHOW_ALL_TXRX, Frame::OnShowAllTxRx)
    EVT_MENU(ID_OPEN_QUEUED_FILES, Frame::OnOpenQueuedFiles)
    EVT_SIZE(Frame::OnSize)
    EVT_SASH_DRAGGED(ID_TREE_SASH, Frame::OnSashDrag)
    // Forwarders to the active canvas.
    EVT_MENU(ID_INSERT_QEL, Frame::OnInsertQel)
    EVT_MENU(ID_TOOL_ADD_QEL, Frame::OnInsertQel)
    EVT_MENU(ID_INSERT_LINK, Frame::OnInsertLink)
    EVT_MENU(ID_TOOL_ADD_LINK, Frame::OnInsertLink)
    EVT_MENU(ID_ENGINE_START, Frame::OnEngineStart)
    EVT_MENU(ID_TOOL_START, Frame::OnEngineStart)
    EVT_MENU(ID_ENGINE_STOP, Frame::OnEngineStop)
    EVT_MENU(ID_TOOL_STOP, Frame::OnEngineStop)
    EVT_MENU(ID_ENGINE_PAUSE, Frame::OnEnginePause)
    EVT_MENU(ID_TOOL_PAUSE, Frame::OnEnginePause)
    EVT_MENU(ID_EXPORT, Frame::OnExport)
    EVT_MENU(ID_ZOOM_IN, Frame::OnZoomIn)
    EVT_MENU(ID_ZOOM_OUT, Frame::OnZoomOut)
    // Printing (FramePrint.cpp).
    EVT_MENU(ID_PRINT, Frame::OnPrint)
    EVT_MENU(ID_PRINT_PREVIEW, Frame::OnPrintPreview)
    EVT_MENU(ID_PAGE_SETUP, Frame::OnPageSetup)
wxEND_EVENT_TABLE()

wxString Frame::s_settingsPathForTesting;

Frame::Frame(wxDocManager* manager, wxFrame* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
             long style)
    : wxDocMDIParentFrame(manager, parent, wxID_ANY, title, pos, size, style, "MDIParentFrame"),
      wxFileDropTarget(),
      m_sashWindow(nullptr),
      m_tree(nullptr),
      m_lockOnStart(false),
      m_dropTarget(nullptr),
      m_docManager(manager),
      m_treePanelWidth(kTreePanelWidth)
{
    Bind(wxEVT_CLOSE_WINDOW, &Frame::OnCloseWindow, this);

    g_printData = new wxPrintData;
    g_printData->SetOrientation(wxLANDSCAPE);
    g_printData->SetPaperId(wxPAPER_A4);
    g_pageSetupData = new wxPageSetupDialogData;
    *g_pageSetupData = *g_printData;
    g_pageSetupData->SetMarginTopLeft(wxPoint(15, 15));
    g_pageSetupData->SetMarginBottomRight(wxPoint(15, 15));
    g_pageSetupData->GetPrintData().SetPaperId(wxPAPER_A4_ROTATED);

    AssignUnitFonts();
    ReadSettings();

    m_sashWindow = new CTreePanel(this, ID_TREE_SASH, wxDefaultPosition, wxSize(200, 30),
                                  wxNO_BORDER | wxSW_3D | wxCLIP_CHILDREN, "layoutWindow");
    m_sashWindow->SetDefaultSize(wxSize(kTreePanelWidth, 1000));
    m_sashWindow->SetOrientation(wxLAYOUT_VERTICAL);
    m_sashWindow->SetAlignment(wxLAYOUT_LEFT);
    m_sashWindow->SetBackgroundColour(wxColour(255, 255, 255));
    m_sashWindow->SetSashVisible(wxSASH_RIGHT, true);

    wxSystemOptions::SetOption("msw.remap", 0);
    InitToolBar(CreateToolBar(wxNO_BORDER | wxTB_HORIZONTAL | wxTB_FLAT, wxID_ANY, "toolbar"));

    wxAcceleratorEntry entries[3];
    entries[0].Set(wxACCEL_CTRL, 'N', wxID_NEW);
    entries[1].Set(wxACCEL_CTRL, 'X', wxID_EXIT);
    entries[2].Set(wxACCEL_CTRL, 'A', wxID_ABOUT);
    SetAcceleratorTable(wxAcceleratorTable(3, entries));

    m_tree = new CTreeCtrl(m_sashWindow, ID_QEL_TREE, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxSUNKEN_BORDER | wxHSCROLL |
                               wxVSCROLL);

    m_dropTarget = new DropTarget(this);
    SetDropTarget(m_dropTarget);
}

Frame::~Frame()
{
    delete g_pageSetupData;
    g_pageSetupData = nullptr;
    delete g_printData;
    g_printData = nullptr;
}

wxString Frame::GetSettingsReadPath()
{
    if (!s_settingsPathForTesting.empty())
        return s_settingsPathForTesting;
    return WxFromStd(CXMLRoot::LocateReadFile(StdFromWx(GetExecutableDirectory())));
}

wxString Frame::GetSettingsWritePath()
{
    if (!s_settingsPathForTesting.empty())
        return s_settingsPathForTesting;
    return WxFromStd(CXMLRoot::LocateWriteFile(StdFromWx(GetExecutableDirectory())));
}

void Frame::UseSettingsPathForTesting(const wxString& path)
{
    s_settingsPathForTesting = path;
}

void Frame::ReadSettings()
{
    std::vector<std::string> dirs;
    m_lockOnStart = false;
    CXMLRoot(StdFromWx(GetSettingsReadPath())).Load(dirs, m_lockOnStart);
    if (m_lockOnStart)
        g_designLock = true;
    for (const std::string& dir : dirs)
        m_unitDirs.Add(WxFromStd(dir));
    if (m_unitDirs.empty())
        m_unitDirs.Add(GetExecutableDirectory());
}

void Frame::WriteSettings()
{
    std::vector<std::string> dirs;
    for (const wxString& dir : m_unitDirs)
        dirs.push_back(StdFromWx(dir));
    // An empty list is not written (the file keeps what it had); any other
    // failure loses this run's options, which the user is told, and so is
    // a file written but not known to be on the disk.
    if (dirs.empty())
        return;
    const wxString path = GetSettingsWritePath();
    CXMLRoot root(StdFromWx(path));
    root.Save(dirs, m_lockOnStart);
    const kvfile::ReplaceResult& result = root.GetSaveResult();
    if (!result.Replaced())
        ShowMessageBox(CannotSaveText(path, result.error), "KelvanorEditor Error", wxOK | wxICON_ERROR, nullptr);
    else if (result.outcome == kvfile::REPLACE_NOT_FLUSHED)
        ShowMessageBox(SavedNotFlushedText(path, result.error), "KelvanorEditor Warning", wxOK | wxICON_WARNING,
                       nullptr);
}

void Frame::InitToolBar(wxToolBar* toolBar)
{
    toolBar->SetToolBitmapSize(wxSize(16, 16));
    toolBar->AddTool(wxID_NEW, "New", wxBitmap(tool_new_xpm), "New Kelvanor");
    toolBar->AddTool(wxID_OPEN, "Open", wxBitmap(tool_open_xpm), "Open file");
    toolBar->AddTool(wxID_SAVE, "Save", wxBitmap(tool_save_xpm), "Save file");
    toolBar->AddSeparator();
    toolBar->AddTool(ID_TOOL_ADD_QEL, "Add", wxBitmap(tool_add_qel_xpm), "Add Qel");
    toolBar->AddTool(ID_TOOL_ADD_LINK, "Link", wxBitmap(tool_add_link_xpm), "Add Link");
    toolBar->AddSeparator();
    toolBar->AddTool(ID_ZOOM_IN, "Zoom +", wxBitmap(tool_zoom_in_xpm), "Zoom in");
    toolBar->AddTool(ID_ZOOM_OUT, "Zoom -", wxBitmap(tool_zoom_out_xpm), "Zoom out");
    toolBar->AddSeparator();
    toolBar->AddTool(ID_TOOL_START, "Start", wxBitmap(tool_start_xpm), "Start Kelvanor");
    toolBar->AddTool(ID_TOOL_PAUSE, "Pause", wxBitmap(tool_pause_xpm), "Pause Kelvanor");
    toolBar->AddTool(ID_TOOL_STOP, "Stop", wxBitmap(tool_stop_xpm), "Stop Kelvanor");
    toolBar->Realize();
}

// ---- canvas factory
Canvas* Frame::CreateCanvas(DrawingView* view, wxDocMDIChildFrame* parent)
{
    int width = 0, height = 0;
    parent->GetClientSize(&width, &height);
    Canvas* canvas = new Canvas(view, parent, wxPoint(0, 0), wxSize(width, height), 0);
    canvas->SetScrollbars(20, 20, 50, 50, 0, 0, true);
    canvas->SetVirtualSize(GRAPH_AREA_WIDTH, GRAPH_AREA_HEIGHT);
    return canvas;
}

void Frame::SetUsableMinSize()
{
    SetMinClientSize(wxSize(kTreePanelWidth + kLeastCanvasSize.x + kDocumentWindowExtra.x,
                            kLeastCanvasSize.y + kDocumentWindowExtra.y));
    // Every tool stays reachable: the tool bar is no narrower than its tools.
    wxSize least = GetMinSize();
    if (wxToolBar* tools = GetToolBar())
        least.IncTo(wxSize(tools->GetBestSize().x + GetSize().x - GetClientSize().x, -1));
    SetMinSize(least);
}

void Frame::LoadUnitTree()
{
    m_tree->LoadQelDirectories(m_unitDirs);
}

void Frame::OnOpenQueuedFiles(wxCommandEvent& event)
{
    for (const wxString& path : m_queuedFiles)
        m_docManager->CreateDocument(path, wxDOC_SILENT);
    event.Skip();
}

wxStatusBar* Frame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name)
{
    wxStatusBar* bar = new StatusBarDrawnWithWindow(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
}

bool Frame::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    for (const wxString& name : names)
        m_docManager->CreateDocument(name, wxDOC_SILENT);
    return true;
}

void Frame::LayoutClientArea()
{
    // The panel never takes the room of the canvas: a document window
    // squeezed below its own minimum by a wide panel is of no use, and the
    // toolkit complains about it. Narrowed with the window, the panel gets
    // its width back when the window is widened again.
    const int room = GetClientSize().x - (kLeastCanvasSize.x + kDocumentWindowExtra.x);
    m_sashWindow->SetDefaultSize(wxSize(std::max(kLeastTreePanelWidth, std::min(m_treePanelWidth, room)), 1000));
    wxLayoutAlgorithm layout;
    layout.LayoutMDIFrame(this);
}

void Frame::OnSize(wxSizeEvent&)
{
    LayoutClientArea();
}

void Frame::OnSashDrag(wxSashEvent& event)
{
    if (event.GetDragStatus() == wxSASH_STATUS_OUT_OF_RANGE)
        return;
    if (event.GetId() == ID_TREE_SASH)
        m_treePanelWidth = event.GetDragRect().width;
    LayoutClientArea();
    GetClientWindow()->Refresh();
}

void Frame::OnCloseWindow(wxCloseEvent& event)
{
    WriteSettings();
    event.Skip();
}

void Frame::OnAbout(wxCommandEvent&)
{
    ShowMessageBox("Kelvanor Editor 1.16\n"
                 "Build for Linux with " wxVERSION_STRING "\n"
                 "Written for Dornhavel, 2024\n"
                 "https://www.dornhavel.example/kelvanor",
                 "About KelvanorEditor", wxOK | wxCENTRE, nullptr);
}

void Frame::OnEngineVersion(wxCommandEvent&)
{
    uint16_t major = 0, minor = 0, release = 0, build = 0;
    KVR_GetKelvanorVersion(&major, &minor, &release, &build);
    const wxString text = wxString::Format("Kelvanor version: \n %u.%u.%u.%u\n", unsigned(major), unsigned(minor),
                                           unsigned(release), unsigned(build));
    ShowMessageBox(text, "Kelvanor Version", wxOK | wxCENTRE, nullptr);
}

void Frame::OnOptions(wxCommandEvent&)
{
    // The dialog edits the directories and the option in place; the option
    // takes effect at the next start, the directories now on OK.
    CEditorPropertySheet dialog(this, &m_unitDirs, &m_lockOnStart);
    if (dialog.ShowModal() == wxID_OK)
    {
        m_tree->LoadQelDirectories(m_unitDirs);
        Refresh();
    }
}

void Frame::OnDesignLock(wxCommandEvent&)
{
    g_designLock = !g_designLock;
}

void Frame::OnShowAllTxRx(wxCommandEvent&)
{
    g_showAllTxRx = !g_showAllTxRx;
    // Only the active document window's timer follows the flag.
    if (Canvas* canvas = GetActiveCanvas())
        canvas->EnableTxRxTimer(g_showAllTxRx);
}

// ---- forwarders to the active canvas

Canvas* Frame::GetActiveCanvas()
{
    wxDocMDIChildFrame* child = dynamic_cast<wxDocMDIChildFrame*>(GetActiveChild());
    DrawingView* view = child != nullptr ? dynamic_cast<DrawingView*>(child->GetView()) : nullptr;
    return view != nullptr ? view->GetCanvas() : nullptr;
}

void Frame::OnInsertQel(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnInsertQel(event);
}

void Frame::OnInsertLink(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnInsertLink(event);
}

void Frame::OnEngineStart(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnEngineStart(event);
}

void Frame::OnEngineStop(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnEngineStop(event);
}

void Frame::OnEnginePause(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnEnginePause(event);
}

void Frame::OnExport(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnExport(event);
}

void Frame::OnZoomIn(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnZoomIn(event);
}

void Frame::OnZoomOut(wxCommandEvent& event)
{
    if (Canvas* canvas = GetActiveCanvas())
        canvas->OnZoomOut(event);
}
