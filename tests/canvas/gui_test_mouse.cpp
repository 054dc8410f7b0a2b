// Mouse interaction of a shown canvas against the real engine: selection
// clicks, the rubber band, moving the selection, drawing and re-wiring
// links, segment handles, pin hover and its timer, zoom on click, the unit
// popup, the double-click property page and the design lock. Events are
// sent to the canvas at client pixels computed from graph points, zoom and
// scroll; a few drags go through the windowing system end to end.
#include "interaction_fixture.h"

#include "canvas/Ids.h"
#include "graph/CAdjustNode.h"

#include <dlfcn.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// Drives a shown canvas with synthetic mouse and key events, then checks the selection, the
// canvas's mouse state, the graph geometry, the engine calls and the recorded edits. Each test
// adds units with AddUnit and links with DrawLink or AddLoadedLink. It then calls the fixture's
// Press, Drag, Release, Hover, Shift and Key helpers in the order a user would act, and reads the
// canvas's inner state (mouse state, hover pin, band, work link, zoom, timer) through Probe().
// Table-driven tests loop over case structs under SCOPED_TRACE and reset between cases, either
// with a plain click on empty canvas or with StartOver plus clearing the scripted dialogs and the
// engine stub. Engine failures are armed with kvrt::ArmFailure, and dialog replies are queued on
// kvtest::Dialogs before the gesture that asks for them.
KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

// Pin description for a unit whose input and output pin each offer two media types; a link between
// two such units has two common types, which brings up the media type choice.
const char* const kTwoTypes = "0:in:1/10,1/20;1:out:1/10,1/20";

// Gets all its state, such as m_doc and m_canvas, from InteractionFixture; the empty body only
// gives these tests their own name.
class MouseTest : public InteractionFixture
{
};

// ---------------------------------------------------------------- clicks

struct ClickCase
{
    // Passed to SCOPED_TRACE so a failing expectation names its case.
    const char* name;
    std::vector<int> before;  // units selected first (indices), by plain then Shift clicks
    // Whether Shift is held for the final click only; the clicks that build the before list decide
    // Shift on their own.
    bool shift;
    // Index into the three units of the clicked unit.
    int clicked;
    // Expected selection, in selection order, as indices into the units.
    std::vector<int> after;
    // False when the click should leave no current unit, in which case CurrentUnit() must be 0.
    bool currentIsClicked;
};

TEST_F(MouseTest, ClickRulesOnUnits)
{
    // Traced case: before {0, 1} then a Shift click on unit 1 leaves the selection {0} and no
    // current unit, since the removed unit cannot stay current.
    const ClickCase cases[] = {
        {"plain click replaces", {0, 1}, false, 2, {2}, true},
        {"plain click on a selected unit keeps all", {0, 1}, false, 1, {0, 1}, true},
        {"shift click appends", {0}, true, 2, {0, 2}, true},
        {"shift click on a selected unit removes it", {0, 1}, true, 1, {0}, false},
    };
    // Three units 200 apart on one row, so no body overlaps another and each Body() point hits one
    // unit only.
    CQel* units[] = {AddUnit(m_doc, 100, 100), AddUnit(m_doc, 300, 100), AddUnit(m_doc, 500, 100)};
    for (const ClickCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A plain click on empty canvas clears the selection left by the previous case; the assert
        // proves it did before the case builds its own.
        Press(wxPoint(900, 900));
        Release(wxPoint(900, 900));
        ASSERT_TRUE(Selection().empty());
        for (size_t i = 0; i < c.before.size(); ++i)
        {
            // The first unit is clicked plainly and each later one with Shift, so the before list
            // is built in the listed order.
            Shift(i > 0);
            Press(Body(units[c.before[i]]));
            Release(Body(units[c.before[i]]));
        }
        Shift(c.shift);
        // Press reports true here, the same value the fixture's Drag calls skipped, for a press on
        // a unit.
        EXPECT_TRUE(Press(Body(units[c.clicked])));
        Release(Body(units[c.clicked]));
        // Shift is released so the next case's clearing click is plain.
        Shift(false);

        std::vector<CDrawObject*> expected;
        for (int index : c.after)
            expected.push_back(units[index]);
        // The vector comparison also checks order: the selection keeps units in the order they
        // were added to it.
        EXPECT_EQ(expected, Selection());
        // The selected flag on each unit must agree with the list, both for units in it and units
        // left out.
        for (int i = 0; i < 3; ++i)
        {
            const bool listed = std::find(expected.begin(), expected.end(), units[i]) != expected.end();
            EXPECT_EQ(listed, units[i]->IsSelected()) << "unit " << i;
        }
        EXPECT_EQ(c.currentIsClicked ? units[c.clicked]->GetUnit() : 0u, Probe().CurrentUnit());
        // Each click ends with a release, so the mouse state is back to released whatever the case
        // did.
        EXPECT_EQ(Canvas::MOUSE_RELEASED, Probe().MouseState());
    }
    // A shift click that leaves no current unit shows the no-unit text.
    m_canvas->Update();
    // Refresh and pumping events let the status bar update from the last case, which left no
    // current unit.
    m_canvas->Refresh();
    kvtest::PumpEvents(50);
    wxStatusBar* bar = GetMainFrame()->GetStatusBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(kNoUnitStateText, bar->GetStatusText(0));
    EXPECT_TRUE(History().empty()) << "clicks without a drag submit nothing";
}

// Link hit testing and Shift toggling follow the same rules as for units.
TEST_F(MouseTest, ClickRulesOnLinks)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 100);
    CQel* c = AddUnit(m_doc, 100, 300);
    CQel* d = AddUnit(m_doc, 400, 300);
    CQelLine* top = DrawLink(OutPin(a), InPin(b));
    CQelLine* bottom = DrawLink(OutPin(c), InPin(d));
    ASSERT_TRUE(top != nullptr && bottom != nullptr && Listed(top) && Listed(bottom));
    // Midpoint between a's output pin and b's input pin on the pin row, where the straight link
    // lies; the asserts below prove the hit before any click.
    const wxPoint onTop((OutPin(a).x + InPin(b).x) / 2, OutPin(a).y);
    const wxPoint onBottom((OutPin(c).x + InPin(d).x) / 2, OutPin(c).y);
    ASSERT_EQ(top, m_doc->HitTestLink(onTop));
    ASSERT_EQ(bottom, m_doc->HitTestLink(onBottom));

    Press(onTop);
    Release(onTop);
    // Obj converts the link to CDrawObject* so it can be compared with Selection().
    EXPECT_EQ(std::vector<CDrawObject*>{Obj(top)}, Selection());
    EXPECT_EQ(top, Probe().ActiveLink());

    // Shift stays held for both clicks: the first adds the bottom link, the second removes the top
    // one again.
    Shift(true);
    Press(onBottom);
    Release(onBottom);
    EXPECT_EQ((std::vector<CDrawObject*>{Obj(top), Obj(bottom)}), Selection());
    Press(onTop);
    Release(onTop);
    Shift(false);
    EXPECT_EQ(std::vector<CDrawObject*>{Obj(bottom)}, Selection());
    EXPECT_FALSE(top->IsSelected());
    EXPECT_TRUE(bottom->IsSelected());
}

// ---------------------------------------------------------------- rubber band

