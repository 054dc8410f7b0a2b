// Engine notifications, handled on the GUI thread once the relay has handed
// them over, and the pin-counter timer.
//
// A canvas takes what waits in its relay in batches and handles a turn's
// worth of them at a time, then leaves the rest for a short timer: however
// fast units notify, the event loop keeps turning (paints, input). Codes
// that only ask for a repaint cost a look at the code; the repaint itself is
// one per turn at most, paced by what the last paint cost (RepaintPacer).
#include "Canvas.h"

#include "CanvasRelay.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"

#include <algorithm>
#include <chrono>
#include <wx/timer.h>

namespace
{

// Notifications taken from the relay at once; a re-read of pins or picture
// may cost a fraction of a millisecond.
const size_t kNotificationBatch = 8;
// A turn handles this many at least (all of them, when fewer wait), more
// while it has lasted less than kNotificationTurn, and never more than
// kMostPerTurn.
const size_t kLeastPerTurn = 8;
const std::chrono::milliseconds kNotificationTurn(8);
const size_t kMostPerTurn = 4096;
// The pause between two turns of a long drain, for the event loop.
const int kTurnPauseMilliseconds = 1;

class NotificationTurn : public wxTimer
{
public:
    explicit NotificationTurn(Canvas* canvas) : m_canvas(canvas) {}
    void Notify() override { m_canvas->DrainNotifications(); }

private:
    Canvas* m_canvas;
};

}  // namespace

void Canvas::OnEngineNotification(wxThreadEvent&)
{
    DrainNotifications();
}

void Canvas::DrainNotifications()
{
    // A drain under way goes on by itself; one held waits for the release.
    if (m_drainingNotifications || m_notificationHold > 0)
        return;
    m_drainingNotifications = true;
    const auto start = std::chrono::steady_clock::now();
    std::vector<CanvasRelay::Notification> batch;
    size_t taken = 0;
    bool handled = false;
    bool more;
    while ((more = CanvasRelay::Take(m_observerContext, &batch, kNotificationBatch)))
    {
        // Without a view nothing happens, not even a repaint.
        if (DrawingDocument* doc = GetDocument())
        {
            for (const CanvasRelay::Notification& notification : batch)
                ApplyNotification(*doc, notification.code, notification.observerId);
            handled = true;
        }
        taken += batch.size();
        if (taken >= kMostPerTurn ||
            (taken >= kLeastPerTurn && std::chrono::steady_clock::now() - start >= kNotificationTurn))
            break;
    }
    m_drainingNotifications = false;
    // Refresh only marks the window: many notifications, one paint; while
    // more wait, no more often than the paints themselves allow.
    if (m_repaintPacer.TurnEnded(std::chrono::steady_clock::now(), handled, more))
        Refresh();
    if (more)
    {
        if (!m_notificationTurn)
            m_notificationTurn.reset(new NotificationTurn(this));
        m_notificationTurn->StartOnce(kTurnPauseMilliseconds);
    }
}

void Canvas::HoldNotifications()
{
    ++m_notificationHold;
}

void Canvas::ReleaseNotifications()
{
    if (--m_notificationHold > 0)
        return;
    while (!m_heldNotifications.empty() && m_notificationHold == 0)
    {
        const std::pair<int32_t, int32_t> next = m_heldNotifications.front();
        m_heldNotifications.pop_front();
        HandleNotification(next.first, next.second);
    }
    // What the relay gathered meanwhile.
    if (m_notificationHold == 0)
        DrainNotifications();
}

void Canvas::HandleNotification(int32_t code, int32_t observerId)
{
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr)
        return;
    if (m_notificationHold > 0)
    {
        // A repeat of one already waiting adds nothing.
        const std::pair<int32_t, int32_t> held(code, observerId);
        if (std::find(m_heldNotifications.begin(), m_heldNotifications.end(), held) == m_heldNotifications.end())
            m_heldNotifications.push_back(held);
        return;
    }
    ApplyNotification(*doc, code, observerId);
    Refresh();
}

void Canvas::ApplyNotification(DrawingDocument& doc, int32_t code, int32_t observerId)
{
    if (code != QEL_NOTIFY_PINS && code != QEL_NOTIFY_FRAME)
        return;
    HoldNotifications();
    {
        KvLock docLock(doc.GetLock());
        if (CQel* unit = doc.FindUnitByObserver(observerId))
        {
            KvLock lock(m_lock);
            if (code == QEL_NOTIFY_FRAME)
            {
                unit->UpdateFrameBitmap();
            }
            else
            {
                if (unit->UpdatePins())
                    m_connectLinksPending = true;
            }
        }
    }
    ReleaseNotifications();
}

void Canvas::OnTimer(wxTimerEvent&)
{
    // Only a counter that moved asks for a paint: a paint of a crowded view
    // can take longer than the timer's period, and a repaint at every tick
    // would then keep the canvas painting for as long as a pin is hovered.
    bool moved = false;
    auto update = [&moved](CNode* node) {
        const uint64_t before = node->GetCounter();
        node->UpdateCounter();
        moved = moved || node->GetCounter() != before;
    };
    if (DrawingDocument* doc = GetDocument())
    {
        KvLock docLock(doc->GetLock());
        if (g_showAllTxRx)
        {
            for (const auto& entry : doc->GetUnits())
                for (CNode* node : entry.second->GetPinNodes())
                    update(node);
        }
        else if (CNode* hovered = m_interaction.GetHoverPin())
        {
            update(hovered);
        }
    }
    if (moved)
        Refresh();
}

void Canvas::EnableTxRxTimer(bool on)
{
    if (!on)
        m_timer->Stop();
    else if (!m_timer->IsRunning())
        m_timer->Start(kTxRxTimerPeriod, wxTIMER_CONTINUOUS);
    Refresh();
}
