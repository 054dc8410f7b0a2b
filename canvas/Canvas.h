// The scrolled, zoomable drawing window of one document view. It holds the
// whole interaction state of its view, privately and grouped by concern
// (selection, press and drag, armed modes, pin hover, zoom and scrolling,
// painting); paints the graph through the view, which reads what it draws
// through the const accessors; zooms and scrolls; and carries out the
// commands that reach it.
//
// Graph coordinates: the graph area is 4096 by 3072 graph units; on screen
// one graph unit covers m_zoom pixels.
#ifndef KELVANOR_CANVAS_CANVAS_H
#define KELVANOR_CANVAS_CANVAS_H

#include "CanvasSelection.h"
#include "PressState.h"
#include "RepaintPacer.h"

#include "engine/kvr.h"
#include "graph/Lock.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/scrolwin.h>
#include <wx/weakref.h>

class CDrawObject;
class CNode;
class CQelLine;
class DrawingDocument;
class DrawingView;
class PaintExtents;
class PaintIndex;
class UnitSprites;
class CQel;
class wxCursor;
class wxKeyEvent;
class wxMouseEvent;
class wxThreadEvent;
class wxTimer;
class wxTimerEvent;

// The text shown for the current unit while there is none.
extern const char* const kNoUnitStateText;
// Period of the pin-counter timer, in milliseconds (repeating).
const int kTxRxTimerPeriod = 500;

class Canvas : public wxScrolledWindow
{
public:
    enum MouseState
    {
        MOUSE_NONE = 0,
        MOUSE_PRESSED = 1,
        MOUSE_RELEASED = 2,
        MOUSE_DOUBLE_CLICK = 3,
        MOUSE_DRAGGING = 4,
        MOUSE_POPUP = 5
    };

    // Called by the main frame's canvas factory; the style is ignored.
    Canvas(DrawingView* view, wxWindow* parent, const wxPoint& pos, const wxSize& size, long style);
    ~Canvas() override;

    // ---- painting
    // The paint hook of the scrolled window, with the prepared paint DC.
    void OnDraw(wxDC& dc) override;
    void OnEraseBackground(wxEraseEvent& event);
    // True while OnDraw runs (the view's drawing included).
    bool IsPainting() const { return m_painting; }
    // Paints what waits at once, but only once the toolkit has painted the
    // canvas by itself: before that, its tab in the document notebook may
    // not have a size yet, and a synchronous paint would draw the notebook
    // unallocated. Until then the queued repaint does the work.
    void Update() override;
    // Draws the whole graph onto a printer's or a preview's device context:
    // `offset` is the page's offset in device pixels, `scale` the printout's
    // scale on top of the zoom.
    virtual void DrawForPrint(wxDC& dc, wxPoint offset, float scale);

    // ---- zoom and scrolling
    void ZoomInAt(wxPoint point);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    // Without a view the result is left as it was.
    void GetVisibleCenter(wxPoint& center);
    void ScrollToCenter(wxPoint point);
    void AutoScroll(wxPoint point);
    // Right and bottom edge of the units with their margins, in zoomed
    // pixels.
    wxPoint GetGraphExtent();

