/*
 * XmlEscape walks the text byte by byte: markup characters and tab, line feed and carriage return
 * become references, each well-formed UTF-8 sequence of a character XML allows is copied whole,
 * and any other byte becomes one U+FFFD. XmlCharLength decides which bytes form an allowed
 * character.
 */
#include "XmlText.h"

#include <cstdint>

namespace kvr
{

namespace
{

const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[i] that encodes a
// character XML allows, or 0.
size_t XmlCharLength(const std::string& text, size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t code;
    if (lead < 0x80)
        return lead >= 0x20 ? 1 : 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 up would pass
    // U+10FFFF, so neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        code = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        code = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        code = lead & 0x07;
    }
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: E0 80 80 decodes to 0, below 0x800, so that overlong form gives 0.
    const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
        return 0;
    return length;
}

}  // namespace

std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        switch (c)
        {
        // Tab, line feed and carriage return must be handled here, since XmlCharLength rejects
        // every byte below 0x20.
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        case '\'': out += "&apos;"; ++i; continue;
        case '\t': out += "&#9;"; ++i; continue;
        case '\n': out += "&#10;"; ++i; continue;
        case '\r': out += "&#13;"; ++i; continue;
        default: break;
        }
        size_t length = XmlCharLength(text, i);
        // Only one byte is skipped, so a cut-off sequence such as E2 82 at the end gives two
        // U+FFFD.
        if (length == 0)
        {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace kvr
