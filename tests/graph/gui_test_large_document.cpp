// Large documents opened as a user opens them (document manager, view,
// canvas, engine): every link of a 5,000-unit document of chains connected
// in the engine between the right pins and attached at both ends, and a
// save that writes the file back byte for byte; and dense chains whose
// link ends lie within reach of two pins.
#include "chain_document.h"
#include "save_support.h"
#include "support/kvtest_temp.h"

#include "canvas/canvas_fixture.h"
#include "engine/XmlReader.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

KV_CANVAS_TEST_APP()

namespace
{

using canvastest::CanvasFixture;
using canvastest::EditorEnvironment;
using chaintest::ChainDocument;
using chaintest::ChainPlace;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string UnitDir()
{
    const std::string path = kvrt::SampleUnitPath("kvsource.dll");
    return path.substr(0, path.rfind('/'));
}

class LargeDocument : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        m_dir = kvtest::MakeTempFolder("kvlarge");
        ASSERT_FALSE(m_dir.empty());
        // A window already shown, as the other canvas tests have one: the
        // notebook of the first tab gets its size only once the toolkit has
        // allocated it.
        ASSERT_NE(NewDocument(), nullptr);
    }

    void TearDown() override
    {
        CanvasFixture::TearDown();
        std::remove(File().c_str());
        std::remove((m_dir + "/export.xml").c_str());
        rmdir(m_dir.c_str());
    }

    std::string File() const { return m_dir + "/chains.kvn"; }

    // Opens the file as File Open does and runs the event loop until the
    // canvas has made its pass over the loaded links.
    DrawingDocument* Open()
    {
        DrawingDocument* doc =
            dynamic_cast<DrawingDocument*>(EditorEnvironment::Manager()->CreateDocument(File(), wxDOC_SILENT));
        if (doc == nullptr)
            return nullptr;
        Canvas* canvas = CanvasOf(doc);
        for (int i = 0; i < 2000 && CanvasProbe(canvas).ConnectLinksPending(); ++i)
            kvtest::PumpEvents(5);
        kvtest::PumpEvents();
        EXPECT_FALSE(CanvasProbe(canvas).ConnectLinksPending()) << "the links were never connected";
        return doc;
    }

    // The engine's own account of its connections, from its export:
    // (output unit, output pin, input unit, input pin).
    std::set<std::tuple<QEL_HANDLE, int, QEL_HANDLE, int>> EngineConnections(DrawingDocument* doc)
    {
        std::set<std::tuple<QEL_HANDLE, int, QEL_HANDLE, int>> connections;
        const std::string path = m_dir + "/export.xml";
        EXPECT_GE(KVR_SaveKelvanor(doc->GetEngine(), path), 0);
        kvtest::XmlReader reader;
        std::unique_ptr<kvtest::XmlElement> root = reader.Parse(ReadFile(path));
        EXPECT_TRUE(root != nullptr) << reader.Error();
        if (!root)
            return connections;
        for (const kvtest::XmlElement* c : root->Children("connection"))
        {
            EXPECT_EQ(c->Attr("main"), std::to_string(QEL_MEDIA_AUDIO));
            EXPECT_EQ(c->Attr("sub"), std::to_string(QEL_SUB_PCM16));
            connections.insert(std::make_tuple(std::stoul(c->Attr("from-unit")), std::stoi(c->Attr("from-pin")),
                                               std::stoul(c->Attr("to-unit")), std::stoi(c->Attr("to-pin"))));
        }
        return connections;
    }

    std::string m_dir;
};

// The unit at a link end, through the registry: the end lists a pin node
// of that unit at the place, and the pin node lists the end.
::testing::AssertionResult AttachedAt(CQelLine* link, CNode* end, CQel* unit, wxPoint place)
{
    CNodeManager& registry = *CNodeManager::Instance();
    CNode* pin = registry.GetConnectedNode(end);
    if (pin == nullptr)
        return ::testing::AssertionFailure() << "loose end at " << end->GetPosition().x << "," << end->GetPosition().y;
    if (pin->GetUnit() != unit || pin->GetPosition() != place || end->GetPosition() != place)
        return ::testing::AssertionFailure() << "attached to another pin, at " << pin->GetPosition().x << ","
                                             << pin->GetPosition().y;
    if (registry.GetConnectedNode(pin) != end || registry.GetListSize(pin) != 1)
        return ::testing::AssertionFailure() << "the pin does not hold the end";
    const CQel::LinkList& links = unit->GetLinks();
    if (std::find(links.begin(), links.end(), static_cast<CDrawObject*>(link)) == links.end())
        return ::testing::AssertionFailure() << "the unit does not list the link";
    return ::testing::AssertionSuccess();
}

