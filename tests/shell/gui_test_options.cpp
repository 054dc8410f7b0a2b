// The options dialog: two pages that edit the caller's directory list and
// lock-on-start option in place, and the frame's command that shows it.
#include "shell/CEditorPropertySheet.h"

#include "canvas/Ids.h"
#include "support/kvtest.h"

#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <functional>

namespace
{

wxArrayString Strings(std::initializer_list<const char*> items)
{
    wxArrayString out;
    for (const char* item : items)
        out.Add(item);
    return out;
}

// The sheet is built in SetUp on the fixture's own list and flag, so each test reads its effects
// directly in m_dirs and m_lock.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent");
        m_parent->Show();
        m_dirs = Strings({"/units/a", "/units/b"});
        m_lock = false;
        m_sheet = new CEditorPropertySheet(m_parent, &m_dirs, &m_lock);
    }
    // The sheet goes before its parent; pumping events carries out the pending destroys.
    void TearDown() override
    {
        m_sheet->Destroy();
        m_parent->Destroy();
        kvtest::PumpEvents();
    }

    // Sends the button event to the button itself; a missing button ends only this helper through
    // the ASSERT.
    void Click(int id)
    {
        wxWindow* button = m_sheet->FindWindow(id);
        ASSERT_NE(nullptr, button);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    wxFrame* m_parent = nullptr;
    wxArrayString m_dirs;
    bool m_lock = false;
    CEditorPropertySheet* m_sheet = nullptr;
};

}  // namespace

TEST_F(OptionsTest, ShowsTwoPagesWithTheCallersValues)
{
    EXPECT_EQ("Kelvanor Options", m_sheet->GetTitle());
    wxBookCtrlBase* book = m_sheet->GetBookCtrl();
    ASSERT_EQ(2u, book->GetPageCount());
    EXPECT_EQ("Qel Directories", book->GetPageText(0));
    EXPECT_EQ("Editor Options", book->GetPageText(1));
    EXPECT_EQ(0, book->GetSelection());

    wxListBox* list = m_sheet->GetListBox();
    EXPECT_EQ(ID_LIST_BOX, list->GetId());
    EXPECT_EQ(m_dirs, list->GetStrings());
    EXPECT_FALSE(list->HasMultipleSelection());
    EXPECT_EQ("&Add", m_sheet->FindWindow(ID_ADD_DIRECTORY)->GetLabel());
    EXPECT_EQ("&Delete", m_sheet->FindWindow(ID_DELETE_DIRECTORY)->GetLabel());
    EXPECT_FALSE(m_sheet->GetCheckBox()->GetValue());
    EXPECT_EQ("&Lock Design on start", m_sheet->GetCheckBox()->GetLabel());
    EXPECT_NE(nullptr, m_sheet->FindWindow(wxID_OK));
    // There is no Cancel button: the sheet closes with OK or by the window's own means.
    EXPECT_EQ(nullptr, m_sheet->FindWindow(wxID_CANCEL));

    // A sheet built with the flag on shows the box ticked.
    bool on = true;
    CEditorPropertySheet ticked(m_parent, &m_dirs, &on);
    EXPECT_TRUE(ticked.GetCheckBox()->GetValue());
}

TEST_F(OptionsTest, AddAppendsTheChosenDirectoryEvenWhenListed)
{
    // The chooser answers /tmp both times; the add does not check the list, so /tmp ends up twice.
    kvtest::Dialogs().PushPath("/tmp");
    Click(ID_ADD_DIRECTORY);
    kvtest::Dialogs().PushPath("/tmp");
    Click(ID_ADD_DIRECTORY);
    ASSERT_EQ(2u, kvtest::Dialogs().Count());
    EXPECT_EQ("dir", kvtest::Dialogs().Records()[0].kind);
    EXPECT_EQ("Choose new directory", kvtest::Dialogs().Records()[0].message);
    EXPECT_EQ(Strings({"/units/a", "/units/b", "/tmp", "/tmp"}), m_dirs);
    // After an add, the list box is filled again from the directories.
    EXPECT_EQ(m_dirs, m_sheet->GetListBox()->GetStrings());
}

