// A document asks its questions through its prompts: with an answerer of
// its own set, the media-type choice, the error boxes and the question
// before a partly loaded file is replaced reach it, and no box or dialog is
// shown.
#include "document_fixture.h"
#include "save_support.h"

#include "graph/IDocumentPrompts.h"
#include "support/kvtest.h"

#include <string>
#include <vector>

using doctest::DocumentFixture;

namespace
{

// Records every question as a line and gives the answers it was told.
class RecordingPrompts : public IDocumentPrompts
{
public:
    // Each question becomes one line, in the order asked, so tests can compare the whole sequence.
    void ShowError(const wxString& text) override { asked.push_back("error: " + text.utf8_string()); }

    int ChooseMediaType(const wxArrayString& labels) override
    {
        std::string line = "choose:";
        for (const wxString& label : labels)
            line += " " + label.utf8_string();
        asked.push_back(line);
        // Returns the preset index. The default -1 stands for a cancelled choice.
        return choice;
    }

    bool AskYesNo(const wxString& text) override
    {
        asked.push_back("yes/no: " + text.utf8_string());
        // The default false refuses.
        return yes;
    }

    std::vector<std::string> asked;
    int choice = -1;
    bool yes = false;
};

class DocumentPrompts : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        kvtest::Dialogs().Clear();
        // Every test starts with the recorder in place of dialogs.
        m_doc->SetPrompts(&m_prompts);
    }

    void TearDown() override
    {
        // Every question must have gone to the recorder, with no dialog or box shown.
        EXPECT_EQ(kvtest::Dialogs().Count(), 0u) << "answered through the prompts, nothing is shown";
        DocumentFixture::TearDown();
    }

    // Outlives the document, whose teardown may still report.
    RecordingPrompts m_prompts;
};

