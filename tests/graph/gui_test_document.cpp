// The document's engine instance and units against the real engine: the
// order of engine calls when units go, failure boxes, look-ups, and a
// document that lives on without units or without an engine.
#include "document_fixture.h"

#include "graph/DrawingCommand.h"
#include "graph/ParamTypes.h"
#include "support/kvtest.h"

#include <functional>
#include <wx/cmdproc.h>

using doctest::DocumentFixture;
using doctest::Call;
using doctest::TeardownCalls;

namespace
{

// Pin list for the fixture unit, set through its "pins" string parameter; the tests wire pin 1 of
// one unit to pin 0 of another, the only pair this list lets them join.
const char* const kTwoSided = "0:in:1/10;1:out:1/10";

// Has no fixture, so it resets the engine state itself; after the delete, no engine may be left
// alive and no box may have opened.
TEST(DocumentClass, IsCreatedByNameThroughItsClassInfo)
{
    kvrt::Reset();
    wxObject* object = wxCreateDynamicObject("DrawingDocument");
    DrawingDocument* doc = dynamic_cast<DrawingDocument*>(object);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->GetClassInfo()->GetClassName(), L"DrawingDocument");
    EXPECT_TRUE(doc->IsKindOf(wxCLASSINFO(wxDocument)));
    EXPECT_NE(doc->GetEngine(), nullptr);
    delete doc;
    EXPECT_EQ(kvrt::Live().engines, 0);
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

// The table is emptied first, so its twelve entries can only come from the constructor; the
// release count then shows that the engine made for them goes with the document at the end of the
// block.
TEST(DocumentClass, FillsTheParameterSizesWhenItsEngineIsCreated)
{
    kvrt::Reset();
    g_paramTypeSizes.clear();
    {
        DrawingDocument doc;
        // One size per type code, indexed by code.
        const uint32_t expected[12] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 8};
        ASSERT_EQ(g_paramTypeSizes.size(), 12u);
        for (int32_t code = 0; code < 12; ++code)
            EXPECT_EQ(g_paramTypeSizes[code], expected[code]) << "type code " << code;
    }
    EXPECT_EQ(kvrt::CallCount("KVR_ReleaseKelvanor"), 1);
}

// With engine creation failing, the single queued OK answers the creation box, and the size table
// stays empty because it is filled only once an engine exists.
TEST(DocumentClass, WithoutAnEngineOpensAndClosesWithOnlyTheCreationBox)
{
    kvrt::Reset();
    g_paramTypeSizes.clear();
    kvrt::ArmFailure("KVR_CreateKelvanor", KVR_E_FAIL);
    kvtest::Dialogs().PushResult(wxID_OK);
    std::unique_ptr<DrawingDocument> doc(new DrawingDocument);
    EXPECT_EQ(doc->GetEngine(), nullptr);
    EXPECT_TRUE(g_paramTypeSizes.empty());
    ASSERT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"CreateKelvanor failed !!"});
    EXPECT_EQ(kvtest::Dialogs().Records()[0].caption, "KelvanorEditor Error");
    EXPECT_TRUE(kvtest::Dialogs().Records()[0].style & wxICON_ERROR);

    // Still usable: links can be drawn, and engine calls fail with their
    // ordinary boxes.
    CQelLine* link = nullptr;
    // Drawing a link needs no engine; the hit test at the press point finds the link's first node.
    doc->AddLink(wxPoint(10, 10), &link);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(doc->HitTestLinkNode(wxPoint(10, 10), nullptr), link->GetNode(0));
    // Answers the box the failed state query opens; the text argument must come back as it went
    // in.
    kvtest::Dialogs().PushResult(wxID_OK);
    std::string text = "unchanged";
    doc->GetUnitStateText(1, text);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(kvtest::Dialogs().Messages().back(), "KVR_GetQelState failed !!");

    // Taken so that the teardown below can be shown to open no box and to release no engine, since
    // none was created.
    const size_t boxes = kvtest::Dialogs().Count();
    doc->DeleteAllUnits();
    EXPECT_TRUE(doc->GetLinks().empty());
    doc.reset();
    EXPECT_EQ(kvtest::Dialogs().Count(), boxes);
    EXPECT_EQ(kvrt::CallCount("KVR_ReleaseKelvanor"), 0);
    // Clears the armed failure and the log for the tests that follow, since no fixture does it
    // here.
    kvrt::Reset();
}

// A null third argument is accepted; the undo succeeds, and the command still carries the code and
// name it was built with.
TEST(DrawingCommandTest, OnlyRecordsTheEdit)
{
    wxCommandProcessor history;
    DrawingCommand* command = new DrawingCommand("Add Qel", DRAWING_COMMAND_CANVAS_EDIT, nullptr);
    EXPECT_TRUE(history.Submit(command));
    EXPECT_EQ(history.GetCommands().GetCount(), 1u);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(command->GetCode(), 2);
    EXPECT_EQ(command->GetName(), "Add Qel");
}