TEST_F(OptionsTest, CancelledChooserChangesNothing)
{
    // The extra line shows that a cancelled chooser leaves the list box as it was and does not
    // refill it.
    m_sheet->GetListBox()->Append("not refilled");
    kvtest::Dialogs().PushResult(wxID_CANCEL);
    Click(ID_ADD_DIRECTORY);
    EXPECT_EQ(Strings({"/units/a", "/units/b"}), m_dirs);
    EXPECT_EQ(Strings({"/units/a", "/units/b", "not refilled"}), m_sheet->GetListBox()->GetStrings());
}

TEST_F(OptionsTest, DeleteRemovesTheSelectedDirectory)
{
    // Nothing selected: nothing removed, the list is filled again.
    m_sheet->GetListBox()->Append("stale");
    Click(ID_DELETE_DIRECTORY);
    EXPECT_EQ(Strings({"/units/a", "/units/b"}), m_dirs);
    EXPECT_EQ(m_dirs, m_sheet->GetListBox()->GetStrings());

    // Selecting the second line removes /units/b; the only line left is then selected and removed,
    // leaving both the directories and the list box empty.
    m_sheet->GetListBox()->SetSelection(1);
    Click(ID_DELETE_DIRECTORY);
    EXPECT_EQ(Strings({"/units/a"}), m_dirs);
    m_sheet->GetListBox()->SetSelection(0);
    Click(ID_DELETE_DIRECTORY);
    EXPECT_TRUE(m_dirs.empty());
    EXPECT_EQ(0u, m_sheet->GetListBox()->GetCount());
}

TEST_F(OptionsTest, CheckBoxSetsTheOptionAtOnce)
{
    wxCheckBox* check = m_sheet->GetCheckBox();
    check->SetValue(true);
    // The option follows each event's value, ticked or cleared, without waiting for OK.
    wxCommandEvent tick(wxEVT_CHECKBOX, ID_LOCK_ON_START);
    tick.SetEventObject(check);
    tick.SetInt(1);
    check->ProcessWindowEvent(tick);
    EXPECT_TRUE(m_lock);

    wxCommandEvent clear(wxEVT_CHECKBOX, ID_LOCK_ON_START);
    clear.SetEventObject(check);
    clear.SetInt(0);
    check->ProcessWindowEvent(clear);
    EXPECT_FALSE(m_lock);
}

// The dialog shown for real, running its own modal loop: the way it is
// closed decides its answer, and only OK makes the frame rescan the units.
TEST_F(OptionsTest, CloseBoxAndEscapeAnswerCancelOnlyOkAnswersOk)
{
    struct Case
    {
        const char* what;
        std::function<void(wxDialog*)> close;
        int answer;
    };
    const Case cases[] = {
        // The toolkit turns a click on the close box into a close request.
        {"close box", [](wxDialog* dialog) { dialog->Close(); }, wxID_CANCEL},
        {"Escape key", [](wxDialog*) { wxUIActionSimulator().Char(WXK_ESCAPE); }, wxID_CANCEL},
        {"Return key on the OK button", [](wxDialog*) { wxUIActionSimulator().Char(WXK_RETURN); }, wxID_OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CEditorPropertySheet sheet(m_parent, &m_dirs, &m_lock);
        // Focus on OK, so the Return key presses it.
        sheet.FindWindow(wxID_OK)->SetFocus();
        // PushShown runs the close action once the dialog is on screen, inside its modal loop.
        kvtest::Dialogs().PushShown(c.close);
        // ShowModal returns the dialog's answer: the close box and Escape give cancel even though
        // the sheet has no Cancel button.
        EXPECT_EQ(c.answer, sheet.ShowModal());
        // Pending events are pumped so the closed dialog is gone before the next case shows
        // another.
        kvtest::PumpEvents();
    }
}
