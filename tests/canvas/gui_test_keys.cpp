// Key handling of a shown canvas against the real engine: which keys the
// canvas consumes and which go on to the scrolled window, Escape, Delete
// (its order of engine calls and what the canvas forgets), the arrow keys
// and Shift, with and without the design lock.
#include "interaction_fixture.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

class KeyTest : public InteractionFixture
{
protected:
    bool KeyDown(int code) { return Key(wxEVT_KEY_DOWN, code); }

    // Index of the first call of that name in the call log, or -1.
    static int FirstCall(const std::vector<kvrt::CallRecord>& log, const std::string& call)
    {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].call == call)
                return static_cast<int>(i);
        return -1;
    }
    static int LastCall(const std::vector<kvrt::CallRecord>& log, const std::string& call)
    {
        int last = -1;
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].call == call)
                last = static_cast<int>(i);
        return last;
    }
};

struct KeyCase
{
    const char* name;
    int code;
    bool withSelection;
    bool designLock;
    bool skipped;
    const char* command;  // submitted command, or ""
    wxPoint moved;        // of the selected unit
    bool unitGone;
};

TEST_F(KeyTest, KeysAreConsumedOnlyWhenTheyActOnASelection)
{
    const KeyCase cases[] = {
        {"escape", WXK_ESCAPE, true, false, false, "", {0, 0}, false},
        {"escape, nothing selected", WXK_ESCAPE, false, false, true, "", {0, 0}, false},
        {"escape under the lock", WXK_ESCAPE, true, true, false, "", {0, 0}, false},
        {"shift", WXK_SHIFT, true, false, false, "", {0, 0}, false},
        {"shift, nothing selected", WXK_SHIFT, false, false, true, "", {0, 0}, false},
        {"shift under the lock", WXK_SHIFT, true, true, false, "", {0, 0}, false},
        {"left", WXK_LEFT, true, false, false, "Move Qel", {-2, 0}, false},
        {"up", WXK_UP, true, false, false, "Move Qel", {0, -2}, false},
        {"right", WXK_RIGHT, true, false, false, "Move Qel", {2, 0}, false},
        {"down", WXK_DOWN, true, false, false, "Move Qel", {0, 2}, false},
        {"down, nothing selected", WXK_DOWN, false, false, true, "", {0, 0}, false},
        {"right under the lock", WXK_RIGHT, true, true, true, "", {0, 0}, false},
        {"keypad left", WXK_NUMPAD_LEFT, true, false, true, "", {0, 0}, false},
        {"a letter", 'A', true, false, true, "", {0, 0}, false},
        {"delete", WXK_DELETE, true, false, false, "Delete Qel", {0, 0}, true},
        {"delete, nothing selected", WXK_DELETE, false, false, true, "", {0, 0}, false},
        {"delete under the lock", WXK_DELETE, true, true, true, "", {0, 0}, false},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartOver();
        CQel* unit = AddUnit(m_doc, 300, 300);
        const QEL_HANDLE handle = unit->GetUnit();
        if (c.withSelection)
        {
            Press(Body(unit));
            Release(Body(unit));
            ASSERT_EQ(1u, Selection().size());
        }
        const wxPoint before = unit->GetBodyRect().GetPosition();
        g_designLock = c.designLock;

        EXPECT_EQ(c.skipped, KeyDown(c.code));
        g_designLock = false;

        EXPECT_EQ(c.unitGone, m_doc->FindUnit(handle) == nullptr);
        if (!c.unitGone)
        {
            EXPECT_EQ(before + c.moved, unit->GetBodyRect().GetPosition());
        }
        std::vector<wxString> expected;
        if (*c.command != 0)
            expected.push_back(c.command);
        EXPECT_EQ(expected, History());
        EXPECT_EQ(*c.command != 0, m_doc->IsModified());
        EXPECT_EQ(c.code == WXK_SHIFT, Probe().ShiftDown());
        if (c.code == WXK_ESCAPE)
        {
            EXPECT_TRUE(Selection().empty());
            EXPECT_FALSE(unit->IsSelected());
            EXPECT_EQ(0u, Probe().CurrentUnit());
        }
        // Key up: Shift clears the flag; every key up goes on.
        EXPECT_TRUE(Key(wxEVT_KEY_UP, c.code));
        EXPECT_FALSE(Probe().ShiftDown());
    }
}

