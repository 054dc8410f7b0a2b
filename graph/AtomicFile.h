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
//
// Once the rename has happened the file is replaced, whatever follows: a
// folder that then fails to flush leaves the new content in place, only not
// yet known to be on the disk.
enum ReplaceOutcome
{
    REPLACE_FAILED,       // `path` is as it was
    REPLACE_DONE,         // replaced and on the disk
    REPLACE_NOT_FLUSHED,  // replaced; the folder's flush failed
};

struct ReplaceResult
{
    ReplaceOutcome outcome = REPLACE_FAILED;
    // The errno of the step that failed (for REPLACE_NOT_FLUSHED, of the
    // folder's flush); 0 when none did.
    int error = 0;

    bool Replaced() const { return outcome != REPLACE_FAILED; }
};

ReplaceResult ReplaceFile(const std::string& path, const std::string& bytes);

// The same for callers that only ask whether the file was replaced: true
// also when the folder's flush failed, which is then logged as a warning
// (the document framework shows its log as boxes). False with errno set to
// the failed step's.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

// Makes a write past the process's file-size limit fail with EFBIG, as a
// full disk fails it, instead of ending the process: the signal the system
// sends for it is ignored from then on. The application does this at start.
void FailWritesPastFileSizeLimit();

// Test seam: when set, the folder flush after the rename fails with this
// errno instead of flushing. 0 restores the real flush.
void FailFolderFlushForTesting(int error);

}  // namespace kvfile

#endif
