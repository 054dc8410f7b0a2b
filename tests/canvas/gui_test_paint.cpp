// The canvas paint, read back as pixels: background, unit bodies and title
// strips at every zoom and at a scrolled offset, the last selected unit on
// top, the rubber band; the same pixels as a drawing of the whole graph,
// although only what can reach the visible part is drawn; and the pending
// connection of loaded links, which runs after the first paint and never
// inside it.
#include "canvas_fixture.h"

#include "canvas/PaintGeometry.h"
#include "graph/TextPainter.h"

#include <wx/choicdlg.h>

#include <algorithm>
#include <functional>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

const wxColour kStoppedTitle(238, 58, 66);
const wxColour kBand(0, 255, 0);

class PaintTest : public CanvasFixture
{
protected:
    // Sets the zoom through the zoom commands, then scrolls to the given
    // scroll units.
    static void ZoomAndScroll(Canvas* canvas, float zoom, wxPoint scroll)
    {
        wxCommandEvent out(wxEVT_MENU);
        while (CanvasProbe(canvas).Zoom() > 0.25f)
            canvas->OnZoomOut(out);
        while (CanvasProbe(canvas).Zoom() < zoom)
            canvas->ZoomInAt(wxPoint(0, 0));
        canvas->Scroll(scroll.x, scroll.y);
        kvtest::PumpEvents();
    }

    // Paints the canvas through its paint event and runs what follows it;
    // the next dialog is answered with OK, noting whether it opened
    // inside the paint.
    static void PaintAndAnswer(Canvas* canvas, bool* openedInsidePaint)
    {
        kvtest::Dialogs().Push([canvas, openedInsidePaint](wxDialog*) {
            *openedInsidePaint = canvas->IsPainting();
            return wxID_OK;
        });
        PaintAndRun(canvas);
    }

    static void PaintAndRun(Canvas* canvas)
    {
        canvas->Refresh();
        canvas->Update();  // the paint event itself
        EXPECT_EQ(0u, kvtest::Dialogs().Count()) << "nothing opens inside the paint";
        kvtest::PumpEvents();
    }

    static wxPoint Centre(const wxRect& rect) { return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2); }
};

}  // namespace

TEST_F(PaintTest, BackgroundBodyAndTitleAtEveryZoomAndAtAScrolledOffset)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // Tall units, so that even at a quarter the body has pixels of its own.
    UnitSetup tall;
    tall.pins = "0:a;0:b;0:c;0:d;0:e;0:f;1:out";
    tall.type = QEL_TYPE_SOURCE;
    CQel* near = AddUnit(doc, 200, 160, tall);
    tall.type = QEL_TYPE_RENDERER;
    CQel* far = AddUnit(doc, 1700, 1300, tall);
    Render(canvas);  // lays the units out as drawing does
    const wxColour sourceBody = near->GetTypeColor(QEL_TYPE_SOURCE);
    const wxColour rendererBody = far->GetTypeColor(QEL_TYPE_RENDERER);

    struct Case
    {
        float zoom;
        wxPoint scroll;  // scroll units of 20 pixels
        CQel* unit;
        wxColour body;
    };
    const Case cases[] = {
        {1.0f, {0, 0}, near, sourceBody},      {1.0f, {80, 60}, far, rendererBody},
        {2.0f, {0, 0}, near, sourceBody},      {2.0f, {160, 120}, far, rendererBody},
        {0.5f, {0, 0}, near, sourceBody},      {0.5f, {35, 27}, far, rendererBody},
        {0.25f, {0, 0}, near, sourceBody},     {0.25f, {0, 0}, far, rendererBody},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " scroll " << c.scroll.x << "," << c.scroll.y);
        ZoomAndScroll(canvas, c.zoom, c.scroll);
        ASSERT_EQ(c.zoom, CanvasProbe(canvas).Zoom());
        int vx = 0, vy = 0;
        canvas->GetViewStart(&vx, &vy);
        ASSERT_EQ(c.scroll, wxPoint(vx, vy));
        const wxImage image = Render(canvas);

        const wxPoint body = DevicePixel(canvas, Centre(c.unit->GetBodyRect()));
        EXPECT_PIXEL(image, body.x, body.y, c.body);
        // The title strip is 4 graph units high: a pixel of its own from
        // zoom 1 on.
        if (c.zoom >= 1.0f)
        {
            const wxPoint title = DevicePixel(canvas, Centre(c.unit->GetTitleRect()));
            EXPECT_PIXEL(image, title.x, title.y, kStoppedTitle);
        }
        // Left of and above the unit, nothing but the canvas.
        const wxPoint empty = DevicePixel(canvas, c.unit->GetBodyRect().GetTopLeft() - wxPoint(60, 60));
        EXPECT_PIXEL(image, empty.x, empty.y, kCanvasColour);
        EXPECT_PIXEL(image, image.GetWidth() - 1, image.GetHeight() - 1, kCanvasColour);
    }
}

