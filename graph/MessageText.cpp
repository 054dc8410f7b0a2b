/*
 * Turns message-box text into what a screen can show. DisplayableText replaces the private use
 * characters that stand for bytes with U+FFFD. FitMessageText then splits the text at newlines and
 * wraps each line at blanks through WrapLine, which shortens any over-long word through
 * ShortenMiddle; if there are too many lines, it keeps only the two ends. FitsAsItIs runs the same
 * split and wrap on the raw text to decide whether the text can be shown unchanged. The
 * save-report texts add the strerror reason on a second line when an errno is given.
 */
#include "MessageText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

const wxUniChar kEllipsis(0x2026);
const wxUniChar kReplacement(0xFFFD);
// The private use characters that StringConv gives bytes that are not UTF-8.
const wxUniChar::value_type kBytePua = 0x100000;

const size_t kLeastLineChars = 5;

// A word that does not fit a line: its start and its end around an ellipsis.
wxString ShortenMiddle(const wxString& word, size_t maxChars)
{
    if (word.length() <= maxChars)
        return word;
    // One character goes to the ellipsis, and an odd remainder gives the head the extra one: with
    // maxChars 6, tail is 2 and head is 3, so "abcdefgh" becomes "abc…gh".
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
    // The `<=` lets the word after the last blank be read; an empty line still yields one empty
    // word, and each extra blank yields an empty word that adds a blank to the line.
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
    // The last line is pushed even when empty, so every input line gives at least one output line.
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
        // Only the 256 characters from kBytePua up stand for bytes; every other character passes
        // through unchanged.
        shown += code >= kBytePua && code < kBytePua + 256 ? kReplacement : ch;
    }
    return shown;
}

bool FitsAsItIs(const wxString& text, size_t wrapChars, size_t maxWordChars, size_t maxLines)
{
    // The wrap width is floored as in FitMessageText, so both wrap alike; maxWordChars has no
    // floor.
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
            // A single word longer than maxWordChars rejects the whole text before any wrapping.
            if (blank - word > maxWordChars)
                return false;
            word = blank + 1;
        }
        WrapLine(line, wrapChars, lines);
        // Lines build up across every newline-split line, so the count is the total for the whole
        // text.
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
    // A maxLines of 0 counts as 1, so `kept` below never goes below zero.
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

wxString SystemErrorText(int error)
{
    return wxString(std::strerror(error), wxConvLibc);
}

wxString CannotSaveText(const wxString& path, int error)
{
    wxString text = "Cannot save: " + path;
    // An error of 0 adds no second line.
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
