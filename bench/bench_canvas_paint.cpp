// One paint of a canvas viewport over graphs of 500, 5,000 and 50,000 units
// and links. The 500-unit graph and the top-left 1280 by 800 graph units of
// the other two hold the same units and links at the same places, and
// nothing else of the larger graphs reaches there, so a viewport over that
// corner (1280 x 800 pixels at zoom 1, 320 x 200 at zoom 0.25) shows the
// same content in all three: a paint that costs only what it shows costs
// the same for each. The 5,000-unit graph fills the graph area at the same
// density; the rest of the 50,000-unit one is packed, overlapping, beyond
// that corner.
//
// Prints the per-paint times (the median of five runs), the large/small
// ratios and the targets:
//   - a full 1280 x 800 viewport at zoom 1 with 5,000 units: <= 16.7 ms;
//   - the same content in the 50,000- and in the 500-unit graph: <= 1.5x;
//   - the whole graph area at zoom 0.25 (a 1280 x 800 pixel area) with
//     5,000 units: <= 50 ms.
//
// Needs a display (run under xvfb-run with GDK_BACKEND=x11).
#include "bench/bench_editor.h"
#include "canvas/Canvas.h"
#include "canvas/DrawingView.h"
#include "canvas/UnitSprites.h"
#include "engine/kvr.h"
#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/GraphArea.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"
#include "tests/canvas/canvas_probe.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

namespace
{

const int kSmall = 500;
const int kLarge = 5000;
const int kHuge = 50000;
// A grid that puts 5,000 units inside the 4096 x 3072 graph area; the small
// graph uses the same spacing, 25 columns wide.
const int kSpacingX = 58;
const int kSpacingY = 42;
const int kLargeColumns = 70;
const int kSmallColumns = 25;
// The huge graph: the small graph, then the rest packed at this spacing
// into the graph area beyond the corner that the viewports show.
const int kPackedX = 16;
const int kPackedY = 12;
const wxRect kShownCorner(0, 0, 1700, 1100);
// A sample unit with one input, one output and a picture.
const char* const kUnitFile = "kvgain.dll";

std::string UnitPath()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return std::string(exe.GetPath().utf8_str()) + "/" + kUnitFile;
}

// A document made through the document manager as File New makes one: the
// first `wired` units in rows of `columns`, each wired to its right
// neighbour as the user wires one (attached, connected); the rest, if any,
// packed beyond the shown corner with loaded links between neighbours.
class Graph
{
public:
    Graph(int count, int columns, int wired) : m_count(count)
    {
        wxDocManager* manager = static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager();
        m_doc = dynamic_cast<DrawingDocument*>(manager->CreateDocument("", wxDOC_NEW));
        if (m_doc == nullptr)
            return;
        m_view = dynamic_cast<DrawingView*>(m_doc->GetFirstView());
        std::vector<CQel*> units;
        for (int i = 0; i < wired; ++i)
            if (CQel* unit = AddUnit(20 + (i % columns) * kSpacingX, 20 + (i / columns) * kSpacingY, true))
                units.push_back(unit);
        const QEL_MEDIA_TYPE pcm = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
        for (int i = 0; i + 1 < static_cast<int>(units.size()); ++i)
        {
            if ((i + 1) % columns == 0)
                continue;
            CQelLine* link = nullptr;
            CNode* end = m_doc->AddLink(PinPosition(units[i], 1), &link);
            end->MoveTo(PinPosition(units[i + 1], 0));
            m_doc->AttachLinkEnd(end);
            m_doc->ConnectLink(link, &pcm);
        }
        AddPacked(count - wired);
        // The first paint lays every unit out, shown or not.
        Paint(1.0f, wxSize(1280, 800));
    }

    bool IsOk() const { return m_doc != nullptr && static_cast<int>(m_doc->GetUnits().size()) == m_count; }
    size_t LinkCount() const { return m_doc->GetLinks().size(); }

    // One paint of the area's top-left corner at the zoom, as the canvas
    // paints: the view's drawing with the paint DC.
    void Paint(float zoom, wxSize area)
    {
        if (!m_surface.IsOk() || m_surface.GetSize() != area)
            m_surface = wxBitmap(area.x, area.y);
        wxMemoryDC dc(m_surface);
        Canvas* canvas = m_view->GetCanvas();
        CanvasProbe(canvas).SetPaintArea(zoom, area);
        m_view->OnDraw(&dc);
    }