TEST_F(PaintTest, LastSelectedUnitIsDrawnOnTopOfAnOverlappingOne)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    UnitSetup source;
    source.type = QEL_TYPE_SOURCE;
    UnitSetup mixer;
    mixer.type = QEL_TYPE_MIXER;
    CQel* under = AddUnit(doc, 200, 200, source);
    CQel* over = AddUnit(doc, 210, 205, mixer);  // later handle: drawn later
    Render(canvas);
    const wxRect overlap = under->GetBodyRect().Intersect(over->GetBodyRect());
    ASSERT_FALSE(overlap.IsEmpty());
    const wxPoint inside = DevicePixel(canvas, Centre(overlap));

    EXPECT_PIXEL(Render(canvas), inside.x, inside.y, over->GetTypeColor(QEL_TYPE_MIXER));
    CanvasProbe(canvas).SetSelection({over, under});
    EXPECT_PIXEL(Render(canvas), inside.x, inside.y, under->GetTypeColor(QEL_TYPE_SOURCE));
    CanvasProbe(canvas).SetSelection({under, over});
    EXPECT_PIXEL(Render(canvas), inside.x, inside.y, over->GetTypeColor(QEL_TYPE_MIXER));
}

TEST_F(PaintTest, RubberBandIsGreenWhicheverWayItWasDragged)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    canvas->Scroll(5, 5);
    kvtest::PumpEvents();
    // Dragged towards the bottom right, or the top left, between the same
    // corners: the same rectangle, both corners included.
    const wxPoint corners[][2] = {{{200, 180}, {319, 269}}, {{319, 269}, {200, 180}}};
    const wxRect normal(200, 180, 120, 90);
    for (const auto& band : corners)
    {
        SCOPED_TRACE(testing::Message() << "from " << band[0].x << "," << band[0].y);
        CanvasProbe(canvas).SetBand(band[0], band[1]);
        const wxImage image = Render(canvas);
        const wxPoint top = DevicePixel(canvas, wxPoint(normal.x + normal.width / 2, normal.y));
        const wxPoint left = DevicePixel(canvas, wxPoint(normal.x, normal.y + normal.height / 2));
        const wxPoint inside = DevicePixel(canvas, Centre(normal));
        EXPECT_PIXEL(image, top.x, top.y, kBand);
        EXPECT_PIXEL(image, left.x, left.y, kBand);
        EXPECT_PIXEL(image, inside.x, inside.y, kCanvasColour);
    }
    CanvasProbe(canvas).BandActive() = false;
    const wxPoint top = DevicePixel(canvas, wxPoint(260, 180));
    EXPECT_PIXEL(Render(canvas), top.x, top.y, kCanvasColour);
}

