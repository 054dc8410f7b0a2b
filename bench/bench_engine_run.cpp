// Running large graphs through the editor's own document, view and canvas.
//
// BM_EngineRun/N/H: a document of N units in chains Tone Source -> Gain ->
// Analyser (connected in the engine, PCM16) is started, paused and stopped
// with the canvas's Start, Pause and Stop commands, as the tool bar does.
// H = 0: the canvas is shown and repaints; H = 1: it is hidden, so the
// figures are those of the engine and the notification path alone (the
// repaint of a large graph is measured by bench_canvas_paint).
// After each command the real event loop runs until the notifications that
// the command brought are handled. Reported: how long each command held the
// GUI thread, the longest stall of the event loop after it (the gap between
// ticks of a 2 ms timer), whether every unit was in the state asked for when
// the command returned, and the process's threads while the graph runs.
// Target: no hold or stall above 50 ms; threads at most 2 x cores + 8.
//
// BM_NotificationStorm/R/E/H: 5,000 running units (the fixture unit that
// switches its picture, each switch a notification) notifying R times a
// second in all (E = 0), or R times a second each (E = 1), for 5 s, with the
// event loop running and the canvas shown (H = 0) or hidden (H = 1). Reported: the longest stall, the growth of resident memory over
// the storm, and the rate the units reached. Targets: stall at most 50 ms,
// memory at most 10 MB above its start.
//
// BM_EngineCosts/N: the engine alone, with a no-op observer per unit as the
// canvas attaches one: the time per unit (or per link) of adding, attaching,
// connecting, querying pins and states, disconnecting, removing and
// releasing N units in chains, each the median of three graphs. Work that
// grows with the graph shows as a cost per unit that grows with N.
//
// The units lie where the shown canvas looks, so that a Start or Stop pays
// for the paints of the units in view. Each figure is printed per pass
// (3 passes); a target is met only when every pass meets it. The
// large/small ratios are printed.
//
// Needs a display (run under xvfb-run with GDK_BACKEND=x11).
#include "bench/bench_editor.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasRelay.h"
#include "canvas/DrawingView.h"
#include "engine/kvr.h"
#include "graph/CQel.h"
#include "graph/DrawingDocument.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

namespace
{

typedef std::chrono::steady_clock Clock;

const double kHoldTargetMs = 50.0;
const double kStormMemoryTargetMB = 10.0;
const double kStormSeconds = 5.0;
const int kStormUnits = 5000;
const int kSmall = 5000;
const int kLarge = 50000;
// Passes of each figure; a target is met only when every one meets it.
const int kPasses = 3;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ExeDir()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return std::string(exe.GetPath().utf8_str());
}

std::string UnitPath(const std::string& file)
{
    return ExeDir() + "/" + file;
}

// The fixture units are built beside the sample units' folder.
std::string FixturePath(const std::string& file)
{
    return ExeDir() + "/../fixtures/" + file;
}

