// Element size in bytes of each engine parameter type code.
#ifndef KELVANOR_GRAPH_PARAMTYPES_H
#define KELVANOR_GRAPH_PARAMTYPES_H

#include <cstdint>
#include <map>

// Filled by every document construction that created its engine; a look-up
// of an unknown code yields 0 (and adds the code with size 0).
extern std::map<int32_t, uint32_t> g_paramTypeSizes;

// Writes the twelve entries of g_paramTypeSizes (codes 0..11).
void FillParamTypeSizes();

#endif
