// The windows of the editor open at a size that shows what they hold: every
// tab of a property sheet, every line of its lists uncut, the preview's page
// at its zoom, and a main window that cannot be made so small that its tree,
// tool bar and canvas stop working. Measured on the shown windows, through
// what the toolkit itself shows (the GUI test main also fails any test
// during which the toolkit complains about a widget squeezed below its
// minimum).
#include "canvas/canvas_fixture.h"

#include "canvas/CPrintout.h"
#include "shell/CEditorPropertySheet.h"
#include "shell/CQelPropertySheet.h"
#include "shell/CTreeCtrl.h"
#include "canvas/Ids.h"
#include "support/kvtest_toolkit.h"

#include <functional>
#include <memory>
#include <wx/bookctrl.h>
#include <wx/laywin.h>
#include <wx/listbox.h>
#include <wx/toolbar.h>

// Four tests share one fixture and one checker. Each property-sheet test builds one sheet per case
// and passes it, with the list boxes it owns, to ExpectSheetShowsEverything. That checker shows
// the sheet, compares its size with the size its content asks for, then walks every page, and the
// test hides the sheet before the next case. The preview and main-window tests drive the shared
// main frame by a menu command, by resizing and by a sash event, and wait for sizes to settle
// before measuring. TearDown undoes what these tests leave on that frame: open preview frames and
// a changed size.
KV_CANVAS_TEST_APP()

using namespace canvastest;

namespace
{

// Shows a property sheet as the user gets it and checks, page by page, that
// it shows all it holds.
void ExpectSheetShowsEverything(wxPropertySheetDialog* sheet, const std::vector<wxListBox*>& lists)
{
    // Sizes are read only after showing and pumping events, so they are those of the laid-out
    // window the user sees.
    sheet->Show();
    kvtest::PumpEvents(100);
    const wxSize size = sheet->GetSize();
    // The best size is what the toolkit computes from the content; an actual size smaller in
    // either direction means something is clipped.
    const wxSize best = sheet->GetBestSize();
    EXPECT_GE(size.x, best.x) << "narrower than its content";
    EXPECT_GE(size.y, best.y) << "lower than its content";
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    // Every page is selected in turn so that the lists on it are shown; lists of other pages are
    // skipped below, since only shown lists can be measured.
    for (size_t page = 0; page < book->GetPageCount(); ++page)
    {
        SCOPED_TRACE(book->GetPageText(page).utf8_string());
        book->SetSelection(page);
        kvtest::PumpEvents(50);
        EXPECT_EQ(std::vector<std::string>(), kvtest::HiddenTabs(book)) << "tabs behind the scroll arrows or cut";
        for (wxListBox* list : lists)
        {
            if (!list->IsShownOnScreen())
                continue;
            // Both parts must be zero: an x of 40 would mean the widest line runs 40 pixels past
            // the list's edge.
            const wxSize hidden = kvtest::HiddenListText(list);
            EXPECT_EQ(0, hidden.x) << "the widest line is cut by " << hidden.x << " pixels";
            EXPECT_EQ(0, hidden.y) << "the last lines are cut by " << hidden.y << " pixels";
        }
    }
    // A sheet that fits all its pages but clips its button row still fails: the OK button's whole
    // rectangle must lie inside the client area.
    wxWindow* ok = sheet->FindWindow(wxID_OK);
    ASSERT_NE(nullptr, ok);
    EXPECT_TRUE(wxRect(sheet->GetClientSize()).Contains(ok->GetRect())) << "the OK button is cut";
}

class DialogFitTest : public CanvasFixture
{
protected:
    void TearDown() override
    {
        // Preview frames are top-level windows of their own and would outlive the test;
        // Close(true) forces the close so no handler can veto it.
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<CPreviewFrame*>(window) != nullptr)
                window->Close(true);
        // The size tests shrink the main frame to 120 by 90 and widen it to 1600 by 900, so 1200
        // by 900 is set again and every later test measures from the same start.
        GetMainFrame()->SetSize(1200, 900);
        kvtest::PumpEvents();
        CanvasFixture::TearDown();
    }
};

}  // namespace

