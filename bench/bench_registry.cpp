// Connection registry and link hit tests on graphs of 500 and 5,000 units
// (3 pins each, one link per unit). Prints the large/small ratio of each
// measurement: whole-graph passes should grow about linearly (at most 12x
// for 10x the graph), single look-ups not at all (at most 2x).
#include "engine/kvr.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQelLine.h"
#include "tests/graph/graph_fakes.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <wx/init.h>

namespace
{

using kvgraph::FakePin;

const int kColumns = 100;
const int kSpacingX = 40;
const int kSpacingY = 60;
const int kPinsPerUnit = 3;

// Units on a grid over the graph area, two inputs and one output each; link
// i runs from unit i's output to unit i + 1's first input.
class Graph
{
public:
    explicit Graph(int units) : m_units(units)
    {
        CNodeManager& registry = *CNodeManager::Instance();
        for (int u = 0; u < units; ++u)
        {
            const wxPoint at = UnitOrigin(u);
            AddPin(at + wxPoint(0, 0), QEL_PIN_INPUT);
            AddPin(at + wxPoint(0, 10), QEL_PIN_INPUT);
            AddPin(at + wxPoint(30, 5), QEL_PIN_OUTPUT);
        }
        for (int u = 0; u < units; ++u)
        {
            const wxPoint from = m_pinNodes[u * kPinsPerUnit + 2]->GetPosition();
            const wxPoint to = m_pinNodes[((u + 1) % units) * kPinsPerUnit]->GetPosition();
            m_links.emplace_back(new CQelLine(NewEnd(from + wxPoint(1, 1)), NewEnd(to + wxPoint(-2, 1)), this));
        }
        registry.RelinkAll();
        for (auto& link : m_links)
            link->Route();
    }

    ~Graph()
    {
        m_links.clear();
        CNodeManager& registry = *CNodeManager::Instance();
        for (CNode* node : m_pinNodes)
        {
            registry.RemoveFromAllLists(node);
            registry.Unregister(node);
            delete node;
        }
    }

    int Units() const { return m_units; }
    CNode* PinNode(int unit, int pin) const { return m_pinNodes[unit * kPinsPerUnit + pin]; }
    const std::vector<std::unique_ptr<CQelLine>>& Links() const { return m_links; }

    void DetachAllEnds()
    {
        CNodeManager& registry = *CNodeManager::Instance();
        for (auto& link : m_links)
        {
            for (CNode* end : {link->GetNode(0), link->GetNode(5)})
            {
                registry.RemoveFromAllLists(end);
                registry.ClearConnections(end);
            }
        }
    }

    static wxPoint UnitOrigin(int u) { return wxPoint(20 + (u % kColumns) * kSpacingX, 20 + (u / kColumns) * kSpacingY); }

private:
    void AddPin(wxPoint at, int32_t direction)
    {
        m_pins.emplace_back(new FakePin(direction));
        CNode* node = new CNode(at, direction, m_pins.back().get(), "pin");
        node->SetOwner(this);
        CNodeManager::Instance()->Register(node);
        m_pinNodes.push_back(node);
    }

    static CNode* NewEnd(wxPoint at)
    {
        CNode* node = new CNode(at, NODE_TYPE_LINK, nullptr, "");
        node->SetLinkEnd();
        return node;
    }