TEST_F(PaintTest, DrawsOnlyWhatReachesTheViewYetShowsTheSamePixelsAsTheWholeGraph)
{
    const wxSize area(2400, 1800);
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    g_showAllTxRx = true;  // byte counters beside every connected pin

    // A grid of wired units over the whole area.
    UnitSetup plain;
    plain.pins = "0:in:1/10;1:out:1/10";
    std::vector<CQel*> grid;
    for (int y = 40; y < area.y - 100; y += 110)
        for (int x = 40; x < area.x - 150; x += 170)
            grid.push_back(AddUnit(doc, x, y, plain));
    for (size_t i = 0; i + 1 < grid.size(); i += 2)
        Wire(doc, grid[i], 1, grid[i + 1], 0);
    // Reaching in from outside the view: a long name from the left, a
    // hovered pin's label from the right, a link across the whole view.
    CQel* named = AddUnit(doc, 60, 735, plain, std::string(90, 'W'));
    UnitSetup labelled;
    labelled.pins = "0:" + std::string(60, 'M') + ":1/10;1:out:1/10";
    CQel* hovered = AddUnit(doc, 1890, 700, labelled);
    // Highlighted as the canvas highlights the pin under the pointer.
    CanvasProbe(canvas).HoverPin() = hovered->FindPinNode(hovered->GetPins().at(0));
    CanvasProbe(canvas).HoverPin()->SetHighlight(true);
    CQel* west = AddUnit(doc, 100, 1000, plain);
    CQel* east = AddUnit(doc, 2100, 1020, plain);
    CQelLine* across = Wire(doc, west, 1, east, 0);
    across->SetSelected(true);
    CanvasProbe(canvas).SetSelection({named, across});
    for (CQel* unit : grid)
        unit->UpdatePinCounters();

    // Lay out and route as the first paint does, then read the reference.
    Render(canvas);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    const wxImage whole = DrawEverything(doc, canvas, area);

    const wxPoint scrolls[] = {{30, 25}, {0, 0}, {47, 33}, {61, 50}};
    for (const wxPoint& scroll : scrolls)
    {
        SCOPED_TRACE(testing::Message() << "scroll " << scroll.x << "," << scroll.y);
        canvas->Scroll(scroll.x, scroll.y);
        kvtest::PumpEvents();
        kvrt::ClearCallLog();
        const wxImage shown = Render(canvas);
        // Each unit drawn asks for its state once.
        EXPECT_LT(kvrt::CallCount("KVR_GetQelState"), static_cast<int>(doc->GetUnits().size()) / 2);
        const wxPoint offset(scroll.x * 20, scroll.y * 20);
        int differing = 0;
        for (int y = 0; y < shown.GetHeight() && offset.y + y < area.y; ++y)
            for (int x = 0; x < shown.GetWidth() && offset.x + x < area.x; ++x)
                if (PixelOf(shown, x, y) != PixelOf(whole, offset.x + x, offset.y + y) && differing++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << Describe(PixelOf(shown, x, y))
                                  << " instead of " << Describe(PixelOf(whole, offset.x + x, offset.y + y));
        EXPECT_EQ(0, differing);
    }
}

TEST_F(PaintTest, WhatIsShownFollowsMovesAdditionsRemovalsAndNewLayouts)
{
    const wxSize area(2400, 1800);
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    std::vector<CQel*> grid;
    for (int y = 40; y < area.y - 100; y += 150)
        for (int x = 40; x < area.x - 150; x += 220)
            grid.push_back(AddUnit(doc, x, y));
    for (size_t i = 0; i + 1 < grid.size(); i += 2)
        Wire(doc, grid[i], 1, grid[i + 1], 0);
    Render(canvas);
    const size_t shown = 3;  // a unit of the first row, in the view
    ASSERT_LT(Centre(grid[shown]->GetBodyRect()).x, canvas->GetClientSize().x);
    CQel* far = grid.back();
    ASSERT_GT(far->GetBodyRect().x, canvas->GetClientSize().x);

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a unit moved from far away into the view",
         [&] {
             const wxRect from = far->GetBodyRect();
             far->MoveBy(300 - from.x, 120 - from.y);
         }},
        {"a link's loose end dragged across the view",
         [&] {
             CQelLine* link = nullptr;
             CNode* end = doc->AddLink(PinPosition(grid[0], 1), &link);
             end->MoveTo(wxPoint(area.x - 60, 500));
             end->MoveTo(wxPoint(500, 420));
         }},
        {"a unit added in the view", [&] { AddUnit(doc, 620, 260); }},
        {"a unit removed from the view with its link", [&] { doc->RemoveUnit(grid[shown - 1]->GetUnit()); }},
        {"more pins read for a unit in the view",
         [&] {
             Configure(doc->GetEngine(), grid[shown]->GetUnit(), UnitSetup{"0:a;0:b;0:c;0:d;1:x;1:y"});
             kvrt::Flush(doc->GetEngine());
             grid[shown]->UpdatePins();
         }},
        {"a unit renamed with a long name", [&] { grid[shown + 1]->SetName(std::string(60, 'N')); }},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        canvas->Scroll(0, 0);
        kvtest::PumpEvents();
        const wxImage shownImage = Render(canvas);
        const wxImage whole = DrawEverything(doc, canvas, area);
        int differing = 0;
        for (int y = 0; y < shownImage.GetHeight() && y < area.y; ++y)
            for (int x = 0; x < shownImage.GetWidth() && x < area.x; ++x)
                if (PixelOf(shownImage, x, y) != PixelOf(whole, x, y) && differing++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << Describe(PixelOf(shownImage, x, y))
                                  << " instead of " << Describe(PixelOf(whole, x, y));
        EXPECT_EQ(0, differing);
    }
}