TEST_F(DocumentPrompts, TheMediaTypeChoiceIsTheirsAndItsAnswerDecidesTheConnection)
{
    struct Case
    {
        const char* what;
        int choice;
        bool connected;
    };
    // A choice of -1 and a choice of 2 both connect nothing. The list offers only two labels, so 2
    // is out of range.
    const Case cases[] = {
        {"the second type chosen", 1, true},
        {"the first type chosen", 0, true},
        {"cancelled", -1, false},
        {"an answer beyond the list", 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh document has no prompts, so the recorder is set again for each case.
        m_doc.reset(new DrawingDocument);
        m_doc->SetPrompts(&m_prompts);
        m_prompts.asked.clear();
        m_prompts.choice = c.choice;
        CQel* source = AddUnit("1:out:1/10,1/11", 100, 100);
        CQel* sink = AddUnit("0:in:1/10,1/11", 400, 100);
        CQelLine* link = Draw(source, 0, sink, 0);
        EXPECT_EQ(m_doc->ConnectLink(link, nullptr), c.connected);
        // The question is asked exactly once, whatever the answer, even an out-of-range one.
        EXPECT_EQ(m_prompts.asked, std::vector<std::string>{"choose: AudioPCM16 AudioPCMFloat"});
        EXPECT_EQ(link->IsConnected(), c.connected);
        if (c.connected)
        {
            QEL_MEDIA_TYPE made = {0, 0};
            Pin(sink, 0)->GetConnectionMediaType(&made);
            EXPECT_EQ(made.mainType, 1);
            // Index 0 connects with subtype 10 and index 1 with subtype 11, both of main type 1.
            EXPECT_EQ(made.subType, c.choice == 1 ? 11 : 10);
        }
    }
}

// A failed connect and a failed stop each reach ShowError, in the order they happen.
TEST_F(DocumentPrompts, ErrorsAreTheirs)
{
    CQel* source = AddUnit("1:out:1/10", 100, 100);
    CQel* sink = AddUnit("0:in:1/10", 400, 100);
    CQelLine* link = Draw(source, 0, sink, 0);
    kvrt::ArmFailure("KVR_ConnectQelPin", 1);
    EXPECT_FALSE(m_doc->ConnectLink(link, nullptr));
    kvrt::ArmFailure("KVR_StopQel", -1);
    m_doc->StopUnit(source->GetUnit());
    EXPECT_EQ(m_prompts.asked,
              (std::vector<std::string>{"error: Cannot connect QelPins, hr=1", "error: KVR_StopQel failed !!"}));
}

// A unit's own failure boxes are its document's: asked of the document's
// prompts, none shown by the unit itself.
TEST_F(DocumentPrompts, AUnitsBoxesAreTheirsToo)
{
    CQel* unit = AddUnit("0:in:1/10", 100, 100);
    // Questions raised while the unit was being added are cleared, so only the armed failures
    // below are compared.
    m_prompts.asked.clear();
    kvrt::ArmFailure("KVR_GetQelPinCount", KVR_E_FAIL);
    EXPECT_FALSE(unit->UpdatePins());
    kvrt::ArmFailure("KVR_QueryQelPinInterface", KVR_E_FAIL);
    EXPECT_FALSE(unit->UpdatePins());
    kvrt::ArmFailure("KVR_GetQelFrame", KVR_E_FAIL);
    unit->UpdateFrameBitmap();
    kvrt::ArmFailure("KVR_GetQelInfo", KVR_E_FAIL);
    // Adding a unit while its info query fails reports through the same prompts.
    AddUnit("0:in:1/10", 300, 100);
    EXPECT_EQ(m_prompts.asked, (std::vector<std::string>{"error: KVR_GetQelPinCount failed !!",
                                                         "error: KVR_QueryQelPinInterface failed !!",
                                                         "error: KVR_GetQelFrame failed !!",
                                                         "error: KVR_GetQelInfo failed !!"}));
}

TEST_F(DocumentPrompts, ThePartlyLoadedFileIsReplacedOnlyOnTheirYes)
{
    AddUnit("0:in:1/10", 100, 100)->SetName("kept");
    AddUnit("0:in:1/10", 300, 100)->SetName("lost");
    const std::string whole = kvsavetest::SavedBytes(*m_doc);
    // Cutting two characters into the second unit's name leaves the file ending partway through
    // that unit.
    const std::string cut = whole.substr(0, whole.find("lost") + 2);
    kvsavetest::TempFolder folder;
    const std::string path = folder.Path() + "/graph.kvn";
    kvsavetest::WriteFile(path, cut);

    DrawingDocument loaded;
    loaded.SetPrompts(&m_prompts);
    m_prompts.asked.clear();
    // A partial load still opens. The loss is reported as an error, not a failure.
    ASSERT_TRUE(loaded.OnOpenDocument(path));
    EXPECT_EQ(m_prompts.asked,
              std::vector<std::string>{"error: Not loaded completely: " + path +
                                       "\nSaving it writes only what was loaded."});

    m_prompts.asked.clear();
    m_prompts.yes = false;
    loaded.Modify(true);
    // With the answer no, Save returns false and the truncated file is left as it was.
    EXPECT_FALSE(loaded.Save());
    const std::string question = "yes/no: Not loaded completely: " + path + "\nReplace it with only what was loaded?";
    EXPECT_EQ(m_prompts.asked, std::vector<std::string>{question});
    EXPECT_EQ(kvsavetest::ReadFile(path), cut) << "refused: the file stays whole";

    m_prompts.asked.clear();
    m_prompts.yes = true;
    // With the answer yes, the same question is asked and the file is overwritten with what the
    // loaded document saves.
    EXPECT_TRUE(loaded.Save());
    EXPECT_EQ(m_prompts.asked, std::vector<std::string>{question});
    EXPECT_EQ(kvsavetest::ReadFile(path), kvsavetest::SavedBytes(loaded));
    loaded.DeleteAllUnits();
}

}  // namespace
