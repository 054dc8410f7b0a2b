// Engine notifications, handled on the GUI thread once the relay has handed
// them over, and the pin-counter timer.
#include "Canvas.h"

#include "CanvasRelay.h"

#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"

#include <wx/timer.h>

namespace
{

// The first unit, in ascending handle order, with the observer id.
CQel* FindUnitByObserver(DrawingDocument& doc, int32_t observerId)
{
    for (const auto& entry : doc.GetUnits())
        if (entry.second->GetObserverId() == observerId)
            return entry.second;
    return nullptr;
}

}  // namespace

void Canvas::OnEngineNotification(wxThreadEvent& event)
{
    HandleNotification(event.GetInt(), static_cast<int32_t>(event.GetExtraLong()));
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
}

void Canvas::HandleNotification(int32_t code, int32_t observerId)
{
    DrawingDocument* doc = GetDocument();
    if (doc == nullptr)
        return;
    if (m_notificationHold > 0)
    {
        m_heldNotifications.emplace_back(code, observerId);
        return;
    }
    if (code == QEL_NOTIFY_PINS || code == QEL_NOTIFY_FRAME)
    {
        HoldNotifications();
        {
            KvLock docLock(doc->GetLock());
            if (CQel* unit = FindUnitByObserver(*doc, observerId))
            {
                KvLock lock(m_lock);
                if (code == QEL_NOTIFY_FRAME)
                {
                    unit->UpdateFrameBitmap();
                }
                else
                {
                    if (RereadPins(*unit))
                        m_connectLinksPending = true;
                }
            }
        }
        ReleaseNotifications();
    }
    // Refresh only marks the window: many notifications, one paint.
    Refresh();
}

void Canvas::OnTimer(wxTimerEvent&)
{
    if (DrawingDocument* doc = GetDocument())
    {
        KvLock docLock(doc->GetLock());
        if (g_showAllTxRx)
        {
            for (const auto& entry : doc->GetUnits())
                entry.second->UpdatePinCounters();
        }
        else if (m_hoverPin != nullptr)
        {
            m_hoverPin->UpdateCounter();
        }
    }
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
