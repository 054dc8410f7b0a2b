// The editor's application inside a benchmark program, started as the
// editor starts (its main frame, tree and document template) but with
// settings of its own in a fresh temporary folder, and stopped again.
#ifndef KELVANOR_BENCH_BENCH_EDITOR_H
#define KELVANOR_BENCH_BENCH_EDITOR_H

#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <wx/docview.h>
#include <wx/init.h>

namespace benchsupport
{

// The started application, or null (after saying so) without a display.
// `settingsFolder` receives the temporary folder of the settings file.
inline KelvanorEditor* StartEditor(int argc, char** argv, const char* program, std::string& settingsFolder)
{
    wxApp::SetInstance(new KelvanorEditor);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "%s needs a display (xvfb-run -a)\n", program);
        return nullptr;
    }
    char dir[] = "/tmp/kvbenchXXXXXX";
    settingsFolder = mkdtemp(dir);
    Frame::UseSettingsPathForTesting(wxString(settingsFolder) + "/KelvanorEditor.conf");
    KelvanorEditor& app = *static_cast<KelvanorEditor*>(wxTheApp);
    // The benchmark's own arguments are not the editor's.
    static const char* args[1];
    args[0] = program;
    app.argv.Init(1, const_cast<char**>(args));
    app.argc = 1;
    app.OnInit();
    return &app;
}

// Closes every document without saving, then ends the application.
inline void StopEditor(KelvanorEditor& app)
{
    app.GetDocManager()->CloseDocuments(true);
    app.OnExit();
    wxEntryCleanup();
}

}  // namespace benchsupport

#endif