TEST_F(PaintTest, TheFirstPaintLaysOutEveryUnitButDrawsOnlyWhatIsShown)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    const wxSize client = canvas->GetClientSize();
    ASSERT_LT(client.x, 3000);
    ASSERT_LT(client.y, 2500);
    // Two in the view, the rest beyond its right and bottom edges.
    std::vector<CQel*> units = {AddUnit(doc, 100, 100), AddUnit(doc, 300, 200)};
    for (int i = 0; i < 10; ++i)
        units.push_back(AddUnit(doc, 3000 + 80 * (i % 5), 2500 + 100 * (i / 5)));
    for (CQel* unit : units)
        ASSERT_FALSE(unit->IsLayoutValid());
    kvrt::ClearCallLog();
    Render(canvas);
    // Each unit drawn asks for its state once.
    EXPECT_EQ(2, kvrt::CallCount("KVR_GetQelState"));
    for (CQel* unit : units)
        EXPECT_TRUE(unit->IsLayoutValid()) << "a unit that links may attach to is laid out";

    // Laid out as drawing it lays it out: a unit drawn on its own agrees.
    CQel* twin = AddUnit(doc, 3000, 2500);
    wxBitmap bitmap(8, 8);
    {
        wxMemoryDC dc(bitmap);
        twin->Draw(dc);
    }
    EXPECT_EQ(twin->GetBodyRect(), units[2]->GetBodyRect());
    EXPECT_EQ(PinPosition(twin, 1), PinPosition(units[2], 1));
}

