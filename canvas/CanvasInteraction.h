// What the pointer and the keys of one canvas are doing, apart from its
// window: the selection and the units the commands act on, the gesture of
// the left button and what its press holds, the rubber band, the armed
// modes and the pin under the pointer. It changes the document as the
// gestures ask, and asks its window (CanvasInteraction::Window) for what
// only a window does: repaint, cursors, scrolling, zoom, the unit menu and
// the property page, the edit history and the pin-counter timer.
#ifndef KELVANOR_CANVAS_CANVASINTERACTION_H
#define KELVANOR_CANVAS_CANVASINTERACTION_H

#include "CanvasSelection.h"
#include "PressState.h"

#include "engine/kvr.h"

#include <optional>
#include <wx/gdicmn.h>
#include <wx/string.h>

class CDrawObject;
class CNode;
class CQel;
class CQelLine;
class DrawingDocument;

class CanvasInteraction
{
public:
    // The left button's gesture; the numbers are the mouse states of a
    // canvas.
    enum class Gesture
    {
        None = 0,
        Pressed = 1,
        Released = 2,
        DoubleClick = 3,
        Dragging = 4,
        Popup = 5
    };

    enum class Cursor
    {
        Arrow,
        Cross
    };

    // What the interaction asks of the window it serves.
    class Window
    {
    public:
        // Null while the window shows no document.
        virtual DrawingDocument* GetDocument() const = 0;
        // A repaint of the whole window when the event loop gets to it, or
        // at once, background first.
        virtual void RequestRepaint(bool now = false) = 0;
        virtual void ShowCursor(Cursor cursor) = 0;
        virtual void ZoomInAt(wxPoint point) = 0;
        // Scrolls one step when a graph point is near a visible edge.
        virtual void AutoScroll(wxPoint point) = 0;
        // True once a client pixel has left the drag threshold around the
        // pixel of the press.
        virtual bool IsPastDragThreshold(wxPoint press, wxPoint pixel) const = 0;
        // The menu of the popup unit at a client pixel; returns once closed.
        virtual void ShowUnitMenu(wxPoint pixel) = 0;
        virtual void ShowUnitPropertyPage(QEL_HANDLE unit) = 0;
        // Records an edit of the document and marks it modified.
        virtual void SubmitEdit(const wxString& name) = 0;
        // The counters of the hovered pin are read while the timer runs.
        virtual void RunPinTimer(bool run) = 0;

    protected:
        ~Window() {}
    };

    explicit CanvasInteraction(Window& window) : m_window(window) {}
    CanvasInteraction(const CanvasInteraction&) = delete;
    CanvasInteraction& operator=(const CanvasInteraction&) = delete;

    // ---- the pointer: the graph point and the client pixel of each event
    void RightDown(wxPoint point, wxPoint pixel);
    void LeftDown(wxPoint point, wxPoint pixel);
    void LeftUp();
    void LeftDoubleClick(wxPoint point, wxPoint pixel);
    // False when the design lock refuses the drag: the event goes on.
    bool Drag(wxPoint point, wxPoint pixel);
    void Hover(wxPoint point);

    // ---- the keys
    // Cancels every gesture and mode but the armed zoom, and deselects all.
    void Escape();
    // Stops every selected unit, then removes the selected links and units.
    void DeleteSelection();
    // Moves every selected object by (dx, dy) graph units, then repaints;
    // nothing at all under the design lock. True when anything moved.
    bool MoveSelection(int32_t dx, int32_t dy);
    void SetShiftDown(bool down) { m_shiftDown = down; }

    // ---- armed modes
    void ArmZoomIn() { m_zoomInArmed = true; }
    void ArmLinkInsert() { m_linkInsertArmed = true; }

    // ---- objects the document is about to delete (it announces each, also
    // when the interaction deletes them): every reference into them goes
    void ForgetLink(CQelLine& link);
    // The unit, its pin nodes and the unit handles naming it (its links
    // are announced each by itself).
    void ForgetUnit(CQel& unit);
    // The graph goes: every pointer into it and every unit handle.
    void ForgetAll() { Reset(ResetScope::Everything); }
    // A pin node a re-read of its unit's pins deletes.
    void ForgetPinNode(CNode& pin);

    // ---- what the window, the view and the commands read
    const CanvasSelection& GetSelection() const { return m_selection; }
    Gesture GetGesture() const { return m_mouseState; }
    // The pin node drawn highlighted, or null.
    CNode* GetHoverPin() const { return m_hoverPin; }
    // The graph area the rubber band covers, what it selects at the
    // release; none while no band is under way.
    std::optional<wxRect> GetRubberBand() const
    {
        return m_band.m_active ? std::optional<wxRect>(m_band.Area()) : std::nullopt;
    }
    // The unit whose state the status bar shows, and the unit of the last
    // right click; 0 when none (looked up again before use).
    QEL_HANDLE GetCurrentUnit() const { return m_currentUnit; }
    QEL_HANDLE GetPopupUnit() const { return m_popupUnit; }

private:
    // Tests read and set the state through it.
    friend class CanvasProbe;

    // How far a reset goes:
    enum class ResetScope
    {
        // A new left press or a double click: the last gesture's link and
        // current unit lose their marks; no unit, node or link is held.
        Press,
        // Escape: that, and the selection, the band, the link drawing and
        // the armed link insertion; the armed zoom stays.
        Cancel,
        // The graph goes: nothing is read or marked, everything forgotten.
        Everything
    };
    // The one place that lets go of what the interaction holds.
    void Reset(ResetScope scope);

    DrawingDocument* Document() const { return m_window.GetDocument(); }
    void SelectPopupUnit();
    // The selection rule of a left press on an object: with Shift it joins
    // or leaves the selection, without it becomes the whole selection
    // unless it is selected already. True when the press took it out.
    bool ApplySelectionClick(CDrawObject* object);
    void ApplyLinkRule(CQelLine* link);
    void ApplyUnitRule(CQel* unit);
    void StartRubberBand(wxPoint point);
    void SelectInRubberBand();
    void FinishDraggedNode();
    void ReconnectSelectedLinks();
    void DragNodeTo(wxPoint point);
    // The pin under the pointer changed: the old one is no longer drawn
    // highlighted, the new one is when asked, and the counter timer follows.
    void ChangeHoverPin(CNode* pin, bool highlight);
    // Removes a link from the document; the document announces it, which
    // makes the interaction forget it.
    void DiscardLink(CQelLine* link);
    static bool MoveObjectBy(CDrawObject& object, int32_t dx, int32_t dy);

    Window& m_window;

    // ---- selection and the units the commands act on (by handle)
    CanvasSelection m_selection;
    QEL_HANDLE m_currentUnit = 0;
    QEL_HANDLE m_popupUnit = 0;

    // ---- the left button's gesture, its press and the band
    Gesture m_mouseState = Gesture::None;
    PressState m_press;
    RubberBand m_band;
    bool m_shiftDown = false;

    // ---- armed modes and link drawing
    bool m_drawingLink = false;
    bool m_linkInsertArmed = false;
    bool m_zoomInArmed = false;

    // ---- pin hover
    CNode* m_hoverPin = nullptr;
    CNode* m_pinUnderPointer = nullptr;
};

#endif
