#include "DrawingView.h"

#include "Canvas.h"
#include "ICanvasHost.h"
#include "Ids.h"
#include "LinkMasks.h"
#include "PaintGeometry.h"
#include "PaintIndex.h"
#include "SurfaceBlit.h"
#include "UnitSprites.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelColor.h"
#include "graph/CQelLine.h"
#include "graph/DrawingCommand.h"
#include "graph/DrawingDocument.h"

#include <algorithm>
#include <optional>
#include <wx/app.h>
#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

wxIMPLEMENT_DYNAMIC_CLASS(DrawingView, wxView);

wxBEGIN_EVENT_TABLE(DrawingView, wxView)
    EVT_MENU(ID_CUT_LAST_SEGMENT, DrawingView::OnCutLastSegment)
    EVT_MENU(ID_MOVE_CHILD_FRAME, DrawingView::OnMoveChildFrame)
    EVT_MENU(ID_RESIZE_CHILD_FRAME, DrawingView::OnResizeChildFrame)
    EVT_SIZE(DrawingView::OnSize)
    EVT_MOVE(DrawingView::OnMove)
wxEND_EVENT_TABLE()

namespace
{

const wxColour kRubberBandColour(0, 255, 0);

// While one lives, the pin it was given draws as if the pointer were not on
// it.
class HoverHidden
{
public:
    explicit HoverHidden(CNode* pin) : m_pin(pin != nullptr && pin->IsHighlighted() ? pin : nullptr)
    {
        if (m_pin != nullptr)
            m_pin->SetHighlight(false);
    }
    ~HoverHidden()
    {
        if (m_pin != nullptr)
            m_pin->SetHighlight(true);
    }
    HoverHidden(const HoverHidden&) = delete;
    HoverHidden& operator=(const HoverHidden&) = delete;

private:
    CNode* m_pin;
};

}  // namespace

DrawingView::DrawingView() : m_childFrame(nullptr), m_canvas(nullptr)
{
}

DrawingView::~DrawingView()
{
}

DrawingDocument* DrawingView::GetDrawingDocument() const
{
    return dynamic_cast<DrawingDocument*>(GetDocument());
}

bool DrawingView::OnCreate(wxDocument* doc, long)
{
    // The application's child frame, then the main frame's canvas in it.
    ICanvasHost* host = GetCanvasHost();
    if (host == nullptr)
        return false;
    m_childFrame = host->CreateChildFrame(doc, this, true);
    if (m_childFrame == nullptr)
        return false;
    m_canvas = host->CreateCanvas(this, m_childFrame);
    m_canvas->SetMaxSize(wxSize(100, 100));
    m_canvas->WriteStateText(kNoUnitStateText);
    m_childFrame->Show(true);
    Activate(true);
    // Text dropped anywhere on the child frame reaches the canvas.
    m_childFrame->SetDropTarget(m_canvas != nullptr ? new CanvasDropTarget(m_canvas) : nullptr);
    return true;
}

void DrawingView::OnUpdate(wxView*, wxObject*)
{
    if (m_canvas == nullptr)
        return;
    m_canvas->Update();
    m_canvas->Refresh();
}

bool DrawingView::OnClose(bool deleteWindow)
{
    wxDocument* doc = GetDocument();
    if (doc != nullptr && !doc->Close())
        return false;

    // The document tells the canvas before it deletes the objects: a
    // failure box below runs an event loop that may paint.
    if (DrawingDocument* drawing = GetDrawingDocument())
        drawing->DeleteAllUnits();

    Canvas* canvas = m_canvas;
    if (canvas != nullptr)
    {
        // The main frame's status bar outlives the window.
        canvas->ClearStateText();
        canvas->ClearBackground();
        canvas->DetachView();
        m_canvas = nullptr;
    }
    if (m_childFrame != nullptr)
    {
        // Only a window that stays shows the title: a new tab label costs
        // milliseconds on a window about to go.
        if (!deleteWindow)
            m_childFrame->SetTitle(wxTheApp->GetAppName());
        // Deletes the drop target; the canvas goes with it.
        m_childFrame->SetDropTarget(nullptr);
    }
    if (canvas != nullptr)
        canvas->Destroy();

    SetFrame(nullptr);
    Activate(false);
    if (deleteWindow && m_childFrame != nullptr)
    {
        m_childFrame->Destroy();
        m_childFrame = nullptr;
    }
    return true;
}