struct BandCase
{
    // Passed to SCOPED_TRACE.
    const char* name;
    // Band corner where the press happens, in graph points.
    wxPoint from;
    // Band corner where the release happens.
    wxPoint to;
    // Whether Shift is held, which keeps the earlier selection.
    bool shift;
};

TEST_F(MouseTest, RubberBandSelectsWhatItMeetsInEveryDirection)
{
    CQel* a = AddUnit(m_doc, 200, 200);
    CQel* b = AddUnit(m_doc, 400, 200);
    // Placed below the band's rows (150 to 260) so no band case meets it.
    CQel* outside = AddUnit(m_doc, 200, 600);
    CQelLine* link = DrawLink(OutPin(a), InPin(b));
    ASSERT_TRUE(link != nullptr && Listed(link));
    // The same rectangle, 150..480 by 150..260, dragged from each of its four corners, with and
    // without Shift.
    const BandCase cases[] = {
        {"down right", {150, 150}, {480, 260}, false}, {"up left", {480, 260}, {150, 150}, false},
        {"down left", {480, 150}, {150, 260}, false},  {"up right", {150, 260}, {480, 150}, false},
        {"down right, shift", {150, 150}, {480, 260}, true}, {"up left, shift", {480, 260}, {150, 150}, true},
        {"down left, shift", {480, 150}, {150, 260}, true},  {"up right, shift", {150, 260}, {480, 150}, true},
    };
    for (const BandCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with only the outside unit selected, so a Shift band that keeps it is
        // told apart from one that drops it.
        Press(wxPoint(900, 900));
        Release(wxPoint(900, 900));
        Press(Body(outside));
        Release(Body(outside));
        ASSERT_EQ(std::vector<CDrawObject*>{Obj(outside)}, Selection());
        // History is cleared so the empty-history check counts only the band.
        ClearHistory();

        Shift(c.shift);
        DragFromTo(c.from, c.to);
        Shift(false);

        // Order a, b, link is the order the band meets them; with Shift the already selected unit
        // stays first.
        std::vector<CDrawObject*> expected{Obj(a), Obj(b), Obj(link)};
        if (c.shift)
            expected.insert(expected.begin(), Obj(outside));
        EXPECT_EQ(expected, Selection());
        EXPECT_EQ(c.shift, outside->IsSelected());
        EXPECT_TRUE(a->IsSelected() && b->IsSelected() && link->IsSelected());
        EXPECT_EQ(b->GetUnit(), Probe().CurrentUnit()) << "the last unit the band met";
        EXPECT_FALSE(Probe().BandActive());
        EXPECT_TRUE(History().empty()) << "a selection is no edit";
        EXPECT_FALSE(m_doc->IsModified());
    }
}

// The band between two corners, dragged from either of them: it draws and
// selects the same area, both corners included. A unit whose body begins
// on the corner's column is met; one that ends just before the other
// corner is not.
TEST_F(MouseTest, RubberBandSelectsWhatItDrawsInEveryDirection)
{
    CQel* inside = AddUnit(m_doc, 300, 300);
    CQel* east = AddUnit(m_doc, 500, 300);
    CQel* west = AddUnit(m_doc, 100, 300);
    CQel* south = AddUnit(m_doc, 300, 600);
    // Render
    Render(m_canvas);  // laid out as drawn
    // The band meets the unit's body and title, so both rectangles are joined for the geometry
    // below.
    const wxRect in = inside->GetBodyRect().Union(inside->GetTitleRect());
    // Corners: left just right of the west unit, right on the east unit's
    // first column; top above, bottom on the south unit's first row.
    const wxRect w = west->GetBodyRect().Union(west->GetTitleRect());
    const wxRect e = east->GetBodyRect().Union(east->GetTitleRect());
    const wxRect so = south->GetBodyRect().Union(south->GetTitleRect());
    // w.x + w.width is the first column right of the west unit, so the band starts just clear of
    // it.
    const wxPoint low(w.x + w.width, in.y - 20);
    // x is the east unit's first column and y the south unit's first row, so both are met at one
    // pixel.
    const wxPoint high(e.x, so.y);
    // Layout preconditions: the inside unit lies strictly within the band, or the cases prove
    // nothing.
    ASSERT_LT(low.x, in.x);
    ASSERT_LT(in.y + in.height, high.y);
    // wxRect from two points spans both, so width is high.x - low.x + 1; corners (10, 20) and (12,
    // 25) give a 3 by 6 area.
    const wxRect area(low, high);  // both corners included
    // The same two corners in all four drag directions, so the band must normalise to one
    // rectangle.
    const BandCase cases[] = {
        {"down right", low, high, false},
        {"up left", high, low, false},
        {"down left", {high.x, low.y}, {low.x, high.y}, false},
        {"up right", {low.x, high.y}, {high.x, low.y}, false},
    };
    for (const BandCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Press(wxPoint(900, 900));
        Release(wxPoint(900, 900));
        Press(c.from);
        Drag((c.from + c.to) / 2);
        Drag(c.to);
        Drag(c.to);
        // The band must still be active before the release for its rectangle and drawing to be
        // inspected.
        ASSERT_TRUE(Probe().BandActive());
        // Whatever the direction, the band equals the normalised area.
        EXPECT_EQ(area, *m_canvas->GetRubberBand());
        // Drawn on the area's border, nothing outside it.
        const wxImage image = Render(m_canvas);
        // Midpoints of the area, used to probe each side away from the corners.
        const wxPoint middle(area.x + area.width / 2, area.y + area.height / 2);
        // GetRight and GetBottom are the last included column and row (x + width - 1), so all four
        // probes lie on the drawn border.
        for (const wxPoint& p : {wxPoint(area.x, middle.y), wxPoint(area.GetRight(), middle.y),
                                 wxPoint(middle.x, area.y), wxPoint(middle.x, area.GetBottom())})
        {
            // DevicePixel maps a graph point to the rendered image's pixel through zoom and
            // scroll.
            const wxPoint pixel = DevicePixel(m_canvas, p);
            EXPECT_PIXEL(image, pixel.x, pixel.y, wxColour(0, 255, 0));
        }
        // One pixel left of and above the area must still show the canvas background.
        for (const wxPoint& p : {wxPoint(area.x - 1, middle.y), wxPoint(middle.x, area.y - 1)})
        {
            const wxPoint pixel = DevicePixel(m_canvas, p);
            EXPECT_PIXEL(image, pixel.x, pixel.y, kCanvasColour);
        }
        Release(c.to);

        // East and south are met on the band's last column and row; west ends one column before
        // low.x and is left out.
        EXPECT_EQ((std::vector<CDrawObject*>{Obj(inside), Obj(east), Obj(south)}), Selection());
        EXPECT_FALSE(west->IsSelected());
    }
}

TEST_F(MouseTest, BandWithoutDragCoversOnlyThePressPoint)
{
    CQel* a = AddUnit(m_doc, 200, 200);
    // A band ending on the unit leaves a 1 x 1 rectangle there.
    DragFromTo(wxPoint(150, 150), Body(a));
    ASSERT_EQ(std::vector<CDrawObject*>{Obj(a)}, Selection());
    // A click elsewhere selects nothing, not the unit under the old band.
    Press(wxPoint(800, 800));
    Release(wxPoint(800, 800));
    // The band rectangle from the earlier drag is not reused for the later click.
    EXPECT_TRUE(Selection().empty());
    EXPECT_FALSE(a->IsSelected());
}

