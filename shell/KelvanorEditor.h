// The application object: sets up the document framework, the main frame
// with its menus and unit library tree, takes document paths from the
// command line, makes the child frames of document windows and tears it all
// down in order at exit.
#ifndef KELVANOR_SHELL_KELVANOREDITOR_H
#define KELVANOR_SHELL_KELVANOREDITOR_H

#include <wx/app.h>
#include <wx/docmdi.h>

class KelvanorEditor : public wxApp
{
public:
    KelvanorEditor();

    bool OnInit() override;
    int OnExit() override;

    // The child frame of a new document window, with the document menus
    // (the print items when `canvasView`). Each one opens 10 pixels right
    // and down of the one before.
    wxDocMDIChildFrame* CreateChildFrame(wxDocument* doc, wxView* view, bool canvasView);

    // Parses the "input files" of a command line (argv[0] is the program).
    // 0 when it parsed, with the files in command-line order; otherwise
    // `files` is left empty and `report` holds what the parser says about
    // the line: its usage text and its error.
    static int ParseCommandLine(int argc, wxChar** argv, wxArrayString& files, wxString& report);
    // Shows the parser's report on a command line it could not parse, on
    // standard error and in the toolkit's message box: a user who started
    // the editor from a desktop sees no standard error.
    static void ShowCommandLineReport(const wxString& report);

    // Puts the process in the state the editor's files need; OnInit does it
    // first. A write past the file-size limit fails (and is reported) instead
    // of ending the process with all its documents, and file names are
    // taken and given back as the system's bytes (UTF-8, bytes that are not
    // UTF-8 kept as they are, whatever the locale).
    static void PrepareProcess();
    // The arguments of main as the editor takes them: each one's bytes as
    // StdFromWx turns them back into the same bytes.
    static wxArrayString ArgumentsFromBytes(int argc, char** argv);
    // Sets what the toolkit reads from the environment as it starts, where
    // the user did not set it: no OpenGL (the editor uses none; probing for
    // it delays the first window). Run does it before the toolkit starts.
    static void PrepareToolkit();
    // The editor's main: runs the toolkit on those arguments.
    static int Run(int argc, char** argv);

    wxDocManager* GetDocManager() const { return m_docManager; }

protected:
    // Makes the frame at the position and size asked for. (Tabbed child
    // frames ignore both: a test sees what was asked through this.)
    virtual wxDocMDIChildFrame* NewChildFrame(wxDocument* doc, wxView* view, const wxPoint& position,
                                              const wxSize& size);

private:
    wxDocManager* m_docManager;
    wxMenuBar* m_menuBar;
};

// Defined by the application macro of the executable. A test program that
// runs this application object defines it with wxIMPLEMENT_APP_NO_MAIN.
wxDECLARE_APP(KelvanorEditor);

#endif