// ---------------------------------------------------------------- drawing

void DrawingView::OnDraw(wxDC* pdc)
{
    if (pdc == nullptr || m_canvas == nullptr)
        return;
    wxDC& dc = *pdc;
    const GraphDrawing screen = ScreenDrawing();
    if (screen.visible->IsEmpty())
    {
        // Nothing shows, but the units are still laid out: the links
        // connected after this paint attach to their pins.
        if (DrawingDocument* doc = GetDrawingDocument())
            UpdatePaintIndex(*doc, screen);
        return;
    }
    if (screen.scale < 1.0f)
        DrawScaledDown(dc, screen);
    else
        DrawAtOnePixelPerUnit(dc, screen);
    dc.DestroyClippingRegion();
}

GraphDrawing DrawingView::ScreenDrawing() const
{
    GraphDrawing screen;
    screen.drawSize = m_canvas->GetDrawSize();
    screen.scrollOffset = m_canvas->GetScrollOffset();
    const PaintGeometry geometry =
        ComputePaintGeometry(m_canvas->GetZoom(), m_canvas->GetPrintScale(), screen.drawSize, screen.scrollOffset);
    screen.visible = geometry.visible;
    screen.scale = geometry.scale;
    screen.background = m_canvas->GetBackgroundColour();
    screen.hoverPin = m_canvas->GetHoverPin();
    screen.onTop = m_canvas->GetSelection().Last();
    screen.rubberBand = m_canvas->GetRubberBand();
    return screen;
}

void DrawingView::DrawAtOnePixelPerUnit(wxDC& dc, const GraphDrawing& screen)
{
    const wxRect& visible = *screen.visible;
    dc.SetUserScale(screen.scale, screen.scale);

    // One pixel per graph unit: graph point (x, y) lands on buffer pixel
    // (x - x0, y - y0), so the buffer holds exactly the visible part.
    wxBitmap& buffer = GetPaintBuffer(visible.GetSize());
    wxMemoryDC memory(buffer);
    memory.SetDeviceOrigin(-visible.x, -visible.y);
    FillBackground(memory, visible, screen.background);
    DrawGraph(memory, screen);
    memory.SelectObject(wxNullBitmap);
    dc.DrawBitmap(buffer, visible.x, visible.y, false);
}

void DrawingView::DrawScaledDown(wxDC& dc, const GraphDrawing& screen)
{
    // Below one pixel per graph unit the graph is drawn at the scale into a
    // buffer of the drawing area's own size, whose pixel (0, 0) is the
    // area's top-left pixel, and copied pixel for pixel.
    const wxSize size = screen.drawSize;
    const wxPoint offset = screen.scrollOffset;
    wxBitmap& buffer = GetPaintBuffer(size);
    wxMemoryDC memory(buffer);
    FillBackground(memory, wxRect(wxPoint(0, 0), size), screen.background);
    memory.SetUserScale(screen.scale, screen.scale);
    memory.SetDeviceOrigin(-offset.x, -offset.y);
    DrawGraph(memory, screen);
    memory.SelectObject(wxNullBitmap);
    dc.SetUserScale(1.0, 1.0);
    dc.DrawBitmap(buffer, offset.x, offset.y, false);
}

void DrawingView::FillBackground(wxDC& memory, const wxRect& area, const wxColour& colour)
{
    memory.SetPen(*wxTRANSPARENT_PEN);
    memory.SetBrush(*wxTheBrushList->FindOrCreateBrush(colour, wxBRUSHSTYLE_SOLID));
    memory.DrawRectangle(area);
}