// ---------------------------------------------------------------- drags

TEST_F(MouseTest, DraggingAUnitMovesTheWholeSelection)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 300, 100);
    CQel* other = AddUnit(m_doc, 500, 100);
    // a is selected plainly and b with Shift, so both move together.
    Press(Body(a));
    Release(Body(a));
    Shift(true);
    Press(Body(b));
    Release(Body(b));
    Shift(false);
    // Rectangles taken before the drag, to compare offsets afterwards.
    const wxRect ra = a->GetBodyRect(), rb = b->GetBodyRect(), ro = other->GetBodyRect();

    // Two drag steps, (10, 5) and then (30, 20); the units end at the full offset, not the sum of
    // the steps.
    const wxPoint from = Body(a);
    Press(from);
    Drag(from + wxPoint(10, 5));
    Drag(from + wxPoint(30, 20));
    Release(from + wxPoint(30, 20));
    EXPECT_EQ(ra.GetPosition() + wxPoint(30, 20), a->GetBodyRect().GetPosition());
    EXPECT_EQ(rb.GetPosition() + wxPoint(30, 20), b->GetBodyRect().GetPosition());
    // The unselected unit keeps its exact rectangle.
    EXPECT_EQ(ro, other->GetBodyRect());
    // The whole move is one edit, recorded under the name Add Qel, however many drag events it
    // took.
    EXPECT_EQ(std::vector<wxString>{"Add Qel"}, History());
}

struct ReleaseCase
{
    const char* name;
    // Value put into g_designLock for the case.
    bool designLock;
    std::vector<wxPoint> path;  // drag events, as offsets from the press point
    bool dragging;              // the press has become a drag
    // Whether the release records an Add Qel edit and marks the document modified.
    bool submits;
};

TEST_F(MouseTest, ReleaseSubmitsAddQelAfterEveryDragEvenWithoutAMove)
{
    const wxSize threshold = DragThreshold();
    ASSERT_GT(threshold.x, 0);
    ASSERT_GT(threshold.y, 0);
    // An offset exactly at the threshold, which must still count as jitter.
    const wxPoint edge(threshold.x, threshold.y);
    // The fourth case ends back at the press point, so nothing has moved, yet a drag past the
    // threshold still records an edit.
    const ReleaseCase cases[] = {
        {"click without drag", false, {}, false, false},
        {"drag events at the press point", false, {{0, 0}, {0, 0}}, false, false},
        {"jitter up to the drag threshold", false, {{1, 0}, edge, {0, 1}}, false, false},
        {"drag past the threshold and back", false, {PastThreshold(), {0, 0}}, true, true},
        {"drag refused by the design lock", true, {PastThreshold(), {0, 0}}, false, false},
    };
    CQel* unit = AddUnit(m_doc, 200, 200);
    for (const ReleaseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearHistory();
        // The lock is a global, so it is set per case and cleared at the end of each.
        g_designLock = c.designLock;
        const wxRect before = unit->GetBodyRect();
        const wxPoint press = Body(unit);
        Press(press);
        for (const wxPoint& step : c.path)
        {
            // Under the design lock every drag event is skipped, and with no lock none is.
            const bool skipped = Drag(press + step);
            EXPECT_EQ(c.designLock, skipped);
        }
        EXPECT_EQ(c.dragging ? Canvas::MOUSE_DRAGGING : Canvas::MOUSE_PRESSED, Probe().MouseState());
        // The release is handled by the canvas in every case.
        EXPECT_FALSE(Release(press));
        // Every case ends at the press point, so the unit's rectangle is unchanged even after a
        // real drag.
        EXPECT_EQ(before, unit->GetBodyRect());
        EXPECT_EQ(c.submits ? std::vector<wxString>{"Add Qel"} : std::vector<wxString>{}, History());
        EXPECT_EQ(c.submits, m_doc->IsModified());
        // Unlocked again so later cases and tests start without the lock.
        g_designLock = false;
    }
}

// A gesture of the mouse or the keyboard, from a document nobody changed.
enum Gesture
{
    // The first five gestures must leave the document unchanged; the last four must record one
    // edit each.
    GESTURE_BAND_OVER_UNITS,
    GESTURE_DELETE_WITHOUT_SELECTION,
    GESTURE_LINK_REFUSED_BY_THE_ENGINE,
    GESTURE_ARROW_ON_A_UNIT_AT_THE_EDGE,
    GESTURE_ARROW_WITHOUT_SELECTION,
    GESTURE_DRAG_A_UNIT,
    GESTURE_ARROW_ON_A_UNIT_THAT_MOVES,
    GESTURE_DELETE_A_UNIT,
    GESTURE_LINK_CONNECTED,
};

struct GestureCase
{
    const char* name;
    Gesture gesture;
    const char* command;  // the edit recorded, or "" when nothing changed
};

