#include "StringConv.h"

#include <wx/strconv.h>

namespace
{

// UTF-8 that keeps invalid bytes: they map into the private use area on the
// way in and back to the same bytes on the way out.
const wxMBConv& ByteConv()
{
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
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
    return wxString(text.data(), ByteConv(), text.size());
}
