// Opening and closing large documents as a user does: a kvn file of chains
// Tone Source -> Gain -> Analyser (links' ends on the pins, media type
// stored) opened through the editor's document manager, with its view,
// canvas and engine: the file read, the engine adds, the observers, the
// first paint and the connection of every link. Each figure is the median
// of repeats; the large/small ratios and the targets are printed at the end.
//
//   BM_OpenDocument/N    time from the open command until a paint of the
//                        canvas that shows every link connected; counter
//                        peak_rss_mb: the process's peak resident memory
//                        during that open (the high-water mark is reset
//                        before each open).
//   BM_CloseDocument/N   closing that document (no save), until it is
//                        deleted and its window destroyed; counter
//                        repaint_after_ms: the toolkit's work left pending
//                        by the close (the repaint of the rest of the main
//                        window), timed apart.
//   BM_EngineRemove/N    the engine alone with the same units, observers and
//                        connections: the engine calls a close makes (every
//                        observer detached, every unit removed, the engine
//                        released), without the editor.
//
// N = 500, 5,000 and 50,000 units (chains of three: 501, 5,001 and 50,001).
// Needs a display (run under xvfb-run with GDK_BACKEND=x11).
#include "bench/bench_editor.h"
#include "canvas/Canvas.h"
#include "canvas/DrawingView.h"
#include "engine/kvr.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"
#include "tests/graph/chain_document.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

namespace
{

const int kSizes[] = {500, 5000, 50000};
// Seconds; a small document is there almost at once.
const double kOpenTarget500 = 0.052;
const double kOpenTarget5000 = 0.8;
const double kOpenTarget50000 = 1.5;
const double kRatioTarget = 10.0;     // time(10 N) / time(N)
const double kRssTarget5000 = 300.0;  // MB
const double kRssTarget50000 = 2048.0;
const double kCloseTarget = 2.0;      // close / engine's own removal, from
const int kCloseTargetFrom = 5000;    // this many units up

// A ratio printed for information, judged against nothing.
const double kNoTarget = -1.0;

typedef std::chrono::steady_clock Clock;

int ChainsFor(int units)
{
    return (units + chaintest::CHAIN_UNITS - 1) / chaintest::CHAIN_UNITS;
}

std::string UnitDir()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return std::string(exe.GetPath().utf8_str());
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Gives freed memory back and starts a new peak from the current size, so
// that each open's peak is its own.
void ResetPeakRss()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Pump()
{
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

wxDocManager* Manager()
{
    return static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager();
}

bool AllLinksConnected(DrawingDocument* doc, size_t expected)
{
    if (doc->GetLinks().size() != expected)
        return false;
    for (CQelLine* link : doc->GetLinks())
        if (!link->IsConnected())
            return false;
    return true;
}

// Sees every paint of a canvas before it runs, and notes whether that
// paint shows every link of the watched document connected.
class PaintWatch : public wxEventFilter
{
public:
    PaintWatch() { wxEvtHandler::AddFilter(this); }
    ~PaintWatch() override { wxEvtHandler::RemoveFilter(this); }

    void Watch(DrawingDocument* doc, size_t links)
    {
        m_doc = doc;
        m_links = links;
        m_connectedPaint = false;
    }
    void Stop() { m_doc = nullptr; }
    bool SawConnectedPaint() const { return m_connectedPaint; }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_PAINT && m_doc != nullptr && !m_connectedPaint &&
            dynamic_cast<Canvas*>(event.GetEventObject()) != nullptr && AllLinksConnected(m_doc, m_links))
            m_connectedPaint = true;
        return Event_Skip;
    }

private:
    DrawingDocument* m_doc = nullptr;
    size_t m_links = 0;
    bool m_connectedPaint = false;
};

PaintWatch* g_paintWatch = nullptr;
std::map<int, std::string> g_files;
// Beyond this, an open counts as hung.
const double kGiveUpSeconds = 600.0;

// Opens the file as File Open does; returns the document once a paint with
// every link connected has run, or null (with the reason) when that never
// comes.
DrawingDocument* OpenAndWait(const std::string& file, int chains, std::string& error)
{
    const size_t links = static_cast<size_t>(chaintest::ChainDocument::LinkCount(chains));
    g_paintWatch->Watch(nullptr, links);
    const Clock::time_point start = Clock::now();
    DrawingDocument* doc = dynamic_cast<DrawingDocument*>(Manager()->CreateDocument(file, wxDOC_SILENT));
    if (doc == nullptr)
    {
        error = "the document did not open";
        return nullptr;
    }
    g_paintWatch->Watch(doc, links);
    // A paint that ran inside the open itself came before any connection.
    while (!g_paintWatch->SawConnectedPaint())
    {
        Pump();
        if (std::chrono::duration<double>(Clock::now() - start).count() > kGiveUpSeconds)
        {
            error = "no paint with every link connected";
            break;
        }
    }
    g_paintWatch->Stop();
    return error.empty() ? doc : nullptr;
}

