#include "MessageBox.h"

#include "graph/MessageText.h"

#include <algorithm>
#include <gdk/gdk.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

namespace
{

// False in a program that runs the editor's code without a display, where
// asking for fonts or the screen would abort in the toolkit.
bool HasDisplay()
{
    return gdk_display_get_default() != nullptr;
}

// How much of a text a box can show: the toolkit wraps at blanks into
// lines of about `lineChars`, shows `lines` of them on the screen, and
// widens the box for a word up to `wordChars` long.
struct BoxLimits
{
    size_t lineChars;
    size_t wordChars;
    size_t lines;
};

// A box shows its text in the toolkit's default font and wraps it at
// blanks, itself, at about kToolkitWrapChars average characters (GTK's
// message boxes). A line of wider characters may be wrapped again, into as
// many lines as the widest character is wider than the average one, and is
// counted so; the box's frame, icon and buttons take the rest of the screen.
const int kToolkitWrapChars = 60;

// Limits for a box when there is no screen to measure (a program that runs
// the document code without a display: the fonts and the screen's size
// cannot be asked for, and asking aborts in the toolkit).
const BoxLimits kUnmeasuredLimits = {60, 120, 30};

BoxLimits MeasuredLimits(wxWindow* parent)
{
    wxMemoryDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxCoord widest = 0, lineHeight = 0;
    for (const char* sample : {"W", "M", "@", "m", "\xe2\x80\xa6"})
    {
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(wxString::FromUTF8(sample), &width, &height);
        widest = std::max(widest, width);
        lineHeight = std::max(lineHeight, height);
    }
    const wxString alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const wxCoord average = std::max<wxCoord>(1, dc.GetTextExtent(alphabet).x / wxCoord(alphabet.length()));
    const int displayIndex = parent != nullptr ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const wxRect screen = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    const int screenWidth = screen.width * 4 / 5 - 120;
    const int usableHeight = screen.height * 4 / 5 - 160;
    const int rewraps = std::max(1, int((widest + average - 1) / average));
    BoxLimits limits;
    limits.lineChars = size_t(std::max(1, std::min(screenWidth, kToolkitWrapChars * average) / average));
    // The toolkit does not wrap inside a word: a word as wide as the screen
    // allows only widens the box.
    limits.wordChars = size_t(std::max(1, screenWidth / std::max<wxCoord>(1, widest)));
    limits.lines = lineHeight > 0 ? size_t(std::max(1, usableHeight / (lineHeight * rewraps))) : 10;
    return limits;
}

}  // namespace

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    const BoxLimits limits = HasDisplay() ? MeasuredLimits(parent) : kUnmeasuredLimits;
    const bool fits = FitsAsItIs(text, limits.lineChars, limits.wordChars, limits.lines);
    return wxMessageBox(fits ? DisplayableText(text) : FitMessageText(text, limits.lineChars, limits.lines), caption,
                        style, parent);
}

