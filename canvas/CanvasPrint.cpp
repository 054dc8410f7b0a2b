// The canvas drawing onto a printer's or a preview's device context.
#include "Canvas.h"

#include "DrawingView.h"

#include "graph/DrawingDocument.h"
#include "graph/GraphArea.h"

#include <wx/dc.h>

void Canvas::DrawForPrint(wxDC& dc, wxPoint offset, float scale)
{
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetBackground(*wxWHITE_BRUSH);
    DrawingDocument* doc = m_view != nullptr ? GetDocument() : nullptr;
    if (doc == nullptr)
        return;

    KvLock docLock(doc->GetLock());
    m_printScale = scale;
    m_scrollOffset = offset;
    GetScrollPixelsPerUnit(&m_scrollUnit.x, &m_scrollUnit.y);
    KvLock lock(m_lock);
    // The state text may need the engine, and a failure box there must not
    // open inside the preview's paint. Pending calls go with the canvas.
    CallAfter([this]() {
        if (m_view != nullptr)
            ShowUnitStateText();
    });
    m_drawSize = wxSize(GRAPH_AREA_WIDTH, GRAPH_AREA_HEIGHT);
    const float userScale = m_zoom * m_printScale;
    dc.SetUserScale(userScale, userScale);

    // The screen's walk without the screen's extras: no background, no
    // second drawing of the last selected object, no rubber band.
    GraphDrawing paper;
    paper.scale = userScale;
    paper.onPaper = true;
    paper.hoverPin = GetHoverPin();
    m_view->DrawGraph(dc, paper);
}