TEST_F(LargeDocument, FiveThousandUnitsOpenWithEveryLinkConnectedAndSaveBackTheSameBytes)
{
    const int chains = 1667;
    ChainDocument maker(UnitDir());
    ASSERT_TRUE(maker.IsOk());
    ASSERT_TRUE(maker.Write(File(), chains));
    const std::vector<ChainPlace> places = maker.Places(chains);

    DrawingDocument* doc = Open();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetUnits().size(), static_cast<size_t>(ChainDocument::UnitCount(chains)));
    ASSERT_EQ(doc->GetLinks().size(), static_cast<size_t>(ChainDocument::LinkCount(chains)));

    // Units load in file order, so handles rise chain by chain.
    std::vector<CQel*> units;
    for (const auto& entry : doc->GetUnits())
        units.push_back(entry.second);
    std::set<std::tuple<QEL_HANDLE, int, QEL_HANDLE, int>> expected;
    auto link = doc->GetLinks().begin();
    int faults = 0;
    for (int c = 0; c < chains && faults < 10; ++c)
    {
        CQel* source = units[3 * c];
        CQel* gain = units[3 * c + 1];
        CQel* analyser = units[3 * c + 2];
        expected.insert(std::make_tuple(source->GetUnit(), 0, gain->GetUnit(), 0));
        expected.insert(std::make_tuple(gain->GetUnit(), 1, analyser->GetUnit(), 0));
        const struct
        {
            CQel* from;
            wxPoint fromPlace;
            CQel* to;
            wxPoint toPlace;
        } wires[] = {{source, places[c].sourceOut, gain, places[c].gainIn},
                     {gain, places[c].gainOut, analyser, places[c].analyserIn}};
        for (const auto& wire : wires)
        {
            CQelLine* line = *link++;
            const bool ok = line->IsConnected() && AttachedAt(line, line->GetNodes().front(), wire.from, wire.fromPlace) &&
                            AttachedAt(line, line->GetNodes().back(), wire.to, wire.toPlace);
            if (!ok)
            {
                ++faults;
                EXPECT_TRUE(line->IsConnected()) << "chain " << c;
                EXPECT_TRUE(AttachedAt(line, line->GetNodes().front(), wire.from, wire.fromPlace)) << "chain " << c;
                EXPECT_TRUE(AttachedAt(line, line->GetNodes().back(), wire.to, wire.toPlace)) << "chain " << c;
            }
        }
    }
    EXPECT_EQ(faults, 0);
    EXPECT_TRUE(EngineConnections(doc) == expected) << "the engine's connections are not the chains' links";

    const std::string bytes = kvsavetest::SavedBytes(*doc);
    const std::string original = ReadFile(File());
    EXPECT_EQ(bytes.size(), original.size());
    EXPECT_TRUE(bytes == original) << "the save differs from the file opened";
}

// Dense chains: each gain's output pin stands 6 pixels left of its
// analyser's input pin, and the link between them ends 2 pixels short of
// the analyser's pin, so that this end is within reach of both pins, the
// gain's first (it holds the link's other end).
TEST_F(LargeDocument, AnEndWithinReachOfTwoPinsTakesTheNearestFreeOne)
{
    const int chains = 2 * ChainDocument::kChainsPerRow;
    ChainDocument maker(UnitDir());
    ASSERT_TRUE(maker.IsOk());
    ASSERT_TRUE(maker.Write(File(), chains, 2));
    const std::vector<ChainPlace> places = maker.Places(chains);

    DrawingDocument* doc = Open();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetLinks().size(), static_cast<size_t>(ChainDocument::LinkCount(chains)));
    std::vector<CQel*> units;
    for (const auto& entry : doc->GetUnits())
        units.push_back(entry.second);
    auto link = doc->GetLinks().begin();
    for (int c = 0; c < chains; ++c)
    {
        ++link;  // source to gain: both ends on their pins
        CQelLine* line = *link++;
        EXPECT_TRUE(line->IsConnected()) << "chain " << c;
        EXPECT_TRUE(AttachedAt(line, line->GetNodes().front(), units[3 * c + 1], places[c].gainOut)) << "chain " << c;
        EXPECT_TRUE(AttachedAt(line, line->GetNodes().back(), units[3 * c + 2], places[c].analyserIn)) << "chain " << c;
    }
    EXPECT_EQ(EngineConnections(doc).size(), static_cast<size_t>(ChainDocument::LinkCount(chains)));
}

}  // namespace
