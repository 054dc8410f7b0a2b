#include "CPrintout.h"

#include "Canvas.h"
#include "PrintSetup.h"

#include "graph/GraphArea.h"

#include <climits>
#include <cmath>
#include <wx/cmndata.h>
#include <wx/dc.h>

namespace
{

const uint16_t kMaxPageCount = UINT16_MAX;

// Pages needed along one axis: the integer part of extent ÷ page + 1, so an
// extent of exactly n pages takes n + 1. Fewer than one page (an empty or
// negative extent) is one page; a page of no size, or more pages than the
// count can hold, are clamped instead of wrapping around.
uint16_t PagesAlong(int extent, float page)
{
    if (!(page >= 1.0f))
        return 1;
    const float count = extent / page + 1.0f;
    if (!(count >= 1.0f))
        return 1;
    if (count >= kMaxPageCount)
        return kMaxPageCount;
    return static_cast<uint16_t>(count);
}

int TruncToInt(float value)
{
    if (!std::isfinite(value) || value >= static_cast<float>(INT_MAX) || value <= static_cast<float>(INT_MIN))
        return 0;
    return static_cast<int>(value);
}

}  // namespace

// ---------------------------------------------------------------- page grid

PageGrid PageGrid::Compute(wxPoint extent, int screenPpiX, int printerPpiX, wxSize pagePixels)
{
    PageGrid grid;
    if (screenPpiX > 0 && printerPpiX > 0)
        grid.resolutionRatio = static_cast<float>(static_cast<double>(printerPpiX) / screenPpiX);
    grid.printPageSize = pagePixels;
    const float pageWidth = pagePixels.x / grid.resolutionRatio;
    const float pageHeight = pagePixels.y / grid.resolutionRatio;
    grid.columns = PagesAlong(extent.x, pageWidth);
    grid.rows = PagesAlong(extent.y, pageHeight);
    grid.previewPageSize = wxSize(TruncToInt(pageWidth), TruncToInt(pageHeight));
    return grid;
}

int PageGrid::GetPageCount() const
{
    const long long count = static_cast<long long>(rows) * columns;
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// ---------------------------------------------------------------- printout

CPrintout::CPrintout(Canvas* canvas, const char* title)
    : wxPrintout(title != nullptr ? wxString(title) : wxString()),
      m_canvas(canvas),
      m_scale(1.0f),
      m_resolutionRatio(1.0f),
      m_rows(1),
      m_columns(1),
      m_previewPageSize(0, 0),
      m_printPageSize(0, 0)
{
}

bool CPrintout::OnBeginDocument(int startPage, int endPage)
{
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

void CPrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    Canvas* canvas = m_canvas.get();
    const wxPoint extent = canvas != nullptr ? canvas->GetGraphExtent() : wxPoint(0, 0);
    int screenX = 0, screenY = 0, printerX = 0, printerY = 0, width = 0, height = 0;
    GetPPIScreen(&screenX, &screenY);
    GetPPIPrinter(&printerX, &printerY);
    GetPageSizePixels(&width, &height);
    const PageGrid grid = PageGrid::Compute(extent, screenX, printerX, wxSize(width, height));

    m_resolutionRatio = grid.resolutionRatio;
    m_scale = 1.0f;
    m_printPageSize = grid.printPageSize;
    m_columns = grid.columns;
    m_rows = grid.rows;
    m_previewPageSize = grid.previewPageSize;

    *minPage = 1;
    *selPageFrom = 1;
    *maxPage = grid.GetPageCount();
    *selPageTo = grid.GetPageCount();
}

bool CPrintout::HasPage(int page)
{
    // Printing draws at the printer's resolution; a preview draws at the
    // screen's.
    if (!IsPreview())
        m_scale = m_resolutionRatio;
    return page >= 1 && page <= static_cast<long long>(m_rows) * m_columns;
}

wxPoint CPrintout::GetPageOffset(int page) const
{
    const int index = page - 1;
    const int column = index % m_columns;
    const int row = index / m_columns;
    const wxSize size = IsPreview() ? m_previewPageSize : m_printPageSize;
    return wxPoint(column * size.x, row * size.y);
}

bool CPrintout::OnPrintPage(int page)
{
    if (GetDC() == nullptr)
        return false;
    DrawPage(GetPageOffset(page), page);
    return true;
}

void CPrintout::DrawPage(wxPoint offset, int page)
{
    wxDC* dc = GetDC();
    if (dc == nullptr)
        return;
    Canvas* canvas = m_canvas.get();
    const float zoom = canvas != nullptr ? canvas->GetZoom() : 1.0f;
    const float scale = zoom * m_scale;
    const wxPoint origin(TruncToInt(offset.x / scale), TruncToInt(offset.y / scale));
    dc->SetLogicalOrigin(origin.x, origin.y);
    const wxPoint heading = GetHeadingPosition();
    dc->DrawText(wxString::Format("PAGE %d", page), heading.x, heading.y);
    if (g_pageSetupData != nullptr)
        FitThisSizeToPageMargins(wxSize(GRAPH_AREA_WIDTH, GRAPH_AREA_HEIGHT), *g_pageSetupData);
    if (canvas != nullptr)
        canvas->DrawForPrint(*dc, offset, m_scale);
}

wxPoint CPrintout::GetHeadingPosition() const
{
    // A printer cannot print up to the paper's edge, and the page's own
    // top left may be the paper's: the heading starts where the page
    // setup's margins do, which the graph keeps to as well.
    int widthMM = 0, heightMM = 0, widthPixels = 0, heightPixels = 0;
    GetPageSizeMM(&widthMM, &heightMM);
    GetPageSizePixels(&widthPixels, &heightPixels);
    const bool measured = widthMM > 0 && heightMM > 0 && widthPixels > 0 && heightPixels > 0;
    const wxRect area = g_pageSetupData != nullptr && measured ? GetLogicalPageMarginsRect(*g_pageSetupData)
                                                               : GetLogicalPageRect();
    return area.GetTopLeft();
}

// ---------------------------------------------------------------- preview window

CPreviewFrame::CPreviewFrame(wxPrintPreviewBase* preview, Canvas* canvas, wxWindow* parent, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPreviewFrame(preview, parent, title, pos, size, style, name), m_canvasWindow(canvas)
{
    // The binding goes by itself when this frame is destroyed first.
    if (canvas != nullptr)
        canvas->Bind(wxEVT_DESTROY, &CPreviewFrame::OnCanvasDestroy, this);
}

void CPreviewFrame::OnCanvasDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() != m_canvasWindow)
        return;
    m_canvasWindow = nullptr;
    Close(true);
}