// Closes the document without saving. Answers how long the close took, from
// the close command until the document was deleted and its window
// destroyed, and in `repaintSeconds` how long the toolkit then took to
// process what the close left pending (mostly the repaint of the rest of the
// main window, the unit tree): that follows the close and costs the same
// whatever the document held, so it is reported apart.
double CloseAndWait(DrawingDocument* doc, double* repaintSeconds = nullptr)
{
    doc->Modify(false);
    wxWindow* frame = doc->GetFirstView() != nullptr ? doc->GetFirstView()->GetFrame() : nullptr;
    std::shared_ptr<bool> frameGone = std::make_shared<bool>(frame == nullptr);
    if (frame != nullptr)
        frame->Bind(wxEVT_DESTROY, [frame, frameGone](wxWindowDestroyEvent& event) {
            *frameGone = *frameGone || event.GetEventObject() == frame;
            event.Skip();
        });
    const Clock::time_point start = Clock::now();
    {
        benchsupport::ProfileScope profile;
        Manager()->CloseDocument(doc, true);
        // A frame whose destruction the toolkit defers goes at idle time.
        while (!*frameGone && std::chrono::duration<double>(Clock::now() - start).count() < kGiveUpSeconds)
            Pump();
    }
    const Clock::time_point closed = Clock::now();
    Pump();
    Pump();
    if (repaintSeconds != nullptr)
        *repaintSeconds = std::chrono::duration<double>(Clock::now() - closed).count();
    return std::chrono::duration<double>(closed - start).count();
}

