// Saving and opening documents with the real engine and sample units: a
// round trip that keeps units, names, positions, parameters and links, the
// boxes and skips of a load, what is left out of a save, and files that
// cannot be written or read.
#include "document_fakes.h"
#include "document_fixture.h"
#include "save_support.h"

#include "graph/DocumentFormat.h"
#include "graph/GraphArea.h"
#include "graph/IDocumentHost.h"
#include "support/kvtest.h"

#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <limits>
#include <sstream>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>

using doctest::DocumentFixture;
using doctest::HostView;
using kvdoctest::Bytes;
using kvsavetest::FolderEntries;
using kvsavetest::ReadFile;
using kvsavetest::WriteFile;

namespace
{

// Collects what is logged instead of showing it.
class LogCapture : public wxLog
{
public:
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    bool Contains(const wxString& text) const
    {
        for (const wxString& message : m_messages)
            if (message.Contains(text))
                return true;
        return false;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override { m_messages.push_back(message); }

private:
    wxLog* m_previous;
    std::vector<wxString> m_messages;
};

uint32_t U32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

class DocumentFile : public DocumentFixture
{
protected:
    void TearDown() override
    {
        CloseLoaded();
        DocumentFixture::TearDown();
    }

    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    // A second document with a view, into which files are opened.
    DrawingDocument& Loaded()
    {
        if (!m_loaded)
        {
            m_loaded.reset(new DrawingDocument);
            m_view.reset(new HostView);
            m_view->SetDocument(m_loaded.get());
        }
        return *m_loaded;
    }

    void CloseLoaded()
    {
        if (!m_loaded)
            return;
        m_loaded->DeleteAllUnits();
        // The view must not take its document with it: a document deletes
        // itself when its last view leaves.
        m_view->SetDocument(nullptr);
        m_loaded.reset();
        m_view.reset();
    }

    static void SetNumeric(KVR_HANDLE engine, QEL_HANDLE unit, const std::string& name, const void* value,
                           uint32_t size)
    {
        IQelParam* param = nullptr;
        ASSERT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        EXPECT_GE(param->SetParam(name, value, size), 0);
        param->Release();
        EXPECT_GE(KVR_UpdateQelParam(engine, unit, "", _QEL_PARAMETER(1)), 0);
    }

    static void SetString(KVR_HANDLE engine, QEL_HANDLE unit, const std::string& name, const std::string& value)
    {
        IQelParam* param = nullptr;
        ASSERT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        EXPECT_GE(param->SetStringParam(name, value), 0);
        param->Release();
        EXPECT_GE(KVR_UpdateQelParam(engine, unit, "", _QEL_PARAMETER(1)), 0);
    }

    template <typename T>
    static std::vector<T> GetNumeric(KVR_HANDLE engine, QEL_HANDLE unit, const std::string& name, size_t count)
    {
        std::vector<T> values(count);
        IQelParam* param = nullptr;
        EXPECT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        if (param != nullptr)
        {
            EXPECT_GE(param->GetParam(name, values.data(), static_cast<uint32_t>(count * sizeof(T))), 0);
            param->Release();
        }
        return values;
    }

    static std::string GetString(KVR_HANDLE engine, QEL_HANDLE unit, const std::string& name)
    {
        std::string value;
        IQelParam* param = nullptr;
        EXPECT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        if (param != nullptr)
        {
            param->GetStringParam(name, &value);
            param->Release();
        }
        return value;
    }

    kvsavetest::TempFolder m_folder;
    const std::string m_dir = m_folder.Path();
    std::unique_ptr<DrawingDocument> m_loaded;
    std::unique_ptr<HostView> m_view;
};

TEST_F(DocumentFile, ARoundTripKeepsUnitsParametersAndLinks)
{
    CQel* source = AddModuleTo(*m_doc, kvrt::SampleUnitPath("kvsource.dll"), 100, 120);
    CQel* gain = AddModuleTo(*m_doc, kvrt::SampleUnitPath("kvgain.dll"), 400, 120);
    CQel* fixture = AddUnit("0:in:1/10;1:out:1/10,2/20", 700, 300);
    const float frequency = 1234.5f;
    SetNumeric(Engine(), source->GetUnit(), "frequency", &frequency, sizeof frequency);
    SetString(Engine(), source->GetUnit(), "waveform", "square");
    const uint32_t triple[3] = {10, 20, 30};
    SetNumeric(Engine(), fixture->GetUnit(), "uint32", triple, sizeof triple);
    const double pair[2] = {-0.5, 8.25};
    SetNumeric(Engine(), fixture->GetUnit(), "double", pair, sizeof pair);
    source->SetName("My tone");

    kvtest::Dialogs().PushChoice(1);  // two audio types in common: the second
    CQelLine* link = Wire(source, 0, gain, 0);
    ASSERT_TRUE(link->IsConnected());

    const std::string path = PathOf("graph.kvn");
    ASSERT_TRUE(m_doc->OnSaveDocument(path));
    const std::string first = ReadFile(path);

    DrawingDocument& loaded = Loaded();
    ASSERT_TRUE(loaded.OnOpenDocument(path));
    EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{});
    EXPECT_EQ(m_view->attached, 3);
    EXPECT_EQ(m_view->pending, 1);
    EXPECT_EQ(m_view->repaints, 1);