// The modified flag follows the recorded edits exactly, for mouse and keyboard gestures alike.
TEST_F(MouseTest, OnlyGesturesThatChangeTheGraphMarkTheDocument)
{
    const GestureCase cases[] = {
        {"band over units", GESTURE_BAND_OVER_UNITS, ""},
        {"delete without a selection", GESTURE_DELETE_WITHOUT_SELECTION, ""},
        {"link refused by the engine", GESTURE_LINK_REFUSED_BY_THE_ENGINE, ""},
        {"arrow on a unit at the edge", GESTURE_ARROW_ON_A_UNIT_AT_THE_EDGE, ""},
        {"arrow without a selection", GESTURE_ARROW_WITHOUT_SELECTION, ""},
        {"drag a unit", GESTURE_DRAG_A_UNIT, "Add Qel"},
        {"arrow on a unit that moves", GESTURE_ARROW_ON_A_UNIT_THAT_MOVES, "Move Qel"},
        {"delete a unit", GESTURE_DELETE_A_UNIT, "Delete Qel"},
        {"link connected", GESTURE_LINK_CONNECTED, "Add Qel"},
    };
    for (const GestureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh document per case, with no dialogs queued and the engine stub reset before any
        // unit is added.
        StartOver();
        kvtest::Dialogs().Clear();
        kvrt::Reset();
        CQel* a = AddUnit(m_doc, 300, 300);
        CQel* b = AddUnit(m_doc, 600, 300);
        // Placed at x 0, so a left arrow step has no room.
        CQel* edge = AddUnit(m_doc, 0, 600);
        ASSERT_LT(edge->GetBodyRect().x, 2) << "an arrow step left would leave the area";
        const wxRect before = edge->GetBodyRect();
        // Adding the units is not counted; each case starts from an empty history and an
        // unmodified document.
        ClearHistory();
        ASSERT_FALSE(m_doc->IsModified());

        switch (c.gesture)
        {
        case GESTURE_BAND_OVER_UNITS:
            // The band spans a and b on row 300 but ends above the edge unit on row 600, so
            // exactly two are selected.
            DragFromTo(wxPoint(250, 250), wxPoint(800, 500));
            EXPECT_EQ(2u, Selection().size());
            break;
        case GESTURE_DELETE_WITHOUT_SELECTION:
            Key(wxEVT_KEY_DOWN, WXK_DELETE);
            EXPECT_EQ(3u, m_doc->GetUnits().size());
            break;
        case GESTURE_LINK_REFUSED_BY_THE_ENGINE:
            // KVR_ConnectQelPin fails with -7, and the OK reply dismisses the error box that shows
            // it.
            kvrt::ArmFailure("KVR_ConnectQelPin", -7);
            kvtest::Dialogs().PushResult(wxID_OK);
            DrawLink(OutPin(a), InPin(b));
            EXPECT_EQ(std::vector<std::string>{"Cannot connect QelPins, hr=-7"}, kvtest::Dialogs().Messages());
            EXPECT_TRUE(m_doc->GetLinks().empty());
            break;
        case GESTURE_ARROW_ON_A_UNIT_AT_THE_EDGE:
            Press(Body(edge));
            Release(Body(edge));
            // A left step from x 0 would leave the area, so the unit stays put and nothing is
            // recorded.
            Key(wxEVT_KEY_DOWN, WXK_LEFT);
            EXPECT_EQ(before, edge->GetBodyRect());
            break;
        case GESTURE_ARROW_WITHOUT_SELECTION:
            Key(wxEVT_KEY_DOWN, WXK_RIGHT);
            break;
        case GESTURE_DRAG_A_UNIT:
            Press(Body(a));
            // Dragged 40 right and then released at the start point; the drag still records an
            // edit.
            Drag(Body(a) + wxPoint(20, 0));
            Drag(Body(a) + wxPoint(40, 0));
            Release(Body(a));
            break;
        case GESTURE_ARROW_ON_A_UNIT_THAT_MOVES:
            Press(Body(edge));
            Release(Body(edge));
            // A right step from the same edge unit moves it and records Move Qel.
            Key(wxEVT_KEY_DOWN, WXK_RIGHT);
            EXPECT_NE(before, edge->GetBodyRect());
            break;
        case GESTURE_DELETE_A_UNIT:
            Press(Body(a));
            Release(Body(a));
            Key(wxEVT_KEY_DOWN, WXK_DELETE);
            EXPECT_EQ(2u, m_doc->GetUnits().size());
            break;
        case GESTURE_LINK_CONNECTED:
            EXPECT_NE(nullptr, DrawLink(OutPin(a), InPin(b)));
            EXPECT_EQ(1u, m_doc->GetLinks().size());
            break;
        }

        std::vector<wxString> expected;
        // An empty command text means no edit is expected.
        if (*c.command != 0)
            expected.push_back(c.command);
        EXPECT_EQ(expected, History());
        EXPECT_EQ(*c.command != 0, m_doc->IsModified()) << "closing would ask to save";
    }
}

// What a press grabs, and where the test finds it.
enum GrabKind
{
    // Press on a unit body.
    GRAB_UNIT,
    // Press on the link between its ends, which only reconnects the link.
    GRAB_LINK_BODY,
    // Press on the link end at b's input pin.
    GRAB_LINK_END,
    // Press on one of the link's segment handles.
    GRAB_HANDLE,
    // Press on an empty area, which starts a band.
    GRAB_EMPTY_CANVAS
};

struct JitterCase
{
    const char* name;
    GrabKind grab;
    bool pastThreshold;  // released after a drag past the threshold, else within it
};

TEST_F(MouseTest, APressMovesNothingUntilThePointerLeavesTheDragThreshold)
{
    const wxSize threshold = DragThreshold();
    ASSERT_GT(threshold.x, 0);
    // Each grab is tried once with jitter only and once with a real drag.
    const JitterCase cases[] = {
        {"unit, jitter", GRAB_UNIT, false},
        {"unit, drag", GRAB_UNIT, true},
        {"link body, jitter", GRAB_LINK_BODY, false},
        {"link body, drag", GRAB_LINK_BODY, true},
        {"link end, jitter", GRAB_LINK_END, false},
        {"link end, drag", GRAB_LINK_END, true},
        {"segment handle, jitter", GRAB_HANDLE, false},
        {"segment handle, drag", GRAB_HANDLE, true},
        {"empty canvas, jitter", GRAB_EMPTY_CANVAS, false},
        {"empty canvas, drag", GRAB_EMPTY_CANVAS, true},
    };
    for (const JitterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartOver();
        CQel* a = AddUnit(m_doc, 100, 100);
        CQel* b = AddUnit(m_doc, 400, 300);
        // Attached to both pins but not connected in the engine: a loose
        // link moves by itself, and a release connects it.
        CQelLine* link = AddLoadedLink(m_doc, OutPin(a), InPin(b), QEL_MEDIA_TYPE{0, 0});
        // After RelinkAll the assertion checks that the loose link's last end is on b's input pin
        // before any gesture.
        CNodeManager::Instance()->RelinkAll();
        ASSERT_EQ(b->GetPins().at(0), link->GetLastPin());
        // History is cleared so the loose link's setup is not counted.
        ClearHistory();

        wxPoint press;
        switch (c.grab)
        {
        case GRAB_UNIT: press = Body(a); break;
        // 20 points right of a's output pin, on the link body.
        case GRAB_LINK_BODY: press = OutPin(a) + wxPoint(20, 0); break;
        case GRAB_LINK_END: press = InPin(b); break;
        // Segment handle 2 of the link.
        case GRAB_HANDLE: press = link->GetHandle(2)->GetPosition(); break;
        // An area away from both units and the link.
        case GRAB_EMPTY_CANVAS: press = wxPoint(700, 600); break;
        }
        // Positions of all link nodes plus every handle; handles are numbered from 1 to
        // HANDLE_COUNT inclusive.
        auto nodesOf = [link]() {
            std::vector<wxPoint> points;
            for (CNode* node : link->GetNodes())
                points.push_back(node->GetPosition());
            for (int i = 1; i <= CQelLine::HANDLE_COUNT; ++i)
                points.push_back(link->GetHandle(i)->GetPosition());
            return points;
        };
        // Snapshots taken before the press, compared after the jitter and after the release.
        const std::vector<wxPoint> nodes = nodesOf();
        const wxRect body = a->GetBodyRect();

        Press(press);
        // A hand that shakes, up to the threshold's edge.
        Drag(press + wxPoint(1, 1));
        Drag(press + wxPoint(-1, 0));
        Drag(press + wxPoint(threshold.x, 0));
        // Still pressed, not dragging: nothing has moved so far.
        EXPECT_EQ(Canvas::MOUSE_PRESSED, Probe().MouseState());
        EXPECT_EQ(body, a->GetBodyRect());
        EXPECT_EQ(nodes, nodesOf());
        if (c.pastThreshold)
        {
            // threshold.x + 30 across and 25 down, clearly past the threshold on both axes.
            const wxPoint away = press + wxPoint(threshold.x + 30, 25);
            Drag(away);
            EXPECT_EQ(Canvas::MOUSE_DRAGGING, Probe().MouseState());
            if (c.grab == GRAB_UNIT)
            {
                // The unit moves by the whole pointer offset, away - press, not by the part beyond
                // the threshold.
                EXPECT_EQ(body.GetPosition() + (away - press), a->GetBodyRect().GetPosition());
            }
            else if (c.grab == GRAB_EMPTY_CANVAS)
            {
                EXPECT_TRUE(Probe().BandActive());
            }
            else if (c.grab != GRAB_LINK_BODY)  // a body drag only reconnects
            {
                EXPECT_NE(nodes, nodesOf()) << "the link did not follow the pointer";
            }
            // Back, so that a dragged end lands on its pin again.
            Drag(press);
        }
        Release(press);

        // Neither a jitter nor a drag removes the loose link.
        EXPECT_EQ(1u, m_doc->GetLinks().size());
        // A band only selects: no edit.
        const bool edited = c.pastThreshold && c.grab != GRAB_EMPTY_CANVAS;
        EXPECT_EQ(edited ? std::vector<wxString>{"Add Qel"} : std::vector<wxString>{}, History());
        EXPECT_EQ(edited, m_doc->IsModified());
        // Jitter alone leaves the unit and every node exactly where they were.
        if (!c.pastThreshold)
        {
            EXPECT_EQ(body, a->GetBodyRect());
            EXPECT_EQ(nodes, nodesOf());
        }
    }
}

