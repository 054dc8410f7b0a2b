#include "DropText.h"

#include "graph/StringConv.h"

#include <string>
#include <sys/stat.h>

namespace
{

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding on bytes, so that a file name that is not valid UTF-8
// comes out as the same bytes the file system holds. A '%' that does not
// start an escape stays as it is.
std::string PercentDecode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
        {
            bytes += text[i];
        }
    }
    return bytes;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

wxString DroppedUnitPath(const wxString& text)
{
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    const std::string bytes = StdFromWx(trimmed);
    std::string path;
    if (StartsWith(bytes, "file:///"))
        path = bytes.substr(7);
    else if (StartsWith(bytes, "file://localhost/"))
        path = bytes.substr(16);
    else if (StartsWith(bytes, "file:/") && !StartsWith(bytes, "file://"))
        path = bytes.substr(5);
    else
        return trimmed;
    const std::string decoded = PercentDecode(path);
    // An encoded NUL would cut the path short, to some other file.
    if (decoded.find('\0') != std::string::npos)
        return trimmed;
    return WxFromStd(decoded);
}

bool IsRegularFile(const wxString& path)
{
    struct stat info;
    const std::string bytes = StdFromWx(path);
    return !bytes.empty() && ::stat(bytes.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