int ProcessThreads()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
    {
        if (key == "Threads:")
        {
            int threads = 0;
            status >> threads;
            return threads;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

double ResidentMB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the event loop with a timer ticking every 2 ms and keeps the longest
// gap between two ticks: the longest time anything held the GUI thread.
class LoopProbe : public wxTimer
{
public:
    // Runs until `done` holds at a tick or `limit` seconds have passed;
    // `tick` runs at every tick. Returns the longest gap, in milliseconds.
    double Run(std::function<bool()> done, double limit, std::function<void()> tick = {})
    {
        m_done = std::move(done);
        m_tick = std::move(tick);
        m_limit = limit;
        m_longest = 0.0;
        m_start = m_last = Clock::now();
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        m_loop = &loop;
        Start(2);
        loop.Run();
        Stop();
        m_loop = nullptr;
        return m_longest;
    }

    void Notify() override
    {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
        if (m_tick)
            m_tick();
        if ((m_done && m_done()) || std::chrono::duration<double>(now - m_start).count() > m_limit)
            m_loop->Exit();
    }

private:
    std::function<bool()> m_done;
    std::function<void()> m_tick;
    double m_limit = 0.0;
    double m_longest = 0.0;
    Clock::time_point m_start, m_last;
    wxGUIEventLoop* m_loop = nullptr;
};

// A document with its view and canvas, as File New makes one, and units
// added as the document reader adds them.
class Graph
{
public:
    Graph()
    {
        wxDocManager* manager = static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager();
        m_doc = dynamic_cast<DrawingDocument*>(manager->CreateDocument("", wxDOC_NEW));
        if (m_doc != nullptr)
            m_canvas = dynamic_cast<DrawingView*>(m_doc->GetFirstView())->GetCanvas();
    }

    ~Graph()
    {
        if (m_doc != nullptr)
        {
            m_doc->Modify(false);
            static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager()->CloseDocument(m_doc, true);
        }
    }

    bool IsOk() const { return m_canvas != nullptr && m_units.size() == m_count; }
    KVR_HANDLE Engine() const { return m_doc->GetEngine(); }
    Canvas* GetCanvas() const { return m_canvas; }
    const std::vector<QEL_HANDLE>& Units() const { return m_units; }

    // Units in rows from the graph's top-left corner, where the canvas
    // looks: a shown canvas draws the units in its view (rows repeat, so a
    // large graph stacks many units on each place).
    QEL_HANDLE Add(const std::string& path)
    {
        ++m_count;
        QEL_HANDLE unit = 0;
        if (KVR_AddQel(Engine(), path, &unit) < 0)
            return 0;
        const int32_t observer = m_canvas->AttachQelObserver(Engine(), unit);
        const int i = static_cast<int>(m_units.size());
        CQel* qel = new CQel(Engine(), unit, observer, path, 20 + (i % 25) * 60, 20 + (i / 25 % 24) * 50, "");
        qel->ComputeLayout();
        m_doc->InsertUnit(qel);
        m_units.push_back(unit);
        return unit;
    }

    bool Connect(QEL_HANDLE from, uint16_t out, QEL_HANDLE to, uint16_t in)
    {
        IQelPin* a = nullptr;
        IQelPin* b = nullptr;
        return KVR_QueryQelPinInterface(Engine(), from, &a, out) >= 0 &&
               KVR_QueryQelPinInterface(Engine(), to, &b, in) >= 0 &&
               KVR_ConnectQelPinEx(Engine(), a, b, {QEL_MEDIA_AUDIO, QEL_SUB_PCM16}) == 0;
    }

    size_t Waiting() const { return CanvasRelay::WaitingCount(m_canvas->GetObserverContext()); }

    // The canvas's client size, and the units whose drawing reaches it (the
    // canvas shows the graph's top-left corner at zoom 1).
    std::pair<wxSize, int> UnitsInView() const
    {
        const wxSize size = m_canvas->GetClientSize();
        const wxRect view(wxPoint(0, 0), size);
        int shown = 0;
        for (QEL_HANDLE unit : m_units)
            if (CQel* qel = m_doc->FindUnit(unit))
                shown += qel->GetBoundingRect().Intersects(view) ? 1 : 0;
        return std::make_pair(size, shown);
    }

    // Every unit in the state's band (running < 100, paused < 200, ...).
    bool AllIn(int32_t band)
    {
        for (QEL_HANDLE unit : m_units)
        {
            int32_t state = -1;
            if (KVR_GetQelState(Engine(), unit, &state) < 0 || state / 100 != band / 100)
                return false;
        }
        return true;
    }

    // Runs the event loop until nothing has waited for the canvas for
    // `quiet` milliseconds; the longest stall meanwhile.
    double Settle(LoopProbe& probe, double quiet = 200.0)
    {
        Clock::time_point calm = Clock::now();
        return probe.Run(
            [&]() {
                if (Waiting() > 0)
                    calm = Clock::now();
                return MillisecondsSince(calm) >= quiet;
            },
            120.0);
    }

private:
    DrawingDocument* m_doc = nullptr;
    Canvas* m_canvas = nullptr;
    std::vector<QEL_HANDLE> m_units;
    size_t m_count = 0;
};

std::unique_ptr<Graph> MakeChains(int units)
{
    std::unique_ptr<Graph> graph(new Graph);
    const std::string files[3] = {UnitPath("kvsource.dll"), UnitPath("kvgain.dll"), UnitPath("kvanalyser.dll")};
    for (int i = 0; i + 3 <= units; i += 3)
    {
        QEL_HANDLE source = graph->Add(files[0]);
        QEL_HANDLE gain = graph->Add(files[1]);
        QEL_HANDLE analyser = graph->Add(files[2]);
        if (!graph->Connect(source, 0, gain, 0) || !graph->Connect(gain, 1, analyser, 0))
            return nullptr;
    }
    return graph;
}

// ---- results kept for the summary

struct RunFigures
{
    bool hidden = false;
    double start = 0, pause = 0, stop = 0;  // command holds, ms
    double stall = 0;                       // longest loop stall after them, ms
    bool states = true;
    int threads = 0;
    double Hold() const { return std::max({start, pause, stop, stall}); }
};
std::map<std::pair<int, bool>, std::vector<RunFigures>> g_runs;

struct StormFigures
{
    std::string label;
    bool hidden = false;
    double asked = 0, reached = 0;  // notifications a second, in all
    double start = 0, stop = 0;     // command holds, ms
    double stall = 0, memory = 0;   // longest loop stall, ms; MB
    double Hold() const { return std::max({start, stop, stall}); }
};

std::map<int, std::unique_ptr<Graph>> g_chains;

// Per-unit (or per-link) microseconds of each step, by graph size.
const char* const kSteps[] = {"add", "attach", "connect", "pins", "state", "disconnect", "detach", "remove", "release"};
const size_t kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);
std::map<int, std::vector<std::vector<double>>> g_costs;
std::vector<double> g_idleStalls;

double Command(Canvas* canvas, void (Canvas::*command)(wxCommandEvent&))
{
    wxCommandEvent event(wxEVT_MENU);
    const Clock::time_point start = Clock::now();
    (canvas->*command)(event);
    return MillisecondsSince(start);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The figures of one graph size and canvas, each pass's and their verdicts.
// Printed (and flushed) as soon as the last pass has run, so that they are
// seen whatever happens to the benchmarks that come after.
void PrintRunFigures(int units, bool hidden, const std::vector<RunFigures>& runs)
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int threadTarget = 2 * cores + 8;
    const char* canvas = hidden ? "canvas hidden" : "canvas shown";
    std::vector<double> holds, starts, pauses, stops, stalls;
    bool states = true;
    int threads = 0;
    for (const RunFigures& run : runs)
    {
        holds.push_back(run.Hold());
        starts.push_back(run.start);
        pauses.push_back(run.pause);
        stops.push_back(run.stop);
        stalls.push_back(run.stall);
        states = states && run.states;
        threads = std::max(threads, run.threads);
    }
    const double worst = holds.empty() ? 0.0 : *std::max_element(holds.begin(), holds.end());
    const bool allPasses = static_cast<int>(runs.size()) >= kPasses;
    std::printf("engine run %6d units, %s, per pass (start/pause/stop/stall ms):", units, canvas);
    for (const RunFigures& run : runs)
        std::printf("  %.1f/%.1f/%.1f/%.1f", run.start, run.pause, run.stop, run.stall);
    std::printf("\n");
    std::printf("engine run %6d units, %s: start %.1f ms, pause %.1f ms, stop %.1f ms, loop stall %.1f ms "
                "(medians of %zu); longest GUI hold %.1f ms median, %.1f ms worst (target <= %.0f ms in every one "
                "of %d passes) %s\n",
                units, canvas, Median(starts), Median(pauses), Median(stops), Median(stalls), holds.size(),
                Median(holds), worst, kHoldTargetMs, kPasses, allPasses && worst <= kHoldTargetMs ? "ok" : "MISSED");
    std::printf("engine run %6d units, %s: every unit in the state asked for: %s; threads while running %d "
                "(target <= %d) %s\n",
                units, canvas, states ? "yes" : "NO", threads, threadTarget, threads <= threadTarget ? "ok" : "MISSED");
    std::fflush(stdout);
}

void PrintStorm(const StormFigures& storm)
{
    std::printf("storm %d units, %s, %.0f notifications/s asked (%s), %.0f/s reached, %.0f s: start %.1f ms, "
                "stop %.1f ms, longest loop stall %.1f ms (target <= %.0f ms) %s, memory %+.1f MB (target <= %.0f "
                "MB) %s\n",
                kStormUnits, storm.hidden ? "canvas hidden" : "canvas shown", storm.asked, storm.label.c_str(),
                storm.reached, kStormSeconds, storm.start, storm.stop, storm.stall, kHoldTargetMs,
                storm.Hold() <= kHoldTargetMs ? "ok" : "MISSED", storm.memory, kStormMemoryTargetMB,
                storm.memory <= kStormMemoryTargetMB ? "ok" : "MISSED");
    std::fflush(stdout);
}

// The event loop with nothing to do: what the machine itself costs the
// probe (other programs' load, the display server).
void BM_IdleLoop(benchmark::State& state)
{
    LoopProbe probe;
    for (auto _ : state)
    {
        const double stall = probe.Run({}, 2.0);
        state.SetIterationTime(stall / 1000.0);
        state.counters["stall_ms"] = stall;
        g_idleStalls.push_back(stall);
    }
}

void BM_EngineRun(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const bool hidden = state.range(1) != 0;
    std::unique_ptr<Graph>& graph = g_chains[units];
    if (!graph)
        graph = MakeChains(units);
    if (!graph || !graph->IsOk())
    {
        state.SkipWithError("cannot build the graph");
        return;
    }
    Canvas* canvas = graph->GetCanvas();
    canvas->Show(!hidden);
    LoopProbe probe;
    graph->Settle(probe);
    if (!hidden && g_runs[{units, hidden}].empty())
    {
        const std::pair<wxSize, int> view = graph->UnitsInView();
        std::printf("engine run %6d units, canvas shown: a %dx%d view at zoom 1 showing %d units\n", units,
                    view.first.x, view.first.y, view.second);
        std::fflush(stdout);
    }
    for (auto _ : state)
    {
        RunFigures run;
        run.hidden = hidden;
        run.start = Command(canvas, &Canvas::OnEngineStart);
        run.states = graph->AllIn(QEL_STATE_RUNNING);
        run.stall = graph->Settle(probe);
        // Running a while, as a user would watch it.
        run.stall = std::max(run.stall, probe.Run({}, 1.0));
        run.threads = ProcessThreads();
        run.pause = Command(canvas, &Canvas::OnEnginePause);
        run.states = run.states && graph->AllIn(QEL_STATE_PAUSED);
        run.stall = std::max(run.stall, graph->Settle(probe));
        run.stop = Command(canvas, &Canvas::OnEngineStop);
        run.states = run.states && graph->AllIn(QEL_STATE_STOPPED);
        run.stall = std::max(run.stall, graph->Settle(probe));
        state.SetIterationTime(run.Hold() / 1000.0);
        state.counters["start_ms"] = run.start;
        state.counters["pause_ms"] = run.pause;
        state.counters["stop_ms"] = run.stop;
        state.counters["stall_ms"] = run.stall;
        state.counters["threads"] = run.threads;
        state.counters["states_ok"] = run.states;
        std::vector<RunFigures>& runs = g_runs[{units, hidden}];
        runs.push_back(run);
        if (static_cast<int>(runs.size()) == kPasses)
            PrintRunFigures(units, hidden, runs);
    }
}

// rate: notifications a second in all (perUnit false) or of each unit.
void BM_NotificationStorm(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool perUnit = state.range(1) != 0;
    const bool hidden = state.range(2) != 0;
    Graph graph;
    // Every `period`-th round (100 rounds a second) `flips` switches.
    const double perUnitRate = perUnit ? rate : rate / kStormUnits;
    uint32_t flips = 1, period = 1;
    if (perUnitRate >= 100.0)
        flips = static_cast<uint32_t>(perUnitRate / 100.0);
    else
        period = static_cast<uint32_t>(100.0 / perUnitRate);
    for (int i = 0; i < kStormUnits; ++i)
    {
        QEL_HANDLE unit = graph.Add(FixturePath("flipper.dll"));
        IQelParam* param = nullptr;
        if (unit == 0 || KVR_QueryQelParamInterface(graph.Engine(), unit, &param) < 0)
            break;
        param->SetParam("flips", &flips, sizeof(flips));
        param->SetParam("period", &period, sizeof(period));
        param->Release();
        KVR_UpdateQelParam(graph.Engine(), unit, "", _QEL_PARAMETER(1));
    }
    if (!graph.IsOk())
    {
        state.SkipWithError("cannot build the storm's units");
        return;
    }
    Canvas* canvas = graph.GetCanvas();
    canvas->Show(!hidden);
    LoopProbe probe;
    graph.Settle(probe);
    for (auto _ : state)
    {
        StormFigures storm;
        storm.hidden = hidden;
        storm.label = perUnit ? "each unit" : "in all";
        storm.asked = perUnit ? rate * kStormUnits : rate;
        const Clock::time_point started = Clock::now();
        storm.start = Command(canvas, &Canvas::OnEngineStart);
        probe.Run({}, 0.5);  // the start's own notifications
        const double before = ResidentMB();
        double most = before;
        storm.stall = probe.Run({}, kStormSeconds, [&]() { most = std::max(most, ResidentMB()); });
        storm.stop = Command(canvas, &Canvas::OnEngineStop);
        const double seconds = MillisecondsSince(started) / 1000.0;
        storm.stall = std::max(storm.stall, graph.Settle(probe));
        storm.memory = most - before;
        uint64_t switched = 0;
        for (QEL_HANDLE unit : graph.Units())
        {
            IQelParam* param = nullptr;
            uint64_t count = 0;
            if (KVR_QueryQelParamInterface(graph.Engine(), unit, &param) < 0)
                continue;
            param->GetParam("switched", &count, sizeof(count));
            param->Release();
            switched += count;
        }
        storm.reached = switched / seconds;
        state.SetIterationTime(storm.Hold() / 1000.0);
        state.counters["stall_ms"] = storm.stall;
        state.counters["memory_MB"] = storm.memory;
        state.counters["reached_per_s"] = storm.reached;
        PrintStorm(storm);
    }
}

// What needs every benchmark's figures: the machine's own share, and the
// ratios of the large graph's figures to the small one's. Each graph's and
// storm's own figures were printed when they were complete.
void PrintSummary()
{
    if (!g_idleStalls.empty())
        std::printf("idle event loop: longest stall %.1f ms median of %zu runs of 2 s (the machine's own share)\n",
                    Median(g_idleStalls), g_idleStalls.size());
    std::map<std::pair<int, bool>, double> medians;
    for (const auto& entry : g_runs)
    {
        std::vector<double> holds;
        for (const RunFigures& run : entry.second)
            holds.push_back(run.Hold());
        medians[entry.first] = Median(holds);
        // A graph whose passes were cut short has not printed its figures.
        if (static_cast<int>(entry.second.size()) < kPasses)
            PrintRunFigures(entry.first.first, entry.first.second, entry.second);
    }
    for (bool hidden : {false, true})
    {
        const auto small = medians.find({kSmall, hidden}), large = medians.find({kLarge, hidden});
        if (small != medians.end() && large != medians.end() && small->second > 0)
            std::printf("engine run, %s: longest GUI hold ratio %d/%d units %.2f\n",
                        hidden ? "canvas hidden" : "canvas shown", kLarge, kSmall, large->second / small->second);
    }
    if (g_costs.count(kSmall) && g_costs.count(kLarge))
        for (size_t i = 0; i < kStepCount; ++i)
        {
            std::vector<double> small, large;
            for (const std::vector<double>& run : g_costs[kSmall])
                small.push_back(run[i]);
            for (const std::vector<double>& run : g_costs[kLarge])
                large.push_back(run[i]);
            std::printf("engine cost %-10s %8.3f us at %d units, %8.3f us at %d units (per %s), ratio %.2f\n", kSteps[i],
                        Median(small), kSmall, Median(large), kLarge,
                        i == 2 || i == 5 ? "link" : "unit", Median(large) / std::max(1e-9, Median(small)));
        }
    std::fflush(stdout);
}

void NoteCallback(int32_t, int32_t, void*) {}

void BM_EngineCosts(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const std::string files[3] = {UnitPath("kvsource.dll"), UnitPath("kvgain.dll"), UnitPath("kvanalyser.dll")};
    for (auto _ : state)
    {
        std::vector<double> perUnit(kStepCount);
        KVR_HANDLE engine = nullptr;
        KVR_CreateKelvanor(&engine);
        std::vector<QEL_HANDLE> handles(units);
        std::vector<int32_t> observers(units);
        std::vector<IQelPin*> outputs;
        const int links = units / 3 * 2;
        auto step = [&](size_t index, int count, const std::function<void()>& run) {
            const Clock::time_point start = Clock::now();
            run();
            perUnit[index] = MillisecondsSince(start) * 1000.0 / count;
        };
        step(0, units, [&]() {
            for (int i = 0; i < units; ++i)
                KVR_AddQel(engine, files[i % 3], &handles[i]);
        });
        step(1, units, [&]() {
            for (int i = 0; i < units; ++i)
                KVR_AttachQelObserverEx(engine, handles[i], NoteCallback, nullptr, &observers[i]);
        });
        step(2, links, [&]() {
            for (int i = 0; i + 3 <= units; i += 3)
                for (int k = 0; k < 2; ++k)
                {
                    IQelPin* out = nullptr;
                    IQelPin* in = nullptr;
                    KVR_QueryQelPinInterface(engine, handles[i + k], &out, k == 0 ? 0 : 1);
                    KVR_QueryQelPinInterface(engine, handles[i + k + 1], &in, 0);
                    KVR_ConnectQelPinEx(engine, out, in, {QEL_MEDIA_AUDIO, QEL_SUB_PCM16});
                    outputs.push_back(out);
                }
        });
        step(3, units, [&]() {
            for (int i = 0; i < units; ++i)
            {
                uint16_t count = 0;
                KVR_GetQelPinCount(engine, handles[i], &count);
                for (uint16_t p = 0; p < count; ++p)
                {
                    IQelPin* pin = nullptr;
                    KVR_QueryQelPinInterface(engine, handles[i], &pin, p);
                }
            }
        });
        step(4, units, [&]() {
            for (int i = 0; i < units; ++i)
            {
                int32_t unitState = 0;
                KVR_GetQelState(engine, handles[i], &unitState);
            }
        });
        step(5, links, [&]() {
            for (IQelPin* out : outputs)
                KVR_DisconnectQelPin(engine, out);
        });
        step(6, units, [&]() {
            for (int i = 0; i < units; ++i)
                KVR_DetachQelObserver(engine, observers[i]);
        });
        step(7, units, [&]() {
            for (int i = 0; i < units; ++i)
                KVR_RemoveQel(engine, handles[i]);
        });
        step(8, units, [&]() { KVR_ReleaseKelvanor(engine); });
        double total = 0.0;
        for (size_t i = 0; i < kStepCount; ++i)
        {
            state.counters[std::string(kSteps[i]) + "_us"] = perUnit[i];
            total += perUnit[i];
        }
        state.SetIterationTime(total / 1e6);
        g_costs[units].push_back(perUnit);
    }
}

void Register()
{
    benchmark::RegisterBenchmark("BM_IdleLoop", BM_IdleLoop)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
    for (int units : {kSmall, kLarge})
        for (int hidden : {0, 1})
            benchmark::RegisterBenchmark("BM_EngineRun", BM_EngineRun)
                ->Args({units, hidden})
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(kPasses)
                ->Unit(benchmark::kMillisecond);
    for (int units : {kSmall, kLarge})
        benchmark::RegisterBenchmark("BM_EngineCosts", BM_EngineCosts)
            ->Arg(units)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMicrosecond);
    // 10,000 a second in all, and 10,000 a second from each unit.
    for (int perUnit : {0, 1})
        for (int hidden : {0, 1})
            benchmark::RegisterBenchmark("BM_NotificationStorm", BM_NotificationStorm)
                ->Args({10000, perUnit, hidden})
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string settingsFolder;
    KelvanorEditor* editor = benchsupport::StartEditor(argc, argv, "bench_engine_run", settingsFolder);
    if (editor == nullptr)
        return 2;
    KelvanorEditor& app = *editor;

    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_chains.clear();
    PrintSummary();
    benchsupport::StopEditor(app);
    return 0;
}
