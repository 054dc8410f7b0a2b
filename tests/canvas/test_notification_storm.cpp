// Without a display (and under ThreadSanitizer): documents of running sample
// units, each shown by a window that gets its notifications through the
// canvas relay and the real observer callback, as a canvas does. While the
// engines' workers run the units and the engines' notifier threads deliver,
// three more threads fire notifications at the units through the test
// control; meanwhile this thread, as the GUI thread, handles what arrives,
// edits the graphs (units added and removed, links drawn and removed, pins
// changed by parameters and renames, engines started and paused) and closes
// documents and opens new ones in the middle of it all.
#include "canvas/CanvasRelay.h"
#include "canvas/ModalPrompts.h"
#include "engine/kvr.h"
#include "engine/kvr_testctl.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "support/kvtest_headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The editor's application object is a GUI one; only the toolkit is not
// started. Message boxes are recorded, not shown.
wxIMPLEMENT_APP_NO_MAIN(kvtest::HeadlessApp);

namespace
{

const QEL_MEDIA_TYPE kPcm16 = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};

// The window of one document: handles on this thread what the relay
// queued, as the canvas does (a pin or picture change makes the unit read
// them again under the document's lock). Once its document is closed
// nothing may reach it.
class StormWindow : public wxEvtHandler
{
public:
    explicit StormWindow(DrawingDocument* doc) : m_doc(doc)
    {
        Bind(EVT_ENGINE_NOTIFICATION, &StormWindow::OnNotification, this);
        m_context = CanvasRelay::Open(this);
    }

    // As the canvas goes: disown the relay, then drop what was queued (as
    // deleting the window would; it is kept, to see that nothing comes).
    void Close()
    {
        CanvasRelay::Disown(m_context);
        wxTheApp->RemovePendingEventHandler(this);
        DeletePendingEvents();
        m_doc = nullptr;
    }

    void* Context() const { return m_context; }

    int handled = 0;
    int pinReads = 0;
    int pictureReads = 0;
    int afterClose = 0;

private:
    // The relay's event: what waits is taken, a batch at a time.
    void OnNotification(wxThreadEvent&)
    {
        if (m_doc == nullptr)
        {
            ++afterClose;
            return;
        }
        std::vector<CanvasRelay::Notification> batch;
        while (CanvasRelay::Take(m_context, &batch, 64))
            for (const CanvasRelay::Notification& notification : batch)
                Handle(notification.code, notification.observerId);
    }

    void Handle(int32_t code, int32_t observerId)
    {
        ++handled;
        if (code != QEL_NOTIFY_PINS && code != QEL_NOTIFY_FRAME)
            return;
        KvLock lock(m_doc->GetLock());
        for (const auto& entry : m_doc->GetUnits())
        {
            if (entry.second->GetObserverId() != observerId)
                continue;
            if (code == QEL_NOTIFY_PINS)
            {
                entry.second->UpdatePins();
                ++pinReads;
            }
            else
            {
                entry.second->UpdateFrameBitmap();
                ++pictureReads;
            }
            return;
        }
    }

    DrawingDocument* m_doc;
    void* m_context = nullptr;
};

// The units the firing threads aim at; units that are gone, and units of
// closed documents, stay in for a while, so that notifications also name
// units and engines that no longer exist.
class Targets
{
public:
    struct Target
    {
        KVR_HANDLE engine;
        QEL_HANDLE unit;
    };

    void Add(KVR_HANDLE engine, QEL_HANDLE unit)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_targets.push_back({engine, unit});
        if (m_targets.size() > 24)
            m_targets.pop_front();
    }
    std::vector<Target> Snapshot()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::vector<Target>(m_targets.begin(), m_targets.end());
    }

private:
    std::mutex m_mutex;
    std::deque<Target> m_targets;
};

// One open document with its window and the units it holds by role.
struct OpenDocument
{
    std::unique_ptr<DrawingDocument> doc;
    StormWindow* window = nullptr;
    CQel* splitter = nullptr;
    CQel* mixer = nullptr;
    std::vector<CQel*> extras;  // units added during the storm
    CQelLine* spare = nullptr;  // a link that is removed and drawn again
};

