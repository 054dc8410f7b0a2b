// Conversions between the GUI's strings and the engine's byte strings.
// Both stop at the first NUL character. Bytes are UTF-8; bytes that are not
// valid UTF-8 survive a round trip unchanged.
#ifndef KELVANOR_GRAPH_STRINGCONV_H
#define KELVANOR_GRAPH_STRINGCONV_H

#include <string>
#include <wx/string.h>

std::string StdFromWx(wxString text);
wxString WxFromStd(std::string text);

#endif
