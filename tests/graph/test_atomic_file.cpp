// The file writer that documents and the settings share: which leftover
// temporaries a save removes and which it must leave, and what a temporary
// caught in the middle of its write looks like (owner, group and mode of the
// file it replaces) and becomes (removed when the write fails, removed by
// the next save when its writer was killed).
#include "graph/AtomicFile.h"
#include "save_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kvsavetest::ReadFile;
using kvsavetest::TempFolder;
using kvsavetest::WriteFile;

namespace
{

// A child process running `body`, which returns its exit code.
pid_t Spawn(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    return child;
}

int Reap(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A process that runs another program; returns once the program runs.
pid_t SpawnOtherProgram()
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // The write end closes when the exec succeeds (or the child exits).
    char ignored;
    while (read(ready[0], &ignored, 1) < 0 && errno == EINTR)
    {
    }
    close(ready[0]);
    return child;
}

std::string Temporary(const std::string& name, pid_t pid, const std::string& rest = ".3.77")
{
    return "." + name + ".tmp" + std::to_string(pid) + rest;
}

// Temporaries left beside `name`, whatever their writer.
std::vector<std::string> TemporariesOf(const TempFolder& folder, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& entry : folder.Entries())
        if (entry.rfind("." + name + ".tmp", 0) == 0)
            found.push_back(entry);
    return found;
}

}  // namespace

TEST(AtomicFile, ASaveRemovesOnlyTheLeftoversOfGoneWriters)
{
    TempFolder folder;
    const std::string target = folder.File("doc.kvn");
    WriteFile(target, "old");

    const pid_t dead = Spawn([] { return 0; });
    Reap(dead);
    const pid_t zombie = Spawn([] { return 0; });
    // Not reaped: it is gone but its pid is still taken.
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT);
    const pid_t sameProgram = Spawn([] {
        pause();
        return 0;
    });
    const pid_t otherProgram = SpawnOtherProgram();
    ASSERT_GT(otherProgram, 0);

    struct Case
    {
        const char* what;
        std::string entry;
        bool removed;
    };
    const Case cases[] = {
        {"writer gone", Temporary("doc.kvn", dead), true},
        {"writer exited, not reaped", Temporary("doc.kvn", zombie), true},
        {"pid now runs another program", Temporary("doc.kvn", otherProgram), true},
        {"this pid, not written by this process", Temporary("doc.kvn", getpid(), ".99999.1"), true},
        {"writer alive", Temporary("doc.kvn", sameProgram), false},
        {"locked by a live process", Temporary("doc.kvn", dead, ".4.78"), false},
        {"symbolic link", Temporary("doc.kvn", dead, ".5.79"), false},
        {"folder", Temporary("doc.kvn", dead, ".6.80"), false},
        {"another file's", Temporary("other.kvn", dead), false},
        {"name without its dot", Temporary("doc.kvn", dead).substr(1), false},
        {"two numbers", Temporary("doc.kvn", dead, ".3"), false},
        {"four numbers", Temporary("doc.kvn", dead, ".3.77.1"), false},
        {"trailing dot", Temporary("doc.kvn", dead, ".3.77."), false},
        {"letter after the numbers", Temporary("doc.kvn", dead, ".3.77x"), false},
        {"no pid", ".doc.kvn.tmp.3.77", false},
        {"signed pid", ".doc.kvn.tmp+" + std::to_string(dead) + ".3.77", false},
        {"pid zero", Temporary("doc.kvn", 0), false},
        {"number too long", Temporary("doc.kvn", dead, ".12345678901.1"), false},
    };
    const std::string linked = folder.File("linked");
    WriteFile(linked, "not a temporary");
    int lockHolder = -1;
    for (const Case& c : cases)
    {
        const std::string path = folder.File(c.entry);
        const std::string what = c.what;
        if (what == "symbolic link")
            ASSERT_EQ(symlink(linked.c_str(), path.c_str()), 0);
        else if (what == "folder")
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else
            WriteFile(path, "left over");
        if (what == "locked by a live process")
        {
            lockHolder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(lockHolder, LOCK_EX | LOCK_NB), 0);
        }
    }

    ASSERT_TRUE(kvfile::ReplaceFileContents(target, "new"));
    const std::vector<std::string> left = folder.Entries();
    for (const Case& c : cases)
        EXPECT_EQ(std::find(left.begin(), left.end(), c.entry) == left.end(), c.removed) << c.what << ": " << c.entry;
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ReadFile(linked), "not a temporary");

    close(lockHolder);
    kill(sameProgram, SIGKILL);
    kill(otherProgram, SIGKILL);
    Reap(sameProgram);
    Reap(otherProgram);
    Reap(zombie);
}

