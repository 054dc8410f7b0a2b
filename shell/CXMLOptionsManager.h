// The editor options section of the settings file: the lock-on-start option
// on the line right after "<EditorOptions>".
#ifndef KELVANOR_SHELL_CXMLOPTIONSMANAGER_H
#define KELVANOR_SHELL_CXMLOPTIONSMANAGER_H

#include <istream>
#include <ostream>
#include <string>

class CXMLOptionsManager
{
public:
    virtual ~CXMLOptionsManager() {}

    // -1 when the stream is not usable, else 0.
    int WriteLockOnStart(std::ostream& stream, bool lockOnStart);
    // Reads exactly one line; takes the option from it when it is a
    // "<LockOnStart " line. -1 when the stream is not usable, else 0.
    int ReadLockOnStart(std::istream& stream, bool& lockOnStart);

    // False when a value "0" or "1" was cut out of `line` and stored; true
    // when there was none or it does not convert (flag unchanged).
    static bool ExtractLockOnStartValue(std::string& line, bool& lockOnStart);
};

#endif