    ASSERT_EQ(loaded.GetUnits().size(), 3u);
    auto original = m_doc->GetUnits().begin();
    for (const auto& entry : loaded.GetUnits())
    {
        CQel* copy = entry.second;
        CQel* unit = (original++)->second;
        SCOPED_TRACE(unit->GetName());
        EXPECT_EQ(copy->GetPath(), unit->GetPath());
        EXPECT_EQ(copy->GetName(), unit->GetName());
        // Laid out at once, where it was (with the pins it has before its
        // parameters are applied).
        EXPECT_EQ(copy->GetBodyPosition(), unit->GetBodyPosition());
        EXPECT_FALSE(copy->GetPinNodes().empty());
        EXPECT_EQ(copy->GetPins().size(), unit->GetPins().size());
        EXPECT_NE(copy->GetObserverId(), 0);
    }
    auto units = loaded.GetUnits().begin();
    const QEL_HANDLE loadedSource = (units++)->first;
    ++units;
    const QEL_HANDLE loadedFixture = units->first;
    EXPECT_EQ(GetNumeric<float>(loaded.GetEngine(), loadedSource, "frequency", 1), std::vector<float>{1234.5f});
    EXPECT_EQ(GetString(loaded.GetEngine(), loadedSource, "waveform"), "square");
    EXPECT_EQ(GetNumeric<uint32_t>(loaded.GetEngine(), loadedFixture, "uint32", 3),
              (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(GetNumeric<double>(loaded.GetEngine(), loadedFixture, "double", 2), (std::vector<double>{-0.5, 8.25}));
    EXPECT_EQ(GetString(loaded.GetEngine(), loadedFixture, "pins"), "0:in:1/10;1:out:1/10,2/20");

    ASSERT_EQ(loaded.GetLinks().size(), 1u);
    CQelLine* copy = loaded.GetLinks().front();
    for (size_t i = 0; i < CQelLine::NODE_COUNT; ++i)
    {
        EXPECT_EQ(copy->GetNode(i)->GetPosition(), link->GetNode(i)->GetPosition()) << "node " << i;
        EXPECT_EQ(copy->GetNode(i)->GetType(), link->GetNode(i)->GetType()) << "node " << i;
    }
    EXPECT_EQ(copy->GetMediaType().mainType, QEL_MEDIA_AUDIO);
    EXPECT_EQ(copy->GetMediaType().subType, QEL_SUB_PCMFLOAT);
    EXPECT_FALSE(copy->IsConnected()) << "links are connected by the next paint";

    // What that paint does; the document then saves to the same bytes.
    CNodeManager::Instance()->RelinkAll();
    EXPECT_TRUE(loaded.ConnectLink(copy, &copy->GetMediaType()));
    EXPECT_TRUE(copy->IsConnected());
    EXPECT_EQ(kvsavetest::SavedBytes(loaded), first);
    EXPECT_EQ(kvtest::Dialogs().Count(), 1u) << "only the media-type choice of the first connection";
}

TEST_F(DocumentFile, AnEmptyDocumentIs268BytesAndReadsBackEmpty)
{
    const std::string path = PathOf("empty.kvn");
    ASSERT_TRUE(m_doc->OnSaveDocument(path));
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes, Bytes().Header("KelvanorEditor1.4").U32(0).U32(0).Str());
    EXPECT_EQ(bytes.size(), 268u);

    ASSERT_TRUE(Loaded().OnOpenDocument(path));
    EXPECT_TRUE(Loaded().GetUnits().empty());
    EXPECT_TRUE(Loaded().GetLinks().empty());
    EXPECT_EQ(m_view->pending, 1);
    EXPECT_EQ(m_view->repaints, 1);
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
}

TEST_F(DocumentFile, TheFrameworksStdStreamFormsDoTheSame)
{
    AddUnit("0:in:1/10;1:out:1/10", 100, 100)->SetName("std");
    m_doc->AddLink(wxPoint(20, 20), nullptr);
    std::ostringstream out;
    static_cast<wxDocument&>(*m_doc).SaveObject(out);
    EXPECT_EQ(out.str(), kvsavetest::SavedBytes(*m_doc));

    // Without a view: units load without observers.
    DrawingDocument copy;
    std::istringstream in(out.str());
    static_cast<wxDocument&>(copy).LoadObject(in);
    ASSERT_EQ(copy.GetUnits().size(), 1u);
    EXPECT_EQ(copy.GetUnits().begin()->second->GetName(), "std");
    EXPECT_EQ(copy.GetUnits().begin()->second->GetObserverId(), 0);
    EXPECT_EQ(copy.GetLinks().size(), 1u);
    kvrt::ClearCallLog();
    copy.DeleteAllUnits();
    EXPECT_EQ(kvrt::CallCount("KVR_DetachQelObserver"), 0) << "no observer to detach";
    EXPECT_EQ(kvrt::CallCount("KVR_RemoveQel"), 1);
}

TEST_F(DocumentFile, AUnitWithAOneByteNameAndNoParametersHasRecordSize11)
{
    CQel* unit = AddUnit("0:in:1/10", 100, 100);
    unit->SetName("A");
    // An interface that reports no parameters.
    kvrt::ArmFailure("IQelParam::GetParamCount", KVR_E_FAIL);
    kvrt::ArmFailure("IQelParam::GetStringParamCount", KVR_E_FAIL);
    const std::string bytes = kvsavetest::SavedBytes(*m_doc);
    const size_t pathLength = unit->GetPath().size();
    ASSERT_EQ(U32At(bytes, 260), 1u);
    EXPECT_EQ(U32At(bytes, 264 + 2 + pathLength), 11u);
    EXPECT_EQ(bytes.substr(264 + 2 + pathLength + 4 + 8, 3), std::string("\x01\x00" "A", 3));
    EXPECT_EQ(bytes.size(), 264 + 2 + pathLength + 4 + 11 + 4);
}

TEST_F(DocumentFile, AUnitWithoutParameterInterfaceIsLeftOutOfTheFile)
{
    AddUnit("0:in:1/10", 100, 100)->SetName("first");
    AddUnit("0:in:1/10", 300, 100)->SetName("second");
    AddUnit("0:in:1/10", 500, 100)->SetName("third");
    kvrt::ArmFailure("KVR_QueryQelParamInterface", KVR_E_FAIL, 1);
    const std::string bytes = kvsavetest::SavedBytes(*m_doc);
    EXPECT_EQ(U32At(bytes, 260), 2u);
    EXPECT_NE(bytes.find("first"), std::string::npos);
    EXPECT_EQ(bytes.find("second"), std::string::npos);
    EXPECT_NE(bytes.find("third"), std::string::npos);
    EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
    EXPECT_EQ(kvrt::Live().paramInterfaces, 0);

    // And it reads back as the two units it holds.
    WriteFile(PathOf("two.kvn"), bytes);
    ASSERT_TRUE(Loaded().OnOpenDocument(PathOf("two.kvn")));
    EXPECT_EQ(Loaded().GetUnits().size(), 2u);
}

TEST_F(DocumentFile, UnitsThatFailToLoadAreSkippedIn14)
{
    AddUnit("0:in:1/10", 100, 100)->SetName("one");
    AddUnit("0:in:1/10;1:out:1/10", 300, 100)->SetName("two");
    AddUnit("1:out:1/10", 500, 100)->SetName("three");
    m_doc->AddLink(wxPoint(50, 50), nullptr);
    const std::string good = kvsavetest::SavedBytes(*m_doc);
    const std::string fixture = kvrt::FixturePath("testpins.dll");

    struct Case
    {
        const char* name;
        std::function<void()> arm;
        std::string box;
    };
    const std::string missing = PathOf("gone.dll");
    const Case cases[] = {
        {"missing module", [] {}, "Cannot open: " + missing},
        {"refused module", [] { kvrt::ArmFailure("KVR_AddQel", KVR_E_NOTUNIT, 1); }, "Invalid Qel: " + fixture},
        {"observer refused", [] { kvrt::ArmFailure("KVR_AttachQelObserverEx", KVR_E_FAIL, 1); },
         "KVR_AttachQelObserverEx failed !!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kvtest::Dialogs().Clear();
        std::string bytes = good;
        if (c.box.rfind("Cannot open", 0) == 0)
        {
            // The second record names a module that is not there (same
            // length, so the record size still fits).
            const size_t second = bytes.find(fixture, bytes.find(fixture) + 1);
            bytes.replace(second, fixture.size(), missing + std::string(fixture.size() - missing.size(), '\0'));
        }
        WriteFile(PathOf("skip.kvn"), bytes);
        c.arm();
        kvtest::Dialogs().PushResult(wxID_OK);
        kvtest::Dialogs().PushResult(wxID_OK);
        kvrt::ClearCallLog();
        ASSERT_TRUE(Loaded().OnOpenDocument(PathOf("skip.kvn")));
        // The skipped unit is not in the document: a later save would drop
        // it from the file, so the load says it was not complete.
        EXPECT_EQ(kvtest::Dialogs().Messages(),
                  (std::vector<std::string>{c.box, "Not loaded completely: " + PathOf("skip.kvn") +
                                                       "\nSaving it writes only what was loaded."}));
        std::vector<std::string> names;
        for (const auto& entry : Loaded().GetUnits())
            names.push_back(entry.second->GetName());
        EXPECT_EQ(names, (std::vector<std::string>{"one", "three"}));
        EXPECT_EQ(Loaded().GetLinks().size(), 1u);
        EXPECT_EQ(m_view->pending, 1);
        EXPECT_EQ(kvrt::CallCount("KVR_AddQel") - kvrt::CallCount("KVR_RemoveQel"),
                  2 + (c.box.rfind("Invalid", 0) == 0 ? 1 : 0))
            << "a refused observer's unit leaves the engine again";
        CloseLoaded();
        kvrt::DisarmAll();
    }
}

TEST_F(DocumentFile, OlderVersionsLoadAsTheirFormatSays)
{
    const std::string fixture = kvrt::FixturePath("testpins.dll");
    QEL_INFO* info = nullptr;
    QEL_HANDLE probe = 0;
    ASSERT_GE(KVR_AddQel(Engine(), fixture, &probe), 0);
    ASSERT_GE(KVR_GetQelInfo(Engine(), probe, &info), 0);
    const std::string engineName = info->name;

    // 1.0: no name (the engine's is taken), no parameters, not laid out yet;
    // its link of four points keeps only its ends.
    const std::string bytes = Bytes()
                                  .Header("KelvanorEditor")
                                  .U32(1)
                                  .Fixed(fixture, kvdoc::FIXED_PATH_SIZE)
                                  .I32(40)
                                  .I32(60)
                                  .U32(1)
                                  .U32(4)
                                  .I32(0).I32(0).I32(7).I32(7).I32(9).I32(9).I32(160).I32(80)
                                  .Str();
    WriteFile(PathOf("old.kvn"), bytes);
    ASSERT_TRUE(Loaded().OnOpenDocument(PathOf("old.kvn")));
    ASSERT_EQ(Loaded().GetUnits().size(), 1u);
    CQel* unit = Loaded().GetUnits().begin()->second;
    EXPECT_EQ(unit->GetName(), engineName);
    EXPECT_FALSE(unit->IsLayoutValid());
    EXPECT_TRUE(unit->GetPinNodes().empty()) << "laid out at its first drawing";
    EXPECT_EQ(unit->GetBodyPosition(), wxPoint(40, 60));
    EXPECT_EQ(kvrt::CallCount("KVR_QueryQelParamInterface"), 0) << "a 1.0 record holds no parameters";

    ASSERT_EQ(Loaded().GetLinks().size(), 1u);
    const CQelLine* link = Loaded().GetLinks().front();
    const wxPoint expected[] = {{0, 0}, {10, 5}, {20, 10}, {40, 20}, {80, 40}, {160, 80}};
    for (size_t i = 0; i < CQelLine::NODE_COUNT; ++i)
        EXPECT_EQ(link->GetNode(i)->GetPosition(), expected[i]) << "node " << i;
    EXPECT_EQ(link->GetMediaType().mainType, 0);
    EXPECT_TRUE(link->GetNode(0)->IsLinkEnd() && link->GetNode(5)->IsLinkEnd());
}

// Positions at the ends of the 32-bit range, written into a saved 1.4 file
// and a hand-made 1.0 one, open through the real path and lay out, route,
// hit-test and draw without an overflow (the sanitizer build stops on one);
// the units' corners are inside the graph area.
TEST_F(DocumentFile, ExtremeStoredPositionsOpenAndDrawInsideTheGraphArea)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const std::string fixture = kvrt::FixturePath("testpins.dll");

    CQel* first = AddUnit("0:in:1/10;1:out:1/10", 100, 100);
    CQel* second = AddUnit("0:in:1/10;1:out:1/10", 300, 100);
    first->SetName("first");
    second->SetName("second");
    Draw(first, 1, second, 0);
    std::string saved = kvsavetest::SavedBytes(*m_doc);
    // Unit records: u16 path, u32 size, then x and y.
    size_t offset = 264;
    const int32_t corners[2][2] = {{kMax, kMin + 2}, {kMin, kMax}};
    for (const auto& corner : corners)
    {
        const size_t pathLength = static_cast<unsigned char>(saved.at(offset)) |
                                  static_cast<unsigned char>(saved.at(offset + 1)) << 8;
        const size_t fields = offset + 2 + pathLength + 4;
        saved.replace(fields, 8, Bytes().I32(corner[0]).I32(corner[1]).Str());
        offset = fields + U32At(saved, offset + 2 + pathLength);
    }
    // The link record: media type, node count, then x, y, type per node.
    const size_t link = offset + 4 + 8 + 4;
    for (int node = 0; node < 6; ++node)
        saved.replace(link + node * 12, 8, Bytes().I32(node % 2 ? kMin : kMax).I32(node % 3 ? kMax : kMin + 2).Str());

    const std::string old = Bytes()
                                .Header("KelvanorEditor")
                                .U32(2)
                                .Fixed(fixture, kvdoc::FIXED_PATH_SIZE).I32(kMax).I32(kMin + 2)
                                .Fixed(fixture, kvdoc::FIXED_PATH_SIZE).I32(kMin).I32(kMax)
                                .U32(1)
                                .U32(2).I32(kMax).I32(kMin).I32(kMin).I32(kMax)
                                .Str();

    for (const std::string& bytes : {saved, old})
    {
        SCOPED_TRACE(bytes == old ? "1.0" : "1.4");
        WriteFile(PathOf("far.kvn"), bytes);
        ASSERT_TRUE(Loaded().OnOpenDocument(PathOf("far.kvn")));
        ASSERT_EQ(Loaded().GetUnits().size(), 2u);
        ASSERT_EQ(Loaded().GetLinks().size(), 1u);
        CNodeManager::Instance()->RelinkAll();

        wxBitmap bitmap(64, 64, 24);
        wxMemoryDC dc(bitmap);
        for (const auto& entry : Loaded().GetUnits())
        {
            CQel* unit = entry.second;
            unit->Draw(dc);
            unit->DrawSelection(dc);
            const wxPoint corner = unit->GetBodyPosition();
            EXPECT_TRUE(corner.x >= 0 && corner.x <= GRAPH_AREA_WIDTH && corner.y >= 0 &&
                        corner.y <= GRAPH_AREA_HEIGHT)
                << corner.x << "," << corner.y;
            unit->GetBoundingRect();
            unit->HitTest(corner);
        }
        CQelLine* line = Loaded().GetLinks().front();
        line->SetReroute(true);
        line->Draw(dc);
        line->DrawSelection(dc);
        line->GetBoundingRect();
        Loaded().HitTestUnit(wxPoint(GRAPH_AREA_WIDTH, GRAPH_AREA_HEIGHT));
        Loaded().HitTestLink(wxPoint(0, 0));
        dc.SelectObject(wxNullBitmap);
        CloseLoaded();
    }
}

TEST_F(DocumentFile, AFailedSaveKeepsTheOldFile)
{
    AddUnit("0:in:1/10;1:out:1/10", 100, 100);
    const std::string path = PathOf("kept.kvn");
    WriteFile(path, "the previous document");

    LogCapture log;
    bool saved = true;
    {
        // Writes beyond 100 bytes fail (the document is longer).
        kvsavetest::FullDisk full(100);
        saved = m_doc->OnSaveDocument(path);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), "the previous document");
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"kept.kvn"}) << "no temporary file is left";
    EXPECT_TRUE(log.Contains("Failed to save document"));

    EXPECT_FALSE(m_doc->OnSaveDocument(PathOf("no/such/folder.kvn")));
    EXPECT_TRUE(m_doc->OnSaveDocument(path));
    EXPECT_EQ(ReadFile(path), kvsavetest::SavedBytes(*m_doc));
}

