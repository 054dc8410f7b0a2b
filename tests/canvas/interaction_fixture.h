// Shared set-up of the mouse and key tests: events sent to a shown canvas
// at client pixels computed from graph points, zoom and scroll, as the
// toolkit delivers them, and read-outs of the selection and the commands.
#ifndef KELVANOR_TESTS_CANVAS_INTERACTION_FIXTURE_H
#define KELVANOR_TESTS_CANVAS_INTERACTION_FIXTURE_H

#include "canvas_fixture.h"

#include "graph/DrawingCommand.h"

#include <algorithm>
#include <wx/cmdproc.h>
#include <wx/settings.h>

namespace canvastest
{

class InteractionFixture : public OneDocumentFixture
{
protected:
    void SetUp() override
    {
        OneDocumentFixture::SetUp();
        m_canvas->Scroll(0, 0);
        kvtest::PumpEvents();
    }

    // One mouse event at a graph point, as the toolkit delivers it to the
    // canvas; true when the canvas let it go on to the default handling.
    bool Mouse(wxEventType type, wxPoint graph, bool leftDown = false)
    {
        wxMouseEvent event(type);
        event.SetEventObject(m_canvas);
        event.SetId(m_canvas->GetId());
        event.SetPosition(DevicePixel(m_canvas, graph));
        event.m_leftDown = leftDown;
        event.m_shiftDown = Probe().ShiftDown();
        if (type == wxEVT_MOUSEWHEEL)
        {
            event.m_wheelRotation = -120;
            event.m_wheelDelta = 120;
            event.m_linesPerAction = 3;
        }
        m_canvas->ProcessWindowEvent(event);
        return event.GetSkipped();
    }
    // The pointer reaches a point before it presses there.
    bool Press(wxPoint p)
    {
        Hover(p);
        return Mouse(wxEVT_LEFT_DOWN, p, true);
    }
    bool Drag(wxPoint p) { return Mouse(wxEVT_MOTION, p, true); }
    bool Release(wxPoint p) { return Mouse(wxEVT_LEFT_UP, p); }
    bool Hover(wxPoint p) { return Mouse(wxEVT_MOTION, p); }

    // Press, two drag steps to `to` (the band lags one event behind the
    // pointer), release.
    void DragFromTo(wxPoint from, wxPoint to)
    {
        Press(from);
        Drag((from + to) / 2);
        Drag(to);
        Drag(to);
        Release(to);
    }

    // A link drawn as the user draws one: hover the start pin, press, drag
    // to the end, release. The link the press created, or null.
    CQelLine* DrawLink(wxPoint from, wxPoint to)
    {
        const size_t before = m_doc->GetLinks().size();
        Hover(from);
        Press(from);
        CQelLine* link = m_doc->GetLinks().size() > before ? m_doc->GetLinks().back() : nullptr;
        Drag((from + to) / 2);
        Drag(to);
        Release(to);
        return link;
    }

    // One key event; true when the canvas let it go on.
    bool Key(wxEventType type, int code)
    {
        wxKeyEvent key(type);
        key.SetEventObject(m_canvas);
        key.m_keyCode = code;
        m_canvas->ProcessWindowEvent(key);
        return key.GetSkipped();
    }

    void Shift(bool down)
    {
        Key(down ? wxEVT_KEY_DOWN : wxEVT_KEY_UP, WXK_SHIFT);
        ASSERT_EQ(down, Probe().ShiftDown());
    }

    std::vector<wxString> History()
    {
        std::vector<wxString> names;
        for (wxObject* object : m_doc->GetCommandProcessor()->GetCommands())
        {
            DrawingCommand* command = dynamic_cast<DrawingCommand*>(object);
            EXPECT_NE(nullptr, command);
            if (command == nullptr)
                continue;
            EXPECT_EQ(DRAWING_COMMAND_CANVAS_EDIT, command->GetCode());
            names.push_back(command->GetName());
        }
        return names;
    }

    void ClearHistory()
    {
        m_doc->GetCommandProcessor()->ClearCommands();
        m_doc->Modify(false);
    }

    // The platform's drag threshold in pixels, which the tests meet at
    // zoom 1 without scrolling, where a graph unit is a pixel.
    static wxSize DragThreshold()
    {
        return wxSize(wxSystemSettings::GetMetric(wxSYS_DRAG_X), wxSystemSettings::GetMetric(wxSYS_DRAG_Y));
    }
    // Far enough along x to leave the threshold.
    static wxPoint PastThreshold() { return wxPoint(std::max(DragThreshold().x, 0) + 1, 0); }

    static wxPoint Body(CQel* unit)
    {
        const wxRect r = unit->GetBodyRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    static wxPoint InPin(CQel* unit) { return PinPosition(unit, 0); }
    static wxPoint OutPin(CQel* unit) { return PinPosition(unit, 1); }

    std::vector<CDrawObject*> Selection() const { return Probe().Selection(); }
    static CDrawObject* Obj(CQel* unit) { return unit; }
    static CDrawObject* Obj(CQelLine* link) { return link; }

    bool Listed(CQelLine* link) const
    {
        for (CQelLine* candidate : m_doc->GetLinks())
            if (candidate == link)
                return true;
        return false;
    }
};

}  // namespace canvastest

#endif
