// A document's unit map under two threads: the engine's notifier thread
// looks units up under the document lock (as an observer callback could)
// while this thread adds and removes units and links. Meant to run under
// ThreadSanitizer; a lock taken in the wrong place shows as a race or a
// deadlock (a detach waits for a running callback).
#include "engine/kvr.h"
#include "engine/kvr_testctl.h"
#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

std::atomic<int> s_found(0);
std::atomic<int> s_calls(0);

// What the observer callback does before its work: find the unit by its
// observer id under the document lock and read it under its own lock.
void LookUpUnit(int32_t, int32_t observerId, void* context)
{
    DrawingDocument* doc = static_cast<DrawingDocument*>(context);
    ++s_calls;
    KvLock lock(doc->GetLock());
    for (const DrawingDocument::UnitMap::value_type& entry : doc->GetUnits())
    {
        if (entry.second->GetObserverId() != observerId)
            continue;
        KvLock unitLock(entry.second->GetLock());
        if (!entry.second->GetPins().empty() && !entry.second->GetName().empty())
            ++s_found;
        return;
    }
}

// Handles the firing thread may name; removed ones stay in for a while, so
// that notifications also name units that are gone.
class HandleList
{
public:
    void Add(QEL_HANDLE unit)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_units.push_back(unit);
        if (m_units.size() > 12)
            m_units.pop_front();
    }
    std::vector<QEL_HANDLE> Snapshot()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::vector<QEL_HANDLE>(m_units.begin(), m_units.end());
    }

private:
    std::mutex m_mutex;
    std::deque<QEL_HANDLE> m_units;
};

// Adds a unit as the canvas does. Its observer is live before the unit is
// in the map; a notification queued just then walks the whole map without
// finding it while the map takes the unit in.
CQel* AddUnit(DrawingDocument& doc, int x)
{
    KVR_HANDLE engine = doc.GetEngine();
    QEL_HANDLE unit = 0;
    EXPECT_GE(KVR_AddQel(engine, kvrt::FixturePath("testpins.dll"), &unit), 0);
    IQelParam* param = nullptr;
    if (KVR_QueryQelParamInterface(engine, unit, &param) >= 0)
    {
        param->SetStringParam("picture", "none");
        param->Release();
        KVR_UpdateQelParam(engine, unit, "", _QEL_PARAMETER(1));
    }
    int32_t observer = 0;
    EXPECT_GE(KVR_AttachQelObserverEx(engine, unit, LookUpUnit, &doc, &observer), 0);
    CQel* qel = new CQel(engine, unit, observer, kvrt::FixturePath("testpins.dll"), x, 100, "");
    qel->ComputeLayout();
    kvrt::Fire(engine, unit, QEL_NOTIFY_STATE);
    doc.InsertUnit(qel);
    return qel;
}

// Links the output of one unit to the input of another, as a drawn link.
CQelLine* Link(DrawingDocument& doc, CQel* from, CQel* to)
{
    CQelLine* link = nullptr;
    CNode* end = doc.AddLink(from->FindPinNode(from->GetPins().at(1))->GetPosition(), &link);
    end->MoveTo(to->FindPinNode(to->GetPins().at(0))->GetPosition());
    doc.AttachLinkEnd(end);
    doc.ConnectLink(link, nullptr);
    return link;
}

TEST(DocumentThreads, NotificationsLookUpUnitsWhileUnitsAndLinksComeAndGo)
{
    kvrt::Reset();
    s_found = 0;
    s_calls = 0;
    DrawingDocument doc;
    ASSERT_NE(doc.GetEngine(), nullptr);
    HandleList handles;
    std::atomic<bool> stop(false);

    std::thread firing([&] {
        const int32_t codes[] = {QEL_NOTIFY_PINS, QEL_NOTIFY_FRAME, QEL_NOTIFY_STATE};
        int round = 0;
        while (!stop)
        {
            for (QEL_HANDLE unit : handles.Snapshot())
                kvrt::Fire(doc.GetEngine(), unit, codes[round++ % 3]);
            // Every call into the engine orders this thread with the others;
            // firing without pause would hide an unlocked change of the map.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::vector<CQel*> live;
    for (int round = 0; round < 200; ++round)
    {
        CQel* unit = AddUnit(doc, 100 + 150 * (round % 20));
        handles.Add(unit->GetUnit());
        live.push_back(unit);
        if (live.size() >= 2)
        {
            CQelLine* link = Link(doc, live[live.size() - 2], live.back());
            if (round % 3 == 0)
                doc.RemoveLink(link, true);
        }
        if (live.size() > 4)
        {
            // Also takes the links of the unit with it.
            doc.RemoveUnit(live.front()->GetUnit());
            live.erase(live.begin());
        }
    }
    stop = true;
    firing.join();
    kvrt::Flush(doc.GetEngine());
    doc.DeleteAllUnits();

    EXPECT_TRUE(doc.GetUnits().empty());
    EXPECT_TRUE(doc.GetLinks().empty());
    EXPECT_EQ(kvrt::Live().observers, 0);
    EXPECT_GT(s_calls.load(), 0);
    EXPECT_GT(s_found.load(), 0) << "some notifications must have found their unit";
}

}  // namespace
