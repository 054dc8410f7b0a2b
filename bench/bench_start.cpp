// The editor's start as a user sees it, measured from outside: the editor
// program (kelvanor-editor beside this one) is started as a new process, and
// the X server tells when its windows appear. Each run starts from a settings
// folder of its own without a settings file, so the unit folder is the
// program's own (the sample units).
//
//   first window   from the exec until the X server maps the editor's first
//                  top-level window (the main frame)
//   tree filled    from the exec until the unit scan has ended: its progress
//                  window ("Loading Qel ....") has been mapped and unmapped
//                  again, the unit tree is filled and the main loop runs
//
// Each run ends the editor with SIGTERM once both are seen (nothing of it
// is saved). Options: --runs=N (5), --editor=PATH (another build of the
// editor, to compare; its units are those beside it). Needs a display (run under xvfb-run): this program is the
// window manager's stand-in, so the windows it sees are those the editor
// itself maps.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const double kFirstWindowTarget = 0.5;  // seconds
const int kDefaultRuns = 5;
const double kGiveUpSeconds = 30.0;
const char* const kProgressTitle = "Loading Qel ....";

typedef std::chrono::steady_clock Clock;

std::string OwnDirectory()
{
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return ".";
    path[size] = '\0';
    std::string text(path);
    return text.substr(0, text.rfind('/'));
}

std::string WindowTitle(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data != nullptr)
        XFree(data);
    if (title.empty())
    {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr)
        {
            title = name;
            XFree(name);
        }
    }
    return title;
}

bool IsOverrideRedirect(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.override_redirect;
}

struct RunTimes
{
    double firstWindow = -1;
    double treeFilled = -1;
    std::string firstTitle;
};

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Tolerates the errors of asking about a window that went in between.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

bool RunOnce(Display* display, const std::string& editor, RunTimes& times)
{
    char folder[] = "/tmp/kvstartXXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        setenv("XDG_CONFIG_HOME", folder, 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        execl(editor.c_str(), editor.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    std::vector<Window> progress;
    bool progressShown = false;
    const int fd = ConnectionNumber(display);
    while (times.treeFilled < 0 && Since(start) < kGiveUpSeconds)
    {
        if (XPending(display) == 0)
        {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(fd, &ready);
            timeval wait = {0, 20000};
            select(fd + 1, &ready, nullptr, nullptr, &wait);
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                break;
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = Since(start);
        if (event.type == MapNotify && event.xmap.event == root && !IsOverrideRedirect(display, event.xmap.window))
        {
            const std::string title = WindowTitle(display, event.xmap.window);
            if (times.firstWindow < 0)
            {
                times.firstWindow = at;
                times.firstTitle = title;
            }
            if (title.compare(0, std::strlen(kProgressTitle), kProgressTitle) == 0)
            {
                progress.push_back(event.xmap.window);
                progressShown = true;
            }
        }
        else if ((event.type == UnmapNotify && event.xunmap.event == root) ||
                 (event.type == DestroyNotify && event.xdestroywindow.event == root))
        {
            const Window gone = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
            if (progressShown && std::find(progress.begin(), progress.end(), gone) != progress.end())
                times.treeFilled = at;
        }
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XSelectInput(display, root, NoEventMask);
    const std::string command = std::string("rm -rf ") + folder;
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot remove %s\n", folder);
    return times.firstWindow >= 0;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintFigures(const char* label, const std::vector<double>& values)
{
    std::printf("  %-14s", label);
    for (double value : values)
        std::printf(" %6.3f", value);
    if (!values.empty())
        std::printf("   min %.3f  median %.3f  max %.3f s", *std::min_element(values.begin(), values.end()),
                    Median(values), *std::max_element(values.begin(), values.end()));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = kDefaultRuns;
    std::string editor = OwnDirectory() + "/kelvanor-editor";
    const std::string runsFlag = "--runs=", editorFlag = "--editor=";
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.compare(0, runsFlag.size(), runsFlag) == 0)
            runs = std::max(1, std::atoi(argument.c_str() + runsFlag.size()));
        else if (argument.compare(0, editorFlag.size(), editorFlag) == 0)
            editor = argument.substr(editorFlag.size());
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "bench_start needs a display (xvfb-run -a)\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);

    // A first start that is not counted: it brings the program, its
    // libraries and fonts into the page cache, as on a machine in use.
    RunTimes warm;
    if (!RunOnce(display, editor, warm))
    {
        std::fprintf(stderr, "%s showed no window\n", editor.c_str());
        XCloseDisplay(display);
        return 1;
    }
    std::vector<double> first, filled;
    for (int run = 0; run < runs; ++run)
    {
        RunTimes times;
        if (!RunOnce(display, editor, times))
        {
            std::fprintf(stderr, "run %d: no window\n", run + 1);
            continue;
        }
        first.push_back(times.firstWindow);
        if (times.treeFilled >= 0)
            filled.push_back(times.treeFilled);
        std::printf("run %d: first window %.3f s (\"%s\"), tree filled %s\n", run + 1, times.firstWindow,
                    times.firstTitle.c_str(),
                    times.treeFilled >= 0 ? (std::to_string(times.treeFilled) + " s").c_str() : "not seen");
    }
    XCloseDisplay(display);

    std::printf("\nstart of %s, %d runs:\n", editor.c_str(), runs);
    PrintFigures("first window", first);
    PrintFigures("tree filled", filled);
    const bool met = !first.empty() && first.size() == static_cast<size_t>(runs) &&
                     *std::max_element(first.begin(), first.end()) <= kFirstWindowTarget;
    std::printf("first window in every run at most %.1f s%s\n", kFirstWindowTarget, met ? "" : "  OVER TARGET");
    return 0;
}
