/*
 * Finds, writes and reads the editor's settings file. Save builds the whole text in memory through
 * Write, makes the file's folder, then hands the text to kvfile::ReplaceFile and keeps its result
 * for GetSaveResult. Read scans line by line, stores the version numbers, and passes the stream
 * itself to the path and options managers when their sections open, so their lines are consumed
 * there. Both locations prefer the user's file in the configuration folder once it exists.
 */
#include "CXMLRoot.h"

#include "CXMLOptionsManager.h"
#include "CXMLPathManager.h"
#include "XMLValue.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char kFileName[] = "KelvanorEditor.conf";

// Everything before the last slash: "/a/b/x.conf" gives "/a/b". A name without a slash, and "/x"
// too, give an empty string, which MakeFolder takes as nothing to make.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config (an
// unset, empty or relative value does not count); empty without a home.
std::string UserConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
    {
        // With HOME unset or relative, the password database entry of the effective user gives the
        // home folder.
        const passwd* user = getpwuid(geteuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}

// Makes `folder` and its missing parents, private to the user.
bool MakeFolder(const std::string& folder)
{
    if (folder.empty())
        return true;
    struct stat info;
    // A path that exists counts only if it is a folder; a file in its place fails, leaving errno
    // untouched.
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Parents are made first; the recursion ends at the empty folder. EEXIST is accepted for a
    // folder made between the stat and the mkdir.
    return MakeFolder(FolderOf(folder)) && (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

std::string UserFile()
{
    const std::string config = UserConfigFolder();
    return config.empty() ? std::string() : config + "/KelvanorEditor/" + kFileName;
}

bool Exists(const std::string& path)
{
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

}  // namespace

CXMLRoot::CXMLRoot(const std::string& path) : m_major(0), m_minor(0), m_path(path)
{
}

std::string CXMLRoot::LocateReadFile(const std::string& executableDir)
{
    const std::string user = UserFile();
    return Exists(user) ? user : executableDir + "/" + kFileName;
}

std::string CXMLRoot::LocateWriteFile(const std::string& executableDir)
{
    const std::string user = UserFile();
    if (Exists(user))
        return user;
    // Beside the executable where the folder takes the new file that
    // replaces the old one (and an existing one may be replaced); an
    // installed editor's folder does not.
    const std::string beside = executableDir + "/" + kFileName;
    const bool writable = access(executableDir.c_str(), W_OK | X_OK) == 0 &&
                          (access(beside.c_str(), F_OK) != 0 || access(beside.c_str(), W_OK) == 0);
    // Without a home there is no user's file, so the file beside the executable is used even where
    // it cannot be written.
    return writable || user.empty() ? beside : user;
}

int CXMLRoot::Write(std::ostream& stream, const std::vector<std::string>& directories, bool lockOnStart)
{
    if (!stream)
        return -1;
    stream << "<KelvanorEditor>\n"
              "<XMLVersion>\n"
              "<major  id=\"1\"/>\n"
              "<minor  id=\"2\"/>\n"
              "</XMLVersion>\n"
              "<PathList>\n";
    CXMLPathManager paths;
    // The managers' results are not checked one by one: a failed stream stays failed, and the
    // final stream test reports it.
    paths.WritePaths(stream, directories);
    stream << "</PathList>\n"
              "<EditorOptions>\n";
    CXMLOptionsManager options;
    options.WriteLockOnStart(stream, lockOnStart);
    stream << "</EditorOptions>\n"
              "</KelvanorEditor>\n";
    return stream ? 0 : -1;
}

int CXMLRoot::Save(const std::vector<std::string>& directories, bool lockOnStart)
{
    // Reset first so an early return never leaves the previous save's outcome for GetSaveResult.
    m_saveResult = kvfile::ReplaceResult();
    if (directories.empty())
        return -2;
    std::ostringstream text;
    if (Write(text, directories, lockOnStart) != 0)
        return -2;
    // Cleared so a stale errno is not reported; when stat found a non-folder, no errno is set and
    // ENOTDIR is stored.
    errno = 0;
    if (!MakeFolder(FolderOf(m_path)))
    {
        m_saveResult.error = errno != 0 ? errno : ENOTDIR;
        return -2;
    }
    m_saveResult = kvfile::ReplaceFile(m_path, text.str());
    return m_saveResult.Replaced() ? 0 : -2;
}

void CXMLRoot::Read(std::istream& stream, std::vector<std::string>& directories, bool& lockOnStart)
{
    std::string line;
    while (kvxml::ReadLine(stream, line))
    {
        if (kvxml::Contains(line, "<major "))
        {
            ExtractVersionValue(line, m_major);
        }
        else if (kvxml::Contains(line, "<minor "))
        {
            ExtractVersionValue(line, m_minor);
        }
        else if (kvxml::Contains(line, "<PathList>"))
        {
            CXMLPathManager paths;
            paths.ReadPaths(stream, directories);
        }
        else if (kvxml::Contains(line, "<EditorOptions>"))
        {
            CXMLOptionsManager options;
            options.ReadLockOnStart(stream, lockOnStart);
        }
    }
}

int CXMLRoot::Load(std::vector<std::string>& directories, bool& lockOnStart)
{
    // Binary mode: the reader drops the CR of CR LF line ends itself.
    std::ifstream file(m_path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return -2;
    Read(file, directories, lockOnStart);
    return 0;
}

bool CXMLRoot::ExtractVersionValue(std::string& line, uint16_t& number)
{
    std::string text;
    uint32_t value = 0;
    // The 65535 bound keeps the cast below from truncating: id="70000" leaves the number
    // unchanged.
    if (!kvxml::CutQuotedValue(line, text) || !kvxml::ParseDecimal(text, 65535, value))
        return true;
    number = static_cast<uint16_t>(value);
    return false;
}
