// Helpers of the save tests: a temporary folder, a file's bytes, a full
// disk, a document's bytes as saved, and a child process that runs without
// root's privileges (root writes anywhere, so only then do permissions hold).
#ifndef KELVANOR_TESTS_GRAPH_SAVE_SUPPORT_H
#define KELVANOR_TESTS_GRAPH_SAVE_SUPPORT_H

#include "graph/AtomicFile.h"
#include "graph/ByteOutputStream.h"
#include "graph/DrawingDocument.h"
#include "support/kvtest_temp.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/mstream.h>

namespace kvsavetest
{

// The names in a folder (not "." and ".."), sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str()))
    {
        while (const dirent* item = readdir(listing))
            if (std::string(item->d_name) != "." && std::string(item->d_name) != "..")
                names.push_back(item->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A new folder under $TMPDIR (kvtest::TempRoot), removed with all it holds.
class TempFolder
{
public:
    TempFolder()
    {
        m_path = kvtest::MakeTempFolder("kvsave");
    }
    ~TempFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // Folders a test made read-only must take the removal of their entries.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (fs::recursive_directory_iterator it(m_path, ignored), end; it != end; it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::vector<std::string> Entries() const { return FolderEntries(m_path); }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites the file in place (its mode stays).
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes the document's writer produces.
inline std::string SavedBytes(DrawingDocument& doc)
{
    ByteOutputStream out;
    doc.SaveObject(out);
    return out.TakeBytes();
}

// Writes beyond `limit` bytes of a file fail as on a full disk, until it
// goes. The signal that would end the process is ignored as the editor
// ignores it (for good: the editor never takes that back).
class FullDisk
{
public:
    explicit FullDisk(rlim_t limit)
    {
        kvfile::FailWritesPastFileSizeLimit();
        getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit small = m_previous;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    struct rlimit m_previous;
};

// Runs `body` in a child process and returns what it returned. As root the
// child first becomes an unprivileged user.
inline std::string InUnprivilegedChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        const uid_t nobody = 65534;
        std::string result;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            result = "cannot drop privileges";
        else
            result = body();
        for (size_t done = 0; done < result.size();)
        {
            const ssize_t n = write(channel[1], result.data() + done, result.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return result;
}

}  // namespace kvsavetest

#endif
