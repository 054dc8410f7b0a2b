// The texts of message boxes: fitted to what a screen can show, and the
// texts that report a save. The boxes themselves are canvas/MessageBox.h.
#ifndef KELVANOR_GRAPH_MESSAGETEXT_H
#define KELVANOR_GRAPH_MESSAGETEXT_H

#include <cstddef>
#include <wx/string.h>

// `text` as a box can show it whole: every line at most `maxLineChars`
// characters and at most `maxLines` lines. Lines are wrapped at blanks; a
// word longer than a line (a long path) keeps its start and end with an
// ellipsis between them; of a text with too many lines the first and the
// last lines are kept, with an ellipsis line between them. Characters that
// stand for bytes of a name that are not UTF-8 are shown as U+FFFD. Limits
// below 5 characters and 1 line count as those.
wxString FitMessageText(const wxString& text, size_t maxLineChars, size_t maxLines);

// True when a box can show `text` as it is: the toolkit wraps it at blanks
// into lines of about `wrapChars` characters, no more than `maxLines` of
// them, and no word is longer than `maxWordChars` (a longer one would widen
// the box past the screen). Such a text is not rewritten.
bool FitsAsItIs(const wxString& text, size_t wrapChars, size_t maxWordChars, size_t maxLines);

// `text` with each character that stands for a byte that is not UTF-8
// (see StringConv.h) shown as U+FFFD, as file names are shown.
wxString DisplayableText(const wxString& text);

// The reason the system gives for an errno, e.g. "No space left on device".
wxString SystemErrorText(int error);

// "Cannot save: <path>" and, when `error` is not 0, the system's reason on
// the next line.
wxString CannotSaveText(const wxString& path, int error);

// The file was replaced, but the folder could not be flushed: the save is
// done, and may yet be lost should the system stop before it writes it.
wxString SavedNotFlushedText(const wxString& path, int error);

#endif