TEST_F(KeyTest, EscapeCancelsEveryModeButZoom)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 100);
    CQelLine* link = DrawLink(OutPin(a), InPin(b));
    ASSERT_TRUE(link != nullptr && link->IsConnected());
    // A new link being drawn, with link insertion and zoom armed.
    CQel* c = AddUnit(m_doc, 100, 400);
    Probe().LinkInsertArmed() = true;
    Shift(true);
    Press(OutPin(c));
    Shift(false);
    Drag(OutPin(c) + wxPoint(50, 0));
    ASSERT_TRUE(Probe().DrawingLink());
    Probe().ZoomInArmed() = true;
    Probe().BandActive() = true;
    Probe().CurrentUnit() = c->GetUnit();
    c->SetSelected(true);

    // The new link emptied the selection, so the key goes on as well.
    EXPECT_TRUE(KeyDown(WXK_ESCAPE));
    EXPECT_TRUE(Selection().empty());
    EXPECT_FALSE(a->IsSelected() || b->IsSelected() || c->IsSelected() || link->IsSelected());
    EXPECT_EQ(nullptr, Probe().DragNode());
    EXPECT_EQ(nullptr, Probe().WorkLink());
    EXPECT_EQ(nullptr, Probe().ActiveLink());
    EXPECT_EQ(0u, Probe().CurrentUnit());
    EXPECT_EQ(0u, Probe().PressedUnit());
    EXPECT_FALSE(Probe().DrawingLink());
    EXPECT_FALSE(Probe().LinkInsertArmed());
    EXPECT_FALSE(Probe().BandActive());
    EXPECT_EQ(Canvas::MOUSE_NONE, Probe().MouseState());
    EXPECT_TRUE(Probe().ZoomInArmed());

    // The release that follows ends nothing and submits nothing.
    ClearHistory();
    Release(OutPin(c) + wxPoint(50, 0));
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(Probe().ZoomInArmed());
}

TEST_F(KeyTest, DeleteStopsEveryUnitFirstThenRemovesLinksThenUnits)
{
    CQel* a = AddUnit(m_doc, 100, 100);
    CQel* b = AddUnit(m_doc, 400, 100);
    CQel* c = AddUnit(m_doc, 700, 100);
    CQel* kept = AddUnit(m_doc, 100, 500);
    CQelLine* ab = DrawLink(OutPin(a), InPin(b));
    CQelLine* bc = DrawLink(OutPin(b), InPin(c));
    CQelLine* ck = DrawLink(OutPin(c), InPin(kept));
    ASSERT_TRUE(ab && bc && ck && ab->IsConnected() && bc->IsConnected() && ck->IsConnected());
    const QEL_HANDLE ha = a->GetUnit(), hc = c->GetUnit();
    IQelPin* keptInput = kept->GetPins().at(0);
    IQelPin* bOut = b->GetPins().at(1);

    // Select a, the link b-c and c; a stop that fails is reported and the
    // deletion goes on.
    Press(Body(a));
    Release(Body(a));
    Shift(true);
    const wxPoint onBc((OutPin(b).x + InPin(c).x) / 2, OutPin(b).y);
    ASSERT_EQ(bc, m_doc->HitTestLink(onBc));
    Press(onBc);
    Release(onBc);
    Press(Body(c));
    Release(Body(c));
    Shift(false);
    ASSERT_EQ((std::vector<CDrawObject*>{Obj(a), Obj(bc), Obj(c)}), Selection());
    ClearHistory();
    kvrt::ClearCallLog();
    kvrt::ArmFailure("KVR_StopQel", -3, 0, 1, nullptr, ha);
    kvtest::Dialogs().PushResult(wxID_OK);

    EXPECT_FALSE(KeyDown(WXK_DELETE));

    EXPECT_EQ(std::vector<std::string>{"KVR_StopQel failed !!"}, kvtest::Dialogs().Messages());
    const std::vector<kvrt::CallRecord> log = kvrt::CallLog();
    std::vector<QEL_HANDLE> stopped, removed;
    for (const kvrt::CallRecord& call : log)
    {
        if (call.call == "KVR_StopQel")
            stopped.push_back(call.unit);
        if (call.call == "KVR_RemoveQel")
            removed.push_back(call.unit);
    }
    EXPECT_EQ((std::vector<QEL_HANDLE>{ha, hc}), stopped);
    EXPECT_EQ((std::vector<QEL_HANDLE>{ha, hc}), removed);
    const int lastStop = LastCall(log, "KVR_StopQel");
    const int firstDisconnect = FirstCall(log, "KVR_DisconnectQelPin");
    const int firstRemove = FirstCall(log, "KVR_RemoveQel");
    ASSERT_GE(firstDisconnect, 0);
    EXPECT_LT(lastStop, firstDisconnect) << "every unit stops before anything is removed";
    EXPECT_LT(firstDisconnect, firstRemove);
    // The selected link goes first: its output pin is the first disconnected.
    EXPECT_EQ(bOut, log[firstDisconnect].pin);

    // The units, the selected link and the links of the removed units go;
    // b and the unit nobody selected stay.
    EXPECT_EQ(nullptr, m_doc->FindUnit(ha));
    EXPECT_EQ(nullptr, m_doc->FindUnit(hc));
    EXPECT_EQ(2u, m_doc->GetUnits().size());
    EXPECT_TRUE(m_doc->GetLinks().empty());
    int32_t state = -1;
    keptInput->GetState(&state);
    EXPECT_NE(QEL_PIN_CONNECTED, state);
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(0u, Probe().CurrentUnit());
    EXPECT_EQ(nullptr, Probe().ActiveLink());
    EXPECT_EQ(std::vector<wxString>{"Delete Qel"}, History());
    EXPECT_TRUE(m_doc->IsModified());
}

