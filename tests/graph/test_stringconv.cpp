// The conversions between the GUI's strings and the engine's byte strings:
// both stop at the first NUL, and bytes that are not UTF-8 come back as
// they went in.
#include "graph/StringConv.h"

#include <gtest/gtest.h>

namespace
{

struct BytesCase
{
    const char* name;
    std::string bytes;
    bool checkText;     // the GUI string is known (invalid bytes map to private use)
    wxString text;      // what the GUI sees
    std::string back;   // the bytes the GUI string converts back to
};

TEST(StringConv, BytesToGuiAndBack)
{
    const BytesCase cases[] = {
        {"plain", "unit.dll", true, "unit.dll", "unit.dll"},
        {"empty", "", true, "", ""},
        {"stops at the first NUL", std::string("ab\0cd", 5), true, "ab", "ab"},
        {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F" "e", true, wxString(L"Gr\u00FC\u00DF" "e"),
         "Gr\xC3\xBC\xC3\x9F" "e"},
        {"invalid bytes survive", "a\xFF\xFE" "b\x80", false, "", "a\xFF\xFE" "b\x80"},
        {"a truncated sequence survives", "x\xE2\x82", false, "", "x\xE2\x82"},
        // Forms that decode to no character the toolkit can show stay bytes.
        {"a five-byte form survives", "\xF8\x88\x80\x80\x80", false, "", "\xF8\x88\x80\x80\x80"},
        {"a form above U+10FFFF survives", "\xF4\x90\x80\x80", false, "", "\xF4\x90\x80\x80"},
        {"a surrogate form survives", "\xED\xA0\x80", false, "", "\xED\xA0\x80"},
        {"an overlong form survives", "\xC0\xAF\xE0\x80\xAF", false, "", "\xC0\xAF\xE0\x80\xAF"},
        {"the largest character", "\xF4\x8F\xBF\xBF", true, wxString(wxUniChar(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
    };
    for (const BytesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString text = WxFromStd(c.bytes);
        if (c.checkText)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_FALSE(text.empty());
        EXPECT_EQ(StdFromWx(text), c.back);
        // The toolkit shows only Unicode scalar values: strict UTF-8 of the
        // text must exist and convert back to the same text.
        for (wxUniChar ch : text)
        {
            const wxUniChar::value_type code = ch.GetValue();
            EXPECT_TRUE(code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) << std::hex << code;
        }
        EXPECT_EQ(wxString::FromUTF8(text.utf8_str()), text);
    }
}

TEST(StringConv, GuiToBytesStopsAtTheFirstNul)
{
    EXPECT_EQ(StdFromWx(wxString(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(StdFromWx(wxString(L"\0cd", 3)), "");
    EXPECT_EQ(StdFromWx(wxString()), "");
    const wxString umlauts(L"\u00C4\u00D6\u00DC \u20AC");
    EXPECT_EQ(StdFromWx(umlauts), "\xC3\x84\xC3\x96\xC3\x9C \xE2\x82\xAC");
    EXPECT_EQ(WxFromStd(StdFromWx(umlauts)), umlauts);
}

}  // namespace
