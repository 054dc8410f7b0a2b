// A document file opened into a real document window, with the engine
// refusing a unit's observer: the window's canvas attaches the observers of
// the units the reader loads, and a refusal there takes the unit out again.
#include "canvas_fixture.h"
#include "support/kvtest_temp.h"

#include <filesystem>
#include <wx/docview.h>
#include <wx/wfstream.h>

KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

using LoadFailures = CanvasFixture;

TEST_F(LoadFailures, ARefusedObserverOfTheWindowTakesOnlyItsUnitOut)
{
    const std::string dir = kvtest::MakeTempFolder("kvload");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/three.kvn";
    {
        // Written by a document without a window: the only window of the
        // test is the one that opens the file.
        DrawingDocument doc;
        int x = 100;
        for (const char* name : {"one", "two", "three"})
        {
            QEL_HANDLE unit = 0;
            ASSERT_GE(KVR_AddQel(doc.GetEngine(), kvrt::FixturePath("testpins.dll"), &unit), 0);
            CQel* qel = new CQel(doc.GetEngine(), unit, 0, kvrt::FixturePath("testpins.dll"), x, 100, name);
            qel->ComputeLayout();
            doc.InsertUnit(qel);
            x += 200;
        }
        wxFileOutputStream out(wxString::FromUTF8(path));
        doc.SaveObject(static_cast<wxOutputStream&>(out));
        ASSERT_TRUE(out.Close());
        doc.DeleteAllUnits();
    }
    ASSERT_EQ(m_baseEngines, kvrt::Live().engines);
    // A window already open, as when a user opens a file: the first window
    // of a program paints before its tab has a size, which the toolkit
    // warns of.
    ASSERT_NE(nullptr, NewDocument());

    // The second unit's observer is refused when the window attaches it.
    kvrt::Reset();
    kvrt::ArmFailure("KVR_AttachQelObserverEx", KVR_E_FAIL, 1);
    kvtest::Dialogs().PushResult(wxID_OK);
    kvtest::Dialogs().PushResult(wxID_OK);
    wxDocument* opened = EditorEnvironment::Manager()->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    kvtest::PumpEvents();
    DrawingDocument* doc = dynamic_cast<DrawingDocument*>(opened);
    ASSERT_NE(nullptr, doc);
    WaitForSettledSize(CanvasOf(doc));

    // The unit left out makes the load a partial one, which it says.
    ASSERT_EQ((std::vector<std::string>{"KVR_AttachQelObserverEx failed !!",
                                        "Not loaded completely: " + path + "\nSaving it writes only what was loaded."}),
              kvtest::Dialogs().Messages());
    EXPECT_EQ("KelvanorEditor Error", kvtest::Dialogs().Records()[0].caption);
    std::vector<std::string> names;
    for (const auto& entry : doc->GetUnits())
    {
        names.push_back(entry.second->GetName());
        EXPECT_NE(0, entry.second->GetObserverId());
    }
    EXPECT_EQ((std::vector<std::string>{"one", "three"}), names);
    EXPECT_EQ(2, kvrt::Live().units) << "the refused unit left the engine";
    EXPECT_EQ(2, kvrt::Live().observers);
    EXPECT_EQ(3, kvrt::CallCount("KVR_AddQel"));
    EXPECT_EQ(1, kvrt::CallCount("KVR_RemoveQel"));
    CloseAll();
    std::filesystem::remove_all(dir);
}

}  // namespace
