#include "CXMLPathManager.h"

#include "XMLValue.h"

int CXMLPathManager::WritePaths(std::ostream& stream, const std::vector<std::string>& directories)
{
    if (!stream)
        return -1;
    for (const std::string& directory : directories)
        stream << "<Path id=\"" << directory << "\"/>\n";
    return 0;
}

int CXMLPathManager::ReadPaths(std::istream& stream, std::vector<std::string>& directories)
{
    if (!stream)
        return -1;
    std::string line;
    while (kvxml::ReadLine(stream, line))
    {
        if (kvxml::Contains(line, "<Path "))
        {
            std::string value;
            if (!ExtractPathValue(line, value))
                directories.push_back(value);
        }
        // Tested on what is left once the value is cut out, so a directory
        // named like the closing tag does not end the section.
        if (kvxml::Contains(line, "</PathList>"))
            break;
    }
    return 0;
}

bool CXMLPathManager::ExtractPathValue(std::string& line, std::string& value)
{
    std::string text;
    if (!kvxml::CutQuotedValue(line, text))
        return true;
    value = text;
    return false;
}