TEST_F(MouseTest, DesignLockRefusesMovesButNotSelectionOrBands)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 100);
    CQelLine* link = DrawLink(OutPin(a), InPin(b));
    ASSERT_TRUE(link != nullptr && link->IsConnected());
    // With the lock on, presses still select and bands still run, but nothing moves or gets wired.
    g_designLock = true;

    // A unit drag moves nothing.
    const wxRect before = a->GetBodyRect();
    DragFromTo(Body(a), Body(a) + wxPoint(40, 40));
    EXPECT_EQ(before, a->GetBodyRect());
    EXPECT_EQ(std::vector<CDrawObject*>{Obj(a)}, Selection()) << "the click still selects";

    // A link end drag leaves the link connected where it was.
    const wxPoint end = InPin(b);
    // The end is dragged 60 points away and released there, yet stays on b's input pin.
    DragFromTo(end, end + wxPoint(60, 60));
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(end, link->GetNodes().back()->GetPosition());

    // A press on a pin starts a band, not a link; hovering still highlights.
    CQel* c = AddUnit(m_doc, 100, 400);
    // Hover runs before the press so the pin is highlighted and the press lands on a known pin.
    Hover(OutPin(c));
    CNode* pin = Probe().HoverPin();
    ASSERT_NE(nullptr, pin);
    EXPECT_TRUE(pin->IsHighlighted());
    // Link count before the press, to show that the lock keeps a press on a pin from creating a
    // link.
    const size_t links = m_doc->GetLinks().size();
    Press(OutPin(c));
    EXPECT_TRUE(Probe().BandActive());
    // The band dragged from the pin selects its own unit c.
    DragFromTo(OutPin(c), OutPin(c) + wxPoint(-60, 40));
    EXPECT_EQ(links, m_doc->GetLinks().size());
    EXPECT_EQ(std::vector<CDrawObject*>{Obj(c)}, Selection()) << "the band selected under the lock";
}

// ---------------------------------------------------------------- links

struct LinkCase
{
    const char* name;
    const char* endPins;    // pins of the end unit
    // When not empty, this engine call is armed to fail with -7.
    const char* armed;      // engine call made to fail, or ""
    bool drag;              // false: release at the press point
    bool onSecondPin;       // release on the end unit's input pin (else empty canvas)
    int choice;             // media type chosen in the dialog, -1: no dialog
    // Whether the link is still in the document after the release.
    bool kept;
    // Whether the link is connected and the start unit's output pin reports a connected state.
    bool connected;
    const char* box;        // failure box text, or ""
};

TEST_F(MouseTest, DrawingALinkAttachesAndConnectsOrRemovesIt)
{
    // Traced case: "media type choice cancelled" queues wxID_CANCEL for the choice, so the link is
    // removed and nothing is recorded.
    const LinkCase cases[] = {
        {"pin to pin, one common type", "0:in:1/10", "", true, true, -1, true, true, ""},
        {"pin to pin, two common types", kTwoTypes, "", true, true, 1, true, true, ""},
        {"media type choice cancelled", kTwoTypes, "", true, true, -2, false, false, ""},
        {"engine refuses", "0:in:1/10", "KVR_ConnectQelPin", true, true, -1, false, false,
         "Cannot connect QelPins, hr=-7"},
        {"engine refuses the chosen type", kTwoTypes, "KVR_ConnectQelPinEx", true, true, 1, false, false,
         "Cannot connect QelPins, hr=-7"},
        {"click without drag", "0:in:1/10", "", false, true, -1, false, false, ""},
        {"released on empty canvas", "0:in:1/10", "", true, false, -1, true, false, ""},
    };
    for (const LinkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartOver();
        kvtest::Dialogs().Clear();
        kvrt::Reset();
        UnitSetup startSetup;
        // With no dialog expected the start unit offers one type; otherwise it uses the two-type
        // pins.
        startSetup.pins = c.choice == -1 ? "0:in:1/10;1:out:1/10" : kTwoTypes;
        UnitSetup endSetup;
        endSetup.pins = c.endPins;
        CQel* start = AddUnit(m_doc, 100, 100, startSetup);
        CQel* end = AddUnit(m_doc, 400, 150, endSetup);
        if (*c.armed != 0)
            kvrt::ArmFailure(c.armed, -7);
        // Replies are queued in the order the code asks: the media type choice (or its cancel)
        // first, then OK for any failure box.
        if (c.choice >= 0)
            kvtest::Dialogs().PushChoice(c.choice);
        else if (c.choice == -2)
            kvtest::Dialogs().PushResult(wxID_CANCEL);
        if (*c.box != 0)
            kvtest::Dialogs().PushResult(wxID_OK);

        const wxPoint from = OutPin(start);
        const wxPoint to = c.onSecondPin ? InPin(end) : wxPoint(600, 500);
        // The hover must find the output pin first so that the press starts a link from it.
        Hover(from);
        ASSERT_NE(nullptr, Probe().HoverPin());
        // The press itself creates the work link, before any drag.
        Press(from);
        ASSERT_EQ(1u, m_doc->GetLinks().size());
        CQelLine* link = m_doc->GetLinks().back();
        EXPECT_EQ(link, Probe().WorkLink());
        EXPECT_TRUE(Probe().DrawingLink());
        EXPECT_TRUE(Selection().empty()) << "a new link is not in the selection";
        if (c.drag)
        {
            // A midpoint drag and then one onto the target, before releasing there.
            Drag((from + to) / 2);
            Drag(to);
            Release(to);
        }
        else
        {
            Release(from);
        }

        // After every release the work link, drag node and insertion flag are cleared.
        EXPECT_EQ(c.kept ? 1u : 0u, m_doc->GetLinks().size());
        EXPECT_EQ(c.kept ? link : nullptr, Probe().ActiveLink());
        EXPECT_EQ(nullptr, Probe().WorkLink());
        EXPECT_EQ(nullptr, Probe().DragNode());
        EXPECT_FALSE(Probe().LinkInsertArmed());
        if (c.kept)
        {
            EXPECT_EQ(c.connected, link->IsConnected());
        }
        if (c.connected)
        {
            // Pin 1 is the output pin in both pin descriptions used for the start unit.
            IQelPin* outPin = start->GetPins().at(1);
            int32_t state = 0;
            outPin->GetState(&state);
            EXPECT_EQ(QEL_PIN_CONNECTED, state);
        }
        std::vector<std::string> expectedBoxes;
        if (*c.box != 0)
            expectedBoxes.push_back(c.box);
        EXPECT_EQ(expectedBoxes, kvtest::Dialogs().Messages());
        // Both a made and a cancelled choice show one dialog with the two common types.
        if (c.choice >= 0 || c.choice == -2)
        {
            ASSERT_GE(kvtest::Dialogs().Count(), 1u);
            EXPECT_EQ("Please select a media type", kvtest::Dialogs().Records()[0].caption);
            EXPECT_EQ(2u, kvtest::Dialogs().Records()[0].choices.size());
        }
        // With choice 1 the engine receives KVR_ConnectQelPinEx, the call that takes the chosen
        // type.
        if (c.choice == 1)
        {
            bool chosen = false;
            for (const kvrt::CallRecord& call : kvrt::CallLog())
                chosen = chosen || call.call == "KVR_ConnectQelPinEx";
            EXPECT_TRUE(chosen);
        }
        // A link that went again leaves nothing to save.
        EXPECT_EQ(c.kept ? std::vector<wxString>{"Add Qel"} : std::vector<wxString>{}, History());
        EXPECT_EQ(c.kept, m_doc->IsModified());
    }
}

