// Main of the GUI test programs: starts the toolkit (under Xvfb in CI),
// activates an event loop, records modal dialogs instead of showing them and
// fails a test on any wx assertion, unexpected dialog or toolkit complaint.
#include "support/kvtest.h"
#include "support/kvtest_internal.h"
#include "support/kvtest_toolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>

namespace kvtest
{

__attribute__((weak)) wxApp* CreateTestApp()
{
    return new wxApp;
}

namespace
{

class RecorderHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override { return Dialogs().OnDialog(dialog); }
    void Exit(wxDialog*) override {}
};

// Clears the recorder before every test, so scripted answers and records
// never leak from one test into the next.
class DialogListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { Dialogs().Clear(); }
    void OnTestEnd(const ::testing::TestInfo&) override { Dialogs().Clear(); }
};

}  // namespace
}  // namespace kvtest

int main(int argc, char** argv)
{
    kvtest::WatchToolkitLog();
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(kvtest::CreateTestApp());
    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "cannot start the GUI toolkit (no display?)\n");
        return 2;
    }
    kvtest::InstallAssertHandler();
    int result = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        kvtest::RecorderHook hook;
        hook.Register();
        ::testing::UnitTest::GetInstance()->listeners().Append(new kvtest::DialogListener);
        kvtest::BeginToolkitTests();
        result = RUN_ALL_TESTS();
        kvtest::EndToolkitTests();
        kvtest::PumpEvents();
        hook.Unregister();
    }
    if (wxTheApp)
        wxTheApp->OnExit();
    wxEntryCleanup();
    const std::vector<std::string>& late = kvtest::LateToolkitComplaints();
    if (!late.empty())
    {
        fprintf(stderr, "the toolkit complained %zu time(s) outside the tests, first: %s\n", late.size(),
                late.front().c_str());
        return 1;
    }
    return result;
}
