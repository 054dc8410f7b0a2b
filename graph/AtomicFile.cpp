#include "AtomicFile.h"

#include "MessageText.h"
#include "StringConv.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>

namespace kvfile
{

namespace
{

const char kTemporaryMark[] = ".tmp";

// The temporaries this process is writing now: a leftover that carries this
// process's pid but is not among them was left by an earlier process that
// had the same pid.
std::mutex g_activeLock;
std::set<std::string> g_active;

void SetActive(const std::string& path, bool active)
{
    std::lock_guard<std::mutex> lock(g_activeLock);
    if (active)
        g_active.insert(path);
    else
        g_active.erase(path);
}

bool IsActive(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_activeLock);
    return g_active.count(path) != 0;
}

// The file a write to `path` must replace: the target of a symbolic link,
// else the path itself.
std::string ResolveTarget(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes a run of 1 to 10 decimal digits that ends the text or a dot.
bool TakeNumber(const std::string& text, size_t& position, unsigned long& value)
{
    const size_t start = position;
    value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && position - start < 10)
        value = value * 10 + static_cast<unsigned long>(text[position++] - '0');
    return position > start && (position == text.size() || text[position] == '.');
}

// The writer's pid when `entry` is exactly a temporary name of `name`
// (".<name>.tmp<pid>.<sequence>.<tag>"), else 0.
pid_t TemporaryWriter(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + kTemporaryMark;
    if (entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t position = prefix.size();
    unsigned long pid = 0, sequence = 0, tag = 0;
    if (!TakeNumber(entry, position, pid) || position == entry.size() || !TakeNumber(entry, ++position, sequence) ||
        position == entry.size() || !TakeNumber(entry, ++position, tag) || position != entry.size())
        return 0;
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ReadLink(const std::string& path, std::string& target)
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0)
        return false;
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

// Whether the writer of a temporary can no longer be writing it. When in
// doubt (a process of another user whose program cannot be read), it may be.
bool WriterIsGone(pid_t pid, const std::string& temporary)
{
    if (pid == getpid())
        return !IsActive(temporary);
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string theirs, ours;
    if (!ReadLink("/proc/" + std::to_string(pid) + "/exe", theirs))
        // No program at all: a zombie or a kernel thread.
        return errno == ENOENT;
    return ReadLink("/proc/self/exe", ours) && theirs != ours;
}

// Removes one leftover unless a live writer still holds it locked.
void RemoveLeftover(int folder, const std::string& entry)
{
    const int fd = openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A folder without lock support leaves the judgement to the pid.
    const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    if (regular && unlocked)
        unlinkat(folder, entry.c_str(), 0);
    close(fd);
}

// Removes the temporaries of `target` whose writers are gone.
void RemoveLeftovers(const std::string& target)
{
    const std::string directory = DirectoryOf(target);
    const std::string name = NameOf(target);
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr)
        return;
    const int folder = dirfd(listing);
    while (const dirent* item = readdir(listing))
    {
        const std::string entry = item->d_name;
        const pid_t writer = TemporaryWriter(entry, name);
        struct stat info;
        if (writer != 0 && fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && WriterIsGone(writer, directory + "/" + entry))
            RemoveLeftover(folder, entry);
    }
    closedir(listing);
}

// Creates a new temporary file beside `target` with `mode` (before the
// umask); its name starts with a dot so that directory scans pass it by.
// Returns the descriptor, locked, or -1.
int CreateTemporary(const std::string& target, mode_t mode, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    const std::string base = DirectoryOf(target) + "/." + NameOf(target) + kTemporaryMark;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, "%ld.%u.%ld", static_cast<long>(getpid()), counter++,
                      static_cast<long>(random() & 0xffff));
        tempPath = base + suffix;
        // Listed before it exists, so that no other save of this process
        // takes it for a leftover.
        SetActive(tempPath, true);
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
        {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        SetActive(tempPath, false);
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Gives the temporary the replaced file's owner, group and permission bits.
// Owner and group are kept only where the process may set them; the umask
// only narrowed the bits the file was created with, so they are never wider
// than the final ones.
bool TakeOverAttributes(int fd, const struct stat& previous)
{
    if (fchown(fd, previous.st_uid, previous.st_gid) != 0)
    {
        const int ignored = fchown(fd, static_cast<uid_t>(-1), previous.st_gid);
        (void)ignored;
    }
    return fchmod(fd, previous.st_mode & 07777) == 0;
}

// The errno of the step that failed, kept across the clean-up after it.
bool Fail(int& error)
{
    if (error == 0)
        error = errno != 0 ? errno : EIO;
    return false;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::atomic<int> g_folderFlushFailure{0};

// Makes the rename durable: 0, or the errno of the failed flush. A folder
// that cannot be opened or does not support flushing is passed by.
int SyncFolder(const std::string& directory)
{
    if (const int injected = g_folderFlushFailure.load())
        return injected;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace

ReplaceResult ReplaceFile(const std::string& path, const std::string& bytes)
{
    ReplaceResult result;
    if (path.empty())
    {
        result.error = ENOENT;
        return result;
    }
    const std::string target = ResolveTarget(path);
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
    {
        result.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return result;
    }
    if (exists && access(target.c_str(), W_OK) != 0)
    {
        result.error = errno;
        return result;
    }

    RemoveLeftovers(target);
    std::string tempPath;
    // 0666 before the umask: the mode a newly created file would get.
    errno = 0;
    const int fd = CreateTemporary(target, exists ? info.st_mode & 0777 : 0666, tempPath);
    if (fd < 0)
    {
        Fail(result.error);
        return result;
    }
    int& error = result.error;
    bool ok = !exists || TakeOverAttributes(fd, info) || Fail(error);
    ok = ok && (WriteAll(fd, bytes) || Fail(error)) && (fsync(fd) == 0 || Fail(error));
    if (close(fd) != 0 && ok)
        ok = Fail(error);
    ok = ok && (std::rename(tempPath.c_str(), target.c_str()) == 0 || Fail(error));
    if (!ok)
        unlink(tempPath.c_str());
    SetActive(tempPath, false);
    if (!ok)
        return result;
    result.error = SyncFolder(DirectoryOf(target));
    result.outcome = result.error == 0 ? REPLACE_DONE : REPLACE_NOT_FLUSHED;
    return result;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes)
{
    const ReplaceResult result = ReplaceFile(path, bytes);
    if (result.outcome == REPLACE_NOT_FLUSHED)
        wxLogWarning("%s", SavedNotFlushedText(WxFromStd(path), result.error));
    errno = result.error;
    return result.Replaced();
}

void FailWritesPastFileSizeLimit()
{
    signal(SIGXFSZ, SIG_IGN);
}

void FailFolderFlushForTesting(int error)
{
    g_folderFlushFailure = error;
}

}  // namespace kvfile
