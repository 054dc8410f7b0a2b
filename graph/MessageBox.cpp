#include "MessageBox.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

namespace
{

const wxUniChar kEllipsis(0x2026);
const wxUniChar kReplacement(0xFFFD);
// The private use characters that StringConv gives bytes that are not UTF-8.
const wxUniChar::value_type kBytePua = 0x100000;

const size_t kLeastLineChars = 5;

// True when the toolkit has a display open. Looked up by name: the graph
// library does not compile against the toolkit's own headers.
bool HasDisplay()
{
    typedef void* (*DisplayGetter)();
    static const DisplayGetter getDefault =
        reinterpret_cast<DisplayGetter>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    return getDefault != nullptr && getDefault() != nullptr;
}

// A word that does not fit a line: its start and its end around an ellipsis.
wxString ShortenMiddle(const wxString& word, size_t maxChars)
{
    if (word.length() <= maxChars)
        return word;
    const size_t tail = (maxChars - 1) / 2;
    const size_t head = maxChars - 1 - tail;
    return word.Left(head) + kEllipsis + word.Right(tail);
}

// One line of the text, wrapped at blanks into lines of at most `maxChars`.
void WrapLine(const wxString& line, size_t maxChars, std::vector<wxString>& out)
{
    wxString current;
    size_t start = 0;
    bool any = false;
    while (start <= line.length())
    {
        size_t end = line.find(' ', start);
        if (end == wxString::npos)
            end = line.length();
        const wxString word = ShortenMiddle(line.substr(start, end - start), maxChars);
        if (!any)
            current = word;
        else if (current.length() + 1 + word.length() <= maxChars)
            current += " " + word;
        else
        {
            out.push_back(current);
            current = word;
        }
        any = true;
        start = end + 1;
    }
    out.push_back(current);
}

}  // namespace

wxString DisplayableText(const wxString& text)
{
    wxString shown;
    shown.reserve(text.length());
    for (wxUniChar ch : text)
    {
        const wxUniChar::value_type code = ch.GetValue();
        shown += code >= kBytePua && code < kBytePua + 256 ? kReplacement : ch;
    }
    return shown;
}

bool FitsAsItIs(const wxString& text, size_t wrapChars, size_t maxWordChars, size_t maxLines)
{
    wrapChars = std::max(wrapChars, kLeastLineChars);
    std::vector<wxString> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('\n', start);
        const wxString line = text.substr(start, end == wxString::npos ? wxString::npos : end - start);
        for (size_t word = 0; word <= line.length();)
        {
            size_t blank = line.find(' ', word);
            if (blank == wxString::npos)
                blank = line.length();
            if (blank - word > maxWordChars)
                return false;
            word = blank + 1;
        }
        WrapLine(line, wrapChars, lines);
        if (lines.size() > maxLines)
            return false;
        if (end == wxString::npos)
            return true;
        start = end + 1;
    }
}

wxString FitMessageText(const wxString& text, size_t maxLineChars, size_t maxLines)
{
    maxLineChars = std::max(maxLineChars, kLeastLineChars);
    maxLines = std::max<size_t>(maxLines, 1);
    const wxString shown = DisplayableText(text);

    std::vector<wxString> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = shown.find('\n', start);
        WrapLine(shown.substr(start, end == wxString::npos ? wxString::npos : end - start), maxLineChars, lines);
        if (end == wxString::npos)
            break;
        start = end + 1;
    }
    if (lines.size() > maxLines)
    {
        // The end of a box's text is often its question: both ends stay.
        const size_t kept = maxLines - 1;
        const size_t tail = kept / 2;
        const size_t head = kept - tail;
        std::vector<wxString> fitted(lines.begin(), lines.begin() + head);
        fitted.push_back(wxString(kEllipsis));
        fitted.insert(fitted.end(), lines.end() - tail, lines.end());
        lines.swap(fitted);
    }
    wxString result;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            result += '\n';
        result += lines[i];
    }
    return result;
}

namespace
{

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

wxString SystemErrorText(int error)
{
    return wxString(std::strerror(error), wxConvLibc);
}

wxString CannotSaveText(const wxString& path, int error)
{
    wxString text = "Cannot save: " + path;
    if (error != 0)
        text += "\n" + SystemErrorText(error);
    return text;
}

wxString SavedNotFlushedText(const wxString& path, int error)
{
    wxString text = "Saved, but not yet known to be on disk: " + path;
    if (error != 0)
        text += "\n" + SystemErrorText(error);
    return text;
}
