#include "CXMLRoot.h"

#include "../graph/AtomicFile.h"
#include "CXMLOptionsManager.h"
#include "CXMLPathManager.h"
#include "XMLValue.h"

#include <fstream>
#include <sstream>

CXMLRoot::CXMLRoot(const std::string& path) : m_major(0), m_minor(0), m_path(path)
{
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
    if (directories.empty())
        return -2;
    std::ostringstream text;
    if (Write(text, directories, lockOnStart) != 0)
        return -2;
    return kvfile::ReplaceFileContents(m_path, text.str()) ? 0 : -2;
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
    if (!kvxml::CutQuotedValue(line, text) || !kvxml::ParseDecimal(text, 65535, value))
        return true;
    number = static_cast<uint16_t>(value);
    return false;
}
