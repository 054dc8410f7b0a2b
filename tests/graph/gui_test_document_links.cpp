// The document's links against the real engine: which connect call is made
// with which pin first and which media type, the media-type choice, the
// failure boxes, disconnection and removal.
#include "document_fixture.h"

#include "graph/CAdjustNode.h"
#include "support/kvtest.h"

#include <wx/choicdlg.h>

using doctest::DocumentFixture;

namespace
{

using DocumentLinks = DocumentFixture;

// Returns the first logged call whose name starts with the prefix (rfind at position 0 is a
// starts-with test). The prefix "KVR_ConnectQelPin" therefore also matches "KVR_ConnectQelPinEx",
// so one search finds whichever connect call was made. Returns null when none matches.
const kvrt::CallRecord* FindCall(const std::vector<kvrt::CallRecord>& log, const std::string& prefix)
{
    for (const kvrt::CallRecord& record : log)
        if (record.call.rfind(prefix, 0) == 0)
            return &record;
    return nullptr;
}

// How the test answers the media-type choice dialog, if the document shows one.
enum Answer
{
    NO_DIALOG,
    CHOOSE_SECOND,
    CANCEL
};

// One row of the connect table: the pins' media types, how the link is drawn, the dialog answer,
// and every outcome expected from it.
struct MediaCase
{
    const char* name;
    const char* outputTypes;  // of the source unit's output pin
    const char* inputTypes;   // of the sink unit's input pin
    bool drawnFromInput;      // the link starts at the input pin
    // When set, ConnectLink gets a pointer to the type {1, 10}; otherwise it gets null.
    bool stored;              // connect with the stored type (1, 10)
    Answer answer;
    const char* call;         // the connect call expected, or "" for none
    bool inputFirst;          // that call's first pin is the input pin
    QEL_MEDIA_TYPE chosen;    // the type the chosen-type call passes
    // The labels the choice dialog is expected to offer, in order; empty when no dialog is
    // expected.
    std::vector<std::string> labels;
    // Expected return of ConnectLink; also whether the link ends up connected and listed by both
    // units.
    bool result;
    const char* box;          // the failure box, or ""
};

TEST_F(DocumentLinks, ConnectPicksTheCallThePinOrderAndTheMediaType)
{
    // In the third row, 2/10 is hidden behind the output's earlier 1/10. That leaves 1/11 as the
    // only common type, so the plain call is made with no dialog. In the second row the offer is
    // sorted by sub type, so choice 1 picks AudioPCMFloat, which is {1, 11}. The "no common type"
    // row still calls the engine, and its status -14 becomes the box text.
    const MediaCase cases[] = {
        {"one common type connects without a choice", "1/10,1/11", "1/11", false, false, NO_DIALOG,
         "KVR_ConnectQelPin", true, {0, 0}, {}, true, ""},
        {"several common types are offered by sub type", "1/11,1/10,2/20", "1/11,1/10,2/20", false, false,
         CHOOSE_SECOND, "KVR_ConnectQelPinEx", true, {1, 11}, {"AudioPCM16", "AudioPCMFloat", "VideoRGB24"},
         true, ""},
        {"the first type of a sub type hides a later one", "1/10,2/10,1/11", "2/10,1/11", false, false, NO_DIALOG,
         "KVR_ConnectQelPin", true, {0, 0}, {}, true, ""},
        {"no common type leaves the choice to the engine", "1/10", "2/10", false, false, NO_DIALOG,
         "KVR_ConnectQelPin", true, {0, 0}, {}, false, "Cannot connect QelPins, hr=-14"},
        {"a link drawn from its input still passes the input first", "1/10", "1/10", true, false, NO_DIALOG,
         "KVR_ConnectQelPin", true, {0, 0}, {}, true, ""},
        {"a cancelled choice connects nothing and shows no box", "1/10,1/11", "1/10,1/11", false, false, CANCEL,
         "", false, {0, 0}, {"AudioPCM16", "AudioPCMFloat"}, false, ""},
        {"a stored type passes the last pin first", "1/10,1/11", "1/10,1/11", false, true, NO_DIALOG,
         "KVR_ConnectQelPinEx", true, {1, 10}, {}, true, ""},
        {"a stored type of a link drawn from its input passes the output first", "1/10", "1/10", true, true,
         NO_DIALOG, "KVR_ConnectQelPinEx", false, {1, 10}, {}, true, ""},
    };
    for (const MediaCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        kvtest::Dialogs().Clear();
        // A fresh document per row, so no unit, link or pin state carries over from the previous
        // row.
        m_doc.reset(new DrawingDocument);
        // The "1:out:" and "0:in:" prefixes give the source an output pin and the sink an input
        // pin, carrying the row's types.
        CQel* source = AddUnit(std::string("1:out:") + c.outputTypes, 100, 100);
        CQel* sink = AddUnit(std::string("0:in:") + c.inputTypes, 400, 100);
        CQelLine* link = c.drawnFromInput ? Draw(sink, 0, source, 0) : Draw(source, 0, sink, 0);
        // Both ends must sit on pins before ConnectLink is worth testing.
        ASSERT_NE(link->GetFirstPin(), nullptr);
        ASSERT_NE(link->GetLastPin(), nullptr);

        // Answers are queued before the call that shows the dialogs. Index 1 selects the second
        // offered label.
        if (c.answer == CHOOSE_SECOND)
            kvtest::Dialogs().PushChoice(1);
        else if (c.answer == CANCEL)
            kvtest::Dialogs().PushResult(wxID_CANCEL);
        // A row that expects a failure box queues an OK so the box is dismissed.
        if (*c.box)
            kvtest::Dialogs().PushResult(wxID_OK);

        const QEL_MEDIA_TYPE stored = {1, 10};
        // Clears the log so it holds only the engine calls ConnectLink itself makes.
        kvrt::ClearCallLog();
        EXPECT_EQ(m_doc->ConnectLink(link, c.stored ? &stored : nullptr), c.result);

        const std::vector<kvrt::CallRecord> log = kvrt::CallLog();
        const kvrt::CallRecord* call = FindCall(log, "KVR_ConnectQelPin");
        if (*c.call)
        {
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->call, c.call);
            IQelPin* input = Pin(sink, 0);
            IQelPin* output = Pin(source, 0);
            // The call's first pin follows the row, not the drawing direction. Without a stored
            // type the input pin always comes first.
            EXPECT_EQ(call->pin, c.inputFirst ? input : output);
            EXPECT_EQ(call->pin2, c.inputFirst ? output : input);
            // Exactly one connect call of either kind, never a retry or a second attempt.
            EXPECT_EQ(kvrt::CallCount("KVR_ConnectQelPin") + kvrt::CallCount("KVR_ConnectQelPinEx"), 1);
        }
        else
        {
            EXPECT_EQ(call, nullptr);
        }
        // Only an Ex connection carries a chosen type. It is read back from the sink's pin: {1,
        // 10} for the stored type, {1, 11} for the dialog's second choice.
        if (c.result && std::string(c.call) == "KVR_ConnectQelPinEx")
        {
            QEL_MEDIA_TYPE made = {0, 0};
            Pin(sink, 0)->GetConnectionMediaType(&made);
            EXPECT_EQ(made.mainType, c.chosen.mainType);
            EXPECT_EQ(made.subType, c.chosen.subType);
        }

        std::vector<std::string> labels;
        std::vector<std::string> boxes;
        for (const kvtest::DialogRecord& record : kvtest::Dialogs().Records())
        {
            // The choice dialog's fixed message and caption are checked, and its labels are
            // gathered for comparison with the row.
            if (record.kind == "choice")
            {
                EXPECT_EQ(record.message, "Common Pin Media Types:");
                EXPECT_EQ(record.caption, "Please select a media type");
                for (const wxString& label : record.choices)
                    labels.push_back(label.utf8_string());
            }
            else if (record.kind == "message")
            {
                boxes.push_back(record.message.utf8_string());
                EXPECT_EQ(record.caption, "KelvanorEditor Error");
            }
        }
        EXPECT_EQ(labels, c.labels);
        // At most one failure box is expected, carrying the row's text.
        EXPECT_EQ(boxes, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});

