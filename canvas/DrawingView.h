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
class CQelLine;
class DrawingDocument;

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
    // The drawing steps into the off-screen buffer, in their order.
    void DrawGraph(wxDC& dc, const wxRect& visible);
    void DrawRubberBand(wxDC& dc);

    wxDocMDIChildFrame* m_childFrame;
    Canvas* m_canvas;
    // The links one paint draws (kept to reuse its storage).
    std::vector<CQelLine*> m_shownLinks;

    wxDECLARE_EVENT_TABLE();
};

#endif
