// The canvas window: construction, painting, the work that follows a paint,
// zoom and scrolling, and the references it keeps into the graph. Commands,
// notifications and the pin-counter timer are in CanvasCommands.cpp and
// CanvasNotify.cpp.
#include "Canvas.h"

#include "CanvasRelay.h"
#include "DrawingView.h"
#include "Ids.h"
#include "PaintGeometry.h"

#include "graph/CAdjustNode.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/GraphArea.h"
#include "graph/Globals.h"
#include "graph/StringConv.h"

#include <algorithm>
#if defined(__WXGTK3__)
#include <gtk/gtk.h>
#endif
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

const char* const kNoUnitStateText = "   State of selected Qel   ";

namespace
{

const wxColour kCanvasColour(101, 148, 201);
// Within this many pixels of a visible edge, a drag scrolls.
const int kAutoScrollMargin = 10;
// Margin around each unit in the graph extent.
const int kExtentMargin = 50;

int Trunc(float value)
{
    return static_cast<int>(value);
}

// The canvas that wrote the state text last: the main frame's status bar is
// shared by every document window.
const Canvas* g_stateTextWriter = nullptr;

}  // namespace

wxBEGIN_EVENT_TABLE(Canvas, wxScrolledWindow)
    EVT_ERASE_BACKGROUND(Canvas::OnEraseBackground)
    EVT_MOUSE_EVENTS(Canvas::OnMouseEvent)
    EVT_KEY_DOWN(Canvas::OnKeyDown)
    EVT_KEY_UP(Canvas::OnKeyUp)
    EVT_MENU(ID_RENAME_QEL, Canvas::OnRenameQel)
    EVT_MENU(ID_QEL_PROPERTY_PAGE, Canvas::OnQelPropertyPage)
    EVT_MENU(ID_QEL_PROPERTIES, Canvas::OnQelProperties)
    EVT_MENU(ID_START_SELECTED, Canvas::OnStartSelected)
    EVT_MENU(ID_STOP_SELECTED, Canvas::OnStopSelected)
    EVT_MENU(ID_PAUSE_SELECTED, Canvas::OnPauseSelected)
    EVT_TIMER(wxID_ANY, Canvas::OnTimer)
wxEND_EVENT_TABLE()

Canvas::Canvas(DrawingView* view, wxWindow* parent, const wxPoint& pos, const wxSize& size, long)
    : m_view(view),
      m_frame(parent),
      m_interaction(*this),
      m_zoom(1.0f),
      m_printScale(1.0f),
      m_drawSize(0, 0),
      m_scrollUnit(0, 0),
      m_viewStart(0, 0),
      m_scrollOffset(0, 0),
      m_painting(false),
      m_afterPaintPosted(false),
      m_connectLinksPending(false),
      m_observerContext(nullptr),
      m_notificationHold(0)
{
    // The paint covers every pixel itself: the system never erases first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, pos, size, wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, "panel");
#if defined(__WXGTK3__)
    // Overlay scroll bars fade in and out after every scroll, and each step
    // of the fade repaints the whole canvas under them: tens of paints of
    // the graph for one scroll. Classic scroll bars are drawn beside it.
    if (GTK_IS_SCROLLED_WINDOW(m_widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_widget), FALSE);
#endif
    m_crossCursor.reset(new wxCursor(wxCURSOR_CROSS));
    m_arrowCursor.reset(new wxCursor(wxCURSOR_ARROW));
    m_magnifierCursor.reset(new wxCursor(wxCURSOR_MAGNIFIER));
    SetMaxSize(wxSize(100, 100));
    SetBackgroundColour(kCanvasColour);
    m_timer.reset(new wxTimer(this, wxID_ANY));
    if (g_showAllTxRx)
        m_timer->Start(kTxRxTimerPeriod, wxTIMER_CONTINUOUS);
    Bind(EVT_ENGINE_NOTIFICATION, &Canvas::OnEngineNotification, this);
    m_observerContext = CanvasRelay::Open(this);
}

Canvas::~Canvas()
{
    // First: from here on no engine thread can queue anything to this
    // window (what is queued already goes with it). The cursors and the
    // timer go with their fields.
    CanvasRelay::Disown(m_observerContext);
    if (g_stateTextWriter == this)
        g_stateTextWriter = nullptr;
}