TEST_F(MouseTest, LinkInsertionStartsALinkOnEmptyCanvasUntilItEnds)
{
    CQel* end = AddUnit(m_doc, 400, 150);
    // Arms link insertion directly through the probe instead of through a menu.
    Probe().LinkInsertArmed() = true;
    // With insertion armed, a press on empty canvas creates a link instead of a band.
    Press(wxPoint(200, 300));
    ASSERT_EQ(1u, m_doc->GetLinks().size());
    EXPECT_FALSE(Probe().BandActive());
    EXPECT_TRUE(Probe().LinkInsertArmed()) << "armed until the release";
    Drag(wxPoint(300, 200));
    Drag(InPin(end));
    Release(InPin(end));
    EXPECT_FALSE(Probe().LinkInsertArmed());
    ASSERT_EQ(1u, m_doc->GetLinks().size());
    // The released end sits on the end unit's input pin, index 0.
    EXPECT_EQ(end->GetPins().at(0), m_doc->GetLinks().back()->GetLastPin());
    // The next press on empty canvas is a band again.
    Press(wxPoint(800, 800));
    EXPECT_TRUE(Probe().BandActive());
    Release(wxPoint(800, 800));
}

TEST_F(MouseTest, DraggingAConnectedEndRewiresTheLink)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 100);
    CQel* c = AddUnit(m_doc, 400, 300);
    CQelLine* link = DrawLink(OutPin(a), InPin(b));
    ASSERT_TRUE(link != nullptr && link->IsConnected());
    // Call log and history are cleared so counts cover only the rewiring.
    kvrt::ClearCallLog();
    ClearHistory();

    // A press on a connected end picks its last node and marks the link for reroute.
    Press(InPin(b));
    EXPECT_EQ(link->GetNodes().back(), Probe().DragNode());
    EXPECT_TRUE(link->GetReroute());
    EXPECT_EQ(0, kvrt::CallCount("KVR_DisconnectQelPin")) << "the press alone keeps the connection";
    // The first drag event, 60 points down, is what disconnects the link in the engine.
    Drag(InPin(b) + wxPoint(0, 60));
    EXPECT_FALSE(link->IsConnected()) << "the first drag event disconnects";
    EXPECT_EQ(nullptr, link->GetLastPin());
    Drag(InPin(c));
    // Over c's input pin the pin is highlighted and the dragged end takes the input node type.
    EXPECT_TRUE(Probe().HoverPin() != nullptr && Probe().HoverPin()->IsHighlighted());
    EXPECT_EQ(NODE_TYPE_INPUT, link->GetNodes().back()->GetType());
    Release(InPin(c));

    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(c->GetPins().at(0), link->GetLastPin());
    // Only the dragged end moved; the first end stays on a's output pin.
    EXPECT_EQ(a->GetPins().at(1), link->GetFirstPin());
    EXPECT_EQ(std::vector<wxString>{"Add Qel"}, History());
    int32_t state = -1;
    // b's old input pin no longer reports a connected state.
    b->GetPins().at(0)->GetState(&state);
    EXPECT_NE(QEL_PIN_CONNECTED, state);
}

TEST_F(MouseTest, ReleasingAnEndOnABusyPinRemovesTheLink)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 100);
    CQel* c = AddUnit(m_doc, 100, 300);
    CQelLine* first = DrawLink(OutPin(a), InPin(b));
    ASSERT_TRUE(first != nullptr && first->IsConnected());
    // b's input is already taken by the first link, so the second is dropped on release.
    CQelLine* second = DrawLink(OutPin(c), InPin(b));
    EXPECT_FALSE(Listed(second));
    EXPECT_EQ(1u, m_doc->GetLinks().size());
    EXPECT_TRUE(first->IsConnected());
    EXPECT_EQ(nullptr, Probe().ActiveLink());
}

TEST_F(MouseTest, DraggingALinkBodyConnectsTheSelectedLinksAgain)
{
    // Runs once with the engine connecting and once with it refusing.
    for (bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "engine refuses" : "engine connects");
        StartOver();
        kvtest::Dialogs().Clear();
        CQel* a = AddUnit(m_doc, 100, 100);
        CQel* b = AddUnit(m_doc, 400, 100);
        // A link that lies on its pins but is not connected in the engine.
        CQelLine* link = AddLoadedLink(m_doc, OutPin(a), InPin(b), QEL_MEDIA_TYPE{0, 0});
        // RelinkAll is called before the asserts, which then check that both ends of the loose
        // link lie on their pins.
        CNodeManager::Instance()->RelinkAll();
        ASSERT_FALSE(link->IsConnected());
        ASSERT_EQ(b->GetPins().at(0), link->GetLastPin());
        ASSERT_EQ(a->GetPins().at(1), link->GetFirstPin());
        // On the body, away from the segment handles.
        const wxPoint onLink(OutPin(a).x + 40, OutPin(a).y);
        // The point must hit the link body and no node, or the press would grab an end or a
        // handle.
        ASSERT_EQ(link, m_doc->HitTestLink(onLink));
        ASSERT_EQ(nullptr, m_doc->HitTestLinkNode(onLink, nullptr));
        if (refused)
        {
            kvrt::ArmFailure("KVR_ConnectQelPin", -7);
            kvtest::Dialogs().PushResult(wxID_OK);
        }

        // The press alone selects the link.
        Press(onLink);
        EXPECT_EQ(std::vector<CDrawObject*>{Obj(link)}, Selection());
        Drag(onLink + PastThreshold());
        Release(onLink + PastThreshold());

        // A refused connection removes the link, empties the selection and shows the engine's
        // error.
        EXPECT_EQ(refused ? 0u : 1u, m_doc->GetLinks().size());
        EXPECT_EQ(refused ? nullptr : link, Probe().ActiveLink());
        EXPECT_EQ(nullptr, Probe().WorkLink());
        if (refused)
        {
            EXPECT_TRUE(Selection().empty());
            EXPECT_EQ(std::vector<std::string>{"Cannot connect QelPins, hr=-7"}, kvtest::Dialogs().Messages());
        }
        else
        {
            EXPECT_TRUE(link->IsConnected());
        }
        // The drag records Add Qel whether the link was connected or removed.
        EXPECT_EQ(std::vector<wxString>{"Add Qel"}, History());
    }
}

