// Engine failures of the document that no table of the other document tests
// holds: a release refused while the document goes, and a parameter
// interface refused while the document's own loader reads a file.
#include "document_fixture.h"

#include "support/kvtest.h"

#include <wx/docview.h>
#include <wx/mstream.h>

using doctest::DocumentFixture;
using doctest::HostView;
using doctest::Call;
using doctest::TeardownCalls;

namespace
{

std::string Saved(DrawingDocument& doc)
{
    wxMemoryOutputStream out;
    doc.SaveObject(static_cast<wxOutputStream&>(out));
    std::string bytes(static_cast<size_t>(out.GetLength()), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

// A second document, with a stand-in view, for the document's own loader to
// read into; both go at teardown, so that a test stopped by a failed
// assertion does not leave the view holding a document already gone.
class EngineFailures : public DocumentFixture
{
protected:
    void TearDown() override
    {
        if (m_loaded)
        {
            m_loaded->DeleteAllUnits();
            // The view goes after the document and must not take it along.
            m_host->SetDocument(nullptr);
            m_loaded.reset();
            m_host.reset();
        }
        DocumentFixture::TearDown();
    }

    DrawingDocument& Loaded()
    {
        m_loaded.reset(new DrawingDocument);
        m_host.reset(new HostView);
        m_host->SetDocument(m_loaded.get());
        return *m_loaded;
    }

    std::unique_ptr<DrawingDocument> m_loaded;
    std::unique_ptr<HostView> m_host;
};

TEST_F(EngineFailures, ARefusedReleaseIsTheOnlyBoxOfTheDocumentsTeardown)
{
    CQel* a = AddUnit("1:out:1/10", 100, 100);
    CQel* b = AddUnit("0:in:1/10", 400, 100);
    Wire(a, 0, b, 0);
    const size_t registered = CNodeManager::Instance()->GetRegisteredCount();
    const KVR_HANDLE engine = Engine();
    const std::vector<std::string> teardown = {
        Call("KVR_DetachQelObserver", a->GetObserverId()), Call("KVR_DetachQelObserver", b->GetObserverId()),
        Call("KVR_RemoveQel", a->GetUnit()), Call("KVR_RemoveQel", b->GetUnit())};

    // When the box opens, everything else of the document is gone already.
    std::vector<std::string> callsAtBox;
    size_t registeredAtBox = 0;
    kvrt::ArmFailure("KVR_ReleaseKelvanor", KVR_E_FAIL);
    kvtest::Dialogs().Push([&](wxDialog*) {
        callsAtBox = TeardownCalls();
        registeredAtBox = CNodeManager::Instance()->GetRegisteredCount();
        return wxID_OK;
    });
    kvrt::ClearCallLog();
    m_doc.reset();

    ASSERT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"KVR_ReleaseKelvanor failed !!"});
    EXPECT_EQ(kvtest::Dialogs().Records()[0].caption, "KelvanorEditor Error");
    EXPECT_TRUE(kvtest::Dialogs().Records()[0].style & wxICON_ERROR);
    EXPECT_EQ(callsAtBox, teardown);
    EXPECT_EQ(registeredAtBox, registered - 2 - 5) << "the two pin nodes and the link's five nodes";
    EXPECT_EQ(kvrt::CallCount("KVR_ReleaseKelvanor"), 1) << "never retried";
    EXPECT_EQ(kvrt::Live().units, 0);
    EXPECT_EQ(kvrt::Live().observers, 0);

    // The refused release left the engine as it was; the document no longer
    // names it.
    EXPECT_EQ(kvrt::Live().engines, 1);
    EXPECT_GE(KVR_ReleaseKelvanor(engine), 0);
    EXPECT_EQ(kvrt::Live().engines, 0);
}

TEST_F(EngineFailures, ARefusedParameterInterfaceStopsTheLoadAfterItsUnit)
{
    AddUnit("0:in:1/10", 100, 100)->SetName("one");
    AddUnit("0:in:1/10;1:out:1/10", 300, 100)->SetName("two");
    AddUnit("1:out:1/10", 500, 100)->SetName("three");
    m_doc->AddLink(wxPoint(50, 50), nullptr);
    const std::string bytes = Saved(*m_doc);

    DrawingDocument& loaded = Loaded();
    // The second unit's interface is refused: the reader stops right there,
    // the unit made so far stays, nothing after it is read.
    kvrt::ArmFailure("KVR_QueryQelParamInterface", KVR_E_FAIL, 1);
    kvtest::Dialogs().PushResult(wxID_OK);
    kvrt::ClearCallLog();
    wxMemoryInputStream in(bytes.data(), bytes.size());
    loaded.LoadObject(in);

    ASSERT_EQ(kvtest::Dialogs().Messages(), std::vector<std::string>{"Cannot get Qel Parameter Interface"});
    EXPECT_EQ(kvtest::Dialogs().Records()[0].caption, "KelvanorEditor Error");
    std::vector<std::string> names;
    for (const auto& entry : loaded.GetUnits())
    {
        names.push_back(entry.second->GetName());
        EXPECT_NE(entry.second->GetObserverId(), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(kvrt::CallCount("KVR_AddQel"), 2) << "the third unit is not read";
    EXPECT_EQ(kvrt::CallCount("KVR_RemoveQel"), 0) << "the unit whose interface was refused stays";
    EXPECT_TRUE(loaded.GetLinks().empty());
    EXPECT_EQ(m_host->attached, 2);
    EXPECT_EQ(m_host->pending, 0) << "a stopped load connects no links";
    EXPECT_EQ(kvrt::Live().paramInterfaces, 0);
}

}  // namespace
