// One processing unit of a document's engine as the editor sees it: its
// engine handles, descriptor texts, pins and their nodes, picture, geometry
// and the links attached to its pins.
#ifndef KELVANOR_GRAPH_CQEL_H
#define KELVANOR_GRAPH_CQEL_H

#include "CDrawObject.h"
#include "CQelColor.h"
#include "Lock.h"
#include "PooledContainers.h"

#include "../engine/kvr.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

class CNode;
class CQelPicture;

class CQel : public CQelColor, public CDrawObject
{
    // A link that goes while still listed leaves the link list itself.
    friend class CDrawObject;

public:
    // A unit's own tables, kept in the graph's pooled storage with it.
    typedef blockpool::List<CNode*> PinNodeList;
    typedef blockpool::List<CDrawObject*> LinkList;
    typedef blockpool::Map<IQelPin*, int32_t> PinDirectionMap;
    typedef blockpool::Map<IQelPin*, std::string> PinNameMap;

    CQel(KVR_HANDLE engine, QEL_HANDLE unit, int32_t observerId, std::string path, int32_t x, int32_t y,
         std::string name);
    ~CQel() override;

    // Re-reads the pins; true when one of them is new since the previous
    // re-read, so that links are to be connected again.
    bool UpdatePins();
    void UpdateFrameBitmap();
    void SetName(std::string name);
    std::string GetName();
    std::string GetPath();

    bool AttachLink(IQelPin* pin, CDrawObject* link);
    bool DetachLink(CDrawObject* link, IQelPin* pin);
    CNode* FindPinNode(IQelPin* pin);
    void UpdatePinCounters();
    bool HitTest(wxPoint point);

    void SetSelected(bool selected) override;
    bool Intersects(const wxRect& rect) override;
    void MoveBy(int32_t dx, int32_t dy) override;
    wxRect GetBoundingRect() override;
    void SetReroute(bool reroute) override;
    void Draw(wxDC& dc) override;
    // As Draw, in the engine state given (a failed query: QEL_STATE_ERROR)
    // rather than one asked for.
    void DrawInState(wxDC& dc, int32_t state);
    void DrawSelection(wxDC& dc) override;

    // Lays out with label width 8, without a device context.
    void ComputeLayout();
    // Lays out as the first draw does, with the measured label width, when
    // the layout is not valid; drawing nothing.
    void UpdateLayout();

    // Accessors.
    KVR_HANDLE GetEngine() const { return m_engine; }
    QEL_HANDLE GetUnit() const { return m_unit; }
    int32_t GetObserverId() const { return m_observerId; }
    int32_t GetType() const { return m_type; }
    int32_t GetScope() const { return m_scope; }
    const std::string& GetVersion() const { return m_version; }
    wxPoint GetBodyPosition() const { return m_bodyRect.GetPosition(); }
    const wxRect& GetBodyRect() const { return m_bodyRect; }
    const wxRect& GetTitleRect() const { return m_titleRect; }
    int32_t GetLabelWidth() const { return m_labelWidth; }
    bool IsLayoutValid() const { return m_layoutValid; }
    bool IsSelected() const { return m_selected; }
    const PinNodeList& GetPinNodes() const { return m_pinNodes; }
    const std::vector<IQelPin*>& GetPins() const { return m_pins; }
    const PinDirectionMap& GetPinDirections() const { return m_pinDirections; }
    const PinNameMap& GetPinNames() const { return m_pinNames; }
    uint16_t GetInputCount() const { return m_inputCount; }
    uint16_t GetOutputCount() const { return m_outputCount; }
    const LinkList& GetLinks() const { return m_links; }
    bool HasPicture() const { return m_picture != nullptr; }
    // Shared with every unit that shows the same picture text.
    const std::shared_ptr<const CQelPicture>& GetPicture() const { return m_picture; }
    int32_t GetPictureWidth() const { return m_pictureWidth; }
    int32_t GetPictureHeight() const { return m_pictureHeight; }
    KvMutex& GetLock() { return m_lock; }

private:
    // The layout shared by ComputeLayout and Draw, with m_labelWidth as set.
    void Layout();
    void PlacePins(int32_t direction, uint16_t count, int32_t x, int32_t height);
    void PlacePinNode(IQelPin* pin, int32_t direction, wxPoint position);
    // Reads the picture from the engine (caller holds m_lock when needed).
    void ReadPicture();
    void AddPin(IQelPin* pin);
    void RemoveVanishedPinNodes();
    bool CanMoveBy(int32_t dx, int32_t dy) const;
    // The link no longer names this unit among its listing units.
    void ForgetListing(CDrawObject* link);
    void SetNameText(const std::string& name);

    // Drawing steps, in the order Draw runs them.
    void DrawBoxes(wxDC& dc, int32_t state);
    void DrawPicture(wxDC& dc);
    void DrawNameText(wxDC& dc);
    void DrawPinNumbers(wxDC& dc);
    bool IsInputNode(CNode* node) const;

    KVR_HANDLE m_engine;
    QEL_HANDLE m_unit;
    int32_t m_observerId;
    // Decoded once per picture text and shared (CQelPicture), never owned
    // alone; none without a picture.
    std::shared_ptr<const CQelPicture> m_picture;

protected:
    int32_t m_pictureHeight;
    int32_t m_pictureWidth;

private:
    std::string m_name;
    std::string m_version;
    std::string m_path;
    int32_t m_type;
    int32_t m_scope;
    int32_t m_labelWidth;
    PinNodeList m_pinNodes;
    PinDirectionMap m_pinDirections;
    PinNameMap m_pinNames;
    std::vector<IQelPin*> m_pins;
    uint16_t m_outputCount;
    uint16_t m_inputCount;
    wxPoint m_bodyPos;
    wxSize m_bodySize;
    wxRect m_bodyRect;
    wxPoint m_titlePos;
    wxSize m_titleSize;
    wxRect m_titleRect;
    bool m_layoutValid;
    bool m_selected;
    LinkList m_links;
    KvMutex m_lock;

    // m_name as the GUI string it is drawn with.
    wxString m_nameText;
};

#endif
