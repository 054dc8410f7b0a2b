/*
 * Fills the global table of element sizes for the twelve parameter type codes.
 */
#include "ParamTypes.h"

std::map<int32_t, uint32_t> g_paramTypeSizes;

void FillParamTypeSizes()
{
    static const uint32_t sizes[12] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 8};
    for (int32_t code = 0; code < 12; ++code)
        g_paramTypeSizes[code] = sizes[code];
}
