// Shared set-up of the canvas tests: the editor's own application object,
// started once per program (main frame, document template), documents made
// through the document manager as File New makes them, units of the fixture
// "testpins.dll" added through the document and the canvas, and rendering
// of a canvas paint into a bitmap whose pixels the tests read.
//
// A program that includes this defines the application object with
// KV_CANVAS_TEST_APP() at namespace scope, and is named in KV_APP_TESTS.
#ifndef KELVANOR_TESTS_CANVAS_CANVAS_FIXTURE_H
#define KELVANOR_TESTS_CANVAS_CANVAS_FIXTURE_H

#include "canvas/Canvas.h"
#include "canvas_probe.h"
#include "canvas/DrawingView.h"
#include "engine/kvr.h"
#include "engine/kvr_testctl.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"
#include "shell/Frame.h"
#include "shell/KelvanorEditor.h"
#include "support/kvtest.h"
#include "support/kvtest_temp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/image.h>

#define KV_CANVAS_TEST_APP()                    \
    wxIMPLEMENT_APP_NO_MAIN(KelvanorEditor);    \
    wxApp* kvtest::CreateTestApp()              \
    {                                           \
        return new KelvanorEditor;              \
    }

namespace canvastest
{

const wxColour kCanvasColour(101, 148, 201);

inline std::string Describe(const wxColour& c)
{
    return "(" + std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue()) + ")";
}

inline wxColour PixelOf(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Success when every pixel of `shown` is within `tolerance` of `expected`
// in each channel; else the count and the first three that are not.
inline testing::AssertionResult ImagesMatch(const wxImage& shown, const wxImage& expected, int tolerance = 0)
{
    int differing = 0;
    std::string firsts;
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
        {
            const wxColour a = PixelOf(shown, x, y), b = PixelOf(expected, x, y);
            const int d = std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                                    std::abs(a.Blue() - b.Blue())});
            if (d > tolerance && differing++ < 3)
                firsts += " pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + Describe(a) + " instead of " +
                          Describe(b) + ";";
        }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ:" << firsts;
}

#define EXPECT_PIXEL(image, x, y, colour)                                                            \
    EXPECT_EQ(::canvastest::Describe(colour), ::canvastest::Describe(::canvastest::PixelOf(image, x, y))) \
        << "at pixel " << (x) << "," << (y)

struct UnitSetup
{
    std::string pins = "0:in:1/10;1:out:1/10";
    int type = QEL_TYPE_PROCESS;
    std::string picture = "none";
};

// Starts the editor once per program: OnInit builds the main frame and
// registers the document template, as at a real start.
class EditorEnvironment
{
public:
    static void Start()
    {
        if (s_started)
            return;
        s_started = true;
        s_dir = kvtest::MakeTempFolder("kvcanvas");
        EXPECT_FALSE(s_dir.empty()) << "no folder under " << kvtest::TempRoot();
        Frame::UseSettingsPathForTesting(s_dir + "/KelvanorEditor.conf");
        KelvanorEditor& app = *static_cast<KelvanorEditor*>(wxTheApp);
        const char* args[] = {"kelvanor-editor"};
        app.argv.Init(1, const_cast<char**>(args));
        app.argc = 1;
        app.OnInit();
        GetMainFrame()->SetSize(1200, 900);
        kvtest::PumpEvents();
    }

    static wxDocManager* Manager() { return static_cast<KelvanorEditor*>(wxTheApp)->GetDocManager(); }

private:
    static bool s_started;
    static std::string s_dir;
};
inline bool EditorEnvironment::s_started = false;
inline std::string EditorEnvironment::s_dir;

class CanvasFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EditorEnvironment::Start();
        kvrt::Reset();
        g_designLock = false;
        g_showAllTxRx = false;
        m_baseEngines = kvrt::Live().engines;
        m_baseNodes = CNodeManager::Instance()->GetRegisteredCount();
    }

    void TearDown() override
    {
        CloseAll();
        kvrt::Reset();
        g_designLock = false;
        g_showAllTxRx = false;
    }

    // A new document with its view, child frame and canvas, as File New.
    DrawingDocument* NewDocument()
    {
        wxDocument* doc = EditorEnvironment::Manager()->CreateDocument("", wxDOC_NEW);
        kvtest::PumpEvents();
        DrawingDocument* drawing = dynamic_cast<DrawingDocument*>(doc);
        if (drawing != nullptr)
        {
            Canvas* canvas = CanvasOf(drawing);
            WaitForSettledSize(canvas);
            // A test starts from what a user sees: the window painted.
            PumpUntil([canvas] { return CanvasProbe(canvas).PaintedOnce(); });
        }
        return drawing;
    }

    // Runs the event loop until `done` answers true, for at most about two
    // seconds: a window's first paint comes from the toolkit's own frame
    // timing. The last answer.
    template <class Done>
    static bool PumpUntil(Done done)
    {
        for (int turn = 0; turn < 400 && !done(); ++turn)
            kvtest::PumpEvents(5);
        return done();
    }

    // The first tab of a program gets its final size only after the
    // toolkit has allocated the notebook; scroll arithmetic made before
    // that uses a client size that is about to change.
    static void WaitForSettledSize(wxWindow* window)
    {
        wxSize last = window->GetClientSize();
        int stable = 0;
        for (int i = 0; i < 200 && stable < 5; ++i)
        {
            kvtest::PumpEvents(10);
            const wxSize now = window->GetClientSize();
            stable = (now == last && now.x > 1 && now.y > 1) ? stable + 1 : 0;
            last = now;
        }
    }

    static DrawingView* ViewOf(wxDocument* doc) { return dynamic_cast<DrawingView*>(doc->GetFirstView()); }
    static Canvas* CanvasOf(wxDocument* doc) { return ViewOf(doc)->GetCanvas(); }

    void CloseAll()
    {
        wxDocManager* manager = EditorEnvironment::Manager();
        while (!manager->GetDocuments().empty())
        {
            wxDocument* doc = static_cast<wxDocument*>(manager->GetDocuments().front());
            doc->Modify(false);
            manager->CloseDocument(doc, true);
        }
        kvtest::PumpEvents();
    }

    // A fixture unit added as the document reader adds one: engine unit
    // with its pins set, observer attached by the canvas, unit object laid
    // out and inserted under the document lock.
    static CQel* AddUnit(DrawingDocument* doc, int x, int y, const UnitSetup& setup = UnitSetup(),
                         const std::string& name = "")
    {
        KVR_HANDLE engine = doc->GetEngine();
        QEL_HANDLE unit = 0;
        EXPECT_GE(KVR_AddQel(engine, kvrt::FixturePath("testpins.dll"), &unit), 0);
        Configure(engine, unit, setup);
        kvrt::Flush(engine);
        const int32_t observer = CanvasOf(doc)->AttachQelObserver(engine, unit);
        EXPECT_NE(0, observer);
        CQel* qel = new CQel(engine, unit, observer, kvrt::FixturePath("testpins.dll"), x, y, name);
        qel->ComputeLayout();
        doc->InsertUnit(qel);
        return qel;
    }

    static void Configure(KVR_HANDLE engine, QEL_HANDLE unit, const UnitSetup& setup)
    {
        IQelParam* param = nullptr;
        ASSERT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        param->SetStringParam("pins", setup.pins);
        param->SetStringParam("picture", setup.picture);
        param->SetStringParam("type", std::to_string(setup.type));
        param->Release();
        EXPECT_GE(KVR_UpdateQelParam(engine, unit, "", _QEL_PARAMETER(1)), 0);
    }

    // A link as the document reader builds one: its two ends lie on the
    // given points and are attached to nothing until the registry relinks.
    static CQelLine* AddLoadedLink(DrawingDocument* doc, wxPoint from, wxPoint to, QEL_MEDIA_TYPE type)
    {
        CNode* slots[CQelLine::NODE_COUNT] = {};
        slots[0] = new CNode(from, NODE_TYPE_LINK, nullptr, "");
        slots[CQelLine::NODE_COUNT - 1] = new CNode(to, NODE_TYPE_LINK, nullptr, "");
        CQelLine* link = new CQelLine(slots, CQelLine::NODE_COUNT, doc->GetEngine());
        link->SetMediaType(type);
        link->Route();
        doc->AppendLink(link);
        return link;
    }

    static wxPoint PinPosition(CQel* unit, size_t index)
    {
        CNode* node = unit->FindPinNode(unit->GetPins().at(index));
        return node != nullptr ? node->GetPosition() : wxPoint(-1000, -1000);
    }

    // A link from pin `from` of one unit to pin `to` of another, attached
    // and connected as the canvas draws one. Null when either step failed
    // (the failure is reported).
    static CQelLine* Wire(DrawingDocument* doc, CQel* a, size_t from, CQel* b, size_t to)
    {
        CQelLine* link = nullptr;
        CNode* end = doc->AddLink(PinPosition(a, from), &link);
        end->MoveTo(PinPosition(b, to));
        const bool attached = doc->AttachLinkEnd(end);
        EXPECT_TRUE(attached);
        const bool connected = attached && doc->ConnectLink(link, nullptr);
        EXPECT_TRUE(connected);
        return connected ? link : nullptr;
    }

    // One paint of the canvas as its paint event runs it, into a bitmap of
    // the canvas's client size.
    static wxImage Render(Canvas* canvas)
    {
        const wxSize size = canvas->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            canvas->DoPrepareDC(dc);
            canvas->OnDraw(dc);
        }
        return bitmap.ConvertToImage();
    }

    // Draws the whole graph in the view's order (links, units, the last
    // selected object again, the links' marks), but everything, with
    // nothing kept from an earlier paint, into one bitmap of the given size
    // at the scale (one pixel per graph unit by default) from the graph's
    // origin.
    static wxImage DrawEverything(DrawingDocument* doc, Canvas* canvas, wxSize size, float scale = 1.0f)
    {
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kCanvasColour));
            dc.DrawRectangle(0, 0, size.x, size.y);
            dc.SetUserScale(scale, scale);
            dc.SetPen(*wxBLACK_PEN);
            for (CQelLine* link : doc->GetLinks())
                link->Draw(dc);
            for (const auto& entry : doc->GetUnits())
                entry.second->Draw(dc);
            if (CDrawObject* last = canvas->GetSelection().Last())
                last->Draw(dc);
            for (CQelLine* link : doc->GetLinks())
                link->DrawSelection(dc);
        }
        return bitmap.ConvertToImage();
    }

    // The device pixel of a graph point in the canvas's current paint.
    static wxPoint DevicePixel(Canvas* canvas, wxPoint graph)
    {
        int vx = 0, vy = 0, ux = 0, uy = 0;
        canvas->GetViewStart(&vx, &vy);
        canvas->GetScrollPixelsPerUnit(&ux, &uy);
        return wxPoint(static_cast<int>(graph.x * canvas->GetZoom()) - vx * ux,
                       static_cast<int>(graph.y * canvas->GetZoom()) - vy * uy);
    }

    int m_baseEngines = 0;
    size_t m_baseNodes = 0;
};

// A fixture whose every test starts with one new document window.
class OneDocumentFixture : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        m_doc = NewDocument();
        m_canvas = CanvasOf(m_doc);
    }

    CanvasProbe Probe() const { return CanvasProbe(m_canvas); }

    // For each case of a table: every window closed, one new document.
    void StartOver()
    {
        CloseAll();
        m_doc = NewDocument();
        m_canvas = CanvasOf(m_doc);
    }

    DrawingDocument* m_doc = nullptr;
    Canvas* m_canvas = nullptr;
};

}  // namespace canvastest

#endif
