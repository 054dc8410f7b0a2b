// What the GUI toolkit underneath wx knows and wx does not say: its
// complaints on standard error, whether a notebook shows every tab, whether a
// list box shows all of its text, and what the screen shows. GUI test
// programs only.
#ifndef KELVANOR_TESTS_KVTEST_TOOLKIT_H
#define KELVANOR_TESTS_KVTEST_TOOLKIT_H

#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

class wxBookCtrlBase;
class wxListBox;
class wxTopLevelWindow;

namespace kvtest
{

// Routes every toolkit log message through a writer of the test program's
// own: a warning or critical message of the Gtk, Gdk or GLib domains fails
// the running test (or, outside a test, the program). Called first thing in
// the GUI test main; once per process.
void WatchToolkitLog();
// Between these two calls a complaint fails the running test; outside them
// complaints are counted for the main to report.
void BeginToolkitTests();
void EndToolkitTests();
// The complaints written outside the tests, as the toolkit wrote them.
const std::vector<std::string>& LateToolkitComplaints();
// Every complaint so far, in order (for tests of the watcher itself).
const std::vector<std::string>& ToolkitComplaints();

// The page labels of a shown notebook that the toolkit does not show in
// full (hidden behind its scroll arrows or cut at its edge). Empty when
// every tab shows.
std::vector<std::string> HiddenTabs(wxBookCtrlBase* book);
// How much of a shown list box's text lies outside its visible area: the
// content width and height beyond the visible ones (0, 0 when all shows).
wxSize HiddenListText(wxListBox* list);

// Raises a shown window and waits until it has the keyboard focus, which
// real key input needs (nothing else gives it without a window manager).
// False when it did not get it within a few seconds.
bool MakeActive(wxTopLevelWindow* window);

// The screen's pixels inside `area`, as the display shows them.
wxImage ScreenImage(const wxRect& area);

}  // namespace kvtest

#endif
