/*
 * Writes and reads the lock-on-start option as one settings line of the form <LockOnStart
 * id="1"/>. The flag is stored only when that line yields a parsable value.
 */
#include "CXMLOptionsManager.h"

#include "XMLValue.h"

int CXMLOptionsManager::WriteLockOnStart(std::ostream& stream, bool lockOnStart)
{
    if (!stream)
        return -1;
    stream << "<LockOnStart id=\"" << (lockOnStart ? '1' : '0') << "\"/>\n";
    return 0;
}

int CXMLOptionsManager::ReadLockOnStart(std::istream& stream, bool& lockOnStart)
{
    if (!stream)
        return -1;
    std::string line;
    if (kvxml::ReadLine(stream, line) && kvxml::Contains(line, "<LockOnStart "))
        ExtractLockOnStartValue(line, lockOnStart);
    return 0;
}

bool CXMLOptionsManager::ExtractLockOnStartValue(std::string& line, bool& lockOnStart)
{
    std::string text;
    uint32_t number = 0;
    if (!kvxml::CutQuotedValue(line, text) || !kvxml::ParseDecimal(text, 1, number))
        return true;
    // Only a parsed 1 sets the flag; any other parsed number clears it.
    lockOnStart = number == 1;
    return false;
}
