// Paints of a canvas viewport where the user looks, over graphs of 500,
// 5,000 and 50,000 units and links. Each graph's densest 1280 x 800 graph
// units are its top-left corner (the program counts the units of every
// such window to show it): the 500 units, and the first 1,500 of the
// 5,000-unit graph, stand there as close as they fit, wired to their right
// neighbours; the rest of the 5,000 fill the graph area beyond that corner;
// the 50,000-unit graph is packed, overlapping, over the whole area.
//
// Measured for each graph and view: a paint of a view painted before (the
// same view again); the first paint after a zoom change (the view was last
// painted at other zooms, more of them than the canvas keeps unit bitmaps
// for, so nothing it kept of the view is left); the paint of a zoom back
// (the view was painted at this zoom, then once at another); and a paint
// after every unit changed (every unit's state changed: every unit is
// started and paused, or stopped, in turn, so that no worker runs while a
// paint is timed). Each figure is the median of 5 paints (the repeated
// view) or of 3 (the others), taken in 3 passes; a target holds
// only when every pass meets it. Targets:
//   - a 1280 x 800 view at zoom 1 (however many units it shows): <= 16.7 ms;
//   - the whole graph area at zoom 0.25 (a 1280 x 800 pixel area) with
//     5,000 units <= 50 ms, with 50,000 units <= 100 ms.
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

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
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
// The densest corner: 1,500 units in 1280 x 800 graph units, as many as
// fit there, each unit's drawing overlapping its neighbours' a little.
const int kDenseX = 30;
const int kDenseY = 22;
const int kDenseColumns = 42;
const int kDenseCount = 1500;
// The rest of the 5,000-unit graph, beyond the corner.
const int kSpreadX = 58;
const int kSpreadY = 42;
// The 50,000-unit graph over the whole area.
const int kPackedX = 16;
const int kPackedY = 12;
const wxRect kShownCorner(0, 0, 1280, 800);
const wxSize kView(1280, 800);
const int kPasses = 3;
// A sample unit with one input, one output and a picture.
const char* const kUnitFile = "kvgain.dll";

std::string UnitPath()
{
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return std::string(exe.GetPath().utf8_str()) + "/" + kUnitFile;
}

// A document made through the document manager as File New makes one: the
// first `dense` units in rows of kDenseColumns at the dense spacing, each
// wired to its right neighbour as the user wires one (attached,
// connected); the rest, if any, at `spread` beyond the shown corner (or
// over the whole area when `overAll`), with loaded links between
// neighbours.
class Graph
{
public:
    Graph(int count, int dense, wxSize spread, bool overAll) : m_count(count)
    {
        wxDocManager* manager = static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager();
        m_doc = dynamic_cast<DrawingDocument*>(manager->CreateDocument("", wxDOC_NEW));
        if (m_doc == nullptr)
            return;
        m_view = dynamic_cast<DrawingView*>(m_doc->GetFirstView());
        std::vector<CQel*> units;
        for (int i = 0; i < dense; ++i)
            if (CQel* unit = AddUnit(10 + (i % kDenseColumns) * kDenseX, 10 + (i / kDenseColumns) * kDenseY, true))
                units.push_back(unit);
        const QEL_MEDIA_TYPE pcm = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
        for (int i = 0; i + 1 < static_cast<int>(units.size()); ++i)
        {
            if ((i + 1) % kDenseColumns == 0)
                continue;
            CQelLine* link = nullptr;
            CNode* end = m_doc->AddLink(PinPosition(units[i], 1), &link);
            end->MoveTo(PinPosition(units[i + 1], 0));
            m_doc->AttachLinkEnd(end);
            m_doc->ConnectLink(link, &pcm);
        }
        AddSpread(count - dense, spread, overAll);
        // The first paint lays every unit out, shown or not.
        Paint(1.0f, kView);
    }

    bool IsOk() const { return m_doc != nullptr && static_cast<int>(m_doc->GetUnits().size()) == m_count; }
    int Count() const { return m_count; }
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

