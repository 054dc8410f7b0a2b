// The canvas drawing onto a printer's or a preview's device context.
#include "Canvas.h"

#include "DrawingView.h"

#include "graph/CQel.h"
#include "graph/CQelColor.h"
#include "graph/CQelLine.h"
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

    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(*wxBLACK_PEN);
    // Paper is white: what the screen draws white on the canvas colour is
    // drawn black on it.
    CQelColor::PaperDrawing paper;
    for (CQelLine* link : doc->GetLinks())
        link->Draw(dc);
    for (const auto& entry : doc->GetUnits())
        entry.second->Draw(dc);
    for (CQelLine* link : doc->GetLinks())
        link->DrawSelection(dc);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}
