#include "KelvanorEditor.h"

#include "CanvasHost.h"
#include "Frame.h"
#include "Menus.h"

#include "canvas/DrawingView.h"
#include "canvas/Ids.h"
#include "canvas/MessageBox.h"
#include "canvas/ModalPrompts.h"
#include "graph/AtomicFile.h"
#include "graph/CNodeManager.h"
#include "graph/DrawingDocument.h"
#include "graph/StringConv.h"

#include <cstdlib>
#include <vector>
#include <wx/cmdline.h>
#include <wx/menu.h>
#include <wx/init.h>
#include <wx/msgout.h>
#include <wx/strconv.h>

#include "chart.xpm"
#include "kelvanor.xpm"

namespace
{

CanvasHost s_canvasHost;

}  // namespace

KelvanorEditor::KelvanorEditor() : m_docManager(nullptr), m_menuBar(nullptr)
{
}

void KelvanorEditor::PrepareProcess()
{
    kvfile::FailWritesPastFileSizeLimit();
    static wxMBConvUTF8 fileNames(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &fileNames;
}

wxArrayString KelvanorEditor::ArgumentsFromBytes(int argc, char** argv)
{
    wxArrayString arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
        arguments.Add(WxFromStd(argv[i]));
    return arguments;
}

void KelvanorEditor::PrepareToolkit()
{
    // The editor draws nothing through OpenGL, but the toolkit, at its
    // start, loads the system's GL driver to pick GL-capable visuals: a
    // software renderer takes hundreds of milliseconds for it, before any
    // window can show. A choice the user made stays.
    setenv("GDK_GL", "disable", 0);
}

int KelvanorEditor::Run(int argc, char** argv)
{
    PrepareToolkit();
    const wxArrayString arguments = ArgumentsFromBytes(argc, argv);
    std::vector<std::wstring> storage;
    for (const wxString& argument : arguments)
        storage.push_back(argument.ToStdWstring());
    std::vector<wxChar*> wide;
    for (std::wstring& argument : storage)
        wide.push_back(&argument[0]);
    wide.push_back(nullptr);
    int count = static_cast<int>(storage.size());
    return wxEntry(count, wide.data());
}

bool KelvanorEditor::OnInit()
{
    PrepareProcess();
    // The base OnInit is not called: it would add the toolkit's own
    // command-line options, and the editor takes none.
    SetVendorName("Dornhavel");
    // Default flags (0; the old default-flags constant is gone from wx 3).
    m_docManager = new wxDocManager(0, true);
    // The one document template: new and opened documents never ask for
    // a choice. The manager owns it.
    new wxDocTemplate(m_docManager, "Kelvanor Editor", "*.kvn", "", "kvn", "Kelvanor Editor Doc",
                      "Kelvanor Editor View", CLASSINFO(DrawingDocument), CLASSINFO(DrawingView), wxTEMPLATE_VISIBLE);
    // The views' way to their child frames, canvases and the unit dialog.
    SetCanvasHost(&s_canvasHost);
    // Documents ask the user in the editor's own boxes and dialog.
    InstallModalPrompts();

    wxMenu* fileMenu = CreateMainFileMenu();
    m_docManager->FileHistoryUseMenu(fileMenu);
    wxMenu* optionsMenu = CreateMainOptionsMenu();
    wxMenu* helpMenu = CreateMainHelpMenu();
    m_menuBar = new wxMenuBar;
    m_menuBar->Append(fileMenu, "&File");
    m_menuBar->Append(optionsMenu, "&Options");
    m_menuBar->Append(helpMenu, "&Help");

    Frame* frame = new Frame(m_docManager, nullptr, "Kelvanor Editor", wxPoint(0, 0), wxSize(800, 600),
                             wxDEFAULT_FRAME_STYLE | wxHSCROLL | wxVSCROLL);
    g_mainFrame = frame;
    frame->SetIcon(wxIcon(kelvanor_xpm));
    frame->CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    frame->SetMenuBar(m_menuBar);
    frame->SetUsableMinSize();
    frame->Centre(wxBOTH);
    frame->Show(true);
    SetTopWindow(frame);

    frame->LoadUnitTree();

    wxArrayString files;
    wxString report;
    if (ParseCommandLine(argc, argv, files, report) == 0)
    {
        for (const wxString& file : files)
            frame->QueueFile(file);
        wxCommandEvent open(wxEVT_MENU, ID_OPEN_QUEUED_FILES);
        frame->GetEventHandler()->AddPendingEvent(open);
    }
    else
    {
        ShowCommandLineReport(report);
    }
    return true;
}

namespace
{

// Collects what the command-line parser writes to the message output.
class CollectedMessages : public wxMessageOutput
{
public:
    void Output(const wxString& text) override { m_text += text; }

    wxString m_text;
};

}  // namespace

int KelvanorEditor::ParseCommandLine(int argc, wxChar** argv, wxArrayString& files, wxString& report)
{
    static const wxCmdLineEntryDesc description[] = {
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input files", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};
    wxCmdLineParser parser(description, argc, argv);
    // The parser writes its usage and error to the message output, which
    // on this toolkit is standard error only; collected, they are shown as
    // the caller decides.
    CollectedMessages collected;
    wxMessageOutput* previous = wxMessageOutput::Set(&collected);
    const int result = parser.Parse(true);
    wxMessageOutput::Set(previous);
    report = collected.m_text;
    if (result == 0)
    {
        for (size_t i = 0; i < parser.GetParamCount(); ++i)
            files.Add(parser.GetParam(i));
    }
    return result;
}

void KelvanorEditor::ShowCommandLineReport(const wxString& report)
{
    wxMessageOutputStderr().Output(report);
    // As the toolkit's message-box output shows it, fitted to the screen.
    wxString shown = report;
    shown.Replace("\t", "        ");
    ShowMessageBox(shown, wxTheApp != nullptr ? wxTheApp->GetAppDisplayName() : wxString("wxWidgets"),
                   wxOK | wxCENTRE, nullptr);
}

int KelvanorEditor::OnExit()
{
    // The frame is gone by now. The documents still open go with the
    // document manager, and their units and links unregister their nodes
    // from the connection registry as they go: so the registry goes last.
    g_mainFrame = nullptr;
    delete m_docManager;
    m_docManager = nullptr;
    SetCanvasHost(nullptr);
    delete CNodeManager::Instance();
    wxApp::OnExit();
    return 0;
}

wxDocMDIChildFrame* KelvanorEditor::NewChildFrame(wxDocument* doc, wxView* view, const wxPoint& position,
                                                  const wxSize& size)
{
    return new wxDocMDIChildFrame(doc, view, GetMainFrame(), wxID_ANY, "Unnamed", position, size,
                                  wxDEFAULT_FRAME_STYLE, "frame");
}

wxDocMDIChildFrame* KelvanorEditor::CreateChildFrame(wxDocument* doc, wxView* view, bool canvasView)
{
    // Process-wide and never reset: each child frame opens below and right
    // of the one before, the first at (0, 0).
    static wxPoint s_childPosition(-10, -10);
    s_childPosition += wxPoint(10, 10);

    wxDocMDIChildFrame* child = NewChildFrame(doc, view, s_childPosition, wxSize(500, 300));
    child->SetIcon(wxIcon(chart_xpm));
    child->SetMenuBar(CreateDocumentMenuBar(canvasView));
    // Tabbed child frames have no status bar of their own; the unit state
    // text goes to the main frame's.
    child->CreateStatusBar();
    return child;
}
