// The view of one document: its child frame and the canvas inside it. It
// builds both when the framework creates it, tears the document's graph
// down when it closes, and draws the graph, double-buffered, whenever the
// canvas paints.
#ifndef KELVANOR_CANVAS_DRAWINGVIEW_H
#define KELVANOR_CANVAS_DRAWINGVIEW_H

#include "graph/IDocumentHost.h"

#include <vector>
#include <wx/docmdi.h>
#include <wx/docview.h>

class Canvas;
class CQel;
class CQelLine;
class DrawingDocument;
class wxMemoryDC;
struct PaintGeometry;

class DrawingView : public wxView, public IDocumentHost
{
    wxDECLARE_DYNAMIC_CLASS(DrawingView);

public:
    DrawingView();
    ~DrawingView() override;

    // Draws with the paint DC that the canvas prepared, while the canvas
    // holds the document's lock and its own. Takes no lock itself.
    void OnDraw(wxDC* dc) override;
    void OnUpdate(wxView* sender, wxObject* hint = nullptr) override;
    bool OnCreate(wxDocument* doc, long flags) override;
    // False, with nothing changed, when the document refuses to close.
    bool OnClose(bool deleteWindow) override;

    // ---- what the document reader asks of the window, through the canvas
    int32_t AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit) override;
    void MarkConnectLinksPending() override;
    void RequestRepaint() override;

    void OnCutLastSegment(wxCommandEvent& event);
    void OnMoveChildFrame(wxCommandEvent& event);
    void OnResizeChildFrame(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);

    DrawingDocument* GetDrawingDocument() const;
    Canvas* GetCanvas() const { return m_canvas; }
    wxDocMDIChildFrame* GetChildFrame() const { return m_childFrame; }

private:
    // From zoom 1 up, the visible part is drawn at one pixel per graph
    // unit and the buffer enlarged onto the paint DC; below it, the graph
    // is drawn at the scale into a buffer of the drawing area's size.
    void DrawAtOnePixelPerUnit(wxDC& dc, const PaintGeometry& geometry);
    void DrawScaledDown(wxDC& dc, const PaintGeometry& geometry);
    // The drawing steps into the off-screen buffer, in their order.
    void FillBackground(wxDC& memory, const wxRect& area);
    void DrawGraph(wxDC& dc, const PaintGeometry& geometry);
    void DrawRubberBand(wxDC& dc);
    void FinishBuffer(wxMemoryDC& memory);

    wxDocMDIChildFrame* m_childFrame;
    Canvas* m_canvas;
    // The units and links one paint draws (kept to reuse their storage).
    std::vector<CQel*> m_shownUnits;
    std::vector<CQelLine*> m_shownLinks;

    wxDECLARE_EVENT_TABLE();
};

#endif
