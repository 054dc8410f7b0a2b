/*
 * Converts parameter values between raw bytes and text made of space-separated numbers, one per
 * element, and stores a single scalar into an element slot. ParamElementSize gives the byte width
 * of each type, which decides how the bytes split into elements. For the same type and count,
 * FormatValue and ParseValue are inverses; ParseValue also checks that the text has exactly count
 * elements.
 */
#include "ParamText.h"

#include "Engine.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>

namespace kvr
{

namespace
{

// memcpy reads the element without assuming the byte buffer is aligned for T; to_chars gives the
// shortest text that parses back to the same float or double.
template <typename T>
void AppendElement(std::string* text, const uint8_t* element)
{
    T value;
    std::memcpy(&value, element, sizeof(T));
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text->append(buffer, result.ptr);
}

template <typename T>
bool ParseElement(const std::string& word, uint8_t* element)
{
    T value{};
    const char* begin = word.data();
    const char* end = begin + word.size();
    // from_chars rejects a leading '+', so one is skipped here so that "+5" is read as 5.
    if (begin != end && *begin == '+')
        ++begin;
    auto result = std::from_chars(begin, end, value);
    // The whole word must be consumed: "12x" stops early and fails. A value outside T's range also
    // returns an error code.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    std::memcpy(element, &value, sizeof(T));
    return true;
}

template <typename T>
void StoreAs(T value, uint8_t* element)
{
    std::memcpy(element, &value, sizeof(T));
}

}  // namespace

std::string FormatValue(int32_t type, const std::vector<uint8_t>& bytes)
{
    int size = ParamElementSize(type);
    std::string text;
    if (size <= 0)
        return text;
    // Trailing bytes too few for a whole element are ignored, so 5 bytes of INT16 give two
    // numbers.
    for (size_t offset = 0; offset + size <= bytes.size(); offset += size)
    {
        if (offset)
            text += ' ';
        const uint8_t* element = bytes.data() + offset;
        switch (type)
        {
        case QEL_PARAM_INT8: AppendElement<int8_t>(&text, element); break;
        case QEL_PARAM_UINT8: AppendElement<uint8_t>(&text, element); break;
        case QEL_PARAM_INT16: AppendElement<int16_t>(&text, element); break;
        case QEL_PARAM_UINT16: AppendElement<uint16_t>(&text, element); break;
        case QEL_PARAM_INT32: AppendElement<int32_t>(&text, element); break;
        case QEL_PARAM_UINT32: AppendElement<uint32_t>(&text, element); break;
        case QEL_PARAM_INT64:
        case QEL_PARAM_TIME: AppendElement<int64_t>(&text, element); break;
        case QEL_PARAM_UINT64: AppendElement<uint64_t>(&text, element); break;
        case QEL_PARAM_FLOAT: AppendElement<float>(&text, element); break;
        case QEL_PARAM_DOUBLE: AppendElement<double>(&text, element); break;
        }
    }
    return text;
}

bool ParseValue(int32_t type, uint32_t count, const std::string& text, std::vector<uint8_t>* bytes)
{
    int size = ParamElementSize(type);
    if (size < 0)
        return false;
    std::istringstream words(text);
    std::vector<std::string> elements;
    for (std::string word; words >> word;)
        elements.push_back(word);
    // A type of size 0 takes no elements; any other type needs exactly count words. For example,
    // UINT8 with count 3 accepts "1 2 +3" as bytes 1, 2, 3 but rejects "1 2".
    if (elements.size() != (size == 0 ? 0 : count))
        return false;
    // Parsing goes into a separate buffer, so *bytes is unchanged when any word fails.
    std::vector<uint8_t> parsed(static_cast<size_t>(count) * size);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        uint8_t* element = parsed.data() + i * size;
        bool ok = false;
        switch (type)
        {
        case QEL_PARAM_INT8: ok = ParseElement<int8_t>(elements[i], element); break;
        case QEL_PARAM_UINT8: ok = ParseElement<uint8_t>(elements[i], element); break;
        case QEL_PARAM_INT16: ok = ParseElement<int16_t>(elements[i], element); break;
        case QEL_PARAM_UINT16: ok = ParseElement<uint16_t>(elements[i], element); break;
        case QEL_PARAM_INT32: ok = ParseElement<int32_t>(elements[i], element); break;
        case QEL_PARAM_UINT32: ok = ParseElement<uint32_t>(elements[i], element); break;
        case QEL_PARAM_INT64:
        case QEL_PARAM_TIME: ok = ParseElement<int64_t>(elements[i], element); break;
        case QEL_PARAM_UINT64: ok = ParseElement<uint64_t>(elements[i], element); break;
        case QEL_PARAM_FLOAT: ok = ParseElement<float>(elements[i], element); break;
        case QEL_PARAM_DOUBLE: ok = ParseElement<double>(elements[i], element); break;
        }
        if (!ok)
            return false;
    }
    *bytes = std::move(parsed);
    return true;
}

// Integer types take intValue narrowed by static_cast, so 300 stored as UINT8 becomes 44; FLOAT
// and DOUBLE take realValue. An unknown type returns false and writes nothing.
bool StoreScalar(int32_t type, const _QEL_PARAMETER& value, uint8_t* element)
{
    switch (type)
    {
    case QEL_PARAM_INT8: StoreAs(static_cast<int8_t>(value.intValue), element); return true;
    case QEL_PARAM_UINT8: StoreAs(static_cast<uint8_t>(value.intValue), element); return true;
    case QEL_PARAM_INT16: StoreAs(static_cast<int16_t>(value.intValue), element); return true;
    case QEL_PARAM_UINT16: StoreAs(static_cast<uint16_t>(value.intValue), element); return true;
    case QEL_PARAM_INT32: StoreAs(static_cast<int32_t>(value.intValue), element); return true;
    case QEL_PARAM_UINT32: StoreAs(static_cast<uint32_t>(value.intValue), element); return true;
    case QEL_PARAM_INT64:
    case QEL_PARAM_TIME: StoreAs(static_cast<int64_t>(value.intValue), element); return true;
    case QEL_PARAM_UINT64: StoreAs(static_cast<uint64_t>(value.intValue), element); return true;
    case QEL_PARAM_FLOAT: StoreAs(static_cast<float>(value.realValue), element); return true;
    case QEL_PARAM_DOUBLE: StoreAs(value.realValue, element); return true;
    default: return false;
    }
}

}  // namespace kvr