// A file that did not load completely holds more than the document: the
// load says so once, naming the file, and the first save over that file
// asks; a refusal keeps the file, a save elsewhere does not ask, and once a
// save over it was confirmed it no longer asks. A complete file never asks.
TEST_F(DocumentFile, APartlyLoadedFileSaysSoAndTheFirstSaveOverItAsks)
{
    const std::string fixture = kvrt::FixturePath("testpins.dll");
    AddUnit("0:in:1/10", 100, 100)->SetName("kept");
    AddUnit("0:in:1/10", 300, 100)->SetName("lost");
    const std::string whole = kvsavetest::SavedBytes(*m_doc);
    const std::string missing = PathOf("gone.dll");
    // 1.0 stops at a unit that cannot be made: the first unit only.
    const std::string older = Bytes()
                                  .Header("KelvanorEditor")
                                  .U32(3)
                                  .Fixed(fixture, kvdoc::FIXED_PATH_SIZE).I32(10).I32(10)
                                  .Fixed(missing, kvdoc::FIXED_PATH_SIZE).I32(20).I32(20)
                                  .Fixed(fixture, kvdoc::FIXED_PATH_SIZE).I32(30).I32(30)
                                  .U32(0)
                                  .Str();
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> loadBoxes;  // before the notice
        bool partial;
    };
    // 1.4 skips a unit that cannot be made, and reads on.
    std::string skipped = whole;
    const size_t second = skipped.find(fixture, skipped.find(fixture) + 1);
    skipped.replace(second, fixture.size(), missing + std::string(fixture.size() - missing.size(), '\0'));
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.find("lost") + 2), {}, true},
        {"1.0 unit that cannot be made", older, {"Cannot open: " + missing}, true},
        {"1.4 unit skipped", skipped, {"Cannot open: " + missing}, true},
        {"complete", whole, {}, false},
    };
    const std::string path = PathOf("graph.kvn");
    const std::string elsewhere = PathOf("elsewhere.kvn");
    const std::string notice = "Not loaded completely: " + path + "\nSaving it writes only what was loaded.";
    const std::string question = "Not loaded completely: " + path + "\nReplace it with only what was loaded?";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int pass = 0; pass < 2; ++pass)
        {
            // First pass: refused, then confirmed. Second: saved elsewhere
            // first, which does not ask, then back over the file, which does.
            kvtest::Dialogs().Clear();
            WriteFile(path, c.bytes);
            std::vector<std::string> boxes = c.loadBoxes;
            if (c.partial)
                boxes.push_back(notice);
            for (size_t i = 0; i < boxes.size(); ++i)
                kvtest::Dialogs().PushResult(wxID_OK);
            ASSERT_TRUE(Loaded().OnOpenDocument(path));
            ASSERT_EQ(kvtest::Dialogs().Messages(), boxes) << "told once, when the load ends";
            if (c.partial)
            {
                EXPECT_EQ(kvtest::Dialogs().Records().back().caption, "KelvanorEditor Error");
            }
            kvtest::Dialogs().Clear();

            if (pass == 0 && c.partial)
            {
                Loaded().Modify(true);
                kvtest::Dialogs().PushResult(wxID_NO);
                EXPECT_FALSE(Loaded().Save());
                ASSERT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{question});
                EXPECT_TRUE(kvtest::Dialogs().Records()[0].style & wxYES_NO);
                EXPECT_EQ(ReadFile(path), c.bytes) << "refused: the file stays whole";
                EXPECT_TRUE(Loaded().IsModified());
                kvtest::Dialogs().PushResult(wxID_YES);
            }
            if (pass == 1)
            {
                EXPECT_TRUE(Loaded().OnSaveDocument(elsewhere));
                EXPECT_EQ(kvtest::Dialogs().Count(), 0u) << "another file does not ask";
                EXPECT_EQ(ReadFile(path), c.bytes);
                if (c.partial)
                    kvtest::Dialogs().PushResult(wxID_YES);
                EXPECT_TRUE(Loaded().OnSaveDocument(path));
            }
            else
            {
                Loaded().Modify(true);
                EXPECT_TRUE(Loaded().Save());
            }
            EXPECT_EQ(kvtest::Dialogs().Count(), c.partial ? (pass == 0 ? 2u : 1u) : 0u);
            EXPECT_EQ(ReadFile(path), kvsavetest::SavedBytes(Loaded()));

            // Confirmed once: later saves over it do not ask.
            kvtest::Dialogs().Clear();
            Loaded().Modify(true);
            EXPECT_TRUE(Loaded().Save());
            EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
            CloseLoaded();
        }
    }
}