    // ---- commands (the frame's forwarders and the unit popup)
    // Adds the unit DLL that the dropped text names at the drop point, in
    // canvas client pixels. False when refused or when the unit cannot be
    // added (after its message).
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text);
    void OnInsertQel(wxCommandEvent& event);
    void OnInsertLink(wxCommandEvent& event);
    void OnRenameQel(wxCommandEvent& event);
    void OnQelPropertyPage(wxCommandEvent& event);
    void OnQelProperties(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnEngineStart(wxCommandEvent& event);
    void OnEngineStop(wxCommandEvent& event);
    void OnEnginePause(wxCommandEvent& event);
    void OnStartSelected(wxCommandEvent& event);
    void OnStopSelected(wxCommandEvent& event);
    void OnPauseSelected(wxCommandEvent& event);
    // Attaches the observer of a unit loaded by the document reader. The
    // observer id, or 0 after a failure (the unit has then been removed
    // from the engine and the failure reported).
    int32_t AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit);

    // ---- engine notifications and pin counters
    void OnTimer(wxTimerEvent& event);
    void EnableTxRxTimer(bool on);
    // What a notification does, on the GUI thread, and then a repaint.
    void HandleNotification(int32_t code, int32_t observerId);
    // Handles what waits in the canvas's relay (its event, and the turns that
    // follow when there was more than one turn of the event loop should do).
    void DrainNotifications();
    // The context this canvas gives the engine with its observers.
    void* GetObserverContext() const { return m_observerContext; }

    // ---- references into the graph
    // Re-reads a unit's pins (CQel::UpdatePins, whose result it returns):
    // the canvas forgets the nodes of the pins that vanished.
    bool RereadPins(CQel& unit);
    // The graph goes: every pointer into it and every unit handle is
    // forgotten.
    void ForgetAllReferences();

    // ---- mouse and keyboard (CanvasMouse.cpp, CanvasKeys.cpp)
    void OnMouseEvent(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    // Moves every selected object by (dx, dy) graph units, then repaints;
    // nothing at all under the design lock.
    void MoveSelection(int32_t dx, int32_t dy);

    DrawingDocument* GetDocument() const;
    // The off-screen drawing's measuring of objects (the view's paint).
    PaintExtents& GetPaintExtents();
    // Where the objects of the view's document draw (the view's paint).
    PaintIndex& GetPaintIndex();
    // What the units drew below scale 1 (the view's paint).
    UnitSprites& GetUnitSprites();
    // A bitmap of exactly `size`, never more than the drawing area, for the
    // off-screen drawing, kept from one paint to the next while the size
    // stays.
    wxBitmap& GetPaintBuffer(const wxSize& size);

    // ---- what the view and the printout read while they draw
    float GetZoom() const { return m_zoom; }
    float GetPrintScale() const { return m_printScale; }
    // The drawing area in pixels and the pixel offset of its top-left
    // corner within the zoomed graph (the page's while printing).
    wxSize GetDrawSize() const { return m_drawSize; }
    wxPoint GetScrollOffset() const { return m_scrollOffset; }
    const CanvasSelection& GetSelection() const { return m_selection; }
    // The pin node drawn highlighted, or null.
    CNode* GetHoverPin() const { return m_hoverPin; }
    // The rubber band as stored (a negative side extends to the left or the
    // top), or null while none is under way.
    const wxRect* GetRubberBand() const { return m_band.m_active ? &m_band.m_rect : nullptr; }

    // ---- what the view asks of its canvas
    // The view closes: from here on the canvas draws and handles nothing.
    void DetachView() { m_view = nullptr; }
    // The document reader loaded links: they are connected in the engine
    // right after the next paint.
    void MarkConnectLinksPending();

private:
    // Virtual size for the zoom, then the repaint sequence of a zoom change.
    void ResizeAndRedraw();
    // Runs on the GUI thread right after a paint, outside the paint event:
    // the state text and the pending connection of links.
    void ScheduleAfterPaint();
    void AfterPaint();
    void ShowUnitStateText();
    void ConnectPendingLinks();
    void ReadScrollState();
    // The client area's size in graph units at the zoom, truncated.
    wxSize GetVisibleGraphSize() const;

    // The add sequence shared by the file dialog and the drop.
    bool AddUnit(const std::string& path, wxPoint position, bool repaintBeforeCommand);
    void SubmitCanvasCommand(const wxString& name);
    typedef KVR_STATUS (*UnitCall)(KVR_HANDLE, QEL_HANDLE);
    void RunOnSelectedUnits(UnitCall call, const char* failure);
    typedef KVR_STATUS (*EngineCall)(KVR_HANDLE);
    void RunOnEngine(EngineCall call, const char* failure);
    void OnEngineNotification(wxThreadEvent& event);
    // ---- mouse and keyboard steps
    wxPoint GraphPointOf(const wxMouseEvent& event);
    void OnRightDown(const wxMouseEvent& event, wxPoint point);
    void OnLeftDown(wxMouseEvent& event, wxPoint point);
    void OnLeftUp();
    void OnLeftDoubleClick(const wxMouseEvent& event, wxPoint point);
    // True once the pointer, at a client pixel, has left the platform's
    // drag threshold around the press.
    bool IsPastDragThreshold(wxPoint pixel) const;
    void OnDrag(wxMouseEvent& event, wxPoint point);
    void OnHover(wxPoint point);
    void SelectPopupUnit();
    // The selection rule of a left press on an object: with Shift it joins
    // or leaves the selection, without it becomes the whole selection
    // unless it is selected already. True when the press took it out.
    bool ApplySelectionClick(CDrawObject* object);
    void ApplyLinkRule(CQelLine* link);
    void ApplyUnitRule(CQel* unit);
    // Lets go of the last gesture's objects before a new one starts (a left
    // press, a double click, Escape): the last drawn or dragged link and
    // the current unit lose their marks, and no unit, node or link is held.
    void ResetPressState();
    void StartRubberBand(wxPoint point);
    void SelectInRubberBand();
    void FinishDraggedNode();
    void ReconnectSelectedLinks();
    void DragNodeTo(wxPoint point);
    // The pin under the pointer changed: the old one is no longer drawn
    // highlighted, the new one is when asked, and the counter timer follows.
    void ChangeHoverPin(CNode* pin, bool highlight);
    void StopPinTimer();
    // Forget every reference into a link, or into a unit, its pin nodes
    // and the links attached to it, before the document deletes them: a
    // message box during a deletion runs an event loop that paints.
    void ForgetLink(CQelLine* link);
    void ForgetUnit(CQel* unit);
    // Runs a re-read of the unit's pins, which deletes the nodes of the
    // pins that vanished, and forgets the references it kept to those.
    void WithPinReread(CQel& unit, const std::function<void()>& reread);
    // Removes a link from the document once the canvas has let go of it.
    void DiscardLink(CQelLine* link);
    void DeleteSelection();
    // Notifications that arrive while one is handled, or while pending
    // links are being connected (a box or dialog there runs an event loop),
    // wait until that work is done, as they would wait for its locks.
    void HoldNotifications();
    void ReleaseNotifications();
    // A notification's re-read, without the repaint.
    void ApplyNotification(DrawingDocument& doc, int32_t code, int32_t observerId);

private:
    // Tests read and set the state through it.
    friend class CanvasProbe;

    // ---- the view and the window
    DrawingView* m_view;
    wxWindow* m_frame;
    KvMutex m_lock;

    // ---- selection and the units the commands act on (by handle, looked
    // up again before use)
    CanvasSelection m_selection;
    QEL_HANDLE m_currentUnit;
    QEL_HANDLE m_popupUnit;

    // ---- the left button's press and drag
    PressState m_press;
    RubberBand m_band;
    bool m_shiftDown;

    // ---- armed modes and link drawing
    bool m_drawingLink;
    bool m_linkInsertArmed;
    bool m_zoomInArmed;

    // ---- pin hover and the pin-counter timer
    CNode* m_hoverPin;
    CNode* m_pinUnderPointer;
    std::unique_ptr<wxTimer> m_timer;

    // ---- zoom and scrolling
    float m_zoom;
    float m_printScale;
    wxSize m_drawSize;
    wxPoint m_scrollUnit;
    wxPoint m_viewStart;
    wxPoint m_scrollOffset;

    // ---- cursors
    std::unique_ptr<wxCursor> m_crossCursor;
    std::unique_ptr<wxCursor> m_magnifierCursor;
    std::unique_ptr<wxCursor> m_arrowCursor;

    // ---- painting and the work that follows it
    bool m_painting;
    bool m_paintedOnce = false;
    bool m_afterPaintPosted;
    bool m_connectLinksPending;
    std::unique_ptr<PaintExtents> m_paintExtents;
    // After the extents: it measures through them.
    std::unique_ptr<PaintIndex> m_paintIndex;
    std::unique_ptr<UnitSprites> m_unitSprites;
    wxBitmap m_paintBuffer;

    // ---- engine notifications
    void* m_observerContext;
    int m_notificationHold;
    std::deque<std::pair<int32_t, int32_t>> m_heldNotifications;
    bool m_drainingNotifications = false;
    std::unique_ptr<wxTimer> m_notificationTurn;  // the next turn of a long drain
    RepaintPacer m_repaintPacer;

    wxDECLARE_EVENT_TABLE();
};

// The text drop target installed on a document's child frame: hands every
// drop to the frame's canvas, as long as that canvas exists. The frame owns
// it; the canvas is a child window of the frame.
class CanvasDropTarget : public wxTextDropTarget
{
public:
    explicit CanvasDropTarget(Canvas* canvas);

    bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override;

private:
    wxWeakRef<Canvas> m_canvas;
};

// Field 0 of the status bar that shows a document window's unit state: the
// child frame's own, or, for a child frame without one (tabbed child frames
// on GTK), the main frame's. Does nothing when there is none.
void ShowStateText(wxWindow* frame, const wxString& text);

#endif
