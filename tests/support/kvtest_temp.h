// Where the tests put their files: under $TMPDIR when it is set, as other
// programs do, else /tmp, so that a run can be given a folder of its own.
#ifndef KELVANOR_TESTS_KVTEST_TEMP_H
#define KELVANOR_TESTS_KVTEST_TEMP_H

#include <cstdlib>
#include <string>

namespace kvtest
{

// $TMPDIR without a trailing '/', or /tmp.
inline std::string TempRoot()
{
    const char* set = std::getenv("TMPDIR");
    std::string root = set != nullptr ? set : "";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root.empty() ? "/tmp" : root;
}

// A new empty folder <prefix>XXXXXX under TempRoot(); "" when none could be made.
inline std::string MakeTempFolder(const std::string& prefix)
{
    std::string name = TempRoot() + "/" + prefix + "XXXXXX";
    return mkdtemp(&name[0]) != nullptr ? name : std::string();
}

}  // namespace kvtest

#endif
