// File names on the command line are the system's bytes: the editor, started
// as a user starts it, opens each named file whatever its bytes and whatever
// the locale. Watched from outside: the folder of the files reports each
// file the editor opens, by the bytes of its name.
#include "graph/save_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kvsavetest::SavedBytes;
using kvsavetest::TempFolder;
using kvsavetest::WriteFile;

namespace
{

// Starts the editor on `arguments` with the locale `lang`, its settings and
// home in `home`; the display is the one the tests run on.
pid_t StartEditor(const std::vector<std::string>& arguments, const std::string& lang, const std::string& home)
{
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("LANG", lang.c_str(), 1);
        setenv("LC_ALL", lang.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>(KV_EDITOR_PATH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(KV_EDITOR_PATH, argv.data());
        _exit(127);
    }
    return child;
}

// The names of the files opened in the watched folder until all of
// `expected` were or time runs out.
std::set<std::string> OpenedNames(int watch, const std::set<std::string>& expected, pid_t editor)
{
    std::set<std::string> opened;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline)
    {
        bool allOpened = true;
        for (const std::string& name : expected)
            allOpened = allOpened && opened.count(name) != 0;
        if (allOpened)
            break;
        int status = 0;
        if (waitpid(editor, &status, WNOHANG) == editor)
        {
            ADD_FAILURE() << "the editor ended early, status " << status;
            break;
        }
        pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;)
        {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                opened.insert(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opened;
}

}  // namespace

TEST(CommandLineNames, TheEditorOpensEveryNamedFileByItsBytesInAnyLocale)
{
    struct Case
    {
        const char* what;
        const char* lang;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"names that are not UTF-8, UTF-8 locale", "C.UTF-8", {"graph-\xff\xfe.kvn", "latin-j\xf6rg.kvn"}},
        {"UTF-8 names, C locale", "C", {"j\xc3\xb6rg.kvn", "\xe5\x9b\xbe.kvn", "plain.kvn"}},
        {"a name that is not UTF-8, C locale", "C", {"raw-\x80.kvn"}},
    };
    // An empty graph: it opens without a box, so each file's open follows.
    DrawingDocument empty;
    const std::string document = SavedBytes(empty);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder home;
        TempFolder files;
        std::vector<std::string> arguments;
        for (const std::string& name : c.names)
        {
            WriteFile(files.File(name), document);
            arguments.push_back(files.File(name));
        }
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, files.Path().c_str(), IN_OPEN), 0);

        const pid_t editor = StartEditor(arguments, c.lang, home.Path());
        ASSERT_GT(editor, 0);
        const std::set<std::string> expected(c.names.begin(), c.names.end());
        const std::set<std::string> opened = OpenedNames(watch, expected, editor);
        kill(editor, SIGKILL);
        waitpid(editor, nullptr, 0);
        close(watch);
        for (const std::string& name : c.names)
            EXPECT_EQ(1u, opened.count(name)) << "not opened: " << testing::PrintToString(name);
    }
}
