// One link of a document: a polyline of six nodes (start end, four bends, far
// end) with three segment handles. Its ends attach to pin nodes through the
// registry; the document connects its pins in the engine.
#ifndef KELVANOR_GRAPH_CQELLINE_H
#define KELVANOR_GRAPH_CQELLINE_H

#include "CDrawObject.h"

#include "../engine/kvr.h"

#include <vector>
#include <wx/colour.h>

class CNode;
class CAdjustNode;
class wxOutputStream;
class wxPen;

class CQelLine : public CDrawObject
{
private:
    // The smallest rectangle holding every node, kept until a node moves.
    // First, so that a hit test rejecting the link reads one cache line.
    wxRect m_nodeBox;
    bool m_nodeBoxValid = false;
    // While Route runs, node moves are told once, at its end.
    bool m_routing = false;

public:
    enum { NODE_COUNT = 6, HANDLE_COUNT = 3 };

    // New link from two nodes already marked as link ends. `owner` is the
    // document's engine handle, given to every node of the link.
    CQelLine(CNode* start, CNode* end, const void* owner = nullptr);
    // Loaded link from an array of `count` entries (absent entries null).
    CQelLine(CNode** nodes, uint8_t count, const void* owner = nullptr);
    ~CQelLine() override;

    void AddNode(CNode* node, bool registerNode);
    void InsertMidNode();

    IQelPin* GetFirstPin();
    IQelPin* GetLastPin();

    bool HitTest(wxPoint point);
    bool HitTestNode(wxPoint point, CNode** node);
    void DetachNode(CNode* node);

    void SetSelected(bool selected) override;
    void SetReroute(bool reroute) override;
    void MoveBy(int32_t dx, int32_t dy) override;
    wxRect GetBoundingRect() override;
    bool Intersects(const wxRect& rect) override;
    void Draw(wxDC& dc) override;
    void DrawSelection(wxDC& dc) override;
    // Draws each link as Draw does, in order. Below one pixel per unit, on a
    // DC with a graphics context, the lines of consecutive unselected links
    // of one pen are stroked together, one stroke for the run; at one pixel
    // per unit each segment is stroked by itself, as Draw strokes it.
    static void DrawAll(wxDC& dc, const std::vector<CQelLine*>& links);

    void Route();
    void CenterHandles(CNode* node);
    // The pen Draw draws the line with (a stock pen: white between two
    // pins on the canvas colour, else black).
    const wxPen& LinePen();

    void WriteNodes(wxOutputStream& stream);

    // Accessors for the document, the canvas and tests.
    const std::vector<CNode*>& GetNodes() const { return m_nodes; }
    CNode* GetNode(size_t index) const { return m_nodes[index]; }
    CAdjustNode* GetHandle(int index) const { return m_handles[index - 1]; }  // 1..3
    bool IsSelected() const { return m_selected; }
    bool IsConnected() const { return m_connected; }
    void SetConnected(bool connected) { m_connected = connected; }
    bool GetReroute() const { return m_reroute; }
    const void* GetOwner() const { return m_owner; }
    const wxColour& GetEndColour() const { return m_endColour; }
    const wxColour& GetHandleColour() const { return m_handleColour; }
    // The media type the document stored for this link, (0, 0) when none.
    const QEL_MEDIA_TYPE& GetMediaType() const { return m_mediaType; }
    void SetMediaType(const QEL_MEDIA_TYPE& type) { m_mediaType = type; }

private:
    std::vector<CNode*> m_nodes;
    bool m_selected;
    wxColour m_endColour;
    wxColour m_handleColour;
    bool m_connected;
    CAdjustNode* m_handles[HANDLE_COUNT];
    QEL_MEDIA_TYPE m_mediaType;
    bool m_reroute;

    friend class CNode;
    struct Blank
    {
    };
    // The fields of a link with no nodes yet; both constructors start here.
    CQelLine(Blank, const void* owner, bool reroute);

    // One of the link's points moved: the node box is computed again.
    void OnNodeMoved()
    {
        m_nodeBoxValid = false;
        if (!m_routing)
            DrawingChanged();
    }
    // Places the bends and handles; Route tells of a change only when a
    // node actually moved (a link marked for re-routing is routed at every
    // draw, mostly to where it is).
    void PlaceRoute();

    enum RouteKind
    {
        ROUTE_NONE,        // both ends at inputs: nothing moves
        ROUTE_DIRECT,      // three segments, handle 2 shown
        ROUTE_BENDS_ONLY,  // three segments, no handle shown
        ROUTE_DETOUR       // five segments with stubs, all handles shown
    };
    struct RouteChoice
    {
        RouteKind kind;
        int startStub;
        int endStub;
    };

    bool IsCoarse(wxDC& dc) const;
    // From `next` on, the run of unselected links of one pen, at one pixel
    // per unit on a cairo context, stroked as their DrawLine calls would
    // stroke them; the index past the run (`next` itself: none drawn).
    static size_t StrokeSegmentRun(wxDC& dc, const std::vector<CQelLine*>& links, size_t next);

    void CreateHandles();
    void AddPlainNode(wxPoint position);
    // The smallest rectangle holding every node (for quick rejection); kept
    // until a node moves, so that a rejection reads only the link itself.
    const wxRect& GetNodeBox();
    RouteChoice ChooseRoute();
    void HideHandles();
    // Puts handle 1..3 on the point and shows it; a negative axis keeps it.
    void PlaceHandle(int index, wxPoint position, int axis);

    const void* m_owner;
};

#endif
