// Text for XML attributes and content.
#ifndef KELVANOR_ENGINE_XMLTEXT_H
#define KELVANOR_ENGINE_XMLTEXT_H

#include <string>

namespace kvr
{

// Escapes the markup characters, and tab, line feed and carriage return as
// character references (so attributes keep them). Characters XML 1.0 cannot
// carry (other control characters, bytes that are not UTF-8) become U+FFFD.
std::string XmlEscape(const std::string& text);

}  // namespace kvr

#endif