class NotificationStorm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvrt::Reset();
        m_boxes.Register();
        InstallModalPrompts();
        m_registered = CNodeManager::Instance()->GetRegisteredCount();
        m_relays = CanvasRelay::OpenCount();
    }

    void TearDown() override
    {
        m_boxes.Unregister();
        kvrt::Reset();
    }

    // Adds a sample unit as the canvas does: into the engine, its observer
    // through the window's relay, then the unit object into the document.
    CQel* AddUnit(OpenDocument& open, const char* file, int x, int y)
    {
        KVR_HANDLE engine = open.doc->GetEngine();
        const std::string path = kvrt::SampleUnitPath(file);
        QEL_HANDLE unit = 0;
        EXPECT_GE(KVR_AddQel(engine, path, &unit), 0) << file;
        int32_t observer = 0;
        EXPECT_GE(KVR_AttachQelObserverEx(engine, unit, ObserverCallback, open.window->Context(), &observer), 0);
        CQel* qel = new CQel(engine, unit, observer, path, x, y, "");
        qel->ComputeLayout();
        open.doc->InsertUnit(qel);
        m_targets.Add(engine, unit);
        return qel;
    }

    static IQelPin* PinNamed(CQel* unit, const std::string& name)
    {
        for (IQelPin* pin : unit->GetPins())
        {
            std::string pinName;
            pin->GetName(&pinName);
            if (pinName == name)
                return pin;
        }
        ADD_FAILURE() << "no pin " << name;
        return nullptr;
    }

    // Draws a link from an output pin to an input pin and connects it with
    // the stored type, as the first paint after a load does.
    static CQelLine* Wire(DrawingDocument& doc, CQel* from, const char* output, CQel* to, const char* input)
    {
        KvLock lock(doc.GetLock());
        CQelLine* link = nullptr;
        CNode* end = doc.AddLink(from->FindPinNode(PinNamed(from, output))->GetPosition(), &link);
        end->MoveTo(to->FindPinNode(PinNamed(to, input))->GetPosition());
        doc.AttachLinkEnd(end);
        EXPECT_TRUE(doc.ConnectLink(link, &kPcm16));
        return link;
    }

    // A source into a splitter whose outputs feed an analyser (its picture
    // changes while it runs) and a mixer (it grows an input when one is
    // connected) into a renderer; then started.
    void Open()
    {
        OpenDocument open;
        open.doc.reset(new DrawingDocument);
        ASSERT_NE(nullptr, open.doc->GetEngine());
        open.window = new StormWindow(open.doc.get());
        m_windows.emplace_back(open.window);
        CQel* source = AddUnit(open, "kvsource.dll", 50, 100);
        open.splitter = AddUnit(open, "kvsplitter.dll", 250, 100);
        CQel* analyser = AddUnit(open, "kvanalyser.dll", 450, 50);
        open.mixer = AddUnit(open, "kvmixer.dll", 450, 250);
        CQel* renderer = AddUnit(open, "kvrenderer.dll", 650, 250);
        Wire(*open.doc, source, "out", open.splitter, "in");
        Wire(*open.doc, open.splitter, "out 1", analyser, "in");
        open.spare = Wire(*open.doc, open.splitter, "out 2", open.mixer, "in 1");
        Wire(*open.doc, open.mixer, "out", renderer, "in");
        EXPECT_GE(KVR_StartKelvanor(open.doc->GetEngine()), 0);
        m_open.push_back(std::move(open));
    }

    // Closed as the view closes it, with its units running: the window lets
    // go of the graph, the units go, then the engine with the document.
    void Close(size_t index)
    {
        OpenDocument& open = m_open[index];
        open.window->Close();
        open.doc->DeleteAllUnits();
        open.doc.reset();
        m_open.erase(m_open.begin() + static_cast<long>(index));
    }

    // One edit of a running graph, chosen by the round.
    void Edit(OpenDocument& open, int round)
    {
        DrawingDocument& doc = *open.doc;
        KVR_HANDLE engine = doc.GetEngine();
        switch (round % 6)
        {
        case 0:
            open.extras.push_back(AddUnit(open, "kvgain.dll", 100 + 40 * (round % 10), 400));
            break;
        case 1:
        {
            // The splitter's outputs follow its parameter: pins come and go.
            const uint16_t outputs = static_cast<uint16_t>(2 + round % 3);
            IQelParam* param = nullptr;
            ASSERT_GE(KVR_QueryQelParamInterface(engine, open.splitter->GetUnit(), &param), 0);
            param->SetParam("outputs", &outputs, sizeof outputs);
            param->Release();
            KVR_UpdateQelParam(engine, open.splitter->GetUnit(), "", _QEL_PARAMETER(1));
            break;
        }
        case 2:
        {
            KvLock lock(doc.GetLock());
            open.mixer->SetName("mixer " + std::to_string(round));
            break;
        }
        case 3:
            if (open.spare != nullptr)
            {
                doc.RemoveLink(open.spare, true);
                open.spare = nullptr;
            }
            else
            {
                open.spare = Wire(doc, open.splitter, "out 2", open.mixer, "in 1");
            }
            break;
        case 4:
            if (!open.extras.empty())
            {
                doc.RemoveUnit(open.extras.back()->GetUnit());
                open.extras.pop_back();
            }
            break;
        case 5:
            EXPECT_GE(round % 12 == 5 ? KVR_PauseKelvanor(engine) : KVR_StartKelvanor(engine), 0);
            break;
        }
    }

    int UnitsOfOpenDocuments() const
    {
        int units = 0;
        for (const OpenDocument& open : m_open)
            units += static_cast<int>(open.doc->GetUnits().size());
        return units;
    }

    kvtest::BoxRecorder m_boxes;
    Targets m_targets;
    std::vector<OpenDocument> m_open;
    std::vector<std::unique_ptr<StormWindow>> m_windows;
    size_t m_registered = 0;
    size_t m_relays = 0;
};

}  // namespace

