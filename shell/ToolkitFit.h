// Sizes that only the toolkit knows. wx lays a dialog out from its own idea
// of each control's best size, which on GTK leaves out a notebook's row of
// tabs and the real height of a list box's rows; GTK, asked directly, knows
// both once the native widgets exist. A native widget laid out below its own
// minimum is also what makes GTK complain on standard error.
#ifndef KELVANOR_SHELL_TOOLKITFIT_H
#define KELVANOR_SHELL_TOOLKITFIT_H

#include <vector>

#include <wx/gdicmn.h>

class wxListBox;
class wxPropertySheetDialog;
class wxWindow;

namespace ToolkitFit
{

// Creates the native widgets of a window and all its children before the
// window is shown, so that their sizes are measured with their real style.
void Realize(wxWindow* window);

// What a control needs to show all it holds without scrolling or squeezing:
// the toolkit's natural size of the control, never below its minimum. For a
// list box, its rows; for a notebook, its row of tabs and its pages.
wxSize ContentSize(wxWindow* control);

// Lays a property sheet out so that every tab of its book shows and each of
// `lists` shows all its lines (up to a part of the screen, past which the
// list scrolls), then centres it. Call in place of LayoutDialog, before the
// sheet is shown.
void FitPropertySheet(wxPropertySheetDialog* sheet, const std::vector<wxListBox*>& lists);

}  // namespace ToolkitFit

#endif
