// Line reading and value extraction shared by the settings file sections.
// The file is read line by line and values are taken from between double
// quotes; nothing in it is parsed as XML.
#ifndef KELVANOR_SHELL_XMLVALUE_H
#define KELVANOR_SHELL_XMLVALUE_H

#include <cstdint>
#include <istream>
#include <string>

namespace kvxml
{

// Reads one line up to a line feed; a CR right before the line feed is
// dropped, so files with LF and with CR LF line ends read the same.
// False at the end of the stream when nothing was left to read.
bool ReadLine(std::istream& stream, std::string& line);

// Takes the quoted value of `line` and cuts the quoted part out of it:
// between the first two double quotes, or after a lone quote to the end of
// the line. False when the line holds no double quote (line unchanged).
bool CutQuotedValue(std::string& line, std::string& value);

// A decimal number of digits only (no sign, no blanks) not above `max`.
bool ParseDecimal(const std::string& text, uint32_t max, uint32_t& number);

inline bool Contains(const std::string& line, const char* part)
{
    return line.find(part) != std::string::npos;
}

}  // namespace kvxml

#endif
