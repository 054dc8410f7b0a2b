// The unit object against the real engine: construction, pin and picture
// re-reads with their failure boxes, the link list, bounds, hit tests and
// moves inside the graph area.
#include "unit_fixture.h"

#include "graph/CQelLine.h"
#include "graph/CQelPicture.h"
#include "graph/GraphArea.h"

#include <algorithm>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>

using namespace unittest;

namespace
{

// Expects exactly one recorded box: the engine failure `text`.
void ExpectOneFailureBox(const std::string& text)
{
    // ASSERT_EQ only returns from this helper, so after a wrong box count the caller's test goes
    // on with its own checks; the one box must be a message with the editor's error caption and
    // the error icon.
    const auto& records = kvtest::Dialogs().Records();
    ASSERT_EQ(records.size(), 1u) << "boxes shown for " << text;
    EXPECT_EQ(records[0].kind, "message");
    EXPECT_EQ(records[0].message, wxString(text));
    EXPECT_EQ(records[0].caption, wxString("KelvanorEditor Error"));
    EXPECT_TRUE(records[0].style & wxICON_ERROR);
}

// Names in the engine's pin order; at() throws for a pin missing from the name table instead of
// adding an empty name.
std::vector<std::string> PinNames(CQel* qel)
{
    std::vector<std::string> names;
    for (IQelPin* pin : qel->GetPins())
        names.push_back(qel->GetPinNames().at(pin));
    return names;
}

// Labels in pin-node order; the tests expect each to be its pin's name with a space on either
// side.
std::vector<std::string> NodeLabels(CQel* qel)
{
    std::vector<std::string> labels;
    for (CNode* node : qel->GetPinNodes())
        labels.push_back(node->GetLabel());
    return labels;
}

// Lays the unit out as a paint does (measured label width).
void DrawOnce(CQel* qel)
{
    // Draw lays the unit out: it makes pin nodes for pins that lack one, measures label widths and
    // marks the layout valid, which later checks depend on.
    wxBitmap bitmap(400, 300);
    wxMemoryDC dc(bitmap);
    qel->Draw(dc);
}

// A stand-in link: a bounding rectangle and a record of reroute marks.
class RecordingLink : public CDrawObject
{
public:
    // A link whose only behaviour is a fixed bounding rectangle and a record of reroute calls:
    // given a vector, it appends itself on each SetReroute, giving the order in which a unit
    // reaches its links.
    explicit RecordingLink(wxRect bounds, std::vector<RecordingLink*>* rerouted = nullptr)
        : CDrawObject(DRAW_KIND_LINK), m_bounds(bounds), m_rerouted(rerouted)
    {
    }
    void SetSelected(bool) override {}
    void MoveBy(int32_t, int32_t) override {}
    wxRect GetBoundingRect() override { return m_bounds; }
    bool Intersects(const wxRect&) override { return false; }
    void Draw(wxDC&) override {}
    void DrawSelection(wxDC&) override {}
    void SetReroute(bool reroute) override
    {
        m_reroute = reroute;
        if (m_rerouted)
            m_rerouted->push_back(this);
    }

