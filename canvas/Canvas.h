// The scrolled, zoomable drawing window of one document view. It hands its
// mouse and key events to its interaction (CanvasInteraction: selection,
// gesture, press and band, armed modes, pin hover), serving it as its
// window; paints the graph through the view; zooms and scrolls; and carries
// out the commands that reach it.
//
// Graph coordinates: the graph area is 4096 by 3072 graph units; on screen
// one graph unit covers m_zoom pixels.
#ifndef KELVANOR_CANVAS_CANVAS_H
#define KELVANOR_CANVAS_CANVAS_H

#include "CanvasInteraction.h"
#include "RepaintPacer.h"

#include "engine/kvr.h"
#include "graph/Lock.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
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
class CQel;
class wxCursor;
class wxKeyEvent;
class wxMouseEvent;
class wxStatusBar;
class wxThreadEvent;
class wxTimer;
class wxTimerEvent;

// The text shown for the current unit while there is none.
extern const char* const kNoUnitStateText;
// Period of the pin-counter timer, in milliseconds (repeating).
const int kTxRxTimerPeriod = 500;

class Canvas : public wxScrolledWindow, private CanvasInteraction::Window
{
public:
    // The mouse states, by their names of old.
    typedef CanvasInteraction::Gesture MouseState;
    static constexpr MouseState MOUSE_NONE = MouseState::None;
    static constexpr MouseState MOUSE_PRESSED = MouseState::Pressed;
    static constexpr MouseState MOUSE_RELEASED = MouseState::Released;
    static constexpr MouseState MOUSE_DOUBLE_CLICK = MouseState::DoubleClick;
    static constexpr MouseState MOUSE_DRAGGING = MouseState::Dragging;
    static constexpr MouseState MOUSE_POPUP = MouseState::Popup;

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
    void ZoomInAt(wxPoint point) override;
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    // Without a view the result is left as it was.
    void GetVisibleCenter(wxPoint& center);
    void ScrollToCenter(wxPoint point);
    void AutoScroll(wxPoint point) override;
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
    // The document is about to delete a unit, a link, or the whole graph:
    // every pointer into it and every unit handle naming it is forgotten.
    void ForgetUnit(CQel& unit) { m_interaction.ForgetUnit(unit); }
    void ForgetLink(CQelLine& link) { m_interaction.ForgetLink(link); }
    void ForgetPinNode(CNode& pin) { m_interaction.ForgetPinNode(pin); }
    void ForgetAllReferences();

    // ---- mouse and keyboard (CanvasMouse.cpp, CanvasKeys.cpp)
    void OnMouseEvent(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    // Moves every selected object by (dx, dy) graph units, then repaints;
    // nothing at all under the design lock. True when anything moved.
    bool MoveSelection(int32_t dx, int32_t dy);

    DrawingDocument* GetDocument() const override;

    // ---- what the view and the printout read while they draw
    float GetZoom() const { return m_zoom; }
    float GetPrintScale() const { return m_printScale; }
    // The drawing area in pixels and the pixel offset of its top-left
    // corner within the zoomed graph (the page's while printing).
    wxSize GetDrawSize() const { return m_drawSize; }
    wxPoint GetScrollOffset() const { return m_scrollOffset; }
    const CanvasSelection& GetSelection() const { return m_interaction.GetSelection(); }
    // The pin node drawn highlighted, or null.
    CNode* GetHoverPin() const { return m_interaction.GetHoverPin(); }
    // The graph area the rubber band covers, what it selects at the
    // release; none while no band is under way.
    std::optional<wxRect> GetRubberBand() const { return m_interaction.GetRubberBand(); }

    // ---- what the view asks of its canvas
    // The view closes: from here on the canvas draws and handles nothing.
    void DetachView() { m_view = nullptr; }
    // Shows a unit state text in the window's status bar as this canvas's.
    void WriteStateText(const wxString& text);
    // The view closes: the state text this canvas wrote goes, unless
    // something else has been written there since.
    void ClearStateText();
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
    // ---- what the interaction asks of its window (CanvasMouse.cpp)
    wxPoint GraphPointOf(const wxMouseEvent& event);
    void RequestRepaint(bool now = false) override;
    void ShowCursor(CanvasInteraction::Cursor cursor) override;
    bool IsPastDragThreshold(wxPoint press, wxPoint pixel) const override;
    void ShowUnitMenu(wxPoint pixel) override;
    void ShowUnitPropertyPage(QEL_HANDLE unit) override;
    void SubmitEdit(const wxString& name) override;
    void RunPinTimer(bool run) override;
    void StopPinTimer();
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

    // ---- the pointer and the keys: selection, gesture, press and band,
    // armed modes, pin hover
    CanvasInteraction m_interaction;

    // ---- the pin-counter timer
    std::unique_ptr<wxTimer> m_timer;

    // ---- zoom and scrolling
    float m_zoom;
    float m_printScale;
    wxSize m_drawSize;
    wxPoint m_scrollUnit;
    wxPoint m_viewStart;
    wxPoint m_scrollOffset;

    // ---- the state text last written, while it is this canvas's
    wxString m_stateText;

    // ---- cursors
    std::unique_ptr<wxCursor> m_crossCursor;
    std::unique_ptr<wxCursor> m_magnifierCursor;
    std::unique_ptr<wxCursor> m_arrowCursor;

    // ---- painting and the work that follows it
    bool m_painting;
    bool m_paintedOnce = false;
    bool m_afterPaintPosted;
    bool m_connectLinksPending;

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

// The status bar whose field 0 shows a document window's unit state: the
// child frame's own, or, for a child frame without one (tabbed child frames
// on GTK), the main frame's; null when there is none.
wxStatusBar* StateTextBar(wxWindow* frame);
// Shows the text there; does nothing without a status bar.
void ShowStateText(wxWindow* frame, const wxString& text);

#endif
