// The editor's application inside a benchmark program, started as the
// editor starts (its main frame, tree and document template) but with
// settings of its own in a fresh temporary folder, and stopped again.
#ifndef KELVANOR_BENCH_BENCH_EDITOR_H
#define KELVANOR_BENCH_BENCH_EDITOR_H

#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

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

// Runs the event loop for `milliseconds`, as the editor's own loop runs
// after a window opens: the toolkit gives new windows their sizes and paints
// them. A program that draws only onto DCs of its own must still let this
// happen once a window is shown: a window that never got a size is drawn
// unallocated (with the toolkit's warnings) when something paints it
// synchronously, as a status bar does when its text changes.
inline void RunEventLoop(int milliseconds)
{
    class Exit : public wxTimer
    {
    public:
        explicit Exit(wxEventLoopBase& loop) : m_loop(loop) {}
        void Notify() override { m_loop.Exit(); }

    private:
        wxEventLoopBase& m_loop;
    };
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    Exit exit(loop);
    exit.StartOnce(milliseconds);
    loop.Run();
}

// Closes every document without saving, then ends the application.
inline void StopEditor(KelvanorEditor& app)
{
    app.GetDocManager()->CloseDocuments(true);
    app.OnExit();
    wxEntryCleanup();
}

// Limits a perf recording to what a benchmark times: with
// KV_PERF_CTL naming perf's control fifo (perf record -D -1
// --control=fifo:CTL), the recording runs only while a scope is alive.
class ProfileScope
{
public:
    ProfileScope() { Send("enable\n"); }
    ~ProfileScope() { Send("disable\n"); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    static void Send(const char* command)
    {
        static const int fd = Open();
        if (fd >= 0 && write(fd, command, std::char_traits<char>::length(command)) < 0)
            std::perror("KV_PERF_CTL");
    }
    static int Open()
    {
        const char* path = std::getenv("KV_PERF_CTL");
        return path != nullptr && *path != '\0' ? open(path, O_WRONLY | O_CLOEXEC) : -1;
    }
};

}  // namespace benchsupport

#endif