    wxRect m_bounds;
    std::vector<RecordingLink*>* m_rerouted;
    bool m_reroute = false;
};

class QelTest : public UnitFixture
{
};

// ---------------------------------------------------------------- construction

TEST_F(QelTest, NewUnitShowsDescriptorNameAndLoadedUnitKeepsItsStoredName)
{
    const std::string path = kvrt::SampleUnitPath("kvsource.dll");
    QEL_HANDLE unit = 0;
    ASSERT_GE(KVR_AddQel(m_engine, path, &unit), 0);
    QEL_INFO* info = nullptr;
    ASSERT_GE(KVR_GetQelInfo(m_engine, unit, &info), 0);
    ASSERT_FALSE(info->name.empty());

    // An empty stored name makes the unit take the descriptor's name; version, type and scope also
    // come from the engine, and the body is placed at the given point.
    CQel* fresh = MakeQel(unit, 10, 20, "", path);
    EXPECT_EQ(fresh->GetName(), info->name);
    EXPECT_EQ(fresh->GetPath(), path);
    EXPECT_EQ(fresh->GetVersion(), info->version);
    EXPECT_EQ(fresh->GetType(), info->type);
    EXPECT_EQ(fresh->GetScope(), info->scope);
    EXPECT_EQ(fresh->GetKind(), DRAW_KIND_UNIT);
    EXPECT_EQ(fresh->GetEngine(), m_engine);
    EXPECT_EQ(fresh->GetUnit(), unit);
    EXPECT_EQ(fresh->GetObserverId(), 7);
    EXPECT_EQ(fresh->GetBodyPosition(), wxPoint(10, 20));

    // A non-empty stored name wins over the descriptor's, and neither construction shows a box.
    CQel* loaded = MakeQel(unit, 10, 20, "My source", path);
    EXPECT_EQ(loaded->GetName(), "My source");
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(QelTest, ConstructionReadsPinTablesInEngineOrderButMakesNoNodes)
{
    // Each pin spec is direction:name, separated by semicolons; the tables keep the engine's order
    // even with directions mixed.
    CQel* qel = MakeQel(PinSetup{"0:a;1:b;0:c;2:odd"});
    EXPECT_EQ(PinNames(qel), (std::vector<std::string>{"a", "b", "c", "odd"}));
    std::vector<int32_t> directions;
    for (IQelPin* pin : qel->GetPins())
        directions.push_back(qel->GetPinDirections().at(pin));
    EXPECT_EQ(directions, (std::vector<int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(qel->GetInputCount(), 2);
    // Only direction 0 counts as an input; directions 1 and 2 both count as outputs, so 2 plus 2
    // covers all four pins.
    EXPECT_EQ(qel->GetOutputCount(), 2);  // direction 2 counts as an output
    EXPECT_TRUE(qel->GetPinNodes().empty());
    EXPECT_FALSE(qel->IsLayoutValid());

    // Before the first layout both rectangles are empty: nothing is hit.
    EXPECT_FALSE(qel->HitTest(wxPoint(100, 100)));
    EXPECT_FALSE(qel->Intersects(wxRect(90, 90, 30, 30)));
}

TEST_F(QelTest, PictureComesFromTheEngineXpm)
{
    const struct
    {
        const char* picture;
        bool has;
        int width, height;
    } cases[] = {{"none", false, 0, 0}, {"small", true, 16, 16}, {"large", true, 48, 32}};
    // "none" gives no picture and a zero size; the other two decode to 16 by 16 and 48 by 32.
    for (const auto& c : cases)
    {
        CQel* qel = MakeQel(PinSetup{"0:in", c.picture});
        EXPECT_EQ(qel->HasPicture(), c.has) << c.picture;
        EXPECT_EQ(qel->GetPictureWidth(), c.width) << c.picture;
        EXPECT_EQ(qel->GetPictureHeight(), c.height) << c.picture;
    }
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(QelTest, DescriptorFailureKeepsGivenPathAndNameAndReadsNothingElse)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out", "small"});
    const struct
    {
        const char* name;
    } cases[] = {{"Stored name"}, {""}};
    for (const auto& c : cases)
    {
        // Each pass starts with no recorded boxes, one queued answer for the expected box and an
        // empty call log, so the call counts below belong to this construction alone.
        kvtest::Dialogs().Clear();
        kvtest::Dialogs().PushResult(wxID_OK);
        kvrt::ClearCallLog();
        kvrt::ArmFailure("KVR_GetQelInfo", KVR_E_FAIL);
        // The stored name is kept even when empty, as no descriptor name is there to fall back on;
        // the given path is kept too.
        CQel* qel = MakeQel(unit, 5, 6, c.name, "/units/kept.dll");
        ExpectOneFailureBox("KVR_GetQelInfo failed !!");
        EXPECT_EQ(qel->GetName(), c.name);
        EXPECT_EQ(qel->GetPath(), "/units/kept.dll");
        EXPECT_EQ(qel->GetVersion(), "");
        EXPECT_TRUE(qel->GetPins().empty());
        EXPECT_FALSE(qel->HasPicture());
        // A failed descriptor read stops construction before the pin count and the frame are read.
        EXPECT_EQ(kvrt::CallCount("KVR_GetQelPinCount"), 0);
        EXPECT_EQ(kvrt::CallCount("KVR_GetQelFrame"), 0);
    }
}

TEST_F(QelTest, ConstructionFailuresShowOneBoxAndKeepTheRest)
{
    // skip is the number of calls let through before the refused one: a skip of 1 on the interface
    // query lets the first pin in and refuses the second, leaving 1 pin; a failed frame read keeps
    // all 3 pins and a failed pin count keeps the picture, so each read goes on without the other.
    const struct
    {
        const char* call;
        int skip;
        const char* text;
        size_t pins;
        bool picture;
    } cases[] = {
        {"KVR_GetQelFrame", 0, "KVR_GetQelFrame failed !!", 3, false},
        {"KVR_GetQelPinCount", 0, "KVR_GetQelPinCount failed !!", 0, true},
        {"KVR_QueryQelPinInterface", 1, "KVR_QueryQelPinInterface failed !!", 1, true},
    };
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out;1:out2", "small"});
    for (const auto& c : cases)
    {
        kvtest::Dialogs().Clear();
        kvtest::Dialogs().PushResult(wxID_OK);
        kvrt::ArmFailure(c.call, KVR_E_FAIL, c.skip);
        CQel* qel = MakeQel(unit, 5, 6, "n");
        ExpectOneFailureBox(c.text);
        EXPECT_EQ(qel->GetName(), "n") << c.call;
        EXPECT_EQ(qel->GetPins().size(), c.pins) << c.call;
        EXPECT_EQ(size_t(qel->GetInputCount() + qel->GetOutputCount()), c.pins) << c.call;
        EXPECT_EQ(qel->HasPicture(), c.picture) << c.call;
        // Disarming between cases keeps an armed failure that was never reached from hitting the
        // next construction.
        kvrt::DisarmAll();
    }
}

// ---------------------------------------------------------------- pin re-read

// A re-read reports a pin that is new since the previous one: links may
// attach to it. Pins that went and came again before the re-read are new
// pins (the engine broke the links of the ones that went), whatever the
// counts say.
TEST_F(QelTest, UpdatePinsReportsNewPinsAndDropsVanishedNodesWithTheirConnections)
{
    // Growth depends on pin identity, not counts: replacing out by other keeps 2 pins yet reports
    // true; a pin that left and came back before the re-read is new, so its old node goes; one
    // that came and left again is never seen, so in and out survive and nothing grew.
    const struct
    {
        const char* before;
        const char* between;  // the unit's pins for a while before the re-read, or none
        const char* after;
        bool grew;
        std::vector<std::string> survivors;  // labels of the nodes kept, in order
    } cases[] = {
        {"0:in;1:out", nullptr, "0:in;1:out", false, {" in ", " out "}},
        {"0:in;1:out", nullptr, "0:in;1:out;1:out2", true, {" in ", " out "}},
        {"0:in;1:out", nullptr, "0:in;0:in2;1:out", true, {" in ", " out "}},
        {"0:in;1:out", nullptr, "0:in", false, {" in "}},
        {"0:in;1:out", nullptr, "0:in;1:other", true, {" in "}},
        {"0:a;0:b;1:c", nullptr, "0:a;1:c;1:d", true, {" a ", " c "}},
        {"0:a;1:b", nullptr, "", false, {}},
        {"0:in;1:out", "0:in", "0:in;1:out", true, {" in "}},
        {"0:in;1:out", "0:in;1:out;1:more", "0:in;1:out", false, {" in ", " out "}},
        {"0:a;0:b", "0:a;0:b;0:c", "0:a;0:c", true, {" a "}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.before) + " -> " + (c.between ? std::string(c.between) + " -> " : "") +
                     c.after);
        QEL_HANDLE unit = AddUnit(PinSetup{c.before});
        CQel* qel = MakeQel(unit);
        // The layout gives the pins nodes for the link ends below to attach to.
        DrawOnce(qel);
        ASSERT_TRUE(qel->IsLayoutValid());

        // A link end attached to every pin node.
        std::vector<CNode*> oldNodes(qel->GetPinNodes().begin(), qel->GetPinNodes().end());
        std::vector<std::unique_ptr<CNode>> ends;
        for (CNode* node : oldNodes)
        {
            // Each end sits one pixel right of and below its node, close enough for Relink to
            // attach it to that node.
            ends.push_back(MakeLinkEnd(m_engine, node->GetPosition() + wxPoint(1, 1)));
            ASSERT_TRUE(Registry().Relink(ends.back().get()));
            ASSERT_EQ(Registry().GetConnectedNode(ends.back().get()), node);
        }

        // The in-between pins are set on the engine without a re-read, so the unit sees only the
        // final pins.
        if (c.between)
            Configure(unit, PinSetup{c.between});
        Configure(unit, PinSetup{c.after});
        EXPECT_EQ(qel->UpdatePins(), c.grew);
        // Any successful re-read, grown or not, leaves the layout invalid, even when no pin
        // changed.
        EXPECT_FALSE(qel->IsLayoutValid());
        EXPECT_EQ(NodeLabels(qel), c.survivors);

        // Tables describe the new pins; counts add up.
        uint16_t count = 0;
        // The unit's tables must match the engine's current count and hold the engine's own pin at
        // each index.
        ASSERT_GE(KVR_GetQelPinCount(m_engine, unit, &count), 0);
        ASSERT_EQ(qel->GetPins().size(), count);
        EXPECT_EQ(qel->GetPinDirections().size(), count);
        EXPECT_EQ(qel->GetPinNames().size(), count);
        EXPECT_EQ(qel->GetInputCount() + qel->GetOutputCount(), count);
        for (uint16_t i = 0; i < count; ++i)
            EXPECT_EQ(qel->GetPins()[i], EnginePin(unit, i));

        // A kept node still holds its link end; a dropped node is out of the registry and every
        // list, and its end is free to attach elsewhere.
        for (size_t i = 0; i < oldNodes.size(); ++i)
        {
            const auto& kept = qel->GetPinNodes();
            if (std::find(kept.begin(), kept.end(), oldNodes[i]) != kept.end())
            {
                EXPECT_EQ(Registry().GetConnectedNode(ends[i].get()), oldNodes[i]);
                continue;
            }
            // Gone: unregistered, named by no list; its link end is free.
            EXPECT_FALSE(Registry().IsRegistered(oldNodes[i]));
            EXPECT_FALSE(Registry().IsListedAnywhere(oldNodes[i]));
            EXPECT_EQ(Registry().GetConnectedNode(ends[i].get()), nullptr);
        }

        // New pins get their nodes, appended, at the next layout.
        DrawOnce(qel);
        // The next layout gives a node only to pins of direction 0 or 1, so the node count is the
        // pin count less pins of any other direction.
        EXPECT_EQ(qel->GetPinNodes().size(), size_t(count) - std::count_if(qel->GetPins().begin(),
                                                                             qel->GetPins().end(), [&](IQelPin* p) {
                                                                                 int32_t d = qel->GetPinDirections().at(p);
                                                                                 return d != 0 && d != 1;
                                                                             }));
        for (auto& end : ends)
            DropLinkEnd(end);
        DestroyQel(qel);
    }
    // None of the ten cases shows a box.
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(QelTest, FailedPinReadLeavesNodesAndLayoutFlag)
{
    // A failed pin count zeroes both counts but leaves all three old table entries; a refused
    // second interface query leaves only the first pin, one input.
    const struct
    {
        const char* call;
        int skip;
        const char* text;
        std::vector<std::string> tablePins;
        int inputs, outputs;
    } cases[] = {
        // The counts are zeroed; the old tables stay.
        {"KVR_GetQelPinCount", 0, "KVR_GetQelPinCount failed !!", {"in", "out", "out2"}, 0, 0},
        // The tables hold the pins read before the failure.
        {"KVR_QueryQelPinInterface", 1, "KVR_QueryQelPinInterface failed !!", {"in"}, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out;1:out2"});
        CQel* qel = MakeQel(unit);
        DrawOnce(qel);
        std::vector<CNode*> nodes(qel->GetPinNodes().begin(), qel->GetPinNodes().end());
        ASSERT_EQ(nodes.size(), 3u);

        // out2 vanishes; a successful read would drop its node.
        Configure(unit, PinSetup{"0:in;1:out"});
        kvtest::Dialogs().Clear();
        kvtest::Dialogs().PushResult(wxID_OK);
        kvrt::ArmFailure(c.call, KVR_E_FAIL, c.skip);
        // A failed re-read reports no growth and, unlike a successful one, leaves the layout valid
        // and every old node registered.
        EXPECT_FALSE(qel->UpdatePins());
        ExpectOneFailureBox(c.text);
        kvrt::DisarmAll();

        EXPECT_EQ(PinNames(qel), c.tablePins);
        EXPECT_EQ(qel->GetInputCount(), c.inputs);
        EXPECT_EQ(qel->GetOutputCount(), c.outputs);
        EXPECT_EQ(std::vector<CNode*>(qel->GetPinNodes().begin(), qel->GetPinNodes().end()), nodes);
        for (CNode* node : nodes)
            EXPECT_TRUE(Registry().IsRegistered(node));
        EXPECT_TRUE(qel->IsLayoutValid());

        // Drawing goes on with nodes whose pins the tables lack.
        DrawOnce(qel);
        DestroyQel(qel);
    }
}

TEST_F(QelTest, SetNameRenamesAndRereadsPins)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in"});
    CQel* qel = MakeQel(unit);
    DrawOnce(qel);
    // The engine gains an output before the rename, so the pin re-read inside SetName shows up as
    // one output.
    Configure(unit, PinSetup{"0:in;1:out"});
    kvrt::ClearCallLog();
    qel->SetName("renamed");
    EXPECT_EQ(qel->GetName(), "renamed");
    // Exactly one pin-count call: the rename re-reads the pins once.
    EXPECT_EQ(kvrt::CallCount("KVR_GetQelPinCount"), 1);
    EXPECT_EQ(qel->GetOutputCount(), 1);
    EXPECT_FALSE(qel->IsLayoutValid());
    // The rename leaves the path at the fixture's unit library.
    EXPECT_EQ(qel->GetPath(), kvrt::FixturePath("testpins.dll"));
}

// ---------------------------------------------------------------- picture re-read

TEST_F(QelTest, PictureRereadKeepsLayoutUntilPinsAreRead)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out", "small"});
    CQel* qel = MakeQel(unit);
    DrawOnce(qel);
    const wxRect body = qel->GetBodyRect();

    Configure(unit, PinSetup{"0:in;1:out", "large"});
    // A picture re-read alone changes the picture and its size but keeps the layout valid, so the
    // next draw keeps the old body rectangle.
    qel->UpdateFrameBitmap();
    EXPECT_TRUE(qel->HasPicture());
    EXPECT_EQ(qel->GetPictureWidth(), 48);
    EXPECT_EQ(qel->GetPictureHeight(), 32);
    EXPECT_TRUE(qel->IsLayoutValid());
    DrawOnce(qel);
    EXPECT_EQ(qel->GetBodyRect(), body);

    // Only the pin re-read invalidates the layout; the draw after it sizes the body for the
    // 48-pixel picture, wider than with the 16-pixel one.
    qel->UpdatePins();
    DrawOnce(qel);
    EXPECT_GT(qel->GetBodyRect().width, body.width);

    Configure(unit, PinSetup{"0:in;1:out", "none"});
    qel->UpdateFrameBitmap();
    EXPECT_FALSE(qel->HasPicture());
    EXPECT_EQ(qel->GetPictureWidth(), 0);
    EXPECT_EQ(qel->GetPictureHeight(), 0);
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(QelTest, UnitsShowingOnePictureShareOneDecodeUntilTheirPictureChanges)
{
    QEL_HANDLE first = AddUnit(PinSetup{"0:in;1:out", "small"});
    QEL_HANDLE second = AddUnit(PinSetup{"0:in", "small"});
    CQel* a = MakeQel(first);
    CQel* b = MakeQel(second);
    ASSERT_TRUE(a->HasPicture());
    // Two units showing the same picture text share one decoded picture and the same bitmap
    // object.
    EXPECT_EQ(a->GetPicture(), b->GetPicture()) << "one decode for both";
    DrawOnce(a);
    DrawOnce(b);
    EXPECT_EQ(&a->GetPicture()->GetBitmap(), &b->GetPicture()->GetBitmap());

    // A new picture for one unit only (as notification 14 re-reads it).
    const std::shared_ptr<const CQelPicture> small = a->GetPicture();
    Configure(first, PinSetup{"0:in;1:out", "large"});
    a->UpdateFrameBitmap();
    EXPECT_EQ(a->GetPictureWidth(), 48);
    EXPECT_EQ(b->GetPicture(), small);
    EXPECT_EQ(b->GetPictureWidth(), 16);
    Configure(second, PinSetup{"0:in", "large"});
    b->UpdateFrameBitmap();
    // Once the second unit shows the large picture too, both share one decode again.
    EXPECT_EQ(b->GetPicture(), a->GetPicture());
    DrawOnce(a);
    DrawOnce(b);
}

// Counts the changes of drawing an object reports.
class ChangeCounter : public CDrawObject::Watcher
{
public:
    // Counts every drawing-change report; notices that the object is gone are ignored.
    void OnDrawingChanged(CDrawObject&) override { ++m_changes; }
    void OnDrawObjectGone(CDrawObject&) override {}
    int m_changes = 0;
};

// A notice of a picture re-reads it (notification 14); only a picture that
// differs from the one shown changes what the unit draws.
TEST_F(QelTest, PictureRereadReportsAChangeOnlyForAnotherPicture)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out", "small"});
    CQel* qel = MakeQel(unit);
    DrawOnce(qel);
    ChangeCounter counter;
    qel->SetWatcher(&counter);
    // A re-read showing the picture already shown reports no change; each switch, to none and back
    // included, reports one.
    const struct
    {
        const char* picture;
        int changes;  // reported by the re-read
    } steps[] = {{"small", 0}, {"large", 1}, {"large", 0}, {"none", 1}, {"none", 0}, {"small", 1}};
    for (const auto& step : steps)
    {
        Configure(unit, PinSetup{"0:in;1:out", step.picture});
        const int before = counter.m_changes;
        qel->UpdateFrameBitmap();
        EXPECT_EQ(counter.m_changes - before, step.changes) << "re-read showing " << step.picture;
        EXPECT_EQ(qel->HasPicture(), std::string(step.picture) != "none");
    }
    // The watcher is cleared before the counter on the stack goes out of scope.
    qel->SetWatcher(nullptr);
}

// A text rewritten in place at the same address is a new picture; those
// who show the old one keep it as it was.
TEST(QelPicture, ATextChangedInPlaceDecodesAnew)
{
    // An XPM text: 2 wide, 1 high, 2 colours of 1 character each, then the colours and one row of
    // two red pixels.
    char header[] = "2 1 2 1";
    char red[] = "r c #FF0000";
    char blue[] = "b c #0000FF";
    char row[] = "rr";
    const char* xpm[] = {header, red, blue, row};
    const std::shared_ptr<const CQelPicture> before = CQelPicture::Get(xpm);
    ASSERT_TRUE(before != nullptr);
    // The same unchanged text gives back the same decode.
    EXPECT_EQ(CQelPicture::Get(xpm), before);
    EXPECT_EQ(before->GetImage().GetBlue(1, 0), 0);

    // Rewriting the row in place turns the second pixel blue while every address stays the same.
    row[1] = 'b';
    const std::shared_ptr<const CQelPicture> after = CQelPicture::Get(xpm);
    ASSERT_TRUE(after != nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->GetImage().GetBlue(1, 0), 255);
    // The earlier decode is not altered: whoever holds it still sees a red pixel there.
    EXPECT_EQ(before->GetImage().GetBlue(1, 0), 0);
    EXPECT_EQ(CQelPicture::Get(xpm), after);

    // A header missing a field, or no text at all, decodes to nothing.
    char broken[] = "2 1 2";
    const char* malformed[] = {broken, red, blue, row};
    EXPECT_EQ(CQelPicture::Get(malformed), nullptr);
    EXPECT_EQ(CQelPicture::Get(nullptr), nullptr);
}

TEST_F(QelTest, FailedPictureRereadLeavesNoPicture)
{
    CQel* qel = MakeQel(PinSetup{"0:in", "large"});
    ASSERT_TRUE(qel->HasPicture());
    kvtest::Dialogs().PushResult(wxID_OK);
    kvrt::ArmFailure("KVR_GetQelFrame", KVR_E_FAIL);
    qel->UpdateFrameBitmap();
    ExpectOneFailureBox("KVR_GetQelFrame failed !!");
    // A failed frame read leaves no picture and a zero size, not the large picture the unit had;
    // drawing then goes on without one.
    EXPECT_FALSE(qel->HasPicture());
    EXPECT_EQ(qel->GetPictureWidth(), 0);
    EXPECT_EQ(qel->GetPictureHeight(), 0);
    DrawOnce(qel);
}

// ---------------------------------------------------------------- links

TEST_F(QelTest, AttachAndDetachLinks)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in;1:out"});
    QEL_HANDLE other = AddUnit(PinSetup{"0:in;1:out"});
    CQel* qel = MakeQel(unit);
    qel->ComputeLayout();
    IQelPin* own = EnginePin(unit, 1);
    IQelPin* foreign = EnginePin(other, 1);
    RecordingLink a{wxRect()}, b{wxRect()};

    // A link new to the unit is refused when the pin belongs to another unit.
    EXPECT_FALSE(qel->AttachLink(foreign, &a));
    EXPECT_TRUE(qel->GetLinks().empty());
    EXPECT_TRUE(qel->AttachLink(own, &a));
    // Attaching the same link again is accepted but does not list it twice: the list ends as a
    // then b, in attach order.
    EXPECT_TRUE(qel->AttachLink(own, &a));
    // An already listed link is accepted whatever pin is named.
    EXPECT_TRUE(qel->AttachLink(foreign, &a));
    EXPECT_TRUE(qel->AttachLink(EnginePin(unit, 0), &b));
    EXPECT_EQ(qel->GetLinks(), (CQel::LinkList{&a, &b}));

    // Detaching by another unit's pin is refused and keeps the list; a null pin detaches whatever
    // pin the link was on; a second detach of the same link fails.
    EXPECT_FALSE(qel->DetachLink(&a, foreign));
    EXPECT_EQ(qel->GetLinks().size(), 2u);
    EXPECT_TRUE(qel->DetachLink(&a, own));
    EXPECT_FALSE(qel->DetachLink(&a, own));
    EXPECT_TRUE(qel->DetachLink(&b, nullptr));
    EXPECT_FALSE(qel->DetachLink(&b, nullptr));
    EXPECT_TRUE(qel->GetLinks().empty());
}

// A unit's link list and a link's listing units stay in step, whichever
// of the two goes first.
TEST_F(QelTest, UnitsAndLinksForgetEachOtherWhenEitherGoes)
{
    QEL_HANDLE handle = AddUnit(PinSetup{"0:in;1:out"});
    CQel* qel = MakeQel(handle);
    qel->ComputeLayout();
    RecordingLink kept{wxRect()};
    {
        // gone is destroyed at the end of this block while still attached, and must then be off
        // the unit's list.
        RecordingLink gone{wxRect()};
        ASSERT_TRUE(qel->AttachLink(EnginePin(handle, 0), &gone));
        ASSERT_TRUE(qel->AttachLink(EnginePin(handle, 1), &kept));
        EXPECT_EQ(gone.GetListingUnits(), std::vector<CQel*>{qel});
    }
    EXPECT_EQ(qel->GetLinks(), CQel::LinkList{&kept}) << "a deleted link stays listed";
    EXPECT_TRUE(qel->DetachLink(&kept, nullptr));
    EXPECT_TRUE(kept.GetListingUnits().empty());

    CQel* other = MakeQel(AddUnit(PinSetup{"0:in"}));
    other->ComputeLayout();
    ASSERT_TRUE(other->AttachLink(other->GetPins()[0], &kept));
    EXPECT_EQ(kept.GetListingUnits(), std::vector<CQel*>{other});
    // Destroying the unit must take it off the link's listing units.
    DestroyQel(other);
    EXPECT_TRUE(kept.GetListingUnits().empty()) << "a deleted unit stays named";
}

TEST_F(QelTest, AttachLinkNeedsAPinNodeNotOnlyAPin)
{
    QEL_HANDLE unit = AddUnit(PinSetup{"0:in"});
    CQel* qel = MakeQel(unit);
    RecordingLink link{wxRect()};
    // Before a layout the unit has no pin nodes, so even its own pin is refused.
    EXPECT_FALSE(qel->AttachLink(EnginePin(unit, 0), &link));
    qel->ComputeLayout();
    EXPECT_TRUE(qel->AttachLink(EnginePin(unit, 0), &link));
    EXPECT_EQ(qel->FindPinNode(EnginePin(unit, 0)), qel->GetPinNodes().front());
    EXPECT_EQ(qel->FindPinNode(nullptr), nullptr);
}

TEST_F(QelTest, BoundsUniteBodyTitleAndLinksAndRerouteReachesEveryLink)
{
    CQel* qel = MakeQel(PinSetup{""}, 100, 200);
    qel->ComputeLayout();  // 11 by 16, title from y 197
    // The title strip starts 3 rows above the body, so the bounds are 19 high: 3 title rows and
    // the 16-row body.
    EXPECT_EQ(qel->GetBoundingRect(), wxRect(100, 197, 11, 19));

    std::vector<RecordingLink*> order;
    RecordingLink far(wxRect(300, 400, 10, 20), &order), empty(wxRect(0, 0, 0, 50), &order);
    CQel* withPins = MakeQel(AddUnit(PinSetup{"0:in;1:out"}), 100, 200);
    withPins->ComputeLayout();
    const wxRect own = withPins->GetBoundingRect();
    ASSERT_TRUE(withPins->AttachLink(withPins->GetPins()[0], &far));
    ASSERT_TRUE(withPins->AttachLink(withPins->GetPins()[1], &empty));
    // The empty link bounds add nothing; the far one stretches the union.
    EXPECT_EQ(withPins->GetBoundingRect(), wxRect(own.x, own.y, 310 - own.x, 420 - own.y));

    // Rerouting the unit hands the mark to each listed link, in list order.
    withPins->SetReroute(true);
    EXPECT_EQ(order, (std::vector<RecordingLink*>{&far, &empty}));
    EXPECT_TRUE(far.m_reroute && empty.m_reroute);
}

TEST_F(QelTest, PinCountersAreReadIntoEveryNode)
{
    // A source feeding a renderer: bytes pass once the engine steps them.
    const std::string sourcePath = kvrt::SampleUnitPath("kvsource.dll");
    const std::string sinkPath = kvrt::SampleUnitPath("kvrenderer.dll");
    QEL_HANDLE source = 0, sink = 0;
    ASSERT_GE(KVR_AddQel(m_engine, sourcePath, &source), 0);
    ASSERT_GE(KVR_AddQel(m_engine, sinkPath, &sink), 0);
    CQel* from = MakeQel(source, 10, 10, "", sourcePath);
    CQel* to = MakeQel(sink, 200, 10, "", sinkPath);
    from->ComputeLayout();
    to->ComputeLayout();
    ASSERT_FALSE(from->GetPinNodes().empty());
    ASSERT_FALSE(to->GetPinNodes().empty());
    CNode* out = from->GetPinNodes().front();
    CNode* in = to->GetPinNodes().front();
    // The connect call must return exactly 0 here, not merely a non-negative result.
    ASSERT_EQ(KVR_ConnectQelPin(m_engine, out->GetPin(), in->GetPin()), 0);

    // With manual scheduling, three steps between start and stop move data from the source to the
    // renderer.
    kvrt::SetManualScheduling(true);
    ASSERT_GE(KVR_StartKelvanor(m_engine), 0);
    ASSERT_GE(kvrt::Step(m_engine, 3), 0);
    KVR_StopKelvanor(m_engine);

    // Node counters stay 0 until UpdatePinCounters reads them; then each node holds its own pin's
    // byte count as the engine reports it.
    EXPECT_EQ(out->GetCounter(), 0u);
    from->UpdatePinCounters();
    to->UpdatePinCounters();
    uint64_t expected = 0;
    ASSERT_GE(out->GetPin()->GetByteCount(&expected), 0);
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(out->GetCounter(), expected);
    ASSERT_GE(in->GetPin()->GetByteCount(&expected), 0);
    EXPECT_EQ(in->GetCounter(), expected);
}

// ---------------------------------------------------------------- geometry

TEST_F(QelTest, HitTestAndIntersectsUseBodyAndTitleStrip)
{
    CQel* qel = MakeQel(PinSetup{""}, 100, 200);
    // The body spans columns 100 to 110 and rows 200 to 215; the title strip adds rows 197 to 199.
    qel->ComputeLayout();  // body (100, 200, 11, 16), title (100, 197, 11, 4)
    const struct
    {
        wxPoint point;
        bool hit;
    } points[] = {
        {{100, 200}, true}, {{110, 215}, true}, {{100, 197}, true}, {{110, 197}, true},
        {{100, 196}, false}, {{99, 200}, false}, {{111, 200}, false}, {{100, 216}, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(qel->HitTest(p.point), p.hit) << p.point.x << "," << p.point.y;

    // A rectangle 11 wide from x 90 reaches column 100, the title's corner; 10 wide stops at 99;
    // zero width or height meets nothing even inside the body.
    const struct
    {
        wxRect rect;
        bool meets;
    } rects[] = {
        {{90, 190, 11, 8}, true},   // overlaps the title strip's corner pixel
        {{90, 190, 10, 8}, false},  // ends just left of it
        {{105, 205, 1, 1}, true},   {{0, 0, 4096, 3072}, true},
        {{105, 205, 0, 5}, false},  // zero width meets nothing
        {{105, 205, 5, 0}, false},  {{111, 200, 5, 5}, false},  {{100, 216, 5, 5}, false},
    };
    for (const auto& r : rects)
        EXPECT_EQ(qel->Intersects(r.rect), r.meets)
            << r.rect.x << "," << r.rect.y << " " << r.rect.width << "x" << r.rect.height;

    qel->SetSelected(true);
    EXPECT_TRUE(qel->IsSelected());
    qel->SetSelected(false);
    EXPECT_FALSE(qel->IsSelected());
}

TEST_F(QelTest, MoveByStaysInsideTheGraphArea)
{
    // A body without pins is 11 by 16 with the fixed label width.
    const int w = 11, h = 16;
    // A body at x 4080 ends on column 4090, so 6 more reaches 4096 and is allowed while 7 is
    // refused; rows work alike up to 3072; a move is refused whole, never clamped, and extreme
    // deltas such as INT32_MAX are refused too.
    const struct
    {
        wxPoint start;
        int dx, dy;
        bool moves;
    } cases[] = {
        {{0, 0}, -1, 0, false},
        {{0, 0}, 0, -1, false},
        {{0, 0}, 0, 0, true},
        {{5, 5}, -5, -5, true},
        {{4090 - w + 1, 100}, 6, 0, true},  // right edge 4090 -> 4096
        {{4090 - w + 1, 100}, 7, 0, false},
        {{100, 3066 - h + 1}, 0, 6, true},  // bottom edge 3066 -> 3072
        {{100, 3066 - h + 1}, 0, 7, false},
        {{100, 100}, INT32_MAX, 0, false},
        {{100, 100}, 0, INT32_MIN, false},
        {{100, 100}, 50, -7, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " by " << c.dx << "," << c.dy);
        CQel* qel = MakeQel(PinSetup{""}, c.start.x, c.start.y);
        qel->ComputeLayout();
        const wxRect body = qel->GetBodyRect(), title = qel->GetTitleRect();
        qel->MoveBy(c.dx, c.dy);
        // A refused move leaves both body and title where they were.
        const wxPoint d = c.moves ? wxPoint(c.dx, c.dy) : wxPoint(0, 0);
        EXPECT_EQ(qel->GetBodyRect(), wxRect(body.GetPosition() + d, body.GetSize()));
        EXPECT_EQ(qel->GetTitleRect(), wxRect(title.GetPosition() + d, title.GetSize()));
        DestroyQel(qel);
    }
}

TEST_F(QelTest, MoveByCarriesPinNodesAndAttachedLinkEnds)
{
    CQel* qel = MakeQel(PinSetup{"0:in;1:out"}, 100, 100);
    qel->ComputeLayout();
    CNode* out = qel->GetPinNodes().back();
    // The end starts 2 pixels off the output node and Relink attaches it there.
    auto end = MakeLinkEnd(m_engine, out->GetPosition() + wxPoint(2, -2));
    ASSERT_TRUE(Registry().Relink(end.get()));
    const std::vector<wxPoint> before = NodePositions(qel);

    qel->MoveBy(30, -20);
    std::vector<wxPoint> after = NodePositions(qel);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] + wxPoint(30, -20));
    // The attached end moves with its node and lands exactly on the node's new position.
    EXPECT_EQ(end->GetPosition(), out->GetPosition());

    qel->MoveBy(-1000, 0);  // refused: nothing moves
    EXPECT_EQ(NodePositions(qel), after);
    DropLinkEnd(end);
}

// ---------------------------------------------------------------- lifetime

// Units go while links are still attached to their pins: afterwards no
// registry list may name one of their nodes (AddressSanitizer would catch
// the link's later use of a freed node).
TEST_F(QelTest, DestroyingUnitsWithLinksLeavesNoListNamingAFreedNode)
{
    // The same wiring is torn down in both orders: units before the link, then the link before the
    // units.
    for (int unitsFirst = 0; unitsFirst < 2; ++unitsFirst)
    {
        SCOPED_TRACE(unitsFirst ? "units deleted first" : "links deleted first");
        CQel* source = MakeQel(PinSetup{"1:out"}, 100, 100);
        CQel* sink = MakeQel(PinSetup{"0:in"}, 300, 100);
        DrawOnce(source);
        DrawOnce(sink);
        CNode* out = source->GetPinNodes().front();
        CNode* in = sink->GetPinNodes().front();

        CNode* start = new CNode(out->GetPosition(), NODE_TYPE_LINK, nullptr, "");
        CNode* finish = new CNode(in->GetPosition(), NODE_TYPE_LINK, nullptr, "");
        start->SetLinkEnd();
        finish->SetLinkEnd();
        CQelLine* link = new CQelLine(start, finish, m_engine);
        ASSERT_TRUE(Registry().Relink(start));
        ASSERT_TRUE(Registry().Relink(finish));
        ASSERT_EQ(Registry().GetConnectedNode(start), out);
        ASSERT_EQ(Registry().GetConnectedNode(finish), in);
        ASSERT_TRUE(source->AttachLink(out->GetPin(), link));
        ASSERT_TRUE(sink->AttachLink(in->GetPin(), link));

        // The count is taken with everything attached, so the drop after both units go is just
        // their two pin nodes.
        const size_t registered = Registry().GetRegisteredCount();
        if (unitsFirst)
        {
            DestroyQel(source);
            DestroyQel(sink);
            EXPECT_FALSE(Registry().IsRegistered(out));
            EXPECT_FALSE(Registry().IsListedAnywhere(out));
            EXPECT_FALSE(Registry().IsListedAnywhere(in));
            EXPECT_EQ(Registry().GetRegisteredCount(), registered - 2);
            // Units gone first leave the link with no pin at either end; the move and delete
            // afterwards must then not reach the freed nodes.
            EXPECT_EQ(link->GetFirstPin(), nullptr);
            EXPECT_EQ(link->GetLastPin(), nullptr);
            link->MoveBy(5, 5);
            delete link;
        }
        else
        {
            // Links first: detaching from both units and deleting the link leaves its ends in no
            // list and the output pin node's list empty, before the units go.
            EXPECT_TRUE(source->DetachLink(link, nullptr));
            EXPECT_TRUE(sink->DetachLink(link, nullptr));
            delete link;
            EXPECT_FALSE(Registry().IsListedAnywhere(start));
            EXPECT_EQ(Registry().GetListSize(out), 0u);
            DestroyQel(source);
            DestroyQel(sink);
        }
    }
}

}  // namespace
