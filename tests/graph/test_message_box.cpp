// The rule that fits a message box's text to the screen: lines of bounded
// length, long names shortened in their middle, a bounded number of lines,
// and names that are not UTF-8 shown readably.
#include "graph/MessageText.h"
#include "graph/StringConv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<wxString> LinesOf(const wxString& text)
{
    std::vector<wxString> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == wxString::npos ? wxString::npos : end - start));
        if (end == wxString::npos)
            return lines;
        start = end + 1;
    }
}

wxString Repeat(const wxString& part, size_t times)
{
    wxString text;
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

const wxString kEllipsis(wxUniChar(0x2026));

}  // namespace

TEST(FitMessageText, EveryTextFitsItsLinesAndLineCount)
{
    const wxString longPath = "/home/user/" + Repeat("d", 10000) + "/graph.kvn";
    struct Case
    {
        const char* what;
        wxString text;
        size_t maxChars;
        size_t maxLines;
    };
    const Case cases[] = {
        {"a 10,000-character path", "Cannot open: " + longPath, 80, 20},
        {"a 10,000-character text with blanks", "Cannot open: " + Repeat("/tmp/a b ", 1200), 80, 20},
        {"many short lines", Repeat("line\n", 500) + "Do you want to replace it?", 60, 10},
        {"narrow and low", "Cannot save: " + longPath + "\nNo space left on device", 5, 1},
        {"limits below the least", Repeat("word ", 100), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<wxString> lines = LinesOf(FitMessageText(c.text, c.maxChars, c.maxLines));
        EXPECT_LE(lines.size(), std::max<size_t>(c.maxLines, 1));
        for (const wxString& line : lines)
            EXPECT_LE(line.length(), std::max<size_t>(c.maxChars, 5)) << line.utf8_string();
    }
}

TEST(FitMessageText, KeepsWhatFitsAndBothEndsOfWhatDoesNot)
{
    // Text that fits is left as it is.
    EXPECT_EQ("Cannot save: /tmp/a.conf\nPermission denied",
              FitMessageText("Cannot save: /tmp/a.conf\nPermission denied", 60, 10));

    // A name longer than a line keeps its start and its end.
    const wxString path = "/home/user/" + Repeat("d", 10000) + "/graph.kvn";
    const std::vector<wxString> lines = LinesOf(FitMessageText("Cannot open: " + path, 40, 10));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Cannot open:", lines[0]);
    EXPECT_EQ(40u, lines[1].length());
    EXPECT_TRUE(lines[1].StartsWith("/home/user/ddd")) << lines[1];
    EXPECT_TRUE(lines[1].EndsWith("ddd/graph.kvn")) << lines[1];
    EXPECT_NE(wxNOT_FOUND, lines[1].Find(kEllipsis));

    // Words wrap at blanks, none is cut.
    EXPECT_EQ("one two\nthree four\nfive", FitMessageText("one two three four five", 10, 10));

    // Of too many lines the first and the last stay, the question too.
    const std::vector<wxString> kept = LinesOf(FitMessageText(Repeat("line\n", 100) + "Replace it?", 60, 5));
    EXPECT_EQ((std::vector<wxString>{"line", "line", kEllipsis, "line", "Replace it?"}), kept);
}

TEST(FitMessageText, ShowsBytesThatAreNotUtf8Readably)
{
    // As a name with such bytes reaches a box: through the byte conversion.
    const wxString name = WxFromStd("/tmp/graph-\xff\xfe-j\xc3\xb6rg.kvn");
    const wxString replacement(wxUniChar(0xFFFD));
    EXPECT_EQ("Cannot open: /tmp/graph-" + replacement + replacement + "-j" + wxString(wxUniChar(0xF6)) + "rg.kvn",
              FitMessageText("Cannot open: " + name, 80, 10));
}

// What the toolkit can show by itself is not rewritten: a box's quoted text
// stays as it is unless it would grow past the screen.
TEST(FitMessageText, OnlyATextTheScreenCannotHoldIsRewritten)
{
    struct Case
    {
        const char* what;
        wxString text;
        bool fits;
    };
    const Case cases[] = {
        {"a path longer than a wrapped line", "Invalid Qel: /" + Repeat("a/", 50) + "unit.dll", true},
        {"a path wider than the screen", "Cannot open: /" + Repeat("a", 200), false},
        {"many short lines", Repeat("line\n", 40) + "end", false},
        {"one line that wraps past the height", Repeat("word ", 400), false},
        {"lines that wrap within the height", Repeat("word ", 60) + "\nReplace it?", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.fits, FitsAsItIs(c.text, 60, 150, 30));
    }
}
