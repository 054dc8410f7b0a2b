// The view of one document: its child frame and the canvas inside it. It
// builds both when the framework creates it, tears the document's graph
// down when it closes, and draws the graph, double-buffered, whenever the
// canvas paints.
#ifndef KELVANOR_CANVAS_DRAWINGVIEW_H
#define KELVANOR_CANVAS_DRAWINGVIEW_H

#include "graph/IDocumentHost.h"

#include <memory>
#include <optional>
#include <vector>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/docmdi.h>
#include <wx/docview.h>

class Canvas;
class CDrawObject;
class CNode;
class CQel;
class CQelLine;
class DrawingDocument;
class PaintExtents;
class PaintIndex;
class UnitSprites;
class LinkMasks;

// What one drawing of the graph includes. The screen and the paper walk the
// same objects in the same order and differ only in these.
struct GraphDrawing
{
    // Only the objects that can reach this area, found through the paint
    // index; every object when none.
    std::optional<wxRect> visible;
    // Pixels per graph unit the drawing is made at.
    float scale = 1.0f;
    // The screen's drawing area in pixels and the pixel offset of its
    // top-left corner within the zoomed graph; the buffer below scale 1
    // covers exactly this area.
    wxSize drawSize;
    wxPoint scrollOffset;
    // What the screen's buffer is filled with before the graph.
    wxColour background;
    // The pin node drawn highlighted, or null.
    CNode* hoverPin = nullptr;
    // Drawn a second time, over the units: the last selected object.
    CDrawObject* onTop = nullptr;
    // Drawn last, when set: the graph area the rubber band covers.
    std::optional<wxRect> rubberBand;
    // White paper: what the screen draws light on the canvas colour is
    // drawn black, and the pin under the pointer draws as any other.
    bool onPaper = false;
};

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
    // ---- what the document announces before it deletes objects
    void OnUnitRemoving(CQel& unit) override;
    void OnLinkRemoving(CQelLine& link) override;
    void OnAllRemoving() override;
    void OnPinNodeRemoving(CQel& unit, CNode& pin) override;

    void OnCutLastSegment(wxCommandEvent& event);
    void OnMoveChildFrame(wxCommandEvent& event);
    void OnResizeChildFrame(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);

    // The one walk of the document's objects, for the screen (from the
    // off-screen buffer) and for the printer: links in list order, units
    // in ascending handle order, the object on top again, the links'
    // marks, the rubber band. Ends with the null pen and brush.
    void DrawGraph(wxDC& dc, const GraphDrawing& what);

    DrawingDocument* GetDrawingDocument() const;
    Canvas* GetCanvas() const { return m_canvas; }
    wxDocMDIChildFrame* GetChildFrame() const { return m_childFrame; }

private:
    // What the screen paint draws, read from the canvas once per paint.
    GraphDrawing ScreenDrawing() const;
    // From zoom 1 up, the visible part is drawn at one pixel per graph
    // unit and the buffer enlarged onto the paint DC; below it, the graph
    // is drawn at the scale into a buffer of the drawing area's size.
    void DrawAtOnePixelPerUnit(wxDC& dc, const GraphDrawing& screen);
    void DrawScaledDown(wxDC& dc, const GraphDrawing& screen);
    void FillBackground(wxDC& memory, const wxRect& area, const wxColour& colour);
    // The objects one drawing walks, into m_shownUnits and m_shownLinks.
    void CollectShown(DrawingDocument& doc, const GraphDrawing& what);
    // Takes the objects added or changed since the last paint into the
    // paint index, laying out every unit still to be laid out.
    void UpdatePaintIndex(DrawingDocument& doc, const GraphDrawing& what);
    void DrawRubberBand(wxDC& dc, const wxRect& band);

    // The screen paint's caches, made at the first paint that needs them.
    // The off-screen drawing's measuring of objects.
    PaintExtents& GetPaintExtents();
    // Where the objects of the document draw.
    PaintIndex& GetPaintIndex();
    // What the units drew below scale 1.
    UnitSprites& GetUnitSprites();
    // What the links' polylines cover below scale 1, by shape.
    LinkMasks& GetLinkMasks();
    // A bitmap of exactly `size`, never more than the drawing area, kept
    // from one paint to the next while the size stays.
    wxBitmap& GetPaintBuffer(const wxSize& size);

    wxDocMDIChildFrame* m_childFrame;
    Canvas* m_canvas;
    // The units and links one paint draws (kept to reuse their storage).
    std::vector<CQel*> m_shownUnits;
    std::vector<CQelLine*> m_shownLinks;
    std::vector<CQelLine*> m_unmaskedLinks;
    std::unique_ptr<PaintExtents> m_paintExtents;
    // After the extents: it measures through them.
    std::unique_ptr<PaintIndex> m_paintIndex;
    std::unique_ptr<UnitSprites> m_unitSprites;
    std::unique_ptr<LinkMasks> m_linkMasks;
    wxBitmap m_paintBuffer;

    wxDECLARE_EVENT_TABLE();
};

#endif
