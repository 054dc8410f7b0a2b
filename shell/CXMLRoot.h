// The settings file as a whole: format version, unit directories and the
// lock-on-start option, as line-oriented XML-like text. One object serves one
// read or one write.
#ifndef KELVANOR_SHELL_CXMLROOT_H
#define KELVANOR_SHELL_CXMLROOT_H

#include "graph/AtomicFile.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

class CXMLRoot
{
public:
    explicit CXMLRoot(const std::string& path);
    virtual ~CXMLRoot() {}

    // The settings files of an editor whose executable is in
    // `executableDir`, both named "KelvanorEditor.conf". The user's file,
    // in $XDG_CONFIG_HOME/KelvanorEditor/ (default ~/.config), is read when
    // it exists, else the one beside the executable: an administrator's
    // deployed file counts also where nobody may write it. Written is the
    // user's file when it exists (it is the one read back), else the one
    // beside the executable where that can be written, else the user's.
    static std::string LocateReadFile(const std::string& executableDir);
    static std::string LocateWriteFile(const std::string& executableDir);

    // 0 when written; -2 when the list is empty (the file is left as it is)
    // or the file cannot be written. The file is replaced only once the new
    // content is complete on disk, so a failed write keeps the old file. A
    // missing folder of the file is made first (private to the user).
    // How the last Save went, with the errno of the step that failed.
    int Save(const std::vector<std::string>& directories, bool lockOnStart);
    const kvfile::ReplaceResult& GetSaveResult() const { return m_saveResult; }
    // 0 when the file was read (whatever it held); -2 when it cannot be
    // opened. Appends the directories found; sets the flag only when a value
    // for it is found.
    int Load(std::vector<std::string>& directories, bool& lockOnStart);

    // The same two on byte streams. Write returns -1 for an unusable stream.
    static int Write(std::ostream& stream, const std::vector<std::string>& directories, bool lockOnStart);
    void Read(std::istream& stream, std::vector<std::string>& directories, bool& lockOnStart);

    // False when a version number 0..65535 was cut out of `line` and stored;
    // true when there was none (number unchanged).
    static bool ExtractVersionValue(std::string& line, uint16_t& number);

    uint16_t GetMajor() const { return m_major; }
    uint16_t GetMinor() const { return m_minor; }
    const std::string& GetPath() const { return m_path; }

private:
    uint16_t m_major;
    uint16_t m_minor;
    std::string m_path;
    kvfile::ReplaceResult m_saveResult;
};

#endif
