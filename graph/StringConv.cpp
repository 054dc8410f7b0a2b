#include "StringConv.h"

#include <wx/strconv.h>

namespace
{

// UTF-8 that keeps invalid bytes: on the way out, characters of the private
// use area that stand for bytes become those bytes again.
const wxMBConv& ByteConv()
{
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

// Where a byte that is not part of valid UTF-8 goes: the same private use
// characters that ByteConv turns back into bytes.
const wxUniChar::value_type kBytePua = 0x100000;

// Length of the valid UTF-8 sequence at `at` and its code point, or 0. Valid
// means what the standard allows: at most four bytes, no overlong form, no
// surrogate, nothing above U+10FFFF. The toolkit cannot show anything else,
// so anything else is kept as bytes.
size_t DecodeOne(const std::string& text, size_t at, wxUniChar::value_type* code)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length;
    wxUniChar::value_type value;
    if (lead < 0x80)
    {
        *code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07;
    else
        return 0;
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    const wxUniChar::value_type smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

}  // namespace

std::string StdFromWx(wxString text)
{
    size_t nul = text.find(wxUniChar(0));
    if (nul != wxString::npos)
        text.erase(nul);
    const wxScopedCharBuffer bytes = text.mb_str(ByteConv());
    return std::string(bytes.data(), bytes.length());
}

wxString WxFromStd(std::string text)
{
    size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.erase(nul);
    wxString result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();)
    {
        wxUniChar::value_type code;
        const size_t length = DecodeOne(text, at, &code);
        if (length == 0)
        {
            result += wxUniChar(kBytePua + static_cast<unsigned char>(text[at]));
            ++at;
        }
        else
        {
            result += wxUniChar(code);
            at += length;
        }
    }
    return result;
}