struct StaleCase
{
    const char* name;
    bool hoverPin;    // the pointer rests on a pin of the deleted unit
    bool activeLink;  // a link of the deleted unit is the active link
    bool pressedEnd;  // a press on a link end of the deleted unit is held
};

// Run under AddressSanitizer: nothing the canvas keeps may point into a
// deleted unit, its pins or its links.
TEST_F(KeyTest, DeleteLeavesNoReferenceIntoWhatItRemoved)
{
    const StaleCase cases[] = {
        {"hovered pin and active link", true, true, false},
        {"held press on a link end", false, false, true},
        {"all at once", true, true, true},
    };
    for (const StaleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartOver();
        CQel* a = AddUnit(m_doc, 100, 100);
        CQel* b = AddUnit(m_doc, 400, 100);
        CQelLine* link = DrawLink(OutPin(a), InPin(b));
        ASSERT_TRUE(link != nullptr && link->IsConnected());
        kvtest::PumpEvents(30);

        if (c.activeLink)
        {
            const wxPoint onLink((OutPin(a).x + InPin(b).x) / 2, OutPin(a).y);
            Press(onLink);
            Release(onLink);
            ASSERT_EQ(link, Probe().ActiveLink());
        }
        if (c.pressedEnd)
        {
            Press(InPin(b));
            ASSERT_EQ(link->GetNodes().back(), Probe().DragNode());
        }
        // The popup selects b alone without a press, so the rest stays.
        b->SetSelected(true);
        Probe().SetSelection({b});
        if (c.hoverPin)
        {
            Probe().HoverPin() = nullptr;
            Hover(OutPin(b));
            ASSERT_EQ(b->FindPinNode(b->GetPins().at(1)), Probe().HoverPin());
            ASSERT_TRUE(Probe().Timer()->IsRunning());
        }

        const wxPoint bIn = InPin(b), aOut = OutPin(a), aBody = Body(a);
        KeyDown(WXK_DELETE);

        EXPECT_TRUE(m_doc->GetLinks().empty());
        EXPECT_EQ(nullptr, Probe().HoverPin());
        EXPECT_EQ(nullptr, Probe().PinUnderPointer());
        EXPECT_EQ(nullptr, Probe().ActiveLink());
        EXPECT_EQ(nullptr, Probe().WorkLink());
        EXPECT_EQ(nullptr, Probe().DragNode());
        EXPECT_FALSE(Probe().Timer()->IsRunning());
        // What the user does next touches nothing that has gone.
        Drag(bIn + wxPoint(30, 30));
        Release(bIn + wxPoint(30, 30));
        Hover(aOut);
        Hover(wxPoint(900, 900));
        Press(aBody);
        Release(aBody);
        KeyDown(WXK_ESCAPE);
        Render(m_canvas);
        kvtest::PumpEvents(30);
        EXPECT_EQ(1u, m_doc->GetUnits().size());
    }
}