using DocumentUnits = DocumentFixture;
using doctest::HostView;

// Every observer is detached before any unit is removed, and the link between the two units
// produces no pin disconnect of its own.
TEST_F(DocumentUnits, DeleteAllUnitsDetachesEveryObserverThenRemovesEveryUnit)
{
    CQel* a = AddUnit(kTwoSided, 100, 100);
    CQel* b = AddUnit(kTwoSided, 400, 100);
    CQelLine* link = Wire(a, 1, b, 0);
    ASSERT_NE(link, nullptr);

    // The failed removal's box opens in the middle of the walk: by then
    // every unit object is gone and the links are still there.
    size_t unitsAtBox = 99;
    size_t linksAtBox = 99;
    kvrt::ArmFailure("KVR_RemoveQel", KVR_E_FAIL);
    // Runs when the box opens, recording how much of the document is left at that moment.
    kvtest::Dialogs().Push([&](wxDialog*) {
        unitsAtBox = m_doc->GetUnits().size();
        linksAtBox = m_doc->GetLinks().size();
        return wxID_OK;
    });
    const std::vector<std::string> expected = {
        Call("KVR_DetachQelObserver", a->GetObserverId()), Call("KVR_DetachQelObserver", b->GetObserverId()),
        Call("KVR_RemoveQel", a->GetUnit()), Call("KVR_RemoveQel", b->GetUnit())};
    // Only the calls made by DeleteAllUnits are compared, not those made while the units were
    // added and wired.
    kvrt::ClearCallLog();
    m_doc->DeleteAllUnits();

    EXPECT_EQ(TeardownCalls(), expected)
        << "links are not disconnected one by one";
    EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"KVR_RemoveQel failed !!"});
    EXPECT_EQ(unitsAtBox, 0u);
    EXPECT_EQ(linksAtBox, 1u);
    EXPECT_TRUE(m_doc->GetUnits().empty());
    EXPECT_TRUE(m_doc->GetLinks().empty());
    EXPECT_EQ(kvrt::Live().observers, 0);
    // The failed removal still drops the object and the observer; only the engine unit is left
    // behind.
    EXPECT_EQ(kvrt::Live().units, 1) << "the unit whose removal failed stays in the engine";
}

// One detach fails and shows its box, yet all three detaches and all three removals still take
// place.
TEST_F(DocumentUnits, DeleteAllUnitsGoesOnAfterAFailedDetach)
{
    AddUnit(kTwoSided, 100, 100);
    AddUnit(kTwoSided, 400, 100);
    AddUnit(kTwoSided, 700, 100);
    kvrt::ArmFailure("KVR_DetachQelObserver", KVR_E_OBSERVER, 1);
    kvtest::Dialogs().PushResult(wxID_OK);
    kvrt::ClearCallLog();
    m_doc->DeleteAllUnits();

    EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"KVR_DetachQelObserver failed !!"});
    EXPECT_EQ(kvrt::CallCount("KVR_DetachQelObserver"), 3);
    EXPECT_EQ(kvrt::CallCount("KVR_RemoveQel"), 3);
    EXPECT_TRUE(m_doc->GetUnits().empty());
    EXPECT_EQ(kvrt::Live().units, 0);
}