TEST_F(PaintTest, TheTextPainterDrawsTheSamePixelsAsTheDC)
{
    // The canvas's fonts exist once a document window does.
    NewDocument();
    ASSERT_TRUE(g_qelNameFont.IsOk());
    struct Case
    {
        const char* what;
        double scale;
        wxPoint origin;
        int backgroundMode;
    };
    const Case cases[] = {
        {"scale 1", 1.0, {0, 0}, wxBRUSHSTYLE_TRANSPARENT},
        {"scale 1, moved origin", 1.0, {-37, -11}, wxBRUSHSTYLE_TRANSPARENT},
        {"zoom 2", 2.0, {0, 0}, wxBRUSHSTYLE_TRANSPARENT},
        {"zoom 0.5", 0.5, {3, 5}, wxBRUSHSTYLE_TRANSPARENT},
        {"zoom 0.25", 0.25, {0, 0}, wxBRUSHSTYLE_TRANSPARENT},
        {"printer scale", 6.25, {-400, -100}, wxBRUSHSTYLE_TRANSPARENT},
        {"scale 1 again", 1.0, {0, 0}, wxBRUSHSTYLE_TRANSPARENT},
        {"opaque text background", 1.0, {0, 0}, wxBRUSHSTYLE_SOLID},
    };
    const wxFont* fonts[] = {&g_qelNameFont, &g_pinNumberFont, &g_pinLabelFont};
    const wxColour colours[] = {*wxLIGHT_GREY, *wxWHITE, *wxBLACK};
    const char* texts[] = {"Tone Source", "0", "17", " in ", "\xc3\x84rger \xc3\xbc", "two\nlines"};
    // The same string twice: the second comes from what the first kept.
    auto draw = [&](wxDC& dc, bool painter) {
        int row = 0;
        for (int round = 0; round < 2; ++round)
            for (size_t f = 0; f < 3; ++f)
                for (const char* text : texts)
                {
                    const wxPoint at(10 + 90 * static_cast<int>(f), 10 + 26 * row++ % 260);
                    const wxString string = wxString::FromUTF8(text);
                    if (painter)
                    {
                        TextPainter::DrawText(dc, string, at.x, at.y, *fonts[f], colours[f]);
                    }
                    else
                    {
                        dc.SetFont(*fonts[f]);
                        dc.SetTextForeground(colours[f]);
                        dc.DrawText(string, at.x, at.y);
                    }
                }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxImage images[2];
        for (int painter = 0; painter < 2; ++painter)
        {
            wxBitmap bitmap(320, 300, 24);
            {
                wxMemoryDC dc(bitmap);
                dc.SetBackground(wxBrush(kCanvasColour));
                dc.Clear();
                dc.SetUserScale(c.scale, c.scale);
                dc.SetDeviceOrigin(c.origin.x, c.origin.y);
                dc.SetBackgroundMode(c.backgroundMode);
                dc.SetTextBackground(*wxRED);
                draw(dc, painter == 1);
            }
            images[painter] = bitmap.ConvertToImage();
        }
        const size_t bytes = static_cast<size_t>(images[0].GetWidth()) * images[0].GetHeight() * 3;
        EXPECT_TRUE(std::equal(images[0].GetData(), images[0].GetData() + bytes, images[1].GetData()));
        bool drewSomething = false;
        for (size_t i = 0; i < bytes && !drewSomething; i += 3)
            drewSomething = wxColour(images[1].GetData()[i], images[1].GetData()[i + 1], images[1].GetData()[i + 2]) !=
                            kCanvasColour;
        EXPECT_TRUE(drewSomething);
    }
}

TEST_F(PaintTest, LoadedLinksAttachAndConnectOnceRightAfterTheFirstPaintNeverInsideIt)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    // Two media types in common: a link stored without a type asks which.
    UnitSetup twoTypes;
    twoTypes.pins = "0:in:1/10,1/11;1:out:1/10,1/11";
    CQel* a = AddUnit(doc, 100, 100, twoTypes);
    CQel* b = AddUnit(doc, 400, 100, twoTypes);
    CQel* c = AddUnit(doc, 400, 300, twoTypes);
    Render(canvas);
    const QEL_MEDIA_TYPE pcmFloat = {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT};
    const QEL_MEDIA_TYPE none = {0, 0};
    CQelLine* typed = AddLoadedLink(doc, PinPosition(a, 1), PinPosition(b, 0), pcmFloat);
    CQelLine* untyped = AddLoadedLink(doc, PinPosition(b, 1), PinPosition(c, 0), none);
    CanvasProbe(canvas).ConnectLinksPending() = true;
    kvrt::ClearCallLog();

    bool askedInsidePaint = true;
    PaintAndAnswer(canvas, &askedInsidePaint);

    ASSERT_EQ(1u, kvtest::Dialogs().Count());
    EXPECT_EQ("choice", kvtest::Dialogs().Records()[0].kind);
    EXPECT_FALSE(askedInsidePaint);
    EXPECT_FALSE(CanvasProbe(canvas).ConnectLinksPending());
    EXPECT_TRUE(typed->IsConnected());
    EXPECT_TRUE(untyped->IsConnected());
    EXPECT_NE(nullptr, typed->GetFirstPin());
    EXPECT_NE(nullptr, untyped->GetLastPin());
    // The stored type, and the type chosen in the dialog (its first).
    EXPECT_EQ(2, kvrt::CallCount("KVR_ConnectQelPinEx"));
    auto subTypeOf = [](CQelLine* link) {
        QEL_MEDIA_TYPE used = {0, 0};
        link->GetFirstPin()->GetConnectionMediaType(&used);
        return used.subType;
    };
    EXPECT_EQ(QEL_SUB_PCMFLOAT, subTypeOf(typed));
    EXPECT_EQ(QEL_SUB_PCM16, subTypeOf(untyped));

    // Later paints connect nothing again.
    kvtest::Dialogs().Clear();
    PaintAndRun(canvas);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    EXPECT_EQ(2, kvrt::CallCount("KVR_ConnectQelPinEx"));
}

