/*
 * Lists the unit module files of one directory. Each entry is filtered by its name first and then
 * by a regular-file check that does not throw. The surviving names are sorted before the directory
 * is put in front of them, so the order depends on the file names alone. Every filesystem call
 * here takes an error code, so an unreadable directory gives an empty list instead of an
 * exception.
 */
#include "UnitScan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{

bool HasUnitExtension(const std::string& name)
{
    static const char ext[] = ".dll";
    const size_t len = sizeof ext - 1;
    // A name that is only ".dll" is not a unit.
    if (name.size() <= len)
        return false;
    for (size_t i = 0; i < len; ++i)
    {
        char c = name[name.size() - len + i];
        // The lowercasing is ASCII only, so ".DLL" and ".Dll" match whatever the locale is.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

std::string WithoutTrailingSeparators(std::string directory)
{
    // "/units//" becomes "/units", while the root "/" is kept whole.
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

}  // namespace

std::vector<std::string> ListUnitFiles(const std::string& directory)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(fs::path(directory), error);
    if (error)
        return names;
    // Incremented with an error code: a listing that breaks off midway ends
    // the scan of this directory instead of throwing.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
    {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().native();
        if (name.empty() || name[0] == '.' || !HasUnitExtension(name))
            continue;
        std::error_code statError;
        // This check follows symbolic links, and a failed stat counts as not a regular file, so
        // that entry is skipped.
        if (entry.is_regular_file(statError))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    const std::string base = WithoutTrailingSeparators(directory);
    // At the root the result is "/name", not "//name".
    const std::string separator = base == "/" ? "" : "/";
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(base + separator + name);
    return paths;
}