// After the first call the document is empty, so the second call has nothing to tear down and
// makes no engine call.
TEST_F(DocumentUnits, SecondDeleteAllUnitsDoesNothingAndTheDocumentStaysUsable)
{
    AddUnit(kTwoSided, 100, 100);
    m_doc->DeleteAllUnits();
    kvrt::ClearCallLog();
    m_doc->DeleteAllUnits();
    EXPECT_TRUE(kvrt::CallLog().empty());

    CQel* a = AddUnit(kTwoSided, 100, 100);
    CQel* b = AddUnit(kTwoSided, 400, 100);
    CQelLine* link = Wire(a, 1, b, 0);
    EXPECT_TRUE(Lists(a, link));
    // Removing the unit at one end of the link takes the link out with it and opens no box.
    m_doc->RemoveUnit(b->GetUnit());
    EXPECT_EQ(m_doc->GetUnits().size(), 1u);
    EXPECT_TRUE(m_doc->GetLinks().empty());
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(DocumentUnits, DeleteAllUnitsDeletesTheObjectsAlsoWithoutAnEngine)
{
    // Unit objects of another engine stand in for units a document without
    // an engine could not have made itself; their pin nodes must leave the
    // registry with them.
    kvrt::ArmFailure("KVR_CreateKelvanor", KVR_E_FAIL);
    kvtest::Dialogs().PushResult(wxID_OK);
    // Engine creation fails just for this document; the fixture's own document already has its
    // engine.
    DrawingDocument orphan;
    ASSERT_EQ(orphan.GetEngine(), nullptr);
    // Taken before the unit is inserted, so the count after DeleteAllUnits shows its pin nodes
    // left the registry.
    const size_t registered = CNodeManager::Instance()->GetRegisteredCount();
    QEL_HANDLE unit = 0;
    ASSERT_GE(KVR_AddQel(Engine(), kvrt::FixturePath("testpins.dll"), &unit), 0);
    CQel* qel = new CQel(Engine(), unit, 0, "", 10, 10, "");
    qel->ComputeLayout();
    orphan.InsertUnit(qel);
    EXPECT_GT(CNodeManager::Instance()->GetRegisteredCount(), registered);

    kvrt::ClearCallLog();
    orphan.DeleteAllUnits();
    EXPECT_TRUE(orphan.GetUnits().empty());
    EXPECT_EQ(CNodeManager::Instance()->GetRegisteredCount(), registered);
    EXPECT_EQ(kvrt::CallCount("KVR_RemoveQel"), 0);
    // The only box is the creation box queued above; with no engine, no removal is tried.
    EXPECT_EQ(kvtest::Dialogs().Count(), 1u);
}

TEST_F(DocumentUnits, RemoveUnitTakesItsLinksOutBeforeTheUnitLeavesTheEngine)
{
    // Unit a has two outputs and c two inputs, so removing a breaks ab and ac but leaves bc
    // between b and c.
    CQel* a = AddUnit("1:out0:1/10;1:out1:1/10", 100, 100);
    CQel* b = AddUnit(kTwoSided, 400, 100);
    CQel* c = AddUnit("0:in0:1/10;0:in1:1/10", 700, 100);
    CQelLine* ab = Wire(a, 0, b, 0);
    CQelLine* ac = Wire(a, 1, c, 0);
    CQelLine* bc = Wire(b, 1, c, 1);

    bool linksGoneAtRemoval = false;
    bool unitStillThereAtRemoval = false;
    kvrt::ArmFailure("KVR_RemoveQel", KVR_E_FAIL);
    // At the failed removal, a's two links must already be gone while bc and a's object remain.
    kvtest::Dialogs().Push([&](wxDialog*) {
        linksGoneAtRemoval = !HasLink(ab) && !HasLink(ac) && HasLink(bc);
        unitStillThereAtRemoval = m_doc->FindUnit(a->GetUnit()) != nullptr;
        return wxID_OK;
    });
    const QEL_HANDLE handle = a->GetUnit();
    const int32_t observer = a->GetObserverId();
    kvrt::ClearCallLog();
    m_doc->RemoveUnit(handle);

    std::vector<std::string> calls = TeardownCalls();
    ASSERT_EQ(calls.size(), 4u);
    // A rfind at position 0 that returns 0 is a prefix test: the first two calls are disconnects,
    // made in either order.
    EXPECT_EQ(calls[0].rfind("KVR_DisconnectQelPin", 0), 0u);
    EXPECT_EQ(calls[1].rfind("KVR_DisconnectQelPin", 0), 0u);
    EXPECT_EQ(calls[2], Call("KVR_DetachQelObserver", observer));
    EXPECT_EQ(calls[3], Call("KVR_RemoveQel", handle));
    EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"KVR_RemoveQel failed !!"});
    EXPECT_TRUE(linksGoneAtRemoval);
    EXPECT_TRUE(unitStillThereAtRemoval) << "the object goes after the engine unit";

    EXPECT_EQ(m_doc->FindUnit(handle), nullptr);
    // Only bc is left, still connected and listed by both of its units.
    EXPECT_EQ(m_doc->GetLinks().size(), 1u);
    EXPECT_TRUE(bc->IsConnected());
    EXPECT_EQ(b->GetLinks().size(), 1u);
    EXPECT_EQ(c->GetLinks().size(), 1u);
    EXPECT_TRUE(Lists(b, bc) && Lists(c, bc));
}

