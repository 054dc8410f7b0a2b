/*
 * Text helpers that the settings readers call line by line: read a line, cut out its next quoted
 * value and check a decimal field.
 */
#include "XMLValue.h"

namespace kvxml
{

bool ReadLine(std::istream& stream, std::string& line)
{
    if (!std::getline(stream, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool CutQuotedValue(std::string& line, std::string& value)
{
    const size_t first = line.find('"');
    if (first == std::string::npos)
        return false;
    const size_t second = line.find('"', first + 1);
    if (second == std::string::npos)
    {
        value = line.substr(first + 1);
        line.erase(first);
    }
    else
    {
        value = line.substr(first + 1, second - first - 1);
        // Both quotes are erased too, so a second call takes the next value: `a="1" b="2"` gives
        // 1, then 2.
        line.erase(first, second - first + 1);
    }
    return true;
}

bool ParseDecimal(const std::string& text, uint32_t max, uint32_t& number)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // The limit is checked after each digit, in 64 bits, so a long run of digits stops before
        // it can overflow; with max 255, "256" fails at its last digit.
        if (value > max)
            return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace kvxml
