// The settings file: the writer's exact bytes, the reader's rules on a table
// of file contents, round trips through the disk and failed writes.
#include "graph/save_support.h"
#include "shell/CXMLRoot.h"
#include "shell/KelvanorEditor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The folder list that Load fills and Save takes.
typedef std::vector<std::string> Dirs;

using TempDir = kvsavetest::TempFolder;
using kvsavetest::FolderEntries;
using kvsavetest::InUnprivilegedChild;
using kvsavetest::ReadFile;
using kvsavetest::WriteFile;

// The exact text Write must produce: thirteen lines, each ending in a single line feed, with two
// blanks before id in the version lines.
const char* const kWrittenExample =
    "<KelvanorEditor>\n"
    "<XMLVersion>\n"
    "<major  id=\"1\"/>\n"
    "<minor  id=\"2\"/>\n"
    "</XMLVersion>\n"
    "<PathList>\n"
    "<Path id=\"/opt/kelvanor/units\"/>\n"
    "<Path id=\"/home/ann/my units\"/>\n"
    "</PathList>\n"
    "<EditorOptions>\n"
    "<LockOnStart id=\"1\"/>\n"
    "</EditorOptions>\n"
    "</KelvanorEditor>\n";

}  // namespace

// Write returns 0 on success. The lock flag becomes LockOnStart's value: 1 for true, 0 for false.
TEST(SettingsWriter, WritesTheThirteenLineFormWithLineFeeds)
{
    std::ostringstream out;
    ASSERT_EQ(0, CXMLRoot::Write(out, {"/opt/kelvanor/units", "/home/ann/my units"}, true));
    EXPECT_EQ(kWrittenExample, out.str());

    std::ostringstream off;
    CXMLRoot::Write(off, {"/a"}, false);
    // The line feeds on both sides make the search match the whole line, not just the attribute.
    EXPECT_NE(std::string::npos, off.str().find("\n<LockOnStart id=\"0\"/>\n"));
}

// Write returns -1 when the stream already has badbit set.
TEST(SettingsWriter, RefusesAnUnusableStream)
{
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(-1, CXMLRoot::Write(out, {"/a"}, true));
}

// One file content and what Load should report for it: the folders, the lock, and the version
// numbers from GetMajor and GetMinor, which are 0 when absent or unusable.
struct ReadCase
{
    const char* what;
    std::string content;
    Dirs dirs;
    bool lock;
    int major;
    int minor;
};

class SettingsReader : public ::testing::TestWithParam<ReadCase>
{
};

// Each row gets a file in a fresh temporary folder. Load returns 0 for every existing file,
// including empty or malformed ones.
TEST_P(SettingsReader, ReadsTheFile)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("KelvanorEditor.conf");
    WriteFile(path, c.content);

    CXMLRoot root(path);
    Dirs dirs;
    bool lock = false;
    // The lock starts as false, so rows that expect false only show that Load did not turn it on.
    ASSERT_EQ(0, root.Load(dirs, lock));
    EXPECT_EQ(c.dirs, dirs);
    EXPECT_EQ(c.lock, lock);
    EXPECT_EQ(c.major, root.GetMajor());
    EXPECT_EQ(c.minor, root.GetMinor());
}