DrawingDocument* Canvas::GetDocument() const
{
    return m_view != nullptr ? m_view->GetDrawingDocument() : nullptr;
}

// ---------------------------------------------------------------- painting

void Canvas::OnEraseBackground(wxEraseEvent&)
{
}

void Canvas::ReadScrollState()
{
    GetViewStart(&m_viewStart.x, &m_viewStart.y);
    GetScrollPixelsPerUnit(&m_scrollUnit.x, &m_scrollUnit.y);
}

void Canvas::Update()
{
    if (m_paintedOnce)
        wxScrolledWindow::Update();
}

void Canvas::OnDraw(wxDC& dc)
{
    // Only a paint event's DC says the toolkit painted the window (tests
    // and the printout call this with DCs of their own).
    if (dynamic_cast<wxPaintDC*>(&dc) != nullptr)
        m_paintedOnce = true;
    SetBackgroundColour(kCanvasColour);
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr)
        return;
    KvLock docLock(doc->GetLock());
    m_printScale = 1.0f;
    ReadScrollState();
    m_scrollOffset = wxPoint(m_scrollUnit.x * m_viewStart.x, m_scrollUnit.y * m_viewStart.y);
    KvLock lock(m_lock);
    m_drawSize = GetClientSize();
    m_painting = true;
    const RepaintPacer::Clock::time_point start = RepaintPacer::Clock::now();
    m_view->OnDraw(&dc);
    m_repaintPacer.Painted(start, RepaintPacer::Clock::now());
    m_painting = false;
    // The state text may need the engine and the pending links may need a
    // dialog: neither belongs inside a paint event.
    ScheduleAfterPaint();
}

void Canvas::ScheduleAfterPaint()
{
    if (m_afterPaintPosted)
        return;
    m_afterPaintPosted = true;
    CallAfter(&Canvas::AfterPaint);
}

void Canvas::AfterPaint()
{
    m_afterPaintPosted = false;
    if (m_view == nullptr)
        return;
    ShowUnitStateText();
    if (m_connectLinksPending)
        ConnectPendingLinks();
}

void Canvas::ShowUnitStateText()
{
    wxString text = kNoUnitStateText;
    if (const QEL_HANDLE current = m_interaction.GetCurrentUnit())
    {
        std::string state;
        GetDocument()->GetUnitStateText(current, state);
        text = WxFromStd(state);
    }
    WriteStateText(text);
}

void Canvas::WriteStateText(const wxString& text)
{
    ShowStateText(m_frame, text);
    m_stateText = text;
    g_stateTextWriter = this;
}

void Canvas::ClearStateText()
{
    if (g_stateTextWriter != this)
        return;
    g_stateTextWriter = nullptr;
    // Only while it still shows what this canvas wrote: another window's
    // text, or a menu's help, stays.
    wxStatusBar* bar = StateTextBar(m_frame);
    if (bar != nullptr && bar->GetStatusText(0) == m_stateText)
        bar->SetStatusText(wxEmptyString, 0);
}

void Canvas::ConnectPendingLinks()
{
    DrawingDocument* doc = GetDocument();
    HoldNotifications();
    KvLock docLock(doc->GetLock());
    KvLock lock(m_lock);
    // Cleared first: a dialog opened below runs an event loop that may
    // paint again, and that paint must not start the connection again.
    m_connectLinksPending = false;
    CNodeManager::Instance()->RelinkAll();
    for (CQelLine* link : doc->GetLinks())
    {
        const QEL_MEDIA_TYPE& type = link->GetMediaType();
        doc->ConnectLink(link, type.mainType != 0 || type.subType != 0 ? &type : nullptr);
    }
    Refresh();
    ReleaseNotifications();
}

wxStatusBar* StateTextBar(wxWindow* frame)
{
    for (wxWindow* window = frame; window != nullptr; window = window->GetParent())
    {
        wxFrame* candidate = dynamic_cast<wxFrame*>(window);
        if (wxStatusBar* bar = candidate != nullptr ? candidate->GetStatusBar() : nullptr)
            return bar;
    }
    return nullptr;
}

void ShowStateText(wxWindow* frame, const wxString& text)
{
    wxStatusBar* bar = StateTextBar(frame);
    if (bar != nullptr && bar->GetStatusText(0) != text)
        bar->SetStatusText(text, 0);
}

// ---------------------------------------------------------------- zoom

