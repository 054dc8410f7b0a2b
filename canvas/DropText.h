// Turning dropped text into the path of a unit file: what a file manager or
// the unit library tree drags is trimmed, a file:// URI is decoded, and the
// result must name an existing regular file before anything opens it.
#ifndef KELVANOR_CANVAS_DROPTEXT_H
#define KELVANOR_CANVAS_DROPTEXT_H

#include <wx/string.h>

// The path the text names: blanks and line ends around it removed, a
// "file://" URI (optionally "file://localhost/") decoded. Other text is
// returned trimmed, unchanged otherwise.
wxString DroppedUnitPath(const wxString& text);

// True when `path` names an existing regular file (links followed).
bool IsRegularFile(const wxString& path);

#endif
