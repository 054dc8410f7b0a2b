// Numeric parameter values as text and from single values: the generic
// property page edits them as text, the export writes them as text, and
// KVR_UpdateQelParam sets a first element from a _QEL_PARAMETER.
#ifndef KELVANOR_ENGINE_PARAMTEXT_H
#define KELVANOR_ENGINE_PARAMTEXT_H

#include "kvr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvr
{

// The elements of a value, separated by single blanks.
std::string FormatValue(int32_t type, const std::vector<uint8_t>& bytes);

// Parses exactly `count` blank-separated elements of `type` into `bytes`
// (count x element size bytes). False, with `bytes` untouched, when the text
// has another number of elements or an element is not a number of the type's
// range.
bool ParseValue(int32_t type, uint32_t count, const std::string& text, std::vector<uint8_t>* bytes);

// Writes the first element of a value of `type` from `value`: integer types
// and time from intValue (truncated to the type), float and double from
// realValue. False for a type without elements.
bool StoreScalar(int32_t type, const _QEL_PARAMETER& value, uint8_t* element);

}  // namespace kvr

#endif
