// The editor's own prompts: the media-type dialog as the toolkit lays it
// out, and that installing them makes them every new document's default.
#include "canvas/ModalPrompts.h"
#include "graph/IDocumentPrompts.h"
#include "support/kvtest.h"
#include "support/kvtest_toolkit.h"

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>

namespace
{

// Shown for real: the toolkit lays it out, and the test main fails a test
// during which the toolkit complains (a list squeezed below its scroll bar
// did, at every opening).
TEST(MediaTypeDialogTest, ShowsEveryTypeWholeAndTakesTheChoice)
{
    kvtest::Dialogs().Clear();
    for (size_t count : {2u, 3u, 6u, 10u, 2u})
    {
        SCOPED_TRACE(testing::Message() << count << " types");
        wxArrayString labels;
        for (size_t i = 0; i < count; ++i)
            labels.Add(wxString::Format("AudioPCM%zu", 8 * (i + 1)));
        const int chosen = static_cast<int>(count) - 1;
        bool shown = false;
        kvtest::Dialogs().PushShown([&](wxDialog* dialog) {
            wxListBox* list = nullptr;
            for (wxWindow* child : dialog->GetChildren())
                if (wxListBox* found = dynamic_cast<wxListBox*>(child))
                    list = found;
            ASSERT_NE(nullptr, list);
            shown = true;
            EXPECT_EQ(count, list->GetCount());
            EXPECT_EQ(wxSize(0, 0), kvtest::HiddenListText(list)) << "types hidden behind the scroll bar";
            dynamic_cast<wxSingleChoiceDialog*>(dialog)->SetSelection(chosen);
            dialog->EndModal(wxID_OK);
        });
        EXPECT_EQ(chosen, ModalPrompts().ChooseMediaType(labels));
        EXPECT_TRUE(shown);
    }
    kvtest::Dialogs().Clear();
}

}  // namespace

namespace
{

// Documents made after the install ask in these boxes: the error box and
// the question, with the captions, icons and default button they show.
TEST(ModalPromptsTest, InstalledTheyAreTheDefaultAndShowTheEditorsBoxes)
{
    InstallModalPrompts();
    ASSERT_EQ(&ModalPrompts(), &IDocumentPrompts::Default());
    kvtest::Dialogs().Clear();
    kvtest::Dialogs().PushResult(wxID_OK);
    kvtest::Dialogs().PushResult(wxID_YES);
    kvtest::Dialogs().PushResult(wxID_NO);
    IDocumentPrompts::Default().ShowError("KVR_StopQel failed !!");
    EXPECT_TRUE(IDocumentPrompts::Default().AskYesNo("Replace it?"));
    EXPECT_FALSE(IDocumentPrompts::Default().AskYesNo("Replace it?"));

    const std::vector<kvtest::DialogRecord>& shown = kvtest::Dialogs().Records();
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ("KelvanorEditor Error", shown[0].caption);
    EXPECT_EQ("KVR_StopQel failed !!", shown[0].message);
    EXPECT_TRUE(shown[0].style & wxICON_ERROR);
    EXPECT_EQ("KelvanorEditor", shown[1].caption);
    EXPECT_EQ(long(wxYES_NO | wxNO_DEFAULT | wxICON_WARNING),
              shown[1].style & (wxYES_NO | wxNO_DEFAULT | wxICON_WARNING));
    kvtest::Dialogs().Clear();
}

}  // namespace