TEST_F(MouseTest, HandleDragKeepsTheShapeAndStaysAHandle)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 300);
    CQel* c = AddUnit(m_doc, 250, 500);
    CQelLine* link = DrawLink(OutPin(a), InPin(b));
    ASSERT_TRUE(link != nullptr && link->IsConnected());
    // The paint routes the link and places its handles.
    kvtest::PumpEvents(50);
    CNode* handle = nullptr;
    CNode* found = nullptr;
    // Uses the first handle whose position hit tests to a node of handle type.
    for (int i = 1; i <= CQelLine::HANDLE_COUNT && handle == nullptr; ++i)
    {
        CNode* hit = m_doc->HitTestLinkNode(link->GetHandle(i)->GetPosition(), nullptr);
        if (hit != nullptr && hit->GetType() == NODE_TYPE_HANDLE)
            handle = hit;
    }
    ASSERT_NE(nullptr, handle);
    const wxPoint from = handle->GetPosition();
    Press(from);
    found = Probe().DragNode();
    ASSERT_EQ(static_cast<CNode*>(handle), found);
    // Handle drags do not reroute the link, unlike end drags.
    EXPECT_FALSE(link->GetReroute());
    // Over a pin on the way: the handle is no link end, it takes no pin type.
    Drag(InPin(c));
    EXPECT_EQ(NODE_TYPE_HANDLE, handle->GetType());
    EXPECT_FALSE(Probe().HoverPin() != nullptr && Probe().HoverPin()->IsHighlighted());
    // Released 20 points right and down of where the handle was; the link stays connected and
    // active.
    Drag(from + wxPoint(20, 20));
    Release(from + wxPoint(20, 20));
    EXPECT_TRUE(link->IsConnected());
    EXPECT_NE(from, handle->GetPosition()) << "the handle followed the pointer";
    EXPECT_EQ(NODE_TYPE_HANDLE, handle->GetType());
    EXPECT_EQ(link, Probe().ActiveLink());
}

// ---------------------------------------------------------------- hover

struct HoverCase
{
    const char* name;
    // Number of ZoomInAt calls at the unit's point.
    int zoomIns;
    wxPoint scroll;  // scroll units
    // Value put into g_showAllTxRx for the case.
    bool showAll;
};

TEST_F(MouseTest, HoverHighlightsThePinAndRunsTheTimer)
{
    const HoverCase cases[] = {
        {"plain", 0, {0, 0}, false},
        {"zoomed and scrolled", 1, {5, 7}, false},
        {"every counter shown", 0, {0, 0}, true},
    };
    // Placed far from the origin so the zoomed and scrolled case still needs the mapping from
    // graph point to pixel.
    CQel* unit = AddUnit(m_doc, 900, 700);
    for (const HoverCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zoom back to 1.0 so each case's zoom-ins start from the same scale.
        Probe().Zoom() = 1.0f;
        for (int i = 0; i < c.zoomIns; ++i)
            m_canvas->ZoomInAt(wxPoint(900, 700));
        m_canvas->Scroll(c.scroll.x, c.scroll.y);
        kvtest::PumpEvents();
        // With every counter shown the timer runs in the window that was
        // active when they were switched on; here it is not running yet, so
        // that the hover itself must start it.
        g_showAllTxRx = c.showAll;
        // The timer is stopped so that only the hover can start it.
        m_canvas->EnableTxRxTimer(false);
        ASSERT_FALSE(Probe().Timer()->IsRunning());
        // Pin node of the output pin, index 1, which OutPin points at.
        CNode* pin = unit->FindPinNode(unit->GetPins().at(1));

        // The hover event is handled by the canvas, not skipped.
        EXPECT_FALSE(Hover(OutPin(unit)));
        EXPECT_EQ(pin, Probe().HoverPin());
        EXPECT_TRUE(pin->IsHighlighted());
        EXPECT_TRUE(Probe().Timer()->IsRunning());
        EXPECT_EQ(kTxRxTimerPeriod, Probe().Timer()->GetInterval());

        // 40 points right and down from the pin is off any pin, so the highlight goes.
        Hover(OutPin(unit) + wxPoint(40, 40));
        EXPECT_EQ(nullptr, Probe().HoverPin());
        EXPECT_FALSE(pin->IsHighlighted());
        // Leaving the pin stops the timer only when not every counter is shown.
        EXPECT_EQ(c.showAll, Probe().Timer()->IsRunning());
        // Global and timer reset so neither carries into the next case or test.
        g_showAllTxRx = false;
        m_canvas->EnableTxRxTimer(false);
    }
}

// ---------------------------------------------------------------- other kinds

TEST_F(MouseTest, ZoomArmedPressZoomsAndLeavesTheRest)
{
    CQel* unit = AddUnit(m_doc, 200, 200);
    // The unit is selected first so the zoom press can be shown to leave it alone.
    Press(Body(unit));
    Release(Body(unit));
    for (bool locked : {false, true})
    {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        g_designLock = locked;
        // Zoom reset so the doubled value is exactly 2.0 in both passes.
        Probe().Zoom() = 1.0f;
        const float zoom = Probe().Zoom();
        Probe().ZoomInArmed() = true;
        // An armed press on empty canvas zooms by two and disarms, whether locked or not, with no
        // band, selection change or drag state.
        EXPECT_TRUE(Press(wxPoint(600, 600)));
        EXPECT_EQ(zoom * 2, Probe().Zoom());
        EXPECT_FALSE(Probe().ZoomInArmed());
        EXPECT_EQ(Canvas::MOUSE_RELEASED, Probe().MouseState());
        EXPECT_EQ(std::vector<CDrawObject*>{Obj(unit)}, Selection());
        EXPECT_FALSE(Probe().BandActive());
        EXPECT_EQ(unit->GetUnit(), Probe().CurrentUnit());
    }
}

TEST_F(MouseTest, DoubleClickOpensThePageAndOnlyMarksTheUnit)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 300, 100);
    Press(Body(a));
    Release(Body(a));
    for (bool locked : {false, true})
    {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        g_designLock = locked;
        kvrt::ClearCallLog();
        kvtest::Dialogs().Clear();
        // Any dialog the double click brings up is answered with Cancel.
        kvtest::Dialogs().AcceptAll(wxID_CANCEL);
        EXPECT_FALSE(Mouse(wxEVT_LEFT_DCLICK, Body(b), true));
        // One property page call per double click, locked or not.
        EXPECT_EQ(1, kvrt::CallCount("KVR_DisplayQelPropertyPage"));
        EXPECT_EQ(b->GetUnit(), Probe().CurrentUnit());
        // b is marked selected and made current but not added to the selection list, which still
        // holds a.
        EXPECT_TRUE(b->IsSelected());
        EXPECT_EQ(std::vector<CDrawObject*>{Obj(a)}, Selection()) << "not added to the list";
        // The double click leaves the state pressed; the release ends it before the next pass.
        EXPECT_EQ(Canvas::MOUSE_PRESSED, Probe().MouseState());
        Release(Body(b));
    }
    // The next press elsewhere clears the mark.
    Press(wxPoint(800, 800));
    Release(wxPoint(800, 800));
    EXPECT_FALSE(b->IsSelected());
}

