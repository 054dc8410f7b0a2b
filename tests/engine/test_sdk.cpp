// The SDK classes: the host program carries their constructors, assignment
// operator and virtual tables (compiled in here as the editor does), whose
// concrete slots lead into the engine library and whose abstract slots lead
// to the pure-call handler.
#include "engine/kvr_sdk.h"
#include "engine/kvr_testctl.h"
#include "engine/sdk/kvr_sdk.cpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

// The virtual tables by their symbol names (C linkage gives the plain name).
extern "C" void* _ZTVN3KVR8IQelBaseE[];
// Declared as pointer arrays with C linkage so that the mangled names bind to the virtual tables
// themselves, whose addresses the tests then inspect.
extern "C" void* _ZTVN3KVR15IQelPinCallbackE[];
extern "C" void* _ZTVN3KVR17CQelStateCallbackE[];
extern "C" void __cxa_pure_virtual();

namespace
{

// Overrides only OnStateChanged, which makes the class instantiable, and returns the state it
// receives so a call can be seen to reach it.
class StateCallback : public KVR::CQelStateCallback
{
public:
    int32_t OnStateChanged(QEL_HANDLE, int32_t state) override { return state; }
};

// dladdr maps an address to the loaded object that contains it; the result is the file name after
// the last '/', the whole path when there is no '/' (npos + 1 wraps to 0), or empty when the
// address cannot be resolved.
std::string ObjectOf(void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return "";
    std::string path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
}

std::string ThisProgram()
{
    char path[4096] = {};
    // readlink does not add a terminator and returns -1 on failure; the length is used explicitly,
    // so a failure gives an empty name.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string program(path, length > 0 ? length : 0);
    return program.substr(program.rfind('/') + 1);
}

// The function in slot `index` (after offset-to-top and type info).
void* Slot(void** table, int index)
{
    // OnStateChanged, slot 8, is therefore table[10].
    return table[2 + index];
}

TEST(Sdk, ConcreteFunctionsComeFromTheEngineLibrary)
{
    // The calls go through base references, so each one is dispatched through the virtual tables.
    StateCallback callback;
    KVR::IQelBase& base = callback;
    KVR::IQelPinCallback& pins = callback;
    EXPECT_EQ(1, base.AddRef());
    EXPECT_EQ(1, base.Release());
    EXPECT_EQ(KVR::KVR_SDK_INTERFACE_VERSION, base.GetInterfaceVersion());
    EXPECT_EQ(KVR_OK, pins.OnPinConnected(nullptr, {1, 10}));
    EXPECT_EQ(KVR_OK, pins.OnPinDisconnected(nullptr));
    EXPECT_EQ(KVR_OK, pins.OnPinData(nullptr, 5));
    EXPECT_EQ(QEL_STATE_PAUSED, callback.OnStateChanged(1, QEL_STATE_PAUSED));
}

TEST(Sdk, OneAssignmentOperatorReturnsTheObject)
{
    StateCallback a, b;
    // The assignment resolves to IQelBase's operator, and the check expects the reference it
    // returns to be a's own IQelBase subobject.
    KVR::IQelBase& result = (a = b);
    EXPECT_EQ(static_cast<KVR::IQelBase*>(&a), &result);
    StateCallback copy(a);
    EXPECT_EQ(1, copy.AddRef());
}

// With pure set, the slot must hold __cxa_pure_virtual; otherwise the function it holds must lie
// in libkvr.so.
struct SlotCase
{
    void** table;
    int slot;
    bool pure;
    const char* what;
};

TEST(Sdk, VirtualTablesLiveInTheProgramAndPointIntoTheEngine)
{
    // AddRef is pure in IQelBase but concrete in CQelStateCallback, which fills it from the
    // library, while OnStateChanged stays pure there because only the test's StateCallback
    // overrides it.
    for (void** table : {_ZTVN3KVR8IQelBaseE, _ZTVN3KVR15IQelPinCallbackE, _ZTVN3KVR17CQelStateCallbackE})
        EXPECT_EQ(ThisProgram(), ObjectOf(table));

    // Slots: 0, 1 destructors; 2 AddRef; 3 Release; 4 GetInterfaceVersion;
    // 5 OnPinConnected; 6 OnPinDisconnected; 7 OnPinData; 8 OnStateChanged.
    const SlotCase cases[] = {
        {_ZTVN3KVR8IQelBaseE, 2, true, "IQelBase::AddRef"},
        {_ZTVN3KVR8IQelBaseE, 3, true, "IQelBase::Release"},
        {_ZTVN3KVR8IQelBaseE, 4, false, "IQelBase::GetInterfaceVersion"},
        {_ZTVN3KVR15IQelPinCallbackE, 5, true, "IQelPinCallback::OnPinConnected"},
        {_ZTVN3KVR15IQelPinCallbackE, 7, false, "IQelPinCallback::OnPinData"},
        {_ZTVN3KVR17CQelStateCallbackE, 2, false, "CQelStateCallback::AddRef"},
        {_ZTVN3KVR17CQelStateCallbackE, 5, false, "CQelStateCallback::OnPinConnected"},
        {_ZTVN3KVR17CQelStateCallbackE, 6, false, "CQelStateCallback::OnPinDisconnected"},
        {_ZTVN3KVR17CQelStateCallbackE, 8, true, "CQelStateCallback::OnStateChanged"},
    };
    for (const SlotCase& c : cases)
    {
        void* function = Slot(c.table, c.slot);
        if (c.pure)
            EXPECT_EQ(reinterpret_cast<void*>(&__cxa_pure_virtual), function) << c.what;
        else
            EXPECT_EQ("libkvr.so", ObjectOf(function)) << c.what;
    }
}

// Once the editor is built, it must export what the SDK needs.
TEST(Sdk, TheEditorExportsConstructorsAssignmentAndVirtualTables)
{
    const std::string editor = kvrt::SampleUnitPath("kelvanor-editor");
    if (access(editor.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no editor program built yet";
    // The path is single-quoted for the shell; nm -D --defined-only prints one defined dynamic
    // symbol per line, with the name last.
    std::string command = "nm -D --defined-only '" + editor + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string symbols;
    char line[1024];
    while (fgets(line, sizeof(line), pipe))
        symbols += line;
    pclose(pipe);
    const char* required[] = {
        "_ZTVN3KVR8IQelBaseE",           "_ZTVN3KVR15IQelPinCallbackE",     "_ZTVN3KVR17CQelStateCallbackE",
        "_ZN3KVR8IQelBaseC1Ev",          "_ZN3KVR8IQelBaseC1ERKS0_",        "_ZN3KVR8IQelBaseaSERKS0_",
        "_ZN3KVR15IQelPinCallbackC1Ev",  "_ZN3KVR15IQelPinCallbackC1ERKS0_", "_ZN3KVR17CQelStateCallbackC1Ev",
        "_ZN3KVR17CQelStateCallbackC1ERKS0_",
    };
    // Matching " name\n" only accepts a whole symbol, not one that merely begins with the required
    // name.
    for (const char* symbol : required)
        EXPECT_NE(std::string::npos, symbols.find(std::string(" ") + symbol + "\n")) << symbol;
}

}  // namespace
