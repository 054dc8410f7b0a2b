// Replacing a file without ever losing its previous content.
#ifndef KELVANOR_SHELL_ATOMICFILE_H
#define KELVANOR_SHELL_ATOMICFILE_H

#include <string>

namespace kvfile
{

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. False, with `path` untouched and no temporary file
// left, when the target exists but is not a writable regular file or when
// any step fails. An existing file keeps its permission bits; a symbolic
// link keeps pointing at the file it names, which is the one replaced.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace kvfile

#endif
