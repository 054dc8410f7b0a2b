// Message boxes that fit on the screen.
#ifndef KELVANOR_CANVAS_MESSAGEBOX_H
#define KELVANOR_CANVAS_MESSAGEBOX_H

#include <wx/string.h>

class wxWindow;

// wxMessageBox with its text fitted to the display (FitMessageText with the
// lines and characters of the box's font that the screen holds). Returns
// what wxMessageBox returns.
int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);

#endif