void Canvas::ResizeAndRedraw()
{
    SetVirtualSize(Trunc(m_zoom * GRAPH_AREA_WIDTH), Trunc(m_zoom * GRAPH_AREA_HEIGHT));
    Refresh();
    Update();
    ClearBackground();
    Refresh();
    Update();
}

void Canvas::ZoomInAt(wxPoint point)
{
    if (m_view == nullptr)
        return;
    if (m_zoom < 2.0f)
        m_zoom *= 2.0f;
    ResizeAndRedraw();
    ScrollToCenter(point);
}

void Canvas::OnZoomIn(wxCommandEvent& event)
{
    m_interaction.ArmZoomIn();
    SetCursor(*m_magnifierCursor);
    event.Skip();
}

void Canvas::OnZoomOut(wxCommandEvent& event)
{
    if (m_view != nullptr && m_zoom > 0.25f)
    {
        wxPoint center(0, 0);
        GetVisibleCenter(center);
        m_zoom /= 2.0f;
        ResizeAndRedraw();
        ScrollToCenter(center);
    }
    event.Skip();
}

wxSize Canvas::GetVisibleGraphSize() const
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    return wxSize(Trunc(w / m_zoom), Trunc(h / m_zoom));
}

void Canvas::GetVisibleCenter(wxPoint& center)
{
    if (m_view == nullptr)
        return;
    const wxSize visible = GetVisibleGraphSize();
    ReadScrollState();
    center.x = Trunc(m_scrollUnit.x * m_viewStart.x / m_zoom + visible.x / 2);
    center.y = Trunc(m_scrollUnit.y * m_viewStart.y / m_zoom + visible.y / 2);
}

void Canvas::ScrollToCenter(wxPoint point)
{
    if (m_view == nullptr)
        return;
    const wxSize visible = GetVisibleGraphSize();
    GetScrollPixelsPerUnit(&m_scrollUnit.x, &m_scrollUnit.y);
    if (m_scrollUnit.x <= 0 || m_scrollUnit.y <= 0)
        return;
    Scroll(Trunc((point.x - visible.x / 2) / (m_scrollUnit.x / m_zoom)),
           Trunc((point.y - visible.y / 2) / (m_scrollUnit.y / m_zoom)));
}

void Canvas::AutoScroll(wxPoint point)
{
    if (m_view == nullptr)
        return;
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    const float px = point.x * m_zoom;
    const float py = point.y * m_zoom;
    // Both axes are decided from the view start read here, then scrolled
    // together, so a horizontal and a vertical step both take effect.
    int nx = vx, ny = vy;
    if (px > m_scrollUnit.x * vx + w - kAutoScrollMargin)
        nx = vx + 1;
    if (px < m_scrollUnit.x * vx + kAutoScrollMargin)
        nx = vx - 1;
    if (py > m_scrollUnit.y * vy + h - kAutoScrollMargin)
        ny = vy + 1;
    if (py < m_scrollUnit.y * vy + kAutoScrollMargin)
        ny = vy - 1;
    if (nx != vx || ny != vy)
        Scroll(nx, ny);
}

wxPoint Canvas::GetGraphExtent()
{
    wxRect extent(0, 0, 0, 0);
    DrawingDocument* doc = GetDocument();
    if (doc != nullptr)
    {
        for (const auto& entry : doc->GetUnits())
        {
            wxRect bounds = entry.second->GetBoundingRect();
            bounds.Inflate(kExtentMargin);
            extent = extent.IsEmpty() ? bounds : extent.Union(bounds);
        }
    }
    return wxPoint(Trunc((extent.x + extent.width - 1) * m_zoom), Trunc((extent.y + extent.height - 1) * m_zoom));
}

// ---------------------------------------------------------------- references

void Canvas::ForgetAllReferences()
{
    m_interaction.ForgetAll();
}

void Canvas::MarkConnectLinksPending()
{
    KvLock lock(m_lock);
    m_connectLinksPending = true;
}


// ---------------------------------------------------------------- drop target

CanvasDropTarget::CanvasDropTarget(Canvas* canvas) : m_canvas(canvas)
{
}

bool CanvasDropTarget::OnDropText(wxCoord x, wxCoord y, const wxString& text)
{
    Canvas* canvas = m_canvas.get();
    return canvas != nullptr && canvas->OnDropText(x, y, text);
}