// A writer stopped in the middle of its write (the file-size limit stops it
// as a full disk would, and the signal that reports it stops the process):
// its temporary already has the replaced file's owner, group and mode. Then
// it either goes on, fails and removes its temporary, or is killed, and the
// next save removes what it left.
TEST(AtomicFile, ATemporaryCaughtMidWriteIsTheFilesOwnAndNeverOutlivesTheNextSave)
{
    const bool root = geteuid() == 0;
    const uid_t owner = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "writer killed" : "write fails");
        TempFolder folder;
        const std::string target = folder.File("private.kvn");
        WriteFile(target, "the previous document");
        ASSERT_EQ(chown(target.c_str(), owner, group), 0);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);

        const pid_t writer = Spawn([&] {
            umask(022);
            struct sigaction stop = {};
            stop.sa_handler = [](int) { raise(SIGSTOP); };
            sigaction(SIGXFSZ, &stop, nullptr);
            struct rlimit limit = {4096, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            return kvfile::ReplaceFileContents(target, std::string(65536, 'n')) ? 1 : 0;
        });
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the write did not reach the limit";

        const std::vector<std::string> temporaries = TemporariesOf(folder, "private.kvn");
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_EQ(temporaries[0].rfind(Temporary("private.kvn", writer, "."), 0), 0u) << temporaries[0];
        struct stat info;
        ASSERT_EQ(lstat(folder.File(temporaries[0]).c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 4096) << "caught while writing";
        EXPECT_EQ(info.st_mode & 07777, 0640u) << "readable by others while it is written";
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);

        if (killed)
        {
            kill(writer, SIGKILL);
            Reap(writer);
            EXPECT_EQ(TemporariesOf(folder, "private.kvn").size(), 1u) << "a killed writer leaves its temporary";
            EXPECT_EQ(ReadFile(target), "the previous document");
            ASSERT_TRUE(kvfile::ReplaceFileContents(target, "next"));
            EXPECT_EQ(ReadFile(target), "next");
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0640u);
            EXPECT_EQ(info.st_uid, owner);
            EXPECT_EQ(info.st_gid, group);
        }
        else
        {
            kill(writer, SIGCONT);
            status = Reap(writer);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as a success";
            EXPECT_EQ(ReadFile(target), "the previous document");
        }
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"private.kvn"}) << "a temporary was left behind";
    }
}

// A replace that fails says why, with the errno of the step that failed, and
// leaves the file and the folder as they were.
TEST(AtomicFile, AFailedReplaceGivesTheSystemsReason)
{
    struct Case
    {
        const char* what;
        int expected;
    };
    const Case cases[] = {
        {"folder that cannot be written", EACCES},
        {"missing folder", ENOENT},
        {"target is a folder", EISDIR},
        {"past the file-size limit", EFBIG},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string target = folder.File("doc.kvn");
        WriteFile(target, "old");
        chmod(folder.Path().c_str(), 0777);
        chmod(target.c_str(), 0666);
        const std::string what = c.what;
        if (what == "missing folder")
            target = folder.File("absent/doc.kvn");
        else if (what == "target is a folder")
            ASSERT_EQ(0, mkdir((target = folder.File("sub")).c_str(), 0755));
        else if (what == "folder that cannot be written")
            chmod(folder.Path().c_str(), 0555);
        // In a child: without root's privileges, and with the limit the
        // editor's process would run under.
        const pid_t child = Spawn([&] {
            if (geteuid() == 0 && setuid(65534) != 0)
                return 100;
            if (what == "past the file-size limit")
            {
                kvfile::FailWritesPastFileSizeLimit();
                const struct rlimit limit = {2, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const kvfile::ReplaceResult result = kvfile::ReplaceFile(target, "new content");
            return result.outcome == kvfile::REPLACE_FAILED ? std::min(result.error, 99) : 99;
        });
        const int status = Reap(child);
        chmod(folder.Path().c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(c.expected, WEXITSTATUS(status)) << strerror(WEXITSTATUS(status));
        EXPECT_EQ("old", ReadFile(folder.File("doc.kvn")));
        const std::vector<std::string> expectedEntries =
            what == "target is a folder" ? std::vector<std::string>{"doc.kvn", "sub"} : std::vector<std::string>{"doc.kvn"};
        EXPECT_EQ(expectedEntries, folder.Entries()) << "a temporary was left";
    }
}

// The folder's flush fails after the rename: the file is replaced, and the
// outcome says so, with the flush's errno.
TEST(AtomicFile, AFolderFlushThatFailsAfterTheRenameLeavesTheFileReplaced)
{
    TempFolder folder;
    const std::string target = folder.File("doc.kvn");
    WriteFile(target, "old");
    kvfile::FailFolderFlushForTesting(EIO);
    const kvfile::ReplaceResult result = kvfile::ReplaceFile(target, "new");
    kvfile::FailFolderFlushForTesting(0);
    EXPECT_EQ(kvfile::REPLACE_NOT_FLUSHED, result.outcome);
    EXPECT_EQ(EIO, result.error);
    EXPECT_EQ("new", ReadFile(target));
    EXPECT_EQ(std::vector<std::string>{"doc.kvn"}, folder.Entries());

    const kvfile::ReplaceResult next = kvfile::ReplaceFile(target, "next");
    EXPECT_EQ(kvfile::REPLACE_DONE, next.outcome);
    EXPECT_EQ(0, next.error);
}
