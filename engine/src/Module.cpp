// Loading unit modules: a file that is not there, not a shared object, has no
// entry, another ABI version or a malformed table is refused and unloaded.
#include "Control.h"
#include "Engine.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr
{

Module::Module(void* handle, const KvrUnitTable* table) : m_handle(handle), m_table(table)
{
    ++g_liveModules;
}

Module::~Module()
{
    dlclose(m_handle);
    --g_liveModules;
}

void CloseModuleReference(void* handle)
{
    dlclose(handle);
}

namespace
{

bool ValidPins(const KvrPinDesc* pins, uint16_t count)
{
    if (count && !pins)
        return false;
    for (uint16_t i = 0; i < count; ++i)
        if (!pins[i].name || (pins[i].mediaCount && !pins[i].media))
            return false;
    return true;
}

bool ValidParams(const KvrUnitTable* table)
{
    if ((table->paramCount && !table->params) || (table->stringParamCount && !table->stringParams))
        return false;
    for (uint16_t i = 0; i < table->paramCount; ++i)
    {
        const KvrParamDesc& desc = table->params[i];
        // A value must fit the 32-bit sizes of the parameter interface.
        if (!desc.name || ParamElementSize(desc.type) < 0 || desc.count > 0xFFFFFFu / 8)
            return false;
    }
    for (uint16_t i = 0; i < table->stringParamCount; ++i)
        if (!table->stringParams[i].name)
            return false;
    return true;
}

KVR_STATUS CheckTable(const KvrUnitTable* table)
{
    if (!table)
        return KVR_E_NOTUNIT;
    if (table->abiVersion != KVR_UNIT_ABI_VERSION)
        return KVR_E_ABI;
    if (!table->name || !table->create || !table->destroy || !ValidPins(table->pins, table->pinCount) ||
        !ValidParams(table))
        return KVR_E_NOTUNIT;
    return KVR_OK;
}

}  // namespace

bool ReadModuleFile(const std::string& path, ModuleFile* file)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto nanoseconds = [](const struct timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->size = static_cast<uint64_t>(info.st_size);
    file->modified = nanoseconds(info.st_mtim);
    file->changed = nanoseconds(info.st_ctim);
    file->mode = info.st_mode;
    return true;
}

KVR_STATUS OpenModule(const std::string& path, void** handleOut, const KvrUnitTable** tableOut)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        access(path.c_str(), R_OK) != 0)
        return KVR_E_NOFILE;
    // dlopen searches the library path for a bare name; a unit is always
    // the file named, so give it a path.
    std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return KVR_E_NOTUNIT;
    auto entry = reinterpret_cast<KvrUnitEntryFn>(dlsym(handle, KVR_UNIT_ENTRY_NAME));
    const KvrUnitTable* table = entry ? entry() : nullptr;
    KVR_STATUS status = CheckTable(table);
    if (status < 0)
    {
        dlclose(handle);
        return status;
    }
    *handleOut = handle;
    *tableOut = table;
    return KVR_OK;
}

}  // namespace kvr