TEST_F(PaintTest, AFailedPendingConnectionIsReportedAfterThePaintAndNotRetried)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    CQel* a = AddUnit(doc, 100, 100);
    CQel* b = AddUnit(doc, 400, 100);
    Render(canvas);
    const QEL_MEDIA_TYPE pcm = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
    CQelLine* link = AddLoadedLink(doc, PinPosition(a, 1), PinPosition(b, 0), pcm);
    kvrt::ArmFailure("KVR_ConnectQelPinEx", KVR_E_FAIL);
    CanvasProbe(canvas).ConnectLinksPending() = true;

    bool shownInsidePaint = true;
    PaintAndAnswer(canvas, &shownInsidePaint);
    ASSERT_EQ(1u, kvtest::Dialogs().Count());
    EXPECT_EQ("Cannot connect QelPins, hr=-1", kvtest::Dialogs().Records()[0].message);
    EXPECT_FALSE(shownInsidePaint);
    EXPECT_FALSE(CanvasProbe(canvas).ConnectLinksPending());
    EXPECT_FALSE(link->IsConnected());

    kvtest::Dialogs().Clear();
    PaintAndRun(canvas);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

TEST_F(PaintTest, APaintWithoutAViewOnlySetsTheBackgroundColour)
{
    DrawingDocument* doc = NewDocument();
    wxWindow* frame = ViewOf(doc)->GetChildFrame();
    Canvas* orphan = new Canvas(nullptr, frame, wxPoint(0, 0), wxSize(200, 150), 0);
    orphan->SetBackgroundColour(*wxRED);
    const wxImage image = Render(orphan);
    EXPECT_EQ(kCanvasColour, orphan->GetBackgroundColour());
    // The bitmap keeps what it held before the paint.
    EXPECT_PIXEL(image, 10, 10, *wxBLACK);
    orphan->Destroy();
}

TEST_F(PaintTest, AtZoomOneAUnitShowsEveryChangeWhetherMadeThereOrWhileAnotherZoomWasPainted)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    CanvasProbe probe(canvas);
    // Units alike, whose copies are shared, each changed in turn while its
    // neighbours keep the copies they shared.
    UnitSetup pictured;
    pictured.picture = "large";
    std::vector<CQel*> units;
    for (int i = 0; i < 8; ++i)
        units.push_back(AddUnit(doc, 60 + 180 * (i % 4), 60 + 160 * (i / 4), pictured, "alike"));
    Wire(doc, units[0], 1, units[1], 0);
    canvas->Scroll(0, 0);
    kvtest::PumpEvents();
    KVR_HANDLE engine = doc->GetEngine();
    CQel* unit = units[5];

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"nothing", [] {}},
        {"started (its state colour)", [&] { ASSERT_GE(KVR_StartQel(engine, unit->GetUnit()), 0); }},
        {"paused", [&] { ASSERT_GE(KVR_PauseQel(engine, unit->GetUnit()), 0); }},
        {"stopped, as it was", [&] { ASSERT_GE(KVR_StopQel(engine, unit->GetUnit()), 0); }},
        {"selected",
         [&] {
             unit->SetSelected(true);
             probe.SetSelection({unit});
         }},
        {"started while selected", [&] { ASSERT_GE(KVR_StartQel(engine, unit->GetUnit()), 0); }},
        {"stopped and unselected",
         [&] {
             ASSERT_GE(KVR_StopQel(engine, unit->GetUnit()), 0);
             unit->SetSelected(false);
             probe.SetSelection({});
         }},
        {"renamed", [&] { unit->SetName("another"); }},
        {"renamed back", [&] { unit->SetName("alike"); }},
        {"moved", [&] { unit->MoveBy(23, 17); }},
        {"without its picture",
         [&] {
             UnitSetup bare;
             Configure(engine, unit->GetUnit(), bare);
             kvrt::Flush(engine);
             unit->UpdateFrameBitmap();
         }},
        {"more pins",
         [&] {
             UnitSetup more = pictured;
             more.pins = "0:a;0:b;0:c;1:x;1:y";
             Configure(engine, unit->GetUnit(), more);
             kvrt::Flush(engine);
             unit->UpdatePins();
             unit->UpdateFrameBitmap();
         }},
    };
    // At zoom 1 throughout; then each change made while the view shows
    // zoom 0.5, and seen at zoom 1 afterwards.
    for (const float between : {1.0f, 0.5f})
    {
        SCOPED_TRACE(testing::Message() << "changed at zoom " << between);
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            probe.Zoom() = 1.0f;
            Render(canvas);
            probe.Zoom() = between;
            Render(canvas);
            step.change();
            Render(canvas);
            probe.Zoom() = 1.0f;
            for (const char* paint : {"first paint", "painted again"})
            {
                SCOPED_TRACE(paint);
                const wxImage shown = Render(canvas);
                const wxImage whole = DrawEverything(doc, canvas, shown.GetSize());
                EXPECT_TRUE(ImagesMatch(shown, whole));
            }
        }
        // Back to the start for the next round.
        unit->MoveBy(-23, -17);
        Configure(engine, unit->GetUnit(), pictured);
        kvrt::Flush(engine);
        unit->UpdatePins();
        unit->UpdateFrameBitmap();
    }
}