    void ForgetWhatUnitsDrew()
    {
        UnitSprites& sprites = m_view->GetCanvas()->GetUnitSprites();
        for (const auto& entry : m_doc->GetUnits())
            sprites.Forget(entry.first);
    }

private:
    CQel* AddUnit(int x, int y, bool observed)
    {
        static const std::string path = UnitPath();
        KVR_HANDLE engine = m_doc->GetEngine();
        QEL_HANDLE unit = 0;
        if (KVR_AddQel(engine, path, &unit) < 0)
            return nullptr;
        // Only the wired units are watched: the packed ones only need to be
        // there to be left out.
        const int32_t observer = observed ? m_view->GetCanvas()->AttachQelObserver(engine, unit) : 0;
        CQel* qel = new CQel(engine, unit, observer, path, x, y, "");
        qel->ComputeLayout();
        m_doc->InsertUnit(qel);
        return qel;
    }

    void AddPacked(int count)
    {
        const int columns = (GRAPH_AREA_WIDTH - 100) / kPackedX;
        CQel* previous = nullptr;
        for (int cell = 0; count > 0; ++cell)
        {
            const int x = 20 + (cell % columns) * kPackedX;
            const int y = 20 + (cell / columns) * kPackedY;
            if (y > GRAPH_AREA_HEIGHT - 100)
                break;
            if (kShownCorner.Contains(x, y))
            {
                previous = nullptr;
                continue;
            }
            CQel* unit = AddUnit(x, y, false);
            if (unit == nullptr)
                break;
            --count;
            // A link to the previous unit of the row, as the reader loads one.
            if (previous != nullptr && cell % columns != 0)
            {
                CNode* slots[CQelLine::NODE_COUNT] = {};
                slots[0] = new CNode(PinPosition(previous, 1), NODE_TYPE_LINK, nullptr, "");
                slots[CQelLine::NODE_COUNT - 1] = new CNode(PinPosition(unit, 0), NODE_TYPE_LINK, nullptr, "");
                CQelLine* link = new CQelLine(slots, CQelLine::NODE_COUNT, m_doc->GetEngine());
                link->Route();
                m_doc->AppendLink(link);
            }
            previous = unit;
        }
    }

    static wxPoint PinPosition(CQel* unit, size_t index)
    {
        CNode* node = unit->FindPinNode(unit->GetPins().at(index));
        return node != nullptr ? node->GetPosition() : wxPoint(0, 0);
    }

    int m_count;
    DrawingDocument* m_doc = nullptr;
    DrawingView* m_view = nullptr;
    wxBitmap m_surface;
};

std::map<int, Graph*> g_graphs;

struct Viewport
{
    const char* name;
    float zoom;
    wxSize area;
    std::vector<int> graphs;
    // Every unit changed (as after a start of the engine) before each
    // paint: below zoom 1 nothing drawn before may be copied.
    bool allChanged;
};
const Viewport kViewports[] = {
    {"zoom1_1280x800", 1.0f, wxSize(1280, 800), {kSmall, kLarge, kHuge}, false},
    {"zoom0.25_320x200", 0.25f, wxSize(320, 200), {kSmall, kLarge, kHuge}, false},
    {"zoom0.25_1280x800_whole_area", 0.25f, wxSize(1280, 800), {kSmall, kLarge}, false},
    {"zoom0.25_whole_area_all_changed", 0.25f, wxSize(1280, 800), {kSmall, kLarge}, true},
};
const size_t kViewportCount = sizeof(kViewports) / sizeof(kViewports[0]);

void BM_Paint(benchmark::State& state)
{
    const Viewport& viewport = kViewports[state.range(0)];
    const int units = static_cast<int>(state.range(1));
    Graph* graph = g_graphs[units];
    if (!viewport.allChanged)
    {
        // The same view painted again: below zoom 1 a paint makes a bounded
        // number of unit bitmaps, so the first paints of a new scale are
        // left out (the paint after every unit changed is measured apart).
        for (int i = 0; i < units / 256 + 2; ++i)
            graph->Paint(viewport.zoom, viewport.area);
    }
    for (auto _ : state)
    {
        if (viewport.allChanged)
        {
            state.PauseTiming();
            graph->ForgetWhatUnitsDrew();
            state.ResumeTiming();
        }
        graph->Paint(viewport.zoom, viewport.area);
    }
    state.SetLabel(viewport.name);
    state.counters["units"] = units;
    state.counters["links"] = static_cast<double>(graph->LinkCount());
}

