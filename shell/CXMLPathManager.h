// The path list section of the settings file: one "<Path id="..."/>" line per
// unit directory, in list order.
#ifndef KELVANOR_SHELL_CXMLPATHMANAGER_H
#define KELVANOR_SHELL_CXMLPATHMANAGER_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

class CXMLPathManager
{
public:
    virtual ~CXMLPathManager() {}

    // -1 when the stream is not usable, else 0.
    int WritePaths(std::ostream& stream, const std::vector<std::string>& directories);
    // Reads the lines after "<PathList>" up to and including the line that
    // holds "</PathList>", or to the end of the stream. -1 when the stream is
    // not usable, else 0.
    int ReadPaths(std::istream& stream, std::vector<std::string>& directories);

    // False when a value was cut out of `line` and stored; true when the line
    // held none (value unchanged). A path is taken byte for byte.
    static bool ExtractPathValue(std::string& line, std::string& value);
};

#endif
