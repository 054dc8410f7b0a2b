// Printing of a canvas: the printout that cuts the graph's extent into a
// grid of pages and has the canvas draw each page, and the preview window
// that goes away with the canvas it shows.
#ifndef KELVANOR_CANVAS_CPRINTOUT_H
#define KELVANOR_CANVAS_CPRINTOUT_H

#include "Canvas.h"

#include <cstdint>
#include <wx/print.h>
#include <wx/weakref.h>

class wxWindowDestroyEvent;

// The page grid of a graph extent on pages of a given size. Pure arithmetic,
// in single precision as the printout keeps it.
struct PageGrid
{
    float resolutionRatio = 1.0f;  // printer ÷ screen pixels per inch (x)
    uint16_t columns = 1;
    uint16_t rows = 1;
    wxSize previewPageSize;  // the page in screen pixels
    wxSize printPageSize;    // the page in printer pixels

    // `extent`: right and bottom edge of the graph in screen pixels.
    // Resolutions or a page size of zero (the framework asks before it has
    // a device) give one page.
    static PageGrid Compute(wxPoint extent, int screenPpiX, int printerPpiX, wxSize pagePixels);

    int GetPageCount() const;
};

class CPrintout : public wxPrintout
{
public:
    // A null title gives the empty title, the print job's name.
    CPrintout(Canvas* canvas, const char* title);

    bool OnBeginDocument(int startPage, int endPage) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;

    // Draws one page whose top left is `offset`, in device pixels of the
    // current device context.
    void DrawPage(wxPoint offset, int page);

    // Where a page's heading is written, in logical units of the current
    // device context: the top left of the page setup's margins (of the
    // printable area without a page setup).
    wxPoint GetHeadingPosition() const;

    // Device-pixel offset of a page: pages run along a row first, then
    // down; a preview measures pages in screen pixels, printing in printer
    // pixels.
    wxPoint GetPageOffset(int page) const;

    // Null once the canvas has gone.
    Canvas* GetCanvas() const { return m_canvas.get(); }
    float GetScale() const { return m_scale; }
    float GetResolutionRatio() const { return m_resolutionRatio; }
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    wxSize GetPreviewPageSize() const { return m_previewPageSize; }
    wxSize GetPrintPageSize() const { return m_printPageSize; }

private:
    // Forgets the canvas by itself when the canvas is destroyed, so a
    // printout that outlives its window never reaches it.
    wxWeakRef<Canvas> m_canvas;
    float m_scale;
    float m_resolutionRatio;
    uint16_t m_rows;
    uint16_t m_columns;
    wxSize m_previewPageSize;
    wxSize m_printPageSize;
};

// The preview window of one canvas. It closes itself when that canvas is
// destroyed: a preview left open would show, and could print, a graph that
// no longer exists.
class CPreviewFrame : public wxPreviewFrame
{
public:
    CPreviewFrame(wxPrintPreviewBase* preview, Canvas* canvas, wxWindow* parent, const wxString& title,
                  const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    wxPrintPreviewBase* GetPrintPreview() const { return m_printPreview; }

private:
    void OnCanvasDestroy(wxWindowDestroyEvent& event);

    // Compared only, never used: the identity of the canvas shown.
    const wxWindow* m_canvasWindow;
};

#endif