// However many records fail alike, a load shows each kind of box once and
// then one box with the count of the rest; boxes a unit shows while it
// loads are merged with them.
TEST_F(DocumentFile, ALoadShowsEachKindOfBoxOnceAndThenACount)
{
    const std::string path = PathOf("many.kvn");
    const std::string notice = "Not loaded completely: " + path + "\nSaving it writes only what was loaded.";
    Bytes empty;
    empty.Header("KelvanorEditor1.4").U32(1000);
    for (int i = 0; i < 1000; ++i)
        empty.Text16("").U32(0);
    empty.U32(0);
    Bytes moved;
    moved.Header("KelvanorEditor1.4").U32(200);
    for (int i = 0; i < 200; ++i)
        moved.Text16("/moved/units/unit" + std::to_string(i) + ".dll").U32(0);
    moved.U32(0);

    AddUnit("0:in:1/10", 100, 100);
    AddUnit("0:in:1/10", 300, 100);
    AddUnit("0:in:1/10", 500, 100);
    const std::string three = kvsavetest::SavedBytes(*m_doc);

    struct Case
    {
        const char* what;
        std::string bytes;
        std::function<void()> arm;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"1,000 empty records", empty.Str(), [] {},
         {"Cannot open: ", "999 more units could not be opened.", notice}},
        {"200 units whose folder moved", moved.Str(), [] {},
         {"Cannot open: /moved/units/unit0.dll", "199 more units could not be opened.", notice}},
        {"every unit's picture fails", three, [] { kvrt::ArmFailure("KVR_GetQelFrame", KVR_E_FAIL, 0, 1000); },
         {"KVR_GetQelFrame failed !!", "5 more times: KVR_GetQelFrame failed !!"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kvtest::Dialogs().Clear();
        WriteFile(path, c.bytes);
        c.arm();
        for (size_t i = 0; i < c.boxes.size(); ++i)
            kvtest::Dialogs().PushResult(wxID_OK);
        ASSERT_TRUE(Loaded().OnOpenDocument(path));
        EXPECT_EQ(kvtest::Dialogs().Messages(), c.boxes);
        kvrt::DisarmAll();
        CloseLoaded();
    }

    // The next load counts afresh.
    kvtest::Dialogs().Clear();
    WriteFile(path, moved.Str());
    kvtest::Dialogs().AcceptAll();
    ASSERT_TRUE(Loaded().OnOpenDocument(path));
    EXPECT_EQ(kvtest::Dialogs().Count(), 3u);
}

// A named pipe, however it is named, is never opened as a document: opening
// or reading one would block the editor until a writer came. It is refused
// as a file that cannot be read is, at once.
TEST_F(DocumentFile, OnlyRegularFilesOpen)
{
    const std::string fifo = PathOf("pipe.kvn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = PathOf("link.kvn");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string& path : {fifo, link, std::string("/dev/zero")})
    {
        SCOPED_TRACE(path);
        LogCapture log;
        // Should the open block, the test ends here instead of hanging.
        alarm(20);
        EXPECT_FALSE(Loaded().OnOpenDocument(path));
        alarm(0);
        EXPECT_TRUE(log.Contains("File \"" + path + "\" could not be opened for reading."));
        EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
        CloseLoaded();
    }
}

// Memory running out in the middle of a load is a failed open, reported as
// one, never the end of the editor. A string value of 1 GiB, stored in a
// sparse file that long, is read under a limit that it does not fit in.
TEST_F(DocumentFile, RunningOutOfMemoryWhileLoadingFailsTheOpen)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator reports a refused allocation instead of
    // throwing, and reserves more address space than any limit leaves.
    GTEST_SKIP() << "no std::bad_alloc under the address sanitizer";
#endif
    CQel* unit = AddUnit("0:in:1/10", 100, 100);
    uint16_t count = 0;
    IQelParam* param = nullptr;
    ASSERT_GE(KVR_QueryQelParamInterface(Engine(), unit->GetUnit(), &param), 0);
    param->GetStringParamCount(&count);
    ASSERT_GT(count, 0);
    QEL_STRING_PARAM_INFO info{};
    param->GetStringParamInfo(static_cast<uint16_t>(count - 1), &info);
    std::string last;
    param->GetStringParam(info.name, &last);
    param->Release();
    // The last string entry, then the link count.
    std::string bytes = kvsavetest::SavedBytes(*m_doc);
    const std::string tail = Bytes().U32(static_cast<uint32_t>(last.size())).Raw(last).U32(0).Str();
    ASSERT_EQ(bytes.compare(bytes.size() - tail.size(), tail.size(), tail), 0);
    const uint32_t huge = 1u << 30;
    bytes.replace(bytes.size() - tail.size(), 4, Bytes().U32(huge).Str());
    const std::string path = PathOf("huge.kvn");
    WriteFile(path, bytes.substr(0, bytes.size() - 4 - last.size()));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() - 4 - last.size() + huge + 4)), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The document and its engine first; then what this process holds
        // now, and 256 MiB more.
        LogCapture log;
        DrawingDocument doc;
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r"))
        {
            if (fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            fclose(statm);
        }
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256u << 20);
        setrlimit(RLIMIT_AS, &limit);
        const bool opened = doc.OnOpenDocument(path);
        _exit(!opened && log.Contains("Failed to read document from the file") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load ended the process (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the open did not fail with its message";
}

// Units stored outside the graph area are kept inside it, and the link ends
// stored on their pins go with them: a link that met its pins in the file
// meets them once opened. Where a moved unit comes to stand so close to
// another that an end reaches the other's pin first, the load says it is
// not complete.
TEST_F(DocumentFile, LinkEndsFollowTheirUnitsIntoTheGraphArea)
{
    CQel* units[] = {AddUnit("1:out:1/10", 500, 100), AddUnit("0:in:1/10", 800, 100),
                     AddUnit("0:in:1/10", 1100, 100)};
    const char* const names[] = {"source", "sink", "other"};
    wxPoint pinOffset[3];
    for (int k = 0; k < 3; ++k)
    {
        units[k]->SetName(names[k]);
        units[k]->UpdateLayout();  // as drawn, so as saved
        pinOffset[k] = PinPosition(units[k], 0) - units[k]->GetBodyPosition();
    }
    std::string saved = kvsavetest::SavedBytes(*m_doc);
    saved.resize(saved.size() - 4);  // the link count

    struct Case
    {
        const char* what;
        wxPoint corners[3];
        wxPoint nudge;  // of the link's far end from the sink's stored pin
        bool complete;
    };
    const Case cases[] = {
        {"two units below the area", {{500, 5000}, {800, 5000}, {1100, 100}}, {0, 0}, true},
        {"one unit far to the right", {{500, 100}, {9000, 100}, {1100, 100}}, {0, 0}, true},
        {"far below", {{500, 2000000000}, {800, 2000000000}, {1100, 100}}, {0, 0}, true},
        {"moved next to another unit", {{500, 100}, {6000, 505}, {4096, 500}}, {0, -3}, false},
    };
    const std::string path = PathOf("moved.kvn");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string bytes = saved;
        size_t offset = 264;
        for (const wxPoint& corner : c.corners)
        {
            const size_t pathLength = static_cast<unsigned char>(bytes.at(offset)) |
                                      static_cast<unsigned char>(bytes.at(offset + 1)) << 8;
            const size_t fields = offset + 2 + pathLength + 4;
            bytes.replace(fields, 8, Bytes().I32(corner.x).I32(corner.y).Str());
            offset = fields + U32At(bytes, offset + 2 + pathLength);
        }
        const wxPoint from = c.corners[0] + pinOffset[0];
        const wxPoint to = c.corners[1] + pinOffset[1] + c.nudge;
        Bytes link;
        link.U32(1).I32(QEL_MEDIA_AUDIO).I32(10).U32(6);
        const wxPoint points[] = {from, from, {from.x + 10, from.y}, {from.x + 10, to.y}, to, to};
        for (const wxPoint& point : points)
            link.I32(point.x).I32(point.y).I32(NODE_TYPE_LINK);
        WriteFile(path, bytes + link.Str());

        kvtest::Dialogs().Clear();
        if (!c.complete)
            kvtest::Dialogs().PushResult(wxID_OK);
        ASSERT_TRUE(Loaded().OnOpenDocument(path));
        EXPECT_EQ(kvtest::Dialogs().Messages(),
                  c.complete ? std::vector<std::string>{}
                             : std::vector<std::string>{"Not loaded completely: " + path +
                                                        "\nSaving it writes only what was loaded."});
        // What the first paint does: lay the units out as drawn, attach.
        for (const auto& entry : Loaded().GetUnits())
            entry.second->UpdateLayout();
        CNodeManager::Instance()->RelinkAll();
        ASSERT_EQ(Loaded().GetLinks().size(), 1u);
        CQelLine* loaded = Loaded().GetLinks().front();
        CNode* ends[] = {CNodeManager::Instance()->GetConnectedNode(loaded->GetNodes().front()),
                         CNodeManager::Instance()->GetConnectedNode(loaded->GetNodes().back())};
        ASSERT_NE(ends[0], nullptr);
        ASSERT_NE(ends[1], nullptr);
        EXPECT_EQ(ends[0]->GetUnit()->GetName(), "source");
        EXPECT_EQ(ends[1]->GetUnit()->GetName(), c.complete ? "sink" : "other");
        for (const auto& entry : Loaded().GetUnits())
        {
            const wxPoint corner = entry.second->GetBodyPosition();
            EXPECT_TRUE(corner.x >= 0 && corner.x <= GRAPH_AREA_WIDTH && corner.y >= 0 &&
                        corner.y <= GRAPH_AREA_HEIGHT);
        }
        CloseLoaded();
    }
}

