// One paint of a canvas viewport over a graph of 500 and over one of 5,000
// units and links at the same density: the viewport shows the same 1280 by
// 800 graph units of both graphs (a 1280 x 800 pixel area at zoom 1, a
// 320 x 200 one at zoom 0.25), so a paint that costs only what is visible
// costs the same for both. Prints the per-paint times and the large/small
// ratios (target: at most 1.5), each the median of five runs.
//
// At zoom 0.25 a 1280 x 800 pixel area shows the whole graph area, so no
// two graphs of different sizes can show the same content there; that case
// is printed too, for its absolute cost, without a target.
//
// Needs a display (run under xvfb-run with GDK_BACKEND=x11).
#include "canvas/Canvas.h"
#include "canvas/DrawingView.h"
#include "canvas/PaintGeometry.h"
#include "engine/kvr.h"
#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"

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
// A grid that puts 5,000 units inside the 4096 x 3072 graph area; the small
// graph uses the same spacing, 25 columns wide.
const int kSpacingX = 58;
const int kSpacingY = 42;
const int kLargeColumns = 70;
const int kSmallColumns = 25;
// A sample unit with one input, one output and a picture.
const char* const kUnitFile = "kvgain.dll";

std::string UnitPath()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return std::string(exe.GetPath().utf8_str()) + "/" + kUnitFile;
}

// A document of `count` units in rows of `columns`, each wired to its right
// neighbour, made through the document manager as File New makes one.
class Graph
{
public:
    Graph(int count, int columns) : m_count(count)
    {
        wxDocManager* manager = static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager();
        m_doc = dynamic_cast<DrawingDocument*>(manager->CreateDocument("", wxDOC_NEW));
        if (m_doc == nullptr)
            return;
        m_view = dynamic_cast<DrawingView*>(m_doc->GetFirstView());
        Canvas* canvas = m_view->GetCanvas();
        KVR_HANDLE engine = m_doc->GetEngine();
        const std::string path = UnitPath();
        std::vector<CQel*> units;
        for (int i = 0; i < count; ++i)
        {
            QEL_HANDLE unit = 0;
            if (KVR_AddQel(engine, path, &unit) < 0)
                return;
            const int32_t observer = canvas->AttachQelObserver(engine, unit);
            CQel* qel = new CQel(engine, unit, observer, path, 20 + (i % columns) * kSpacingX,
                                 20 + (i / columns) * kSpacingY, "");
            qel->ComputeLayout();
            m_doc->InsertUnit(qel);
            units.push_back(qel);
        }
        const QEL_MEDIA_TYPE pcm = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
        for (int i = 0; i + 1 < count; ++i)
        {
            if ((i + 1) % columns == 0)
                continue;
            CQelLine* link = nullptr;
            CNode* end = m_doc->AddLink(PinPosition(units[i], 1), &link);
            end->MoveTo(PinPosition(units[i + 1], 0));
            m_doc->AttachLinkEnd(end);
            m_doc->ConnectLink(link, &pcm);
        }
        // Lay out and route once, as the first paint does.
        Paint(1.0f, wxSize(4096, 3072));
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
        canvas->m_zoom = zoom;
        canvas->m_printScale = 1.0f;
        canvas->m_drawSize = area;
        canvas->m_scrollOffset = wxPoint(0, 0);
        m_view->OnDraw(&dc);
    }

    // What a paint spends on the objects it leaves out: every object's
    // extent tested against a region that none of them reaches.
    int TestAllExtents()
    {
        PaintExtents& extents = m_view->GetCanvas()->GetPaintExtents();
        const wxRect nowhere(-100000, -100000, 10, 10);
        extents.BeginPaint(nullptr);
        int hits = 0;
        for (CQelLine* link : m_doc->GetLinks())
            hits += extents.LinkExtent(*link).Intersects(nowhere);
        for (const auto& entry : m_doc->GetUnits())
            hits += extents.UnitExtent(*entry.second).Intersects(nowhere);
        return hits;
    }

private:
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
};
const Viewport kViewports[] = {
    {"zoom1_1280x800", 1.0f, wxSize(1280, 800)},
    {"zoom0.25_320x200", 0.25f, wxSize(320, 200)},
    {"zoom0.25_1280x800_whole_area", 0.25f, wxSize(1280, 800)},
};

void BM_Paint(benchmark::State& state)
{
    const Viewport& viewport = kViewports[state.range(0)];
    const int units = static_cast<int>(state.range(1));
    Graph* graph = g_graphs[units];
    for (auto _ : state)
        graph->Paint(viewport.zoom, viewport.area);
    state.SetLabel(viewport.name);
    state.counters["units"] = units;
    state.counters["links"] = static_cast<double>(graph->LinkCount());
}

void BM_ExtentTests(benchmark::State& state)
{
    Graph* graph = g_graphs[kLarge];
    for (auto _ : state)
        benchmark::DoNotOptimize(graph->TestAllExtents());
    state.counters["per_object"] = benchmark::Counter(
        kLarge + static_cast<double>(graph->LinkCount()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Register()
{
    benchmark::RegisterBenchmark("BM_ExtentTests", BM_ExtentTests)->Unit(benchmark::kMillisecond);
    for (size_t v = 0; v < sizeof(kViewports) / sizeof(kViewports[0]); ++v)
        for (int units : {kSmall, kLarge})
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
            auto entry = m_times.find(viewport.name);
            if (entry == m_times.end())
                continue;
            auto small = entry->second.find(kSmall), large = entry->second.find(kLarge);
            if (small == entry->second.end() || large == entry->second.end())
                continue;
            std::printf("paint %-30s %8.3f ms (%d units), %8.3f ms (%d units), ratio large/small %.2f\n",
                        viewport.name, small->second, kSmall, large->second, kLarge, large->second / small->second);
        }
    }

private:
    std::map<std::string, std::map<int, double>> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new KelvanorEditor);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "bench_canvas_paint needs a display (xvfb-run -a)\n");
        return 2;
    }
    char dir[] = "/tmp/kvbenchXXXXXX";
    Frame::UseSettingsPathForTesting(wxString(mkdtemp(dir)) + "/KelvanorEditor.conf");
    KelvanorEditor& app = *static_cast<KelvanorEditor*>(wxTheApp);
    const char* args[] = {"bench_canvas_paint"};
    app.argv.Init(1, const_cast<char**>(args));
    app.argc = 1;
    app.OnInit();

    int result = 0;
    {
        Graph small(kSmall, kSmallColumns);
        Graph large(kLarge, kLargeColumns);
        if (!small.IsOk() || !large.IsOk())
        {
            std::fprintf(stderr, "cannot build the graphs from %s\n", UnitPath().c_str());
            result = 1;
        }
        else
        {
            g_graphs[kSmall] = &small;
            g_graphs[kLarge] = &large;
            std::printf("graphs: %d units and %zu links, %d units and %zu links\n", kSmall, small.LinkCount(), kLarge,
                        large.LinkCount());
            Register();
            benchmark::Initialize(&argc, argv);
            SummaryReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            reporter.PrintSummary();
            g_graphs.clear();
        }
        app.GetDocManager()->CloseDocuments(true);
    }
    app.OnExit();
    wxEntryCleanup();
    return result;
}