TEST_F(DocumentUnits, RemoveUnitOfAnUnknownHandleChangesNothing)
{
    CQel* a = AddUnit(kTwoSided, 100, 100);
    kvrt::ClearCallLog();
    // Neither a handle 1000 past a's nor handle 0 names a unit, so neither call reaches the engine
    // or changes the list.
    m_doc->RemoveUnit(a->GetUnit() + 1000);
    m_doc->RemoveUnit(0);
    EXPECT_TRUE(kvrt::CallLog().empty());
    EXPECT_EQ(m_doc->GetUnits().size(), 1u);
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(DocumentUnits, HitTestAndFindUnit)
{
    CQel* first = AddUnit(kTwoSided, 100, 100);
    // Both units sit at the same place; the second has the higher handle and is drawn on top.
    CQel* second = AddUnit(kTwoSided, 100, 100);
    ASSERT_LT(first->GetUnit(), second->GetUnit());
    const wxPoint inside = first->GetBodyRect().GetPosition() + wxPoint(2, 2);
    // Overlapping units: the one drawn on top answers, the higher handle,
    // or the object the view draws over all (its last selected) when hit.
    EXPECT_EQ(m_doc->HitTestUnit(inside), second->GetUnit());
    // Passing the first as the top object makes it win the overlap.
    EXPECT_EQ(m_doc->HitTestUnit(inside, first), first->GetUnit());
    EXPECT_EQ(m_doc->HitTestUnit(inside, second), second->GetUnit());
    CQel* apart = AddUnit(kTwoSided, 1000, 1000);
    // A top object that is not under the point does not count, so the higher handle wins again.
    EXPECT_EQ(m_doc->HitTestUnit(inside, apart), second->GetUnit()) << "the top object elsewhere";
    EXPECT_EQ(m_doc->HitTestUnit(wxPoint(3000, 3000)), 0u);
    EXPECT_EQ(m_doc->HitTestUnit(wxPoint(3000, 3000), first), 0u);
    EXPECT_EQ(m_doc->FindUnit(second->GetUnit()), second);
    EXPECT_EQ(m_doc->FindUnit(0), nullptr);
}

TEST_F(DocumentUnits, StateTextAndUnitCallsReportTheirFailures)
{
    CQel* a = AddUnit(kTwoSided, 100, 100);
    std::string text;
    m_doc->GetUnitStateText(a->GetUnit(), text);
    // A freshly added unit reports this state.
    EXPECT_EQ(text, "Stopped");

    struct Case
    {
        const char* call;
        std::function<void()> run;
        const char* box;
    };
    std::string kept = "kept";
    // Each case arms a failure on one engine call, runs the document method that makes it, and
    // expects exactly that call's box.
    const Case cases[] = {
        {"KVR_GetQelState", [&] { m_doc->GetUnitStateText(a->GetUnit(), kept); }, "KVR_GetQelState failed !!"},
        {"KVR_StopQel", [&] { m_doc->StopUnit(a->GetUnit()); }, "KVR_StopQel failed !!"},
        {"KVR_DisplayQelPropertyPage", [&] { m_doc->DisplayUnitPropertyPage(a->GetUnit(), nullptr); },
         "KVR_DisplayQelPropertyPage failed !!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        kvtest::Dialogs().Clear();
        kvrt::ArmFailure(c.call, KVR_E_FAIL);
        kvtest::Dialogs().PushResult(wxID_OK);
        c.run();
        EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{c.box});
    }
    // A failed state query must not overwrite the caller's text.
    EXPECT_EQ(kept, "kept");

    kvtest::Dialogs().Clear();
    // This stop succeeds without a box, so the test relies on each armed failure having been used
    // up by its own case.
    m_doc->StopUnit(a->GetUnit());
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

// A re-read of a unit's pins announces each node it deletes to every view,
// while the node is still whole, and only those.
TEST_F(DocumentUnits, APinReReadAnnouncesEveryNodeItDeletesToEveryView)
{
    HostView first, second;
    first.SetDocument(m_doc.get());
    second.SetDocument(m_doc.get());
    // Four pins; the re-read below keeps the first two, so the nodes of pins 2 and 3 are the ones
    // to go.
    CQel* unit = AddUnit("0:in;1:out;1:spare;1:extra", 100, 100);
    CQel* other = AddUnit("0:in;1:out", 300, 100);
    const std::vector<CNode*> gone = {unit->FindPinNode(Pin(unit, 2)), unit->FindPinNode(Pin(unit, 3))};
    ASSERT_NE(nullptr, gone[0]);
    ASSERT_NE(nullptr, gone[1]);

    IQelParam* param = nullptr;
    ASSERT_GE(KVR_QueryQelParamInterface(Engine(), unit->GetUnit(), &param), 0);
    param->SetStringParam("pins", "0:in;1:out");
    param->Release();
    // Applies the shorter pin list in the engine, so that UpdatePins reads two pins where four
    // were before.
    ASSERT_GE(KVR_UpdateQelParam(Engine(), unit->GetUnit(), "", _QEL_PARAMETER(1)), 0);
    unit->UpdatePins();
    // The other unit's re-read deletes nothing, so the views must hear of the two nodes above and
    // nothing more.
    other->UpdatePins();

    for (HostView* view : {&first, &second})
        EXPECT_EQ(gone, view->pinNodesRemoving);
    EXPECT_EQ(2u, unit->GetPinNodes().size());
    // The document goes before its views, which must not take it with them
    // (a document deletes itself when its last view leaves).
    first.SetDocument(nullptr);
    second.SetDocument(nullptr);
    m_doc.reset();
}

}  // namespace
