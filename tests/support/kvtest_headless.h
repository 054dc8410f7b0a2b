// A GUI application object for programs that run without a display: the
// toolkit is never started, so no window can be created, but code that
// shows message boxes runs as in the editor. Every box goes to a modal
// dialog hook, which records its text and answers it, before the toolkit
// would be needed. (A plain console application object cannot stand in:
// a message box asks the application for its top window, which only a GUI
// application object has.)
#ifndef KELVANOR_TESTS_KVTEST_HEADLESS_H
#define KELVANOR_TESTS_KVTEST_HEADLESS_H

#include "graph/StringConv.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace kvtest
{

class HeadlessApp : public wxApp
{
public:
    // The console part only: the toolkit's own start needs a display.
    bool Initialize(int& argc, wxChar** argv) override { return wxAppConsole::Initialize(argc, argv); }
    void CleanUp() override { wxAppConsole::CleanUp(); }
    bool OnInit() override { return true; }
    // No toolkit runs: code that would build fonts or log windows for it
    // asks this and does without.
    bool IsGUI() const override { return false; }
};

// Answers every modal dialog at once. A message box is answered OK (Yes
// for a question) and its text kept; any other dialog would need windows
// that cannot exist here, so it is counted as unexpected and cancelled
// (its constructor has already run by the time the hook sees it).
class BoxRecorder : public wxModalDialogHook
{
public:
    std::vector<std::string> boxes;
    int unexpected = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            // The bytes as the editor's own conversion gives them back: a
            // text from a file may hold characters that strict UTF-8
            // cannot encode.
            boxes.push_back(StdFromWx(box->GetMessage()));
            return (box->GetMessageDialogStyle() & wxYES_NO) ? wxID_YES : wxID_OK;
        }
        ++unexpected;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// A box's window, never shown, lets go of the display's settings object
// when it goes; without a display there is none, and the toolkit's object
// system warns of each such null. Only that domain's warnings are dropped.
// (The object system comes with the toolkit; its headers need not be
// installed, so its C entry is looked up by name.)
inline void QuietObjectWarnings()
{
    typedef void (*LogHandler)(const char*, int, const char*, void*);
    typedef unsigned (*SetHandler)(const char*, int, LogHandler, void*);
    const int warningAndCritical = (1 << 3) | (1 << 4);  // G_LOG_LEVEL_CRITICAL, G_LOG_LEVEL_WARNING
    if (SetHandler setHandler = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "g_log_set_handler")))
        setHandler("GLib-GObject", warningAndCritical, [](const char*, int, const char*, void*) {}, nullptr);
}

// Starts the headless application once for the process; false when wx
// could not be initialised.
inline bool StartHeadlessApp(int& argc, char** argv)
{
    static bool started = false;
    if (started)
        return true;
    QuietObjectWarnings();
    // A wx assertion is a failure: said, then the process aborts (where a
    // GUI application would try to show it in a window).
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "wx assertion failed at %s:%d in %s: %s %s\n", StdFromWx(file).c_str(), line,
                     StdFromWx(func).c_str(), StdFromWx(cond).c_str(), StdFromWx(msg).c_str());
        std::abort();
    });
    wxApp::SetInstance(new HeadlessApp);
    started = wxEntryStart(argc, argv);
    return started;
}

}  // namespace kvtest

#endif
