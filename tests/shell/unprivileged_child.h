// Save tests that need permissions to hold: a child process that, when
// this one is root, first becomes an unprivileged user.
#ifndef KELVANOR_TESTS_SHELL_UNPRIVILEGED_CHILD_H
#define KELVANOR_TESTS_SHELL_UNPRIVILEGED_CHILD_H

#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kvsavetest
{

// Runs `body` in a child process and returns what it returned. As root the
// child first becomes an unprivileged user: root writes anywhere, so only
// then do folder and file permissions hold.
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