        // A cancelled or failed connect leaves the link unconnected, and neither unit lists it.
        EXPECT_EQ(link->IsConnected(), c.result);
        EXPECT_EQ(Lists(source, link), c.result);
        EXPECT_EQ(Lists(sink, link), c.result);
    }
}

// A positive status of 1 also counts as a failure, and its value appears in the box text.
TEST_F(DocumentLinks, AnyNonZeroConnectStatusIsAFailure)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    CQelLine* link = Draw(source, 0, sink, 0);
    kvrt::ArmFailure("KVR_ConnectQelPin", 1);
    kvtest::Dialogs().PushResult(wxID_OK);
    EXPECT_FALSE(m_doc->ConnectLink(link, nullptr));
    EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"Cannot connect QelPins, hr=1"});
    EXPECT_FALSE(link->IsConnected());
}

// Wire leaves the link already connected, so ConnectLink returns true without calling the engine
// again.
TEST_F(DocumentLinks, AConnectedLinkConnectsNoMore)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    CQelLine* link = Wire(source, 0, sink, 0);
    kvrt::ClearCallLog();
    EXPECT_TRUE(m_doc->ConnectLink(link, nullptr));
    EXPECT_EQ(kvrt::CallCount("KVR_ConnectQelPin") + kvrt::CallCount("KVR_ConnectQelPinEx"), 0);
}