TEST_F(DocumentFile, OpeningReportsFailuresAndOpensWhatTheFormatOpens)
{
    AddUnit("0:in:1/10", 100, 100)->SetName("kept");
    AddUnit("0:in:1/10", 300, 100)->SetName("lost");
    const std::string good = kvsavetest::SavedBytes(*m_doc);

    {
        LogCapture log;
        EXPECT_FALSE(Loaded().OnOpenDocument(PathOf("absent.kvn")));
        EXPECT_TRUE(log.Contains("could not be opened for reading"));
        // A folder is no regular file: it is not opened at all.
        EXPECT_FALSE(Loaded().OnOpenDocument(m_dir));
        EXPECT_TRUE(log.Contains("File \"" + m_dir + "\" could not be opened for reading."));
        EXPECT_EQ(kvtest::Dialogs().Count(), 0u);
    }
    CloseLoaded();

    // Not a document: its box, and the open fails, so that no later save
    // can overwrite the file with an empty graph.
    WriteFile(PathOf("other.kvn"), "KelvanorEditor1.9" + std::string(300, '\0'));
    kvtest::Dialogs().PushResult(wxID_OK);
    EXPECT_FALSE(Loaded().OnOpenDocument(PathOf("other.kvn")));
    EXPECT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"Invalid KelvanorEditor file !!"});
    EXPECT_TRUE(Loaded().GetUnits().empty());
    EXPECT_EQ(m_view->pending, 0);
    CloseLoaded();

    // Cut inside the second record: the first unit opens, nothing else.
    const size_t cut = good.find("lost") + 2;
    WriteFile(PathOf("cut.kvn"), good.substr(0, cut));
    kvtest::Dialogs().PushResult(wxID_OK);
    EXPECT_TRUE(Loaded().OnOpenDocument(PathOf("cut.kvn")));
    ASSERT_EQ(Loaded().GetUnits().size(), 1u);
    EXPECT_EQ(Loaded().GetUnits().begin()->second->GetName(), "kept");
    EXPECT_EQ(m_view->pending, 0);
    EXPECT_EQ(kvrt::Live().units, 2 + 1) << "the second unit was taken out of the engine again";
}

}  // namespace
