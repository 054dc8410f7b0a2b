// The settings file as a whole: format version, unit directories and the
// lock-on-start option, as line-oriented XML-like text. One object serves one
// read or one write.
#ifndef KELVANOR_SHELL_CXMLROOT_H
#define KELVANOR_SHELL_CXMLROOT_H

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

    // The settings file of an editor whose executable is in
    // `executableDir`: "KelvanorEditor.conf" beside the executable where it
    // can be written there, else in the user's configuration folder.
    static std::string LocateFile(const std::string& executableDir);

    // 0 when written; -2 when the list is empty (the file is left as it is)
    // or the file cannot be written. The file is replaced only once the new
    // content is complete on disk, so a failed write keeps the old file. A
    // missing folder of the file is made first (private to the user).
    int Save(const std::vector<std::string>& directories, bool lockOnStart);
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
};

#endif