TEST_F(NotificationStorm, DocumentsAreEditedAndClosedWhileEveryThreadNotifies)
{
    Open();
    Open();
    // Each firing thread fires one volley per round, while this thread
    // edits and handles: as many notifications as the window can take, not
    // an endless flood that it could never catch up with.
    std::atomic<bool> stop(false);
    std::atomic<int> round(0);
    std::atomic<int> fired(0);
    std::vector<std::thread> firing;
    for (int thread = 0; thread < 3; ++thread)
    {
        firing.emplace_back([&, thread] {
            const int32_t codes[] = {QEL_NOTIFY_PINS, QEL_NOTIFY_FRAME, QEL_NOTIFY_STATE};
            int next = thread;
            int volley = -1;
            while (!stop.load())
            {
                if (round.load() == volley)
                {
                    std::this_thread::yield();
                    continue;
                }
                volley = round.load();
                for (const Targets::Target& target : m_targets.Snapshot())
                    if (kvrt::Fire(target.engine, target.unit, codes[next++ % 3]) >= 0)
                        ++fired;
            }
        });
    }

    for (int edit = 0; edit < 48; ++edit)
    {
        round = edit;
        for (OpenDocument& open : m_open)
            Edit(open, edit);
        wxTheApp->ProcessPendingEvents();
        // Every fourth round the oldest document closes while its units run
        // and everything notifies, and a new one opens.
        if (edit % 4 == 3)
        {
            Close(0);
            Open();
        }
        EXPECT_EQ(UnitsOfOpenDocuments(), kvrt::Live().units) << "round " << edit;
    }

    // The firing threads have had their say; the documents close with the
    // engines' own threads still running.
    while (fired.load() < 200)
        std::this_thread::yield();
    stop = true;
    for (std::thread& thread : firing)
        thread.join();
    while (!m_open.empty())
        Close(0);
    wxTheApp->ProcessPendingEvents();

    int handled = 0, pinReads = 0, pictureReads = 0;
    for (const std::unique_ptr<StormWindow>& window : m_windows)
    {
        EXPECT_EQ(0, window->afterClose) << "a notification reached the window of a closed document";
        handled += window->handled;
        pinReads += window->pinReads;
        pictureReads += window->pictureReads;
    }
    EXPECT_GT(handled, 0);
    EXPECT_GT(pinReads, 0) << "no pin change was handled";
    EXPECT_GT(pictureReads, 0) << "no picture change was handled";
    EXPECT_TRUE(m_boxes.boxes.empty()) << m_boxes.boxes.front();
    EXPECT_EQ(0, m_boxes.unexpected);

    const kvrt::LiveCounts live = kvrt::Live();
    EXPECT_EQ(0, live.engines);
    EXPECT_EQ(0, live.units);
    EXPECT_EQ(0, live.observers);
    EXPECT_EQ(0, live.threads);
    EXPECT_EQ(0, live.paramInterfaces);
    EXPECT_EQ(m_relays, CanvasRelay::OpenCount());
    EXPECT_EQ(m_registered, CNodeManager::Instance()->GetRegisteredCount());
}