void DrawingView::DrawGraph(wxDC& dc, const GraphDrawing& what)
{
    DrawingDocument* doc = GetDrawingDocument();
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(*wxBLACK_PEN);
    CollectShown(*doc, what);
    // On screen, units are copied from what they drew before, where that
    // still holds. From scale 1 up the graph is drawn at scale 1 and the
    // buffer is scaled.
    UnitSprites* sprites = nullptr;
    if (what.visible && !what.onPaper)
    {
        sprites = &GetUnitSprites();
        sprites->BeginPaint(std::min(what.scale, 1.0f), GetPaintExtents().GetFontGeneration());
    }
    PaintExtents* extents = sprites != nullptr ? &GetPaintExtents() : nullptr;
    std::optional<SurfaceBlit> blit;
    if (sprites != nullptr)
        blit.emplace(dc);
    SurfaceBlit* pixels = blit ? &*blit : nullptr;
    auto drawUnit = [&dc, extents, sprites, pixels](CQel& unit) {
        if (sprites == nullptr || !sprites->Draw(dc, unit, *extents, pixels))
            unit.Draw(dc);
    };
    // Paper is white: what the screen draws light on the canvas colour is
    // drawn black on it. The pin under the pointer shows its label and
    // counter to the person at the screen only.
    std::optional<CQelColor::PaperDrawing> paper;
    std::optional<HoverHidden> hoverHidden;
    if (what.onPaper)
    {
        paper.emplace();
        hoverHidden.emplace(what.hoverPin);
    }

    // A window's device strokes runs of plain links as one path; on paper
    // each link draws by itself. Below scale 1 the screen paints links from
    // what their shapes cover, and strokes only the rest.
    if (what.onPaper)
    {
        for (CQelLine* link : m_shownLinks)
            link->Draw(dc);
    }
    else if (pixels != nullptr && pixels->IsOk() && what.scale < 1.0f)
    {
        LinkMasks& masks = GetLinkMasks();
        masks.BeginPaint(what.scale);
        // In list order: the links stroked meanwhile are stroked before a
        // link painted after them.
        m_unmaskedLinks.clear();
        for (CQelLine* link : m_shownLinks)
        {
            std::shared_ptr<const LinkMasks::Mask> mask = masks.Find(dc, *pixels, *link);
            if (mask == nullptr)
            {
                m_unmaskedLinks.push_back(link);
                continue;
            }
            if (!m_unmaskedLinks.empty())
            {
                CQelLine::DrawAll(dc, m_unmaskedLinks);
                m_unmaskedLinks.clear();
            }
            masks.Paint(dc, *pixels, *link, *mask);
        }
        CQelLine::DrawAll(dc, m_unmaskedLinks);
        m_unmaskedLinks.clear();
    }
    else
    {
        CQelLine::DrawAll(dc, m_shownLinks);
    }
    for (CQel* unit : m_shownUnits)
        drawUnit(*unit);
    if (what.onTop != nullptr &&
        (!what.visible || GetPaintExtents().ObjectExtent(*what.onTop).Intersects(*what.visible)))
    {
        if (CQel* unit = dynamic_cast<CQel*>(what.onTop))
            drawUnit(*unit);
        else
            what.onTop->Draw(dc);
    }
    for (CQelLine* link : m_shownLinks)
        link->DrawSelection(dc);
    if (what.rubberBand)
        DrawRubberBand(dc, *what.rubberBand);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
    m_shownLinks.clear();
    m_shownUnits.clear();
}

void DrawingView::CollectShown(DrawingDocument& doc, const GraphDrawing& what)
{
    m_shownLinks.clear();
    m_shownUnits.clear();
    if (!what.visible)
    {
        m_shownLinks.assign(doc.GetLinks().begin(), doc.GetLinks().end());
        for (const auto& entry : doc.GetUnits())
            m_shownUnits.push_back(entry.second);
        return;
    }
    // Only what can reach the visible part is drawn; what is left out would
    // only have drawn outside the buffer.
    UpdatePaintIndex(doc, what);
    GetPaintIndex().Collect(*what.visible, what.hoverPin, m_shownUnits, m_shownLinks);
}

