// Replacing a file without ever losing its previous content.
#ifndef KELVANOR_SHELL_ATOMICFILE_H
#define KELVANOR_SHELL_ATOMICFILE_H

#include <string>

namespace kvfile
{

// Writes `bytes` to a temporary file beside `path`, flushes it to disk,
// renames it over `path` and flushes the folder. False, with `path` untouched
// and no temporary file left, when the target exists but is not a writable
// regular file or when any step fails. The temporary is made with the
// existing file's permission bits, owner and group (where the process may
// set them) before its first byte is written, so a private file is never
// readable by others; a new file gets the process's defaults. A symbolic
// link keeps pointing at the file it names, which is the one replaced.
//
// The temporary is named ".<name>.tmp<pid>.<sequence>.<tag>" (decimal
// numbers) and is locked while it is written. Before writing, temporaries of
// the same file that a killed writer left are removed: those whose process
// is gone or runs another program (its pid was reused), or that this process
// no longer writes, and that no process holds locked.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace kvfile

#endif