TEST_F(DialogFitTest, OptionsShowBothTabsAndEveryDirectoryWhole)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> dirs;
    };
    // Cases range from one short path to a list holding one long path, which the sheet must be
    // wide enough to show uncut.
    const Case cases[] = {
        {"one short folder", {"/u"}},
        {"the build folder", {"/home/user/kelvanor/build/bin"}},
        {"a long folder among others",
         {"/opt/kelvanor/units", "/home/user/a folder with a rather long name/and more levels below it/units/bin",
          "/srv/shared/units", "/tmp/u"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxArrayString dirs;
        for (const char* dir : c.dirs)
            dirs.Add(dir);
        // The sheet edits dirs and lock in place through their pointers; declared before the
        // sheet, both outlive it.
        bool lock = false;
        std::unique_ptr<CEditorPropertySheet> sheet(new CEditorPropertySheet(GetMainFrame(), &dirs, &lock));
        ExpectSheetShowsEverything(sheet.get(), {sheet->GetListBox()});
        // Hidden before the unique_ptr deletes it at the end of the loop body, so the next case's
        // sheet is the only one on screen.
        sheet->Hide();
    }
}

TEST_F(DialogFitTest, UnitPropertiesShowAllFourTabsAndEveryLine)
{
    DrawingDocument* doc = NewDocument();
    ASSERT_NE(nullptr, doc);
    struct Case
    {
        const char* what;
        // A function per case, so each unit is added to the document's engine only when its own
        // case runs.
        std::function<QEL_HANDLE()> unit;
    };
    const Case cases[] = {
        {"the tone source",
         [doc] {
             QEL_HANDLE unit = 0;
             EXPECT_GE(KVR_AddQel(doc->GetEngine(), kvrt::SampleUnitPath("kvsource.dll"), &unit), 0);
             return unit;
         }},
        {"a unit with many media types",
         [doc] {
             QEL_HANDLE unit = 0;
             EXPECT_GE(KVR_AddQel(doc->GetEngine(), kvrt::FixturePath("testpins.dll"), &unit), 0);
             UnitSetup setup;
             // Long pin names and many media types per pin fill the pin lists in both width and
             // height.
             setup.pins = "0:first input with a long name:1/10,1/11,2/20,2/21,3/30;0:second:1/10;"
                          "1:out:1/10,1/11,2/20;1:another output:4/40";
             Configure(doc->GetEngine(), unit, setup);
             return unit;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QEL_HANDLE unit = c.unit();
        std::unique_ptr<CQelPropertySheet> sheet(new CQelPropertySheet(CanvasOf(doc), doc->GetEngine(), unit));
        // The six-line count is checked first, because the fit check alone would also pass on an
        // empty list.
        EXPECT_EQ(6u, sheet->GetInfosList()->GetCount());
        ExpectSheetShowsEverything(sheet.get(), {sheet->GetInfosList(), sheet->GetInPinsList(),
                                                 sheet->GetOutPinsList(), sheet->GetParamsList()});
        sheet->Hide();
    }
}

TEST_F(DialogFitTest, PreviewShowsTheWholeWidthOfItsPage)
{
    ASSERT_NE(nullptr, NewDocument());
    // The preview is opened as a user opens it, by the menu command sent to the main frame; the
    // frame it creates is then found among the top-level windows.
    wxCommandEvent preview(wxEVT_MENU, ID_PRINT_PREVIEW);
    GetMainFrame()->ProcessWindowEvent(preview);
    kvtest::PumpEvents(100);
    CPreviewFrame* frame = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (CPreviewFrame* found = dynamic_cast<CPreviewFrame*>(window))
            frame = found;
    ASSERT_NE(nullptr, frame);
    const wxSize size = frame->GetSize();
    // Fixed floors beside the best-size check: a small best size alone would not keep the page
    // from showing tiny.
    EXPECT_GE(size.x, 600);
    EXPECT_GE(size.y, 650);
    EXPECT_GE(size.x, frame->GetBestSize().x) << "the control bar is squeezed";
    wxScrolledWindow* canvas = frame->GetPrintPreview()->GetCanvas();
    ASSERT_NE(nullptr, canvas);
    // The virtual size is the page at its zoom; a client area at least that wide shows the page's
    // full width without horizontal scrolling.
    EXPECT_GE(canvas->GetClientSize().x, canvas->GetVirtualSize().x) << "the page is wider than the preview";
}

TEST_F(DialogFitTest, MainWindowKeepsTreeToolBarAndCanvasUsable)
{
    DrawingDocument* doc = NewDocument();
    ASSERT_NE(nullptr, doc);
    Frame* frame = GetMainFrame();
    const wxSize least = frame->GetMinSize();
    ASSERT_TRUE(least.x > 0 && least.y > 0) << "no minimum size";
    EXPECT_LE(least.x, 800);
    EXPECT_LE(least.y, 600);

    // A request far below the minimum size; the checks that follow require the window to end at
    // least at its minimum.
    frame->SetSize(120, 90);
    WaitForSettledSize(frame);
    const wxSize size = frame->GetSize();
    EXPECT_GE(size.x, least.x);
    EXPECT_GE(size.y, least.y);

    wxToolBar* tools = frame->GetToolBar();
    EXPECT_GE(tools->GetSize().x, tools->GetBestSize().x) << "tools cut off";
    // Floors for each part: a 150-pixel tree panel, 100 pixels of tree height and a canvas of at
    // least 200 by 150.
    EXPECT_GE(frame->GetSashWindow()->GetSize().x, 150) << "the tree is squeezed";
    EXPECT_GE(frame->GetTree()->GetClientSize().y, 100) << "the tree is squeezed";
    Canvas* canvas = CanvasOf(doc);
    WaitForSettledSize(canvas);
    EXPECT_GE(canvas->GetClientSize().x, 200) << "the canvas is squeezed";
    EXPECT_GE(canvas->GetClientSize().y, 150) << "the canvas is squeezed";

    // Nor does the tree's sash, dragged to the far side, squeeze the canvas,
    // also once the window is made narrow again.
    frame->SetSize(900, 600);
    WaitForSettledSize(frame);
    // The sash is moved by sending it the event that ends a drag, with a rectangle 3000 pixels
    // wide, far wider than the 900-pixel window.
    wxSashEvent drag(ID_TREE_SASH, wxSASH_RIGHT);
    drag.SetEventObject(frame->GetSashWindow());
    drag.SetDragRect(wxRect(0, 0, 3000, 500));
    drag.SetDragStatus(wxSASH_STATUS_OK);
    frame->GetSashWindow()->ProcessWindowEvent(drag);
    WaitForSettledSize(canvas);
    EXPECT_GT(frame->GetSashWindow()->GetSize().x, 500) << "the drag widened the tree";
    EXPECT_GE(canvas->GetClientSize().x, 200) << "the canvas is squeezed by the tree";
    frame->SetSize(120, 90);
    WaitForSettledSize(canvas);
    EXPECT_GE(canvas->GetClientSize().x, 200) << "the canvas is squeezed by the tree";
    EXPECT_GT(frame->GetTree()->GetClientSize().x, 0);
    // Widened again, the window gives the tree its dragged width back.
    frame->SetSize(1600, 900);
    WaitForSettledSize(canvas);
    // At 1600 pixels, taking away the 200-pixel canvas floor leaves about 1400 for the tree, so
    // more than 1000 shows the dragged width came back rather than staying narrow.
    EXPECT_GT(frame->GetSashWindow()->GetSize().x, 1000);
    EXPECT_GE(canvas->GetClientSize().x, 200);
}
