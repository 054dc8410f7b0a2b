// Finding unit modules in a unit directory.
#ifndef KELVANOR_SHELL_UNITSCAN_H
#define KELVANOR_SHELL_UNITSCAN_H

#include <string>
#include <vector>

// Full paths (directory, '/', file name) of the regular files directly in
// `directory` whose name ends in ".dll" in any letter case, sorted by name so
// the order does not depend on the file system. Dot-files are passed by, as
// are subdirectories whatever their name. A directory that cannot be listed
// gives none. Paths are byte strings, as the file system has them.
std::vector<std::string> ListUnitFiles(const std::string& directory);

#endif
