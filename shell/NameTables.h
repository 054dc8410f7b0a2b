// Names of the unit type and unit scope codes of the engine's descriptors,
// in the order the unit library tree lists them.
#ifndef KELVANOR_SHELL_NAMETABLES_H
#define KELVANOR_SHELL_NAMETABLES_H

#include <cstdint>
#include <string>
#include <vector>

struct QelNameRow
{
    int32_t code;
    std::string name;
};

typedef std::vector<QelNameRow> QelNameTable;

// 1 "Source" ... 7 "Free user".
extern const QelNameTable g_qelTypeTable;
// 1 "Audio" ... 5 "Network", then 1000 "All" and 0 "Misc".
extern const QelNameTable g_qelScopeTable;

#endif
