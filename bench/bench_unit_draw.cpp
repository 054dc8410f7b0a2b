// Drawing laid-out units into a memory DC: the first draw of a unit (layout,
// pin nodes, picture conversion) against later draws, which must only draw.
// Prints the per-unit times and the large/small ratios (5,000 against 500
// units): a repaint must cost the same per unit however many there are.
//
// Needs a display (run under xvfb-run with GDK_BACKEND=x11).
#include "engine/kvr.h"
#include "graph/CQel.h"
#include "graph/Globals.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

namespace
{

const int kSmall = 500;
const int kLarge = 5000;
// A sample unit with inputs, outputs and a picture.
const char* const kUnitFile = "kvmixer.dll";

std::string UnitPath()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return std::string(exe.GetPath().utf8_str()) + "/" + kUnitFile;
}

// One engine with the largest number of units any benchmark draws.
class Graph
{
public:
    Graph()
    {
        if (KVR_CreateKelvanor(&m_engine) < 0)
            return;
        const std::string path = UnitPath();
        for (int i = 0; i < kLarge; ++i)
        {
            QEL_HANDLE unit = 0;
            if (KVR_AddQel(m_engine, path, &unit) < 0)
                return;
            m_units.push_back(unit);
        }
    }
    ~Graph()
    {
        if (m_engine)
            KVR_ReleaseKelvanor(m_engine);
    }
    bool IsOk() const { return m_units.size() == size_t(kLarge); }

    // Unit objects for the first n units, spread over the graph area.
    std::vector<std::unique_ptr<CQel>> MakeObjects(int n)
    {
        std::vector<std::unique_ptr<CQel>> objects;
        for (int i = 0; i < n; ++i)
            objects.emplace_back(new CQel(m_engine, m_units[i], 0, UnitPath(), 20 + (i % 100) * 40,
                                          20 + (i / 100) * 60, ""));
        return objects;
    }

private:
    KVR_HANDLE m_engine = nullptr;
    std::vector<QEL_HANDLE> m_units;
};

Graph* g_graph = nullptr;

class Surface
{
public:
    Surface() : m_bitmap(4096, 3072, 24), m_dc(m_bitmap) {}
    wxDC& DC() { return m_dc; }

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

void DrawAll(wxDC& dc, std::vector<std::unique_ptr<CQel>>& objects)
{
    for (auto& qel : objects)
        qel->Draw(dc);
}

void SetPerUnit(benchmark::State& state, int n)
{
    state.counters["per_unit"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["units"] = n;
}

// The first draw of each unit: measures nothing but the cached label width,
// lays out, makes the pin nodes and converts the picture once.
void BM_FirstDraw(benchmark::State& state)
{
    const int n = int(state.range(0));
    Surface surface;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto objects = g_graph->MakeObjects(n);
        state.ResumeTiming();
        DrawAll(surface.DC(), objects);
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    SetPerUnit(state, n);
}

// Every later draw: the layout is valid and the picture already a bitmap.
void BM_Redraw(benchmark::State& state)
{
    const int n = int(state.range(0));
    Surface surface;
    auto objects = g_graph->MakeObjects(n);
    DrawAll(surface.DC(), objects);
    for (auto _ : state)
        DrawAll(surface.DC(), objects);
    SetPerUnit(state, n);
}

BENCHMARK(BM_FirstDraw)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Redraw)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Keeps each run's per-unit time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            auto perUnit = run.counters.find("per_unit");
            auto units = run.counters.find("units");
            if (perUnit != run.counters.end() && units != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_perUnit[run.run_name.function_name][int(units->second.value)] = perUnit->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        for (const auto& entry : m_perUnit)
        {
            auto small = entry.second.find(kSmall), large = entry.second.find(kLarge);
            if (small == entry.second.end() || large == entry.second.end())
                continue;
            std::printf("%-14s per unit: %8.2f us (%d units), %8.2f us (%d units), ratio large/small %.2f\n",
                        entry.first.c_str(), small->second * 1e6, kSmall, large->second * 1e6, kLarge,
                        large->second / small->second);
        }
    }

private:
    std::map<std::string, std::map<int, double>> m_perUnit;
};

}  // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "bench_unit_draw needs a display (xvfb-run -a)\n");
        return 2;
    }
    AssignUnitFonts();
    int result = 0;
    {
        Graph graph;
        if (!graph.IsOk())
        {
            std::fprintf(stderr, "cannot add %d units from %s\n", kLarge, UnitPath().c_str());
            result = 1;
        }
        else
        {
            g_graph = &graph;
            auto sample = graph.MakeObjects(1);
            std::printf("unit %s: %d inputs, %d outputs, picture %dx%d\n", kUnitFile, sample[0]->GetInputCount(),
                        sample[0]->GetOutputCount(), sample[0]->GetPictureWidth(), sample[0]->GetPictureHeight());
            sample.clear();
            benchmark::Initialize(&argc, argv);
            SummaryReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            reporter.PrintSummary();
            g_graph = nullptr;
        }
    }
    wxEntryCleanup();
    return result;
}