// The popup menu as the user sees it: recorded when it opens, then closed.
class PopupRecorder : public wxEvtHandler
{
public:
    // Listens for menu opening on the canvas itself.
    explicit PopupRecorder(Canvas* canvas) : m_canvas(canvas)
    {
        canvas->Bind(wxEVT_MENU_OPEN, &PopupRecorder::OnOpen, this);
    }
    // Unbinds so no event reaches this handler once the recorder is destroyed.
    ~PopupRecorder() override { m_canvas->Unbind(wxEVT_MENU_OPEN, &PopupRecorder::OnOpen, this); }

    // Menu title as seen when it opened.
    wxString title;
    // Id and label of each item; separators are stored as "-".
    std::vector<std::pair<int, wxString>> items;
    // Canvas selection at the moment the menu opened.
    std::vector<CDrawObject*> selectionAtOpen;

private:
    // Records only the first menu to open, then asks the toolkit to close it so the popup call can
    // return.
    void OnOpen(wxMenuEvent& event)
    {
        wxMenu* menu = event.GetMenu();
        // A filled item list means a menu was already recorded; later opens are ignored.
        if (menu == nullptr || !items.empty())
            return;
        title = menu->GetTitle();
        for (wxMenuItem* item : menu->GetMenuItems())
            items.emplace_back(item->GetId(), item->IsSeparator() ? wxString("-") : item->GetItemLabelText());
        selectionAtOpen = CanvasProbe(m_canvas).Selection();
        // m_menu is the wxGTK native widget behind the menu.
        GtkWidget* widget = menu->m_menu;
        // The close runs after this handler returns; gtk_menu_popdown is looked up at run time,
        // and if it is missing the menu stays open until the test's Escape timer fires.
        m_canvas->CallAfter([widget] {
            typedef void (*PopDown)(GtkWidget*);
            if (PopDown popDown = reinterpret_cast<PopDown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown")))
                popDown(widget);
        });
    }

    // Canvas the handler was bound to, for unbinding.
    Canvas* m_canvas;
};

TEST_F(MouseTest, RightClickOnAUnitShowsTheQelMenuAndSelectsIt)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 300, 100);
    Press(Body(a));
    Release(Body(a));
    // Must exist before the right click so the menu opening is seen.
    PopupRecorder popup(m_canvas);
    // Should the menu not report its opening, Escape closes it.
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
    // One shot, after three seconds.
    rescue.StartOnce(3000);

    EXPECT_FALSE(Mouse(wxEVT_RIGHT_DOWN, Body(b)));
    const std::vector<std::pair<int, wxString>> expected = {
        {ID_QEL_PROPERTIES, "Qel properties"},     {ID_QEL_PROPERTY_PAGE, "Qel property page"},
        {wxID_SEPARATOR, "-"},                     {ID_RENAME_QEL, "Rename Qel"},
        {wxID_SEPARATOR, "-"},                     {ID_START_SELECTED, "Start selected Qel(s)"},
        {ID_STOP_SELECTED, "Stop selected Qel(s)"}, {ID_PAUSE_SELECTED, "Pause selected Qel(s)"},
    };
    EXPECT_EQ("Qel menu", popup.title);
    // The toolkit shows the title as a first item of its own.
    std::vector<std::pair<int, wxString>> items = popup.items;
    // The title and the separator after it are removed only when present, so both toolkit layouts
    // compare equal.
    if (items.size() >= 2 && items[0].second == "Qel menu" && items[1].first == wxID_SEPARATOR)
        items.erase(items.begin(), items.begin() + 2);
    EXPECT_EQ(expected, items);
    // The right click selects b alone before the menu opens, replacing a.
    EXPECT_EQ(std::vector<CDrawObject*>{Obj(b)}, popup.selectionAtOpen);
    EXPECT_EQ(std::vector<CDrawObject*>{Obj(b)}, Selection());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(b->GetUnit(), Probe().CurrentUnit());
    EXPECT_EQ(b->GetUnit(), Probe().PopupUnit());
    EXPECT_EQ(Canvas::MOUSE_POPUP, Probe().MouseState());

    // On empty canvas: no menu, the state changes all the same.
    popup.items.clear();
    // State set to none so the change to popup on empty canvas is visible.
    Probe().MouseState() = Canvas::MOUSE_NONE;
    EXPECT_FALSE(Mouse(wxEVT_RIGHT_DOWN, wxPoint(800, 800)));
    EXPECT_TRUE(popup.items.empty());
    EXPECT_EQ(Canvas::MOUSE_POPUP, Probe().MouseState());
    // 0: no unit under the pointer, so no popup unit.
    EXPECT_EQ(0u, Probe().PopupUnit());
}

TEST_F(MouseTest, OtherMouseEventsGoOnToTheWindow)
{
    // Each type must be skipped so the window sees it, and must leave the mouse state as it was.
    for (wxEventType type : {wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DCLICK, wxEVT_ENTER_WINDOW,
                             wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL})
    {
        Probe().MouseState() = Canvas::MOUSE_NONE;
        EXPECT_TRUE(Mouse(type, wxPoint(300, 300))) << "event type " << type;
        EXPECT_EQ(Canvas::MOUSE_NONE, Probe().MouseState());
    }
}

// ---------------------------------------------------------------- end to end

class SimulatedMouseTest : public MouseTest
{
protected:
    // Graph point to device pixel to screen position, then a real pointer move, with events pumped
    // so the canvas sees the motion.
    void MoveTo(wxPoint graph)
    {
        m_sim.MouseMove(m_canvas->ClientToScreen(DevicePixel(m_canvas, graph)));
        kvtest::PumpEvents(30);
    }
    // Press, four equal steps and release through the windowing system; (to - from) * step / 4
    // with from (100, 100) and to (400, 200) gives (175, 125) at step 1 and exactly to at step 4.
    void SimDrag(wxPoint from, wxPoint to)
    {
        MoveTo(from);
        m_sim.MouseDown();
        kvtest::PumpEvents(30);
        for (int step = 1; step <= 4; ++step)
            MoveTo(from + (to - from) * step / 4);
        m_sim.MouseUp();
        kvtest::PumpEvents(50);
    }
    // Sends real pointer events, which reach whatever window is under the pointer.
    wxUIActionSimulator m_sim;
};

TEST_F(SimulatedMouseTest, UserDrawsALinkThenMovesAUnit)
{
    // The frame is raised and painted first so the simulated pointer lands on the canvas.
    GetMainFrame()->Raise();
    kvtest::PumpEvents(50);
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 200);
    m_canvas->Refresh();
    kvtest::PumpEvents(50);

    // A real drag from a's output pin to b's input pin draws and connects one link.
    SimDrag(OutPin(a), InPin(b));
    ASSERT_EQ(1u, m_doc->GetLinks().size());
    CQelLine* link = m_doc->GetLinks().back();
    EXPECT_TRUE(link->IsConnected());

    const wxRect before = b->GetBodyRect();
    // Moving b keeps the link connected and its end on b's input pin.
    SimDrag(Body(b), Body(b) + wxPoint(40, 60));
    EXPECT_EQ(before.GetPosition() + wxPoint(40, 60), b->GetBodyRect().GetPosition());
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(InPin(b), link->GetNodes().back()->GetPosition()) << "the link end follows its unit";
    // One Add Qel for the link and one for the move.
    EXPECT_EQ((std::vector<wxString>{"Add Qel", "Add Qel"}), History());
}

}  // namespace