TEST_F(PaintTest, AUnitChangedWhileThePaintShowedNothingIsShownChanged)
{
    DrawingDocument* doc = NewDocument();
    Canvas* canvas = CanvasOf(doc);
    CanvasProbe probe(canvas);
    std::vector<CQel*> units;
    for (int i = 0; i < 4; ++i)
        units.push_back(AddUnit(doc, 60 + 180 * i, 80, UnitSetup(), "alike"));
    canvas->Scroll(0, 0);
    kvtest::PumpEvents();
    // Painted twice: from the second paint on, units are copied.
    Render(canvas);
    Render(canvas);
    units[2]->SetName("renamed");
    {
        // A paint of a view with no area, as a window shrunk to nothing
        // paints.
        probe.SetPaintArea(1.0f, wxSize(0, 0));
        wxBitmap bitmap(8, 8);
        wxMemoryDC dc(bitmap);
        probe.View()->OnDraw(&dc);
    }
    const wxImage shown = Render(canvas);
    const wxImage whole = DrawEverything(doc, canvas, shown.GetSize());
    EXPECT_TRUE(ImagesMatch(shown, whole));
}

// A paint draws a unit whose index area lies inside the visible part without
// working out its extent: at every scale where the extents say so, the index
// area holds the extent, long name and byte counters included.
TEST_F(PaintTest, TheIndexAreaHoldsTheExtentWhereverThePaintReliesOnIt)
{
    DrawingDocument* doc = NewDocument();
    CQel* unit = AddUnit(doc, 300, 300, UnitSetup(), std::string(40, 'W'));
    Render(CanvasOf(doc));
    const float scales[] = {2.0f, 1.0f, 0.5f, 0.25f, 0.2f, 0.1f};
    int relied = 0, notRelied = 0;
    for (bool counters : {false, true})
        for (float scale : scales)
        {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (counters ? ", counters" : ""));
            g_showAllTxRx = counters;
            PaintExtents extents;
            extents.BeginPaint(nullptr, scale);
            const wxRect index = extents.UnitIndexArea(*unit);
            const wxRect extent = extents.UnitExtent(*unit);
            if (!extents.IndexAreaHoldsExtent())
            {
                ++notRelied;
                continue;
            }
            ++relied;
            EXPECT_TRUE(index.Contains(extent)) << extent.x << "," << extent.y << " " << extent.width << "x"
                                                << extent.height << " outside the index area";
        }
    g_showAllTxRx = false;
    EXPECT_EQ(8, relied);
    EXPECT_EQ(4, notRelied);
}