// Inserts a carriage return before each line feed, e.g. "a\nb\n" becomes "a\r\nb\r\n".
static std::string Crlf(std::string text)
{
    std::string out;
    for (char ch : text)
    {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

// Reader rules shown by these rows: section tags match case-sensitively. Path lines count only
// inside PathList, which ends only at a line that is exactly its closing tag. Until then an
// EditorOptions line is not recognised. LockOnStart counts only on the line right after the
// EditorOptions tag, and only an exact "1" turns it on. A value runs from the first quote to the
// next quote, or to the end of the line when there is no closing quote. A line with no quote gives
// no folder. Versions outside 0..65535 read as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReader,
    ::testing::Values(
        ReadCase{"written_form", kWrittenExample, {"/opt/kelvanor/units", "/home/ann/my units"}, true, 1, 2},
        ReadCase{"crlf_line_ends", Crlf(kWrittenExample), {"/opt/kelvanor/units", "/home/ann/my units"}, true, 1,
                 2},
        ReadCase{"no_final_line_end", "<PathList>\n<Path id=\"/a\"/>\n</PathList>\n<EditorOptions>\n"
                                      "<LockOnStart id=\"1\"/>",
                 {"/a"}, true, 0, 0},
        ReadCase{"empty_file", "", {}, false, 0, 0},
        ReadCase{"path_without_slash", "<PathList>\n<Path id=\"/a\">\n</PathList>\n", {"/a"}, false, 0, 0},
        ReadCase{"options_before_paths",
                 "<EditorOptions>\n<LockOnStart id=\"1\"/>\n</EditorOptions>\n<PathList>\n<Path id=\"/a\"/>\n"
                 "</PathList>\n",
                 {"/a"}, true, 0, 0},
        ReadCase{"lock_not_first_line", "<EditorOptions>\n<Other/>\n<LockOnStart id=\"1\"/>\n</EditorOptions>\n", {},
                 false, 0, 0},
        ReadCase{"lock_word",
                 "<EditorOptions>\n<LockOnStart id=\"yes\"/>\n</EditorOptions>\n<PathList>\n<Path id=\"/b\"/>\n"
                 "</PathList>\n",
                 {"/b"}, false, 0, 0},
        ReadCase{"lock_leading_blank", "<EditorOptions>\n<LockOnStart id=\" 1\"/>\n", {}, false, 0, 0},
        ReadCase{"lock_empty", "<EditorOptions>\n<LockOnStart id=\"\"/>\n", {}, false, 0, 0},
        ReadCase{"lock_two", "<EditorOptions>\n<LockOnStart id=\"2\"/>\n", {}, false, 0, 0},
        ReadCase{"lock_off", "<EditorOptions>\n<LockOnStart id=\"0\"/>\n", {}, false, 0, 0},
        ReadCase{"single_quote_runs_to_end", "<PathList>\n<Path id=\"/a b/>\n</PathList>\n", {"/a b/>"}, false, 0,
                 0},
        ReadCase{"no_quote_no_dir", "<PathList>\n<Path id=/a/>\n<Path id=\"/b\"/>\n</PathList>\n", {"/b"}, false, 0,
                 0},
        ReadCase{"empty_value_is_a_dir", "<PathList>\n<Path id=\"\"/>\n</PathList>\n", {""}, false, 0, 0},
        ReadCase{"quote_inside_name", "<PathList>\n<Path id=\"/a\"b\"/>\n</PathList>\n", {"/a"}, false, 0, 0},
        ReadCase{"paths_without_list", "<Path id=\"/a\"/>\n<Path id=\"/b\"/>\n", {}, false, 0, 0},
        ReadCase{"closing_tag_as_value",
                 "<PathList>\n<Path id=\"</PathList>\"/>\n<Path id=\"/b\"/>\n</PathList>\n<Path id=\"/c\"/>\n",
                 {"</PathList>", "/b"}, false, 0, 0},
        ReadCase{"missing_path_list_end",
                 "<PathList>\n<Path id=\"/a\"/>\n<EditorOptions>\n<LockOnStart id=\"1\"/>\n</EditorOptions>\n",
                 {"/a"}, false, 0, 0},
        ReadCase{"other_letter_case", "<pathlist>\n<Path id=\"/a\"/>\n</pathlist>\n<editoroptions>\n"
                                      "<LockOnStart id=\"1\"/>\n",
                 {}, false, 0, 0},
        ReadCase{"versions", "<major  id=\"7\"/>\n<minor  id=\"65535\"/>\n", {}, false, 7, 65535},
        ReadCase{"versions_out_of_range", "<major  id=\"65536\"/>\n<minor  id=\"-1\"/>\n<major id=\"x\"/>\n", {},
                 false, 0, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.what); });

// Save followed by Load through a real file gives back every folder byte for byte, blanks and
// bytes above 0x7F included, along with the lock.
TEST(SettingsFile, RoundTripKeepsBlankAndNonAsciiDirectories)
{
    TempDir dir;
    const std::string path = dir.File("KelvanorEditor.conf");
    // UTF-8 text and a byte that is not valid UTF-8: both go through as bytes.
    const Dirs written = {"/srv/units with blanks", "/home/j\xc3\xb6rg/\xe5\x8d\x95\xe5\x85\x83", "/raw/\xff\xfe"};
    ASSERT_EQ(0, CXMLRoot(path).Save(written, true));

    Dirs read;
    bool lock = false;
    ASSERT_EQ(0, CXMLRoot(path).Load(read, lock));
    EXPECT_EQ(written, read);
    EXPECT_TRUE(lock);
}

// Load on a missing file returns -2 and leaves both outputs as they were passed in.
TEST(SettingsFile, MissingFileChangesNothing)
{
    TempDir dir;
    Dirs dirs = {"/kept"};
    bool lock = true;
    EXPECT_EQ(-2, CXMLRoot(dir.File("absent.conf")).Load(dirs, lock));
    EXPECT_EQ(Dirs{"/kept"}, dirs);
    EXPECT_TRUE(lock);
}

// Save with no folders returns -2 and leaves the existing file untouched.
TEST(SettingsFile, EmptyListKeepsThePreviousFile)
{
    TempDir dir;
    const std::string path = dir.File("KelvanorEditor.conf");
    WriteFile(path, "old content\n");
    EXPECT_EQ(-2, CXMLRoot(path).Save({}, true));
    EXPECT_EQ("old content\n", ReadFile(path));
}

TEST(SettingsFile, RewriteKeepsModeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir.File("KelvanorEditor.conf");
    WriteFile(path, "old content\n");
    // An explicit mode, so the stat below shows whether Save carries it over to the rewritten
    // file.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(0, CXMLRoot(path).Save({"/a"}, false));

    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    Dirs read;
    bool lock = true;
    CXMLRoot(path).Load(read, lock);
    EXPECT_EQ(Dirs{"/a"}, read);
    // One entry means that only the settings file is left in the folder.
    EXPECT_EQ(1, static_cast<int>(FolderEntries(dir.Path()).size())) << "a temporary file was left behind";
}

// Saving through a symbolic link rewrites the target, and the link stays a link rather than being
// replaced by a regular file.
TEST(SettingsFile, SymbolicLinkStaysAndItsTargetIsRewritten)
{
    TempDir dir;
    const std::string real = dir.File("real.conf");
    const std::string link = dir.File("KelvanorEditor.conf");
    WriteFile(real, "old\n");
    ASSERT_EQ(0, symlink(real.c_str(), link.c_str()));
    ASSERT_EQ(0, CXMLRoot(link).Save({"/a"}, true));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(std::string::npos, ReadFile(real).find("<Path id=\"/a\"/>"));
}

// The user's own settings file is read when there is one, else the one
// beside the executable, also where nobody may write that one (an
// administrator's deployed file with its folders and lock). A save goes
// where the next start reads it: the user's file when there is one, else
// beside the executable where that can be written, else the user's file.
TEST(SettingsLocation, TheUsersFileWhenThereIsOneElseTheOneBesideTheExecutable)
{
    TempDir top;
    // top gets 0755 so that the unprivileged child can enter it.
    chmod(top.Path().c_str(), 0755);
    const std::string exe = top.File("bin");
    const std::string home = top.File("home");
    const std::string config = top.File("config");
    for (const std::string& folder : {exe, home, config})
    {
        ASSERT_EQ(0, mkdir(folder.c_str(), 0777));
        // chmod after mkdir because mkdir's mode is reduced by the umask.
        chmod(folder.c_str(), 0777);
    }
    const std::string beside = exe + "/KelvanorEditor.conf";
    const std::string inConfig = config + "/KelvanorEditor/KelvanorEditor.conf";
    const std::string inHome = home + "/.config/KelvanorEditor/KelvanorEditor.conf";
    const std::string deployed = "<PathList>\n<Path id=\"/deployed\"/>\n</PathList>\n<EditorOptions>\n"
                                 "<LockOnStart id=\"1\"/>\n</EditorOptions>\n";
    const std::string own = "<PathList>\n<Path id=\"/own\"/>\n</PathList>\n";

    struct Case
    {
        const char* what;
        mode_t exeMode;
        int besideMode;             // -1: no file beside the executable
        bool userFile;              // the user has a file of their own
        const char* xdgConfigHome;  // null: unset
        // The path LocateWriteFile must return for this row.
        std::string read;           // "/deployed" (locked), "/own" or "" (nothing read)
        std::string written;
    };
    // For example, in "read-only folder, writable file" the deployed file is read with its lock,
    // but the save goes to inConfig: a writable file beside the executable is not enough when its
    // folder cannot be written.
    const Case cases[] = {
        {"writable folder, nothing yet", 0777, -1, false, config.c_str(), "", beside},
        {"writable folder and file", 0777, 0666, false, config.c_str(), "/deployed", beside},
        {"deployed file that cannot be written", 0777, 0444, false, config.c_str(), "/deployed", inConfig},
        {"deployed in a folder that cannot be written", 0555, 0444, false, config.c_str(), "/deployed", inConfig},
        {"read-only folder, writable file", 0555, 0666, false, config.c_str(), "/deployed", inConfig},
        {"the user's own file over a deployed one", 0555, 0444, true, config.c_str(), "/own", inConfig},
        {"the user's own file, writable folder", 0777, 0666, true, config.c_str(), "/own", inConfig},
        {"no config home", 0555, 0444, false, nullptr, "/deployed", inHome},
        {"no config home, the user's own file", 0555, 0444, true, nullptr, "/own", inHome},
        {"empty config home", 0555, -1, false, "", "", inHome},
        {"relative config home", 0555, -1, false, "config", "", inHome},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The executable's folder is made writable again first, because the previous row may have
        // left it read-only, and then it could not be cleaned or get a new file.
        chmod(exe.c_str(), 0777);
        fs::remove_all(config + "/KelvanorEditor");
        fs::remove_all(home + "/.config");
        fs::remove(beside);
        if (c.besideMode >= 0)
        {
            WriteFile(beside, deployed);
            chmod(beside.c_str(), static_cast<mode_t>(c.besideMode));
        }
        // The user's file is under XDG_CONFIG_HOME only when that is an absolute path. When it is
        // unset, empty or relative, the file is under HOME/.config, as the last three rows expect.
        const std::string user = c.xdgConfigHome != nullptr && c.xdgConfigHome[0] == '/' ? inConfig : inHome;
        if (c.userFile)
        {
            // The user's own, as the unprivileged child sees it.
            const fs::path folder = fs::path(user).parent_path();
            fs::create_directories(folder);
            // Makes each folder from the file's own folder up to, but not including, home or
            // config writable by anyone, so that the child running as another user can replace the
            // file.
            for (fs::path up = folder; up != fs::path(home) && up != fs::path(config); up = up.parent_path())
                chmod(up.c_str(), 0777);
            WriteFile(user, own);
            chmod(user.c_str(), 0666);
        }
        chmod(exe.c_str(), c.exeMode);

        // The reads and writes run in the child, so that under root the permissions still apply.
        // The outcome is "what was read|where it wrote", plus a suffix naming a step that failed.
        const std::string outcome = InUnprivilegedChild([&] {
            setenv("HOME", home.c_str(), 1);
            if (c.xdgConfigHome != nullptr)
                setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            // This run: what it reads, where it writes.
            Dirs dirs;
            bool lock = false;
            CXMLRoot(CXMLRoot::LocateReadFile(exe)).Load(dirs, lock);
            std::string read = dirs.empty() ? "" : dirs.front();
            // A deployed file read without its lock gives a distinct outcome, so the comparison
            // shows it.
            if (read == "/deployed" && !lock)
                read += " without its lock";
            const std::string path = CXMLRoot::LocateWriteFile(exe);
            // Saves with the lock on, so the reread below must find both the folder and the lock.
            if (CXMLRoot(path).Save({"/saved"}, true) != 0)
                return read + "|" + path + " not saved";
            // The next run reads what this one wrote.
            dirs.clear();
            lock = false;
            CXMLRoot(CXMLRoot::LocateReadFile(exe)).Load(dirs, lock);
            return read + "|" + path + (dirs == Dirs{"/saved"} && lock ? "" : " not read back");
        });
        // Restores write access so the next row, and the removal of top, can change the folder.
        chmod(exe.c_str(), 0777);
        // For example, "no config home" expects "/deployed|" followed by the path under
        // home/.config.
        EXPECT_EQ(outcome, c.read + "|" + c.written);
    }
}

// A write that cannot happen, or fails once the file is open, must leave the
// old file as it was and leave no temporary behind. The old file can be
// written itself where the folder cannot, and a full disk lets a file be
// opened and truncated: a writer that rewrites the file in place fails here.
struct UnwritableCase
{
    const char* what;
    mode_t dirMode;
    mode_t fileMode;
    // A small limit lets the file be opened and truncated, but writing the full text past 40 bytes
    // fails.
    rlim_t sizeLimit;  // 0: none
};

class SettingsUnwritable : public ::testing::TestWithParam<UnwritableCase>
{
};

TEST_P(SettingsUnwritable, KeepsTheOldContent)
{
    const UnwritableCase& c = GetParam();
    TempDir top;
    chmod(top.Path().c_str(), 0755);
    const std::string sub = top.File("conf");
    ASSERT_EQ(0, mkdir(sub.c_str(), 0777));
    const std::string path = sub + "/KelvanorEditor.conf";
    WriteFile(path, "old content\n");
    chmod(path.c_str(), c.fileMode);
    // The folder is restricted last; with 0555 the old file could not have been written into it.
    chmod(sub.c_str(), c.dirMode);

    const std::string outcome = InUnprivilegedChild([&] {
        if (c.sizeLimit != 0)
        {
            // As the editor runs: a write past the limit fails.
            KelvanorEditor::PrepareProcess();
            const struct rlimit limit = {c.sizeLimit, c.sizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The child sends back Save's return value as text.
        return std::to_string(CXMLRoot(path).Save({"/new/units/folder"}, true));
    });
    // Gives the folder back read and search access so the checks below, and the removal of top,
    // can list it.
    chmod(sub.c_str(), 0755);
    // -2 is Save's failure result, as with an empty folder list.
    EXPECT_EQ("-2", outcome);
    EXPECT_EQ("old content\n", ReadFile(path));
    EXPECT_EQ(1, static_cast<int>(FolderEntries(sub).size())) << "a temporary file was left behind";
}

// Each row blocks the write differently: the folder, the file's own mode, or a size limit that
// fails mid-write.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsUnwritable,
                         ::testing::Values(UnwritableCase{"read_only_directory", 0555, 0666, 0},
                                           UnwritableCase{"read_only_file", 0777, 0444, 0},
                                           UnwritableCase{"full_disk", 0777, 0666, 40}),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) {
                             return std::string(info.param.what);
                         });