// The link starts on the source's pin, and its end is dropped on empty canvas.
TEST_F(DocumentLinks, ALooseEndConnectsNothingButTheAttachedUnitListsTheLink)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQelLine* link = nullptr;
    CNode* end = m_doc->AddLink(PinPosition(source, 0), &link);
    end->MoveTo(wxPoint(300, 300));
    // Dropping the end where there is no pin still succeeds; it just attaches nothing.
    EXPECT_TRUE(m_doc->AttachLinkEnd(end));
    EXPECT_EQ(link->GetFirstPin(), Pin(source, 0));
    EXPECT_EQ(link->GetNode(0)->GetType(), NODE_TYPE_OUTPUT) << "the start end takes the pin's type";

    kvrt::ClearCallLog();
    // With only one pin attached, ConnectLink reports success but makes no engine call and leaves
    // the link unconnected. The source unit still lists it.
    EXPECT_TRUE(m_doc->ConnectLink(link, nullptr));
    EXPECT_EQ(kvrt::CallCount("KVR_ConnectQelPin") + kvrt::CallCount("KVR_ConnectQelPinEx"), 0);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(Lists(source, link));
}

TEST_F(DocumentLinks, AddLinkOnEmptyCanvasAttachesNothing)
{
    CQelLine* link = nullptr;
    CNode* end = m_doc->AddLink(wxPoint(50, 60), &link);
    ASSERT_NE(link, nullptr);
    // The returned end is node 5; node 0 is the start. Both begin at the click point.
    EXPECT_EQ(end, link->GetNode(5));
    EXPECT_EQ(link->GetNode(0)->GetPosition(), wxPoint(50, 60));
    EXPECT_EQ(end->GetPosition(), wxPoint(50, 60));
    EXPECT_EQ(link->GetFirstPin(), nullptr);
    EXPECT_EQ(m_doc->GetLinks().back(), link);
}

// A pin of another document is never attached: not as the start by AddLink, not as the end by
// AttachLinkEnd.
TEST_F(DocumentLinks, LinksNeverAttachToAnotherDocumentsPins)
{
    DrawingDocument other;
    CQel* foreign = AddUnitTo(other, "1:out:1/10", 100, 100);
    CQelLine* link = nullptr;
    CNode* end = m_doc->AddLink(PinPosition(foreign, 0), &link);
    EXPECT_EQ(link->GetFirstPin(), nullptr);
    EXPECT_TRUE(m_doc->AttachLinkEnd(end));
    EXPECT_EQ(link->GetLastPin(), nullptr);
    // Both documents delete their units before they are destroyed.
    m_doc->DeleteAllUnits();
    other.DeleteAllUnits();
}