    // Every unit's state changes: stopped units are started and paused at
    // once (so that no worker runs while a paint is timed), paused ones
    // stopped.
    void ChangeEveryState()
    {
        KVR_HANDLE engine = m_doc->GetEngine();
        for (const auto& entry : m_doc->GetUnits())
            if (m_paused)
                KVR_StopQel(engine, entry.first);
            else if (KVR_StartQel(engine, entry.first) >= 0)
                KVR_PauseQel(engine, entry.first);
        m_paused = !m_paused;
    }

    // Units whose body lies in a window of the view's size, for the
    // window at the top-left corner and for the fullest window of a grid
    // of them over the graph area.
    std::pair<int, int> UnitsInView(wxSize view) const
    {
        const int step = 32;
        const int columns = GRAPH_AREA_WIDTH / step + 1, rows = GRAPH_AREA_HEIGHT / step + 1;
        std::vector<int> cells(static_cast<size_t>(columns) * rows);
        for (const auto& entry : m_doc->GetUnits())
        {
            const wxPoint p = entry.second->GetBodyPosition();
            if (p.x >= 0 && p.y >= 0 && p.x / step < columns && p.y / step < rows)
                ++cells[static_cast<size_t>(p.y / step) * columns + p.x / step];
        }
        auto window = [&](int left, int top) {
            int n = 0;
            for (int y = top; y < std::min(rows, top + view.y / step); ++y)
                for (int x = left; x < std::min(columns, left + view.x / step); ++x)
                    n += cells[static_cast<size_t>(y) * columns + x];
            return n;
        };
        int most = 0;
        for (int top = 0; top < rows; top += 4)
            for (int left = 0; left < columns; left += 4)
                most = std::max(most, window(left, top));
        return std::make_pair(window(0, 0), most);
    }

private:
    CQel* AddUnit(int x, int y, bool observed)
    {
        static const std::string path = UnitPath();
        KVR_HANDLE engine = m_doc->GetEngine();
        QEL_HANDLE unit = 0;
        if (KVR_AddQel(engine, path, &unit) < 0)
            return nullptr;
        // Only the wired units are watched: the rest only need to be drawn.
        const int32_t observer = observed ? m_view->GetCanvas()->AttachQelObserver(engine, unit) : 0;
        CQel* qel = new CQel(engine, unit, observer, path, x, y, "");
        qel->ComputeLayout();
        m_doc->InsertUnit(qel);
        return qel;
    }

