// Interface of everything drawn on a canvas: a unit (kind 0) or a link
// (kind 1). The canvas, the view and the document handle both through it.
#ifndef KELVANOR_GRAPH_CDRAWOBJECT_H
#define KELVANOR_GRAPH_CDRAWOBJECT_H

#include "BlockPool.h"

#include <cstdint>
#include <vector>
#include <wx/gdicmn.h>

class wxDC;
class CQel;

// The numbers are what GetKind answers.
enum DrawKind
{
    DRAW_KIND_UNIT = 0,
    DRAW_KIND_LINK = 1
};

class CDrawObject
{
public:
    // What keeps an index of where objects draw, or of what they drew,
    // hears of each change of an object's drawing and of the object's end,
    // so that it never has to look at every object to find the ones that
    // changed. An object has one watcher at most; its calls come on the
    // thread that changes the object.
    class Watcher
    {
    public:
        virtual void OnDrawingChanged(CDrawObject& object) = 0;
        virtual void OnDrawObjectGone(CDrawObject& object) = 0;

    protected:
        ~Watcher() {}
    };

    KV_POOLED_STORAGE

    explicit CDrawObject(DrawKind kind) : m_kind(kind) {}
    // Tells its watcher, and an object still listed by units leaves their
    // link lists.
    virtual ~CDrawObject();

    virtual void SetSelected(bool selected) = 0;
    virtual void MoveBy(int32_t dx, int32_t dy) = 0;
    virtual wxRect GetBoundingRect() = 0;
    virtual bool Intersects(const wxRect& rect) = 0;
    virtual void Draw(wxDC& dc) = 0;
    virtual void DrawSelection(wxDC& dc) = 0;
    virtual void SetReroute(bool) {}
    virtual int32_t GetKind() { return m_kind; }

    // `mark` is the watcher's own: where it keeps the object, so that it
    // finds the object's entry without a look-up of its own.
    void SetWatcher(Watcher* watcher, uint32_t mark = 0)
    {
        m_watcher = watcher;
        m_watcherMark = mark;
    }
    Watcher* GetWatcher() const { return m_watcher; }
    uint32_t GetWatcherMark() const { return m_watcherMark; }

    // The units whose link lists name this object, kept by CQel::AttachLink
    // and CQel::DetachLink: the units of a link are reached from the link,
    // never by a walk of every unit.
    const std::vector<CQel*>& GetListingUnits() const { return m_listingUnits; }

protected:
    // What the object draws, or where, may have changed (it moved, was laid
    // out again or will be, or has a new picture).
    void DrawingChanged()
    {
        if (m_watcher != nullptr)
            m_watcher->OnDrawingChanged(*this);
    }

    int32_t m_kind;

private:
    Watcher* m_watcher = nullptr;
    uint32_t m_watcherMark = 0;
    friend class CQel;
    std::vector<CQel*> m_listingUnits;
};

#endif