TEST_F(DocumentLinks, AttachLinkEndRefusesAPinThatHoldsAnotherEnd)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    Draw(source, 0, sink, 0);
    CQelLine* second = nullptr;
    CNode* end = m_doc->AddLink(wxPoint(250, 300), &second);
    end->MoveTo(PinPosition(sink, 0));
    // The sink's input pin already holds the first link's end, so attaching a second end there is
    // refused.
    EXPECT_FALSE(m_doc->AttachLinkEnd(end));

    // A segment handle is no link end: nothing to attach.
    CNode* handle = second->GetHandle(2);
    handle->MoveTo(PinPosition(sink, 0));
    // Dropping a segment handle on a pin returns true, and the node manager lists the handle
    // nowhere.
    EXPECT_TRUE(m_doc->AttachLinkEnd(handle));
    EXPECT_FALSE(CNodeManager::Instance()->IsListedAnywhere(handle));
}

TEST_F(DocumentLinks, HitTestsFindTheLinkDrawnOnTop)
{
    CQelLine* first = nullptr;
    CQelLine* second = nullptr;
    m_doc->AddLink(wxPoint(100, 100), &first)->MoveTo(wxPoint(200, 100));
    m_doc->AddLink(wxPoint(100, 100), &second)->MoveTo(wxPoint(200, 100));
    // Nodes 1 to 4 are placed at x 120, 140, 160 and 180. Each link then runs straight along y 100
    // from 100 to 200, with both links on the same path.
    for (CQelLine* link : {first, second})
        for (int i = 1; i <= 4; ++i)
            link->GetNode(i)->MoveTo(wxPoint(100 + 20 * i, 100));

    // Links are drawn in list order, the later over the earlier, and the
    // view draws its last selected object over all.
    EXPECT_EQ(m_doc->HitTestLink(wxPoint(150, 101)), second);
    // Passing first as the selected link makes it win the hit, even though second lies over it.
    EXPECT_EQ(m_doc->HitTestLink(wxPoint(150, 101), first), first);
    // 40 pixels off the line hits neither link, selected or not.
    EXPECT_EQ(m_doc->HitTestLink(wxPoint(150, 140)), nullptr);
    EXPECT_EQ(m_doc->HitTestLink(wxPoint(150, 140), first), nullptr);
    CQelLine* found = nullptr;
    // The point is one pixel from node 5 of each link; the later link's end is found.
    EXPECT_EQ(m_doc->HitTestLinkNode(wxPoint(201, 100), &found), second->GetNode(5));
    EXPECT_EQ(found, second);
    found = first;
    EXPECT_EQ(m_doc->HitTestLinkNode(wxPoint(400, 400), &found), nullptr);
    EXPECT_EQ(found, first) << "no hit leaves the out argument alone";
}

TEST_F(DocumentLinks, AFailedDisconnectStopsAtItsPin)
{
    struct Case
    {
        const char* name;
        // The first-pin row leaves both pins connected, so the source's disconnect is the one that
        // fails. The last-pin row leaves only the sink's pin connected.
        bool lastPin;  // the last pin is the one connected when the link is taken apart
    };
    const Case cases[] = {{"first pin", false}, {"last pin", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kvtest::Dialogs().Clear();
        m_doc.reset(new DrawingDocument);
        CQel* source = AddUnit("1:out:1/10", 100, 100);
        CQel* sink = AddUnit("0:in:1/10", 400, 100);
        CQel* other = AddUnit("1:out:1/10", 100, 300);
        CQelLine* link = Wire(source, 0, sink, 0);
        if (c.lastPin)
        {
            // Behind the document's back the sink's pin now serves another
            // output: only the last pin of the link is connected.
            ASSERT_GE(KVR_DisconnectQelPin(Engine(), Pin(source, 0)), 0);
            ASSERT_EQ(KVR_ConnectQelPin(Engine(), Pin(sink, 0), Pin(other, 0)), 0);
        }
        IQelPin* failing = c.lastPin ? Pin(sink, 0) : Pin(source, 0);
        // The armed status makes the next engine disconnect fail.
        kvrt::ArmFailure("KVR_DisconnectQelPin", KVR_E_FAIL);
        kvtest::Dialogs().PushResult(wxID_OK);
        kvrt::ClearCallLog();
        m_doc->DisconnectLink(link);

        EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"KVR_DisconnectQelPin failed !!"});
        EXPECT_EQ(kvrt::CallCount("KVR_DisconnectQelPin"), 1);
        const std::vector<kvrt::CallRecord> log = kvrt::CallLog();
        ASSERT_NE(FindCall(log, "KVR_DisconnectQelPin"), nullptr);
        // Only one disconnect is attempted, and it is the failing pin's. After a failure the
        // document makes no further engine call.
        EXPECT_EQ(FindCall(log, "KVR_DisconnectQelPin")->pin, failing);
        EXPECT_TRUE(link->IsConnected());
        EXPECT_FALSE(Lists(source, link)) << "the first pin's unit forgot the link";
        // The first pin's unit forgets the link in both rows. The sink forgets it only when its
        // own pin was the one handled, so only in the last-pin row.
        EXPECT_EQ(Lists(sink, link), !c.lastPin) << "the last pin's unit forgets it only when its pin is handled";
        int32_t state = 0;
        failing->GetState(&state);
        EXPECT_EQ(state, QEL_PIN_CONNECTED) << "the refused pin stays connected";
    }
}