void DrawingView::UpdatePaintIndex(DrawingDocument& doc, const GraphDrawing& what)
{
    GetPaintExtents().BeginPaint(what.hoverPin, what.scale);
    GetPaintIndex().Update(doc);
    // The index reports each change once: the units' kept bitmaps go now,
    // also where this paint shows nothing.
    if (m_unitSprites)
        for (QEL_HANDLE changed : GetPaintIndex().GetChangedUnits())
            m_unitSprites->Forget(changed);
}

PaintExtents& DrawingView::GetPaintExtents()
{
    if (!m_paintExtents)
        m_paintExtents.reset(new PaintExtents);
    return *m_paintExtents;
}

PaintIndex& DrawingView::GetPaintIndex()
{
    if (!m_paintIndex)
        m_paintIndex.reset(new PaintIndex(GetPaintExtents()));
    return *m_paintIndex;
}

UnitSprites& DrawingView::GetUnitSprites()
{
    if (!m_unitSprites)
        m_unitSprites.reset(new UnitSprites);
    return *m_unitSprites;
}

LinkMasks& DrawingView::GetLinkMasks()
{
    if (!m_linkMasks)
        m_linkMasks.reset(new LinkMasks);
    return *m_linkMasks;
}

wxBitmap& DrawingView::GetPaintBuffer(const wxSize& size)
{
    if (!m_paintBuffer.IsOk() || m_paintBuffer.GetSize() != size)
        m_paintBuffer = wxBitmap(size.x, size.y);
    return m_paintBuffer;
}

void DrawingView::DrawRubberBand(wxDC& dc, const wxRect& band)
{
    dc.SetPen(*wxThePenList->FindOrCreatePen(kRubberBandColour, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(band);
}

// ---------------------------------------------------------------- document host

int32_t DrawingView::AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit)
{
    if (m_canvas != nullptr)
        return m_canvas->AttachQelObserver(engine, unit);
    // No window to notify: the unit cannot stay without its observer.
    KVR_RemoveQel(engine, unit);
    GetDrawingDocument()->ShowError("KVR_AttachQelObserverEx failed !!");
    return 0;
}

void DrawingView::MarkConnectLinksPending()
{
    if (m_canvas == nullptr)
        return;
    m_canvas->MarkConnectLinksPending();
}

void DrawingView::RequestRepaint()
{
    if (m_canvas == nullptr)
        return;
    m_canvas->Refresh();
    m_canvas->Update();
}

void DrawingView::OnUnitRemoving(CQel& unit)
{
    if (m_canvas != nullptr)
        m_canvas->ForgetUnit(unit);
}

void DrawingView::OnLinkRemoving(CQelLine& link)
{
    if (m_canvas != nullptr)
        m_canvas->ForgetLink(link);
}

void DrawingView::OnPinNodeRemoving(CQel&, CNode& pin)
{
    if (m_canvas != nullptr)
        m_canvas->ForgetPinNode(pin);
}

void DrawingView::OnAllRemoving()
{
    // Let go of as a whole, in one pass over its entries: left in place,
    // each object deleted after this would take itself out of the grid's
    // cells one by one.
    m_paintIndex.reset();
    if (m_canvas != nullptr)
        m_canvas->ForgetAllReferences();
}

// ---------------------------------------------------------------- commands

void DrawingView::OnCutLastSegment(wxCommandEvent&)
{
    DrawingDocument* doc = GetDrawingDocument();
    if (doc == nullptr || doc->GetCommandProcessor() == nullptr)
        return;
    doc->GetCommandProcessor()->Submit(new DrawingCommand("Cut Last Segment", DRAWING_COMMAND_CUT_SEGMENT, doc));
}

void DrawingView::OnMoveChildFrame(wxCommandEvent&)
{
    if (m_childFrame != nullptr)
        m_childFrame->Move(10, 10);
}

void DrawingView::OnResizeChildFrame(wxCommandEvent&)
{
    if (m_childFrame != nullptr)
        m_childFrame->SetClientSize(100, 100);
}

void DrawingView::OnSize(wxSizeEvent& event)
{
    if (m_canvas != nullptr)
        m_canvas->Refresh();
    event.Skip();
}

void DrawingView::OnMove(wxMoveEvent& event)
{
    event.Skip();
}