struct OutsideDeletion
{
    const char* name;
    bool unit;  // the document removes the unit, else only the link
};

// Run under AddressSanitizer: the document announces what it deletes, so a
// deletion that does not come from the canvas leaves it no reference into
// what went.
TEST_F(KeyTest, ADeletionOutsideTheCanvasLeavesItNoReferenceIntoWhatWent)
{
    const OutsideDeletion cases[] = {{"unit", true}, {"link", false}};
    for (const OutsideDeletion& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartOver();
        CQel* a = AddUnit(m_doc, 100, 100);
        CQel* b = AddUnit(m_doc, 400, 100);
        CQel* kept = AddUnit(m_doc, 100, 400);
        CQelLine* link = DrawLink(OutPin(a), InPin(b));
        ASSERT_TRUE(link != nullptr && link->IsConnected());
        const QEL_HANDLE handle = b->GetUnit();
        const wxPoint end = InPin(b);

        // A press on the link's end at b holds the link and its node; the
        // pointer rests on b's output pin; the commands name b.
        Press(end);
        ASSERT_NE(nullptr, Probe().DragNode());
        ASSERT_EQ(link, Probe().WorkLink());
        Probe().SetSelection({b, link, kept});
        Probe().SetActiveLink(link);
        Probe().HoverPin() = b->FindPinNode(b->GetPins().at(1));
        Probe().PinUnderPointer() = Probe().HoverPin();
        Probe().CurrentUnit() = handle;
        Probe().PopupUnit() = handle;

        if (c.unit)
            m_doc->RemoveUnit(handle);
        else
            m_doc->RemoveLink(link, true);

        EXPECT_EQ(nullptr, Probe().DragNode());
        EXPECT_EQ(nullptr, Probe().WorkLink());
        EXPECT_EQ(nullptr, Probe().ActiveLink());
        if (c.unit)
        {
            EXPECT_EQ((std::vector<CDrawObject*>{Obj(kept)}), Selection());
            EXPECT_EQ(nullptr, Probe().HoverPin());
            EXPECT_EQ(nullptr, Probe().PinUnderPointer());
            EXPECT_EQ(0u, Probe().CurrentUnit());
            EXPECT_EQ(0u, Probe().PopupUnit());
        }
        else
        {
            EXPECT_EQ((std::vector<CDrawObject*>{Obj(b), Obj(kept)}), Selection());
            EXPECT_EQ(handle, Probe().CurrentUnit());
        }
        // What follows reads nothing that went.
        Release(end);
        Hover(wxPoint(700, 700));
        Render(m_canvas);
    }
}

// The keys as the user types them on the focused canvas: with nothing
// selected the scrolled window scrolls, with a selection the unit moves.
TEST_F(KeyTest, ArrowKeysScrollTheCanvasOnlyWithoutASelection)
{
    CQel* unit = AddUnit(m_doc, 300, 300);
    GetMainFrame()->Raise();
    m_canvas->SetFocus();
    kvtest::PumpEvents(50);
    wxUIActionSimulator sim;

    int x = 0, before = 0, after = 0;
    m_canvas->GetViewStart(&x, &before);
    sim.Char(WXK_DOWN);
    kvtest::PumpEvents(50);
    m_canvas->GetViewStart(&x, &after);
    EXPECT_GT(after, before) << "the canvas scrolled";
    EXPECT_TRUE(History().empty()) << "nothing moved";

    Press(Body(unit));
    Release(Body(unit));
    m_canvas->SetFocus();
    kvtest::PumpEvents(20);
    const wxPoint position = unit->GetBodyRect().GetPosition();
    m_canvas->GetViewStart(&x, &before);
    sim.Char(WXK_DOWN);
    kvtest::PumpEvents(50);
    m_canvas->GetViewStart(&x, &after);
    EXPECT_EQ(before, after) << "consumed by the canvas";
    EXPECT_EQ(position + wxPoint(0, 2), unit->GetBodyRect().GetPosition());
}

}  // namespace