void Register()
{
    for (size_t v = 0; v < kViewportCount; ++v)
        for (int units : kViewports[v].graphs)
            benchmark::RegisterBenchmark("BM_Paint", BM_Paint)
                ->Args({static_cast<long>(v), units})
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
}

// Keeps each run's time per paint for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            auto units = run.counters.find("units");
            // The median of the repetitions: the machine may be shared.
            if (units != run.counters.end() && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_times[run.report_label][static_cast<int>(units->second.value)] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        for (const Viewport& viewport : kViewports)
        {
            std::printf("paint %-30s", viewport.name);
            for (int units : viewport.graphs)
                if (const double* time = Time(viewport.name, units))
                    std::printf(" %8.3f ms (%d units)", *time, units);
            std::printf("\n");
        }
        Target("full 1280x800 viewport at zoom 1, 5,000 units", Time("zoom1_1280x800", kLarge), 16.7, "ms");
        Ratio("same content at zoom 1, 50,000 / 500 units", "zoom1_1280x800", kHuge, kSmall);
        Ratio("same content at zoom 1, 5,000 / 500 units", "zoom1_1280x800", kLarge, kSmall);
        Ratio("same content at zoom 0.25, 50,000 / 500 units", "zoom0.25_320x200", kHuge, kSmall);
        Target("whole graph area at zoom 0.25, 5,000 units", Time("zoom0.25_1280x800_whole_area", kLarge), 50.0,
               "ms");
        if (const double* time = Time("zoom0.25_whole_area_all_changed", kLarge))
            std::printf("%-48s %8.3f ms (no target: what a paint costs after every unit changed)\n",
                        "whole area at zoom 0.25 after every unit changed", *time);
    }

private:
    const double* Time(const std::string& viewport, int units) const
    {
        auto entry = m_times.find(viewport);
        if (entry == m_times.end())
            return nullptr;
        auto time = entry->second.find(units);
        return time == entry->second.end() ? nullptr : &time->second;
    }

    static void Target(const char* what, const double* value, double target, const char* unit)
    {
        if (value == nullptr)
            return;
        std::printf("%-48s %8.3f %s (target <= %.1f %s): %s\n", what, *value, unit, target, unit,
                    *value <= target ? "met" : "NOT MET");
    }

    void Ratio(const char* what, const char* viewport, int large, int small) const
    {
        const double* a = Time(viewport, large);
        const double* b = Time(viewport, small);
        if (a == nullptr || b == nullptr)
            return;
        const double ratio = *a / *b;
        std::printf("%-48s %8.2fx (target <= 1.5x): %s\n", what, ratio, ratio <= 1.5 ? "met" : "NOT MET");
    }

    std::map<std::string, std::map<int, double>> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string settingsFolder;
    KelvanorEditor* editor = benchsupport::StartEditor(argc, argv, "bench_canvas_paint", settingsFolder);
    if (editor == nullptr)
        return 2;
    KelvanorEditor& app = *editor;

    int result = 0;
    {
        Graph small(kSmall, kSmallColumns, kSmall);
        Graph large(kLarge, kLargeColumns, kLarge);
        Graph huge(kHuge, kSmallColumns, kSmall);
        if (!small.IsOk() || !large.IsOk() || !huge.IsOk())
        {
            std::fprintf(stderr, "cannot build the graphs from %s\n", UnitPath().c_str());
            result = 1;
        }
        else
        {
            g_graphs[kSmall] = &small;
            g_graphs[kLarge] = &large;
            g_graphs[kHuge] = &huge;
            std::printf("graphs: %d units and %zu links, %d units and %zu links, %d units and %zu links\n", kSmall,
                        small.LinkCount(), kLarge, large.LinkCount(), kHuge, huge.LinkCount());
            const size_t links[] = {small.LinkCount(), large.LinkCount(), huge.LinkCount()};
            Register();
            benchmark::Initialize(&argc, argv);
            SummaryReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            reporter.PrintSummary();
            g_graphs.clear();
            // Input reaching the windows from elsewhere on a shared display
            // could edit a graph while it is measured.
            if (links[0] != small.LinkCount() || links[1] != large.LinkCount() || links[2] != huge.LinkCount())
            {
                std::fprintf(stderr, "a graph changed while it was measured: the figures do not hold\n");
                result = 1;
            }
        }
        // Before the graphs go: they name the documents' objects.
        app.GetDocManager()->CloseDocuments(true);
    }
    benchsupport::StopEditor(app);
    return result;
}
