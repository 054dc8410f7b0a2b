// Fuzz target of the settings reader: any bytes must read without a fault,
// and whatever was read must survive a write and a second read unchanged.
#include "shell/CXMLRoot.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> dirs;
    bool lock = false;
    CXMLRoot root("");
    root.Read(in, dirs, lock);

    // Directories with a quote or a line end cannot be written back as they
    // are; every other one must come back from the written form.
    for (const std::string& dir : dirs)
        if (dir.find_first_of("\"\n") != std::string::npos)
            return 0;
    std::ostringstream out;
    CXMLRoot::Write(out, dirs, lock);
    std::istringstream again(out.str());
    std::vector<std::string> dirs2;
    bool lock2 = false;
    CXMLRoot("").Read(again, dirs2, lock2);
    if (dirs2 != dirs || lock2 != lock)
        std::abort();
    return 0;
}