    void AddSpread(int count, wxSize spacing, bool overAll)
    {
        const int columns = (GRAPH_AREA_WIDTH - 100) / spacing.x;
        CQel* previous = nullptr;
        for (int cell = 0; count > 0; ++cell)
        {
            const int x = 20 + (cell % columns) * spacing.x;
            const int y = 20 + (cell / columns) * spacing.y;
            if (y > GRAPH_AREA_HEIGHT - 100)
                break;
            if (!overAll && kShownCorner.Contains(x, y))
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
    bool m_paused = false;
};

typedef std::chrono::steady_clock Clock;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double TimedPaint(Graph& graph, float zoom, wxSize area)
{
    const Clock::time_point start = Clock::now();
    graph.Paint(zoom, area);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

enum Kind
{
    REPEATED,
    AFTER_ZOOM,
    BACK_TO_ZOOM,
    ALL_CHANGED
};
const char* const kKindNames[] = {"view painted again", "first paint after a zoom change", "zoom back after a zoom",
                                  "after every unit changed"};

// Scales other than `zoom`, painted in turn before a first paint at `zoom`:
// more of them than the canvas keeps the unit bitmaps of (UnitSprites), so
// nothing of the view at `zoom` is left.
std::vector<float> OtherZooms(float zoom)
{
    std::vector<float> others;
    for (float other : {0.75f, 0.5f, 0.375f, 0.25f, 1.5f})
        if (other != zoom && others.size() < 4)
            others.push_back(other);
    return others;
}

// One pass's figure for a view of the graph.
double Measure(Graph& graph, float zoom, wxSize area, Kind kind)
{
    // The same view painted until nothing of it is left to make.
    for (int i = 0; i < 3; ++i)
        graph.Paint(zoom, area);
    std::vector<double> times;
    for (int i = 0; i < (kind == REPEATED ? 5 : 3); ++i)
    {
        if (kind == AFTER_ZOOM)
            for (float other : OtherZooms(zoom))
                graph.Paint(other, area);
        else if (kind == BACK_TO_ZOOM)
            graph.Paint(zoom == 0.5f ? 0.25f : 0.5f, area);
        else if (kind == ALL_CHANGED)
            graph.ChangeEveryState();
        times.push_back(TimedPaint(graph, zoom, area));
    }
    return Median(times);
}

struct Case
{
    const char* view;
    float zoom;
    wxSize area;
    double target;  // ms; 0: none
};

std::string LoadNow()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void RunCases(Graph& graph, const std::vector<Case>& cases)
{
    const std::pair<int, int> shown = graph.UnitsInView(kView);
    std::printf("%d units, %zu links: %d units in the top-left 1280x800 graph units, %d in the fullest such window\n",
                graph.Count(), graph.LinkCount(), shown.first, shown.second);
    for (const Case& c : cases)
        for (int kind = REPEATED; kind <= ALL_CHANGED; ++kind)
        {
            std::vector<double> passes;
            for (int pass = 0; pass < kPasses; ++pass)
                passes.push_back(Measure(graph, c.zoom, c.area, static_cast<Kind>(kind)));
            bool met = true;
            std::printf("paint %6d units, %-28s %-32s", graph.Count(), c.view, kKindNames[kind]);
            for (double t : passes)
            {
                std::printf(" %9.2f", t);
                met = met && t <= c.target;
            }
            if (c.target > 0)
                std::printf(" ms (target <= %.1f ms in every pass): %s", c.target, met ? "met" : "NOT MET");
            else
                std::printf(" ms (no target)");
            std::printf("  [load %s]\n", LoadNow().c_str());
            std::fflush(stdout);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string settingsFolder;
    KelvanorEditor* editor = benchsupport::StartEditor(argc, argv, "bench_canvas_paint", settingsFolder);
    if (editor == nullptr)
        return 2;
    KelvanorEditor& app = *editor;
    // Only some graphs: "500", "5000", "50000" as arguments.
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {kSmall, kLarge, kHuge};

    int result = 0;
    std::printf("3 passes of each figure, in ms; machine: %u cores, load at start %s\n",
                std::thread::hardware_concurrency(), LoadNow().c_str());
    for (int size : sizes)
    {
        std::unique_ptr<Graph> graph;
        if (size == kSmall)
            graph.reset(new Graph(kSmall, kSmall, wxSize(kSpreadX, kSpreadY), false));
        else if (size == kLarge)
            graph.reset(new Graph(kLarge, kDenseCount, wxSize(kSpreadX, kSpreadY), false));
        else
            graph.reset(new Graph(kHuge, 0, wxSize(kPackedX, kPackedY), true));
        if (!graph->IsOk())
        {
            std::fprintf(stderr, "cannot build the %d-unit graph from %s\n", size, UnitPath().c_str());
            result = 1;
            break;
        }
        // The document's window is sized and painted once, as it would be
        // on screen, before the timed paints.
        benchsupport::RunEventLoop(300);
        const double wholeTarget = size >= kHuge ? 100.0 : size >= kLarge ? 50.0 : 0.0;
        RunCases(*graph, {{"zoom 1, 1280x800, densest", 1.0f, kView, 16.7},
                          {"zoom 0.5, 1280x800, densest", 0.5f, kView, 0.0},
                          {"zoom 0.25, whole area", 0.25f, kView, wholeTarget}});
    }
    // Before the graphs go: they name the documents' objects.
    app.GetDocManager()->CloseDocuments(true);
    benchsupport::StopEditor(app);
    return result;
}