TEST_F(DocumentLinks, DisconnectCallsTheEngineOnlyForConnectedPins)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    CQelLine* link = Wire(source, 0, sink, 0);

    kvrt::ClearCallLog();
    m_doc->DisconnectLink(link);
    // One disconnect frees both pins, so the peer needs no call of its own.
    EXPECT_EQ(kvrt::CallCount("KVR_DisconnectQelPin"), 1) << "disconnecting one pin frees its peer";
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(Lists(source, link));
    EXPECT_FALSE(Lists(sink, link));

    kvrt::ClearCallLog();
    m_doc->DisconnectLink(link);
    EXPECT_TRUE(kvrt::CallLog().empty()) << "an unconnected link does nothing";

    // Pins freed behind the document's back: only the units forget the link.
    EXPECT_TRUE(m_doc->ConnectLink(link, nullptr));
    // Freeing the source pin directly frees its peer too. DisconnectLink then finds no connected
    // pin and calls nothing, but both units still drop the link.
    ASSERT_GE(KVR_DisconnectQelPin(Engine(), Pin(source, 0)), 0);
    kvrt::ClearCallLog();
    m_doc->DisconnectLink(link);
    EXPECT_EQ(kvrt::CallCount("KVR_DisconnectQelPin"), 0);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(Lists(source, link) || Lists(sink, link));
}

TEST_F(DocumentLinks, RemoveLinkDisconnectsAndDeletesOnlyListedLinks)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    CQelLine* link = Wire(source, 0, sink, 0);
    // The count taken before removal lets the freed nodes be counted.
    const size_t registered = CNodeManager::Instance()->GetRegisteredCount();
    m_doc->RemoveLink(link, true);
    EXPECT_TRUE(m_doc->GetLinks().empty());
    EXPECT_FALSE(Lists(source, link) || Lists(sink, link));
    EXPECT_EQ(CNodeManager::Instance()->GetRegisteredCount(), registered - 5) << "two ends and three handles";
    int32_t state = -1;
    Pin(sink, 0)->GetState(&state);
    // Removal disconnected the link through the engine, so the sink's pin is free.
    EXPECT_EQ(state, QEL_PIN_FREE);

    // A link the document does not hold: the units forget it, nothing else.
    CNode* start = new CNode(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    CNode* end = new CNode(wxPoint(0, 0), NODE_TYPE_LINK, nullptr, "");
    start->SetLinkEnd();
    end->SetLinkEnd();
    std::unique_ptr<CQelLine> stray(new CQelLine(start, end, Engine()));
    stray->SetConnected(true);
    source->AttachLink(Pin(source, 0), stray.get());
    ASSERT_TRUE(Lists(source, stray.get()));
    kvrt::ClearCallLog();
    // For a link not in the document's list, RemoveLink only makes the units forget it. It makes
    // no engine call, clears no connected flag and frees nothing.
    m_doc->RemoveLink(stray.get(), true);
    EXPECT_FALSE(Lists(source, stray.get()));
    EXPECT_TRUE(stray->IsConnected()) << "not disconnected";
    EXPECT_TRUE(kvrt::CallLog().empty());
}

}  // namespace
