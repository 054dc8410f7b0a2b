// The main window: the document framework's MDI parent with the unit library
// tree in a resizable left panel, the tool bar, the accelerators and a file
// drop target. It owns the two persistent options, read from the settings
// file when it is built and written back at every close request.
#ifndef KELVANOR_SHELL_FRAME_H
#define KELVANOR_SHELL_FRAME_H

#include "canvas/PrintSetup.h"

#include <functional>
#include <wx/dnd.h>
#include <wx/docmdi.h>

class Canvas;
class CTreeCtrl;
class DrawingView;
class Frame;
class wxDocMDIChildFrame;
class wxPrinter;
class wxPrintout;
class wxSashEvent;
class wxSashLayoutWindow;
class wxToolBar;

// Hands every file dropped on the main window to the frame. The drop is
// always a copy: the drag source must never delete what was dropped.
class DropTarget : public wxFileDropTarget
{
public:
    explicit DropTarget(Frame* frame);

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // What OnData does once the names are in the data object.
    wxDragResult DeliverDrop(wxCoord x, wxCoord y);

private:
    Frame* m_frame;
};

class Frame : public wxDocMDIParentFrame, public wxFileDropTarget
{
    wxDECLARE_CLASS(Frame);

public:
    Frame(wxDocManager* manager, wxFrame* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
          long style);
    ~Frame() override;

    // Refills the tree from the unit directories.
    void LoadUnitTree();
    // Keeps the window from being made smaller than the tree, every tool and
    // one document window's canvas need. Called once the menu bar and the
    // status bar are in place, which take their share of the window.
    void SetUsableMinSize();
    void InitToolBar(wxToolBar* toolBar);

    // Opens every name as a document without any dialog; always true.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
    // The status bar draws a new text at the next paint, with the rest of
    // the window, not at once.
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

    void OnOpenQueuedFiles(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnSashDrag(wxSashEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnEngineVersion(wxCommandEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnDesignLock(wxCommandEvent& event);
    void OnShowAllTxRx(wxCommandEvent& event);

    // ---- canvas
    // The drawing window of a new document window, filling the child
    // frame's client area, scrolled in steps of 20 pixels over the graph.
    Canvas* CreateCanvas(DrawingView* view, wxDocMDIChildFrame* parent);
    // Forwarders: each hands its command to the canvas of the active
    // document window and does nothing without one.
    void OnInsertQel(wxCommandEvent& event);
    void OnInsertLink(wxCommandEvent& event);
    void OnEngineStart(wxCommandEvent& event);
    void OnEngineStop(wxCommandEvent& event);
    void OnEnginePause(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    // The canvas of the active document window, or null.
    Canvas* GetActiveCanvas();

    // ---- printing (FramePrint.cpp)
    void OnPrint(wxCommandEvent& event);
    void OnPrintPreview(wxCommandEvent& event);
    void OnPageSetup(wxCommandEvent& event);
    enum PrintOutcome
    {
        PRINT_DONE,
        PRINT_FAILED,
        PRINT_CANCELLED
    };
    // One print run with the print dialog shown first.
    typedef std::function<PrintOutcome(wxPrinter& printer, wxWindow* parent, wxPrintout& printout)> PrintRunner;
    // Test seam: a print run needs a print system and a user at its
    // dialog; an empty runner restores the printer's own run.
    static void UsePrintRunnerForTesting(const PrintRunner& runner);

    const wxArrayString& GetUnitDirs() const { return m_unitDirs; }
    void AddUnitDir(const wxString& dir) { m_unitDirs.Add(dir); }
    bool GetLockOnStart() const { return m_lockOnStart; }
    void SetLockOnStart(bool lock) { m_lockOnStart = lock; }
    const wxArrayString& GetQueuedFiles() const { return m_queuedFiles; }
    // Kept for OnOpenQueuedFiles, which opens them in the order queued.
    void QueueFile(const wxString& path) { m_queuedFiles.Add(path); }
    CTreeCtrl* GetTree() const { return m_tree; }
    wxSashLayoutWindow* GetSashWindow() const { return m_sashWindow; }
    wxDocManager* GetDocManager() const { return m_docManager; }

    // "KelvanorEditor.conf" as read at start and as written at a close
    // request (CXMLRoot::LocateReadFile, LocateWriteFile).
    static wxString GetSettingsReadPath();
    static wxString GetSettingsWritePath();
    // Test seam: makes frames read and write one other settings file, so test
    // programs never touch the one beside the executable. Empty restores it.
    static void UseSettingsPathForTesting(const wxString& path);

private:
    void ReadSettings();
    void WriteSettings();
    void LayoutClientArea();

    wxSashLayoutWindow* m_sashWindow;
    CTreeCtrl* m_tree;
    wxArrayString m_unitDirs;
    bool m_lockOnStart;
    DropTarget* m_dropTarget;
    wxDocManager* m_docManager;
    wxArrayString m_queuedFiles;
    // The tree panel's width as its sash was last dragged; laid out narrower
    // while the window leaves one canvas no room for it.
    int m_treePanelWidth;

    static wxString s_settingsPathForTesting;

    wxDECLARE_EVENT_TABLE();
};

// The executable's directory, without a trailing separator.
wxString GetExecutableDirectory();

// The main frame from its construction until the application exits.
extern Frame* g_mainFrame;
Frame* GetMainFrame();

#endif