    int m_units;
    std::vector<std::unique_ptr<FakePin>> m_pins;
    std::vector<CNode*> m_pinNodes;
    std::vector<std::unique_ptr<CQelLine>> m_links;
};

void BM_RelinkAll(benchmark::State& state)
{
    Graph graph(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        graph.DetachAllEnds();
        state.ResumeTiming();
        CNodeManager::Instance()->RelinkAll();
    }
}

// The same pass with every cache emptied first, as after loading a large
// document: both sizes then pay for memory alike, and the ratio shows how
// the pass itself grows. (Warm, a small graph lives in the cache and a large
// one cannot, so that ratio also holds the step from cache to memory.)
void BM_RelinkAllCold(benchmark::State& state)
{
    Graph graph(static_cast<int>(state.range(0)));
    static std::vector<char> flush(64 << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        graph.DetachAllEnds();
        for (size_t i = 0; i < flush.size(); i += 64)
            flush[i] = static_cast<char>(flush[i] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
        CNodeManager::Instance()->RelinkAll();
    }
}

void BM_FindPinNodeAt(benchmark::State& state)
{
    Graph graph(static_cast<int>(state.range(0)));
    std::mt19937 random(5);
    std::vector<wxPoint> points;
    for (int i = 0; i < 1024; ++i)
    {
        const int unit = static_cast<int>(random() % graph.Units());
        points.push_back(graph.PinNode(unit, static_cast<int>(random() % kPinsPerUnit))->GetPosition() +
                         wxPoint(static_cast<int>(random() % 9) - 4, static_cast<int>(random() % 9) - 4));
    }
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(CNodeManager::Instance()->FindPinNodeAt(points[i++ & 1023], &graph));
}

// RemoveFromAllLists on the three pin nodes of one unit, then Relink of the
// link ends that they released, so that every iteration starts attached.
// The units taken are 64 spread over the graph, the same number at both
// sizes: the figure is the cost of the operation, not that of reaching a
// cold corner of a large heap (a scan of the graph would still show 10x).
void BM_RemoveUnitFromAllLists(benchmark::State& state)
{
    Graph graph(static_cast<int>(state.range(0)));
    CNodeManager& registry = *CNodeManager::Instance();
    std::vector<int> units;
    for (int i = 0; i < 64; ++i)
        units.push_back(static_cast<int>((static_cast<int64_t>(i) * 7919) % graph.Units()));
    size_t next = 0;
    for (auto _ : state)
    {
        const int unit = units[next++ & 63];
        CNode* released[kPinsPerUnit] = {};
        for (int p = 0; p < kPinsPerUnit; ++p)
        {
            CNode* pin = graph.PinNode(unit, p);
            released[p] = registry.GetConnectedNode(pin);
            registry.RemoveFromAllLists(pin);
        }
        for (CNode* end : released)
        {
            if (end)
            {
                registry.ClearConnections(end);
                registry.Relink(end);
            }
        }
    }
}

// The document's link hit test: every link in order until one holds the
// point; the points mostly hit nothing, so most passes are whole.
void BM_HitTestLink(benchmark::State& state)
{
    Graph graph(static_cast<int>(state.range(0)));
    std::mt19937 random(11);
    std::vector<wxPoint> points;
    for (int i = 0; i < 256; ++i)
    {
        const wxPoint o = Graph::UnitOrigin(static_cast<int>(random() % graph.Units()));
        points.push_back(o + wxPoint(static_cast<int>(random() % kSpacingX), static_cast<int>(random() % kSpacingY)));
    }
    size_t i = 0;
    for (auto _ : state)
    {
        const wxPoint p = points[i++ & 255];
        CQelLine* found = nullptr;
        for (const auto& link : graph.Links())
        {
            if (link->HitTest(p))
            {
                found = link.get();
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_RelinkAll)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelinkAllCold)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPinNodeAt)->Arg(500)->Arg(5000);
BENCHMARK(BM_RemoveUnitFromAllLists)->Arg(500)->Arg(5000);
BENCHMARK(BM_HitTestLink)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Passes every one of which must keep the relink's ratio.
const size_t kVerdictPasses = 3;

// Console output plus the time of each run, by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the run; alone, the run.
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
            {
                m_times[name] = run.GetAdjustedRealTime();
                m_passes[name].push_back(run.GetAdjustedRealTime());
            }
        }
    }
    // The whole-graph relink, pass by pass: its ratio holds only when every
    // pass keeps it.
    void PrintRelinkPasses()
    {
        const std::vector<double>& small = m_passes["BM_RelinkAll/500"];
        const std::vector<double>& large = m_passes["BM_RelinkAll/5000"];
        const size_t passes = std::min(small.size(), large.size());
        if (passes == 0)
            return;
        // Fewer passes (repetitions asked for on the command line) decide
        // nothing.
        bool met = passes >= kVerdictPasses;
        std::printf("\nBM_RelinkAll 5000/500 per pass:");
        for (size_t i = 0; i < passes; ++i)
        {
            const double ratio = large[i] / small[i];
            met = met && ratio <= 12.0;
            std::printf("  %.1f/%.1f us = %.2fx", large[i], small[i], ratio);
        }
        std::printf("  (target at most 12x in every one of %zu passes, %zu at least): %s\n", passes, kVerdictPasses,
                    met ? "met" : "NOT MET");
    }

    void PrintRatios()
    {
        for (const auto& median : m_medians)
            m_times[median.first] = median.second;
        const char* names[] = {"BM_RelinkAll", "BM_RelinkAllCold", "BM_FindPinNodeAt", "BM_RemoveUnitFromAllLists",
                               "BM_HitTestLink"};
        const double limits[] = {12, 12, 2, 2, 12};
        std::printf("\nlarge/small ratios (5000 units against 500):\n");
        for (size_t i = 0; i < 5; ++i)
        {
            const std::string base(names[i]);
            auto small = m_times.find(base + "/500");
            auto large = m_times.find(base + "/5000");
            if (small == m_times.end() || large == m_times.end() || small->second <= 0)
                continue;
            const double ratio = large->second / small->second;
            // The relink's verdict is the one taken pass by pass.
            if (base == "BM_RelinkAll")
                std::printf("  %-28s %6.2fx  (median; the verdict is taken pass by pass below)\n", names[i], ratio);
            else
                std::printf("  %-28s %6.2fx  (target at most %.0fx)%s\n", names[i], ratio, limits[i],
                            ratio <= limits[i] ? "" : "  OVER TARGET");
        }
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_medians;
    std::map<std::string, std::vector<double>> m_passes;
};

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    // Three repetitions (passes) by default: the ratios compare medians,
    // which a busy machine disturbs far less than single runs, and the
    // relink's verdict is taken pass by pass.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=3";
    std::string aggregates = "--benchmark_display_aggregates_only=false";
    args.insert(args.begin() + 1, &aggregates[0]);
    args.insert(args.begin() + 1, &repetitions[0]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    reporter.PrintRelinkPasses();
    benchmark::Shutdown();
    delete CNodeManager::Instance();
    return 0;
}