void BM_OpenDocument(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const int chains = ChainsFor(units);
    double peakMb = 0;
    for (auto _ : state)
    {
        ResetPeakRss();
        std::string error;
        const Clock::time_point start = Clock::now();
        DrawingDocument* doc = nullptr;
        {
            benchsupport::ProfileScope profile;
            doc = OpenAndWait(g_files[units], chains, error);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        peakMb = std::max(peakMb, StatusKb("VmHWM") / 1024.0);
        if (doc == nullptr)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
        CloseAndWait(doc);
    }
    state.counters["units"] = chaintest::ChainDocument::UnitCount(chains);
    state.counters["links"] = chaintest::ChainDocument::LinkCount(chains);
    state.counters["peak_rss_mb"] = peakMb;
}

double TimeEngineRemoval(int chains);

// Each repeat also times the engine's own removal of the same graph right
// after the close (TimeEngineRemoval), so that the two are compared at the
// same moment of the machine: counter over_engine, the close's time over the
// engine's.
void BM_CloseDocument(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const int chains = ChainsFor(units);
    for (auto _ : state)
    {
        std::string error;
        DrawingDocument* doc = OpenAndWait(g_files[units], chains, error);
        if (doc == nullptr)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        double repaint = 0;
        const double seconds = CloseAndWait(doc, &repaint);
        state.SetIterationTime(seconds);
        const double engine = TimeEngineRemoval(chains);
        if (engine <= 0)
        {
            state.SkipWithError("cannot build the engine graph");
            break;
        }
        state.counters["repaint_after_ms"] = repaint * 1000.0;
        state.counters["over_engine"] = seconds / engine;
    }
}

void IgnoreNotification(int32_t, int32_t, void*)
{
}

// The same graph built in an engine alone: the chains' units, each with an
// observer, and their connections.
bool BuildEngineGraph(KVR_HANDLE engine, int chains, std::vector<QEL_HANDLE>& handles,
                      std::vector<int32_t>& observers)
{
    const std::string dir = UnitDir();
    const char* const files[] = {"/kvsource.dll", "/kvgain.dll", "/kvanalyser.dll"};
    const QEL_MEDIA_TYPE pcm = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
    for (int c = 0; c < chains; ++c)
    {
        QEL_HANDLE chain[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            int32_t observer = 0;
            if (KVR_AddQel(engine, dir + files[k], &chain[k]) < 0 ||
                KVR_AttachQelObserverEx(engine, chain[k], IgnoreNotification, nullptr, &observer) < 0)
                return false;
            handles.push_back(chain[k]);
            observers.push_back(observer);
        }
        IQelPin *sourceOut = nullptr, *gainIn = nullptr, *gainOut = nullptr, *analyserIn = nullptr;
        if (KVR_QueryQelPinInterface(engine, chain[0], &sourceOut, 0) < 0 ||
            KVR_QueryQelPinInterface(engine, chain[1], &gainIn, 0) < 0 ||
            KVR_QueryQelPinInterface(engine, chain[1], &gainOut, 1) < 0 ||
            KVR_QueryQelPinInterface(engine, chain[2], &analyserIn, 0) < 0)
            return false;
        if (KVR_ConnectQelPinEx(engine, gainIn, sourceOut, pcm) != 0 ||
            KVR_ConnectQelPinEx(engine, analyserIn, gainOut, pcm) != 0)
            return false;
    }
    return true;
}

// The engine alone building the same graph (BuildEngineGraph) and making
// the engine calls of a close, in its order: every observer first, then
// every unit, then the engine. Answers the seconds those calls took, or a
// negative figure when the graph cannot be built.
double TimeEngineRemoval(int chains)
{
    KVR_HANDLE engine = nullptr;
    std::vector<QEL_HANDLE> handles;
    std::vector<int32_t> observers;
    if (KVR_CreateKelvanor(&engine) < 0 || !BuildEngineGraph(engine, chains, handles, observers))
    {
        if (engine != nullptr)
            KVR_ReleaseKelvanor(engine);
        return -1.0;
    }
    const Clock::time_point start = Clock::now();
    {
        benchsupport::ProfileScope profile;
        for (size_t i = 0; i < handles.size(); ++i)
            KVR_DetachQelObserver(engine, observers[i]);
        for (QEL_HANDLE handle : handles)
            KVR_RemoveQel(engine, handle);
        KVR_ReleaseKelvanor(engine);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_EngineRemove(benchmark::State& state)
{
    const int chains = ChainsFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        const double seconds = TimeEngineRemoval(chains);
        if (seconds < 0)
        {
            state.SkipWithError("cannot build the engine graph");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

double Largest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// `repeats`: from the command line (--benchmark_repetitions), else 0.
void Register(int repeatsAsked)
{
    for (int units : kSizes)
    {
        // Fewer repeats of the largest size: each takes seconds.
        const int repeats = repeatsAsked > 0 ? repeatsAsked : units >= 50000 ? 3 : 5;
        benchmark::RegisterBenchmark("BM_OpenDocument", BM_OpenDocument)
            ->Arg(units)->Iterations(1)->Repetitions(repeats)->UseManualTime()->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("max", Largest);
        benchmark::RegisterBenchmark("BM_CloseDocument", BM_CloseDocument)
            ->Arg(units)->Iterations(1)->Repetitions(repeats)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_EngineRemove", BM_EngineRemove)
            ->Arg(units)->Iterations(1)->Repetitions(repeats)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
}

// Console output, plus each run's median time (seconds) and peak memory.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate)
                continue;
            const std::string name = run.run_name.str();
            // Every run is registered in milliseconds.
            if (run.aggregate_name == "median")
                m_seconds[name] = run.GetAdjustedRealTime() / 1000.0;
            auto overEngine = run.counters.find("over_engine");
            if (run.aggregate_name == "median" && overEngine != run.counters.end())
                m_overEngine[name] = overEngine->second.value;
            auto rss = run.counters.find("peak_rss_mb");
            if (run.aggregate_name == "max" && rss != run.counters.end())
                m_rss[name] = rss->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        std::printf("\nopen until the first paint with every link connected (median), peak RSS (max):\n");
        for (int units : kSizes)
        {
            const std::string name = "BM_OpenDocument/" + std::to_string(units);
            double seconds = 0, rss = 0;
            if (!Find(m_seconds, name, seconds))
                continue;
            Find(m_rss, name, rss);
            std::printf("  %6d units  %8.3f s  %7.1f MB", units, seconds, rss);
            if (units == 500)
                std::printf("  (target %.3f s)%s", kOpenTarget500, seconds <= kOpenTarget500 ? "" : "  OVER TARGET");
            if (units == 5000)
                std::printf("  (targets %.1f s, %.0f MB)%s", kOpenTarget5000, kRssTarget5000,
                            seconds <= kOpenTarget5000 && rss <= kRssTarget5000 ? "" : "  OVER TARGET");
            if (units == 50000)
                std::printf("  (targets %.1f s, %.0f MB)%s", kOpenTarget50000, kRssTarget50000,
                            seconds <= kOpenTarget50000 && rss <= kRssTarget50000 ? "" : "  OVER TARGET");
            std::printf("\n");
        }
        std::printf("large/small ratios (target at most %.0fx):\n", kRatioTarget);
        PrintRatio("BM_OpenDocument/5000", "BM_OpenDocument/500", "open 5000 / 500", kRatioTarget);
        PrintRatio("BM_OpenDocument/50000", "BM_OpenDocument/5000", "open 50000 / 5000", kRatioTarget);
        std::printf("close against the engine's own removal, each close with a removal right after it, median of\n"
                    "the repeats' ratios (target at most %.0fx from %d units):\n",
                    kCloseTarget, kCloseTargetFrom);
        for (int units : kSizes)
        {
            const std::string size = std::to_string(units);
            double ratio = 0;
            if (!Find(m_overEngine, "BM_CloseDocument/" + size, ratio))
                continue;
            // Below the target's sizes the figure is for information only.
            const double target = units >= kCloseTargetFrom ? kCloseTarget : kNoTarget;
            const char* verdict = target == kNoTarget ? "  (no target)" : ratio <= target ? "" : "  OVER TARGET";
            double close = 0, engine = 0;
            char medians[64] = "";
            if (Find(m_seconds, "BM_CloseDocument/" + size, close) && Find(m_seconds, "BM_EngineRemove/" + size, engine) &&
                engine > 0)
                std::snprintf(medians, sizeof medians, "  (ratio of the two medians %.2fx)", close / engine);
            std::printf("  %-32s %7.2fx%s%s\n", ("close / engine removal " + size).c_str(), ratio, verdict, medians);
        }
    }

private:
    static bool Find(const std::map<std::string, double>& values, const std::string& name, double& value)
    {
        // Runs are named "<name>/<options>", e.g. ".../manual_time".
        for (const auto& entry : values)
        {
            if (entry.first == name || entry.first.compare(0, name.size() + 1, name + "/") == 0)
            {
                value = entry.second;
                return true;
            }
        }
        return false;
    }

    // `target` kNoTarget: the ratio is printed without a verdict.
    void PrintRatio(const std::string& large, const std::string& small, const std::string& label,
                    double target) const
    {
        double a = 0, b = 0;
        if (!Find(m_seconds, large, a) || !Find(m_seconds, small, b) || b <= 0)
            return;
        const double ratio = a / b;
        const char* verdict = target == kNoTarget ? "  (no target)" : ratio <= target ? "" : "  OVER TARGET";
        std::printf("  %-32s %7.2fx%s\n", label.c_str(), ratio, verdict);
    }

    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_overEngine;
    std::map<std::string, double> m_rss;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    KelvanorEditor* editor = benchsupport::StartEditor(argc, argv, "bench_open", folder);
    if (editor == nullptr)
        return 2;
    KelvanorEditor& app = *editor;
    // Room for a canvas of about 1280 by 800 pixels.
    GetMainFrame()->SetSize(1500, 1000);
    Pump();

    int result = 0;
    {
        chaintest::ChainDocument maker(UnitDir());
        for (int units : kSizes)
        {
            const std::string file = folder + "/chains" + std::to_string(units) + ".kvn";
            if (!maker.Write(file, ChainsFor(units)))
            {
                std::fprintf(stderr, "cannot write %s with the units in %s\n", file.c_str(), UnitDir().c_str());
                result = 1;
                break;
            }
            g_files[units] = file;
        }
        if (result == 0)
        {
            PaintWatch watch;
            g_paintWatch = &watch;
            int repeats = 0;
            const std::string flag = "--benchmark_repetitions=";
            for (int i = 1; i < argc; ++i)
                if (std::string(argv[i]).compare(0, flag.size(), flag) == 0)
                    repeats = std::atoi(argv[i] + flag.size());
            Register(repeats);
            benchmark::Initialize(&argc, argv);
            SummaryReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            reporter.PrintSummary();
            g_paintWatch = nullptr;
        }
        app.GetDocManager()->CloseDocuments(true);
        for (const auto& entry : g_files)
            std::remove(entry.second.c_str());
    }
    benchsupport::StopEditor(app);
    rmdir(folder.c_str());
    return result;
}
