// Fuzz target of the document reader: any bytes must read without a fault
// and without an allocation larger than the input, and the reader must
// leave the document consistent: every unit it added to the engine is
// either made or taken out again, and every parameter interface it opened
// is given back.
#include "tests/graph/document_fakes.h"

#include <cstdint>
#include <cstdlib>
#include <wx/mstream.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvdoctest::FakeLoadHandler handler;
    handler.numericCount = 2;
    handler.stringCount = 1;
    handler.valueSize = 4;
    handler.missing.insert("/missing.dll");
    handler.refused.insert("/refused.dll");
    handler.unattachable.insert("/noobserver.dll");

    wxMemoryInputStream in(data, size);
    const kvdoc::LoadResult result = kvdoc::ReadDocument(in, handler);

    if (handler.Count("attach") != handler.Count("unit ") + handler.Count("drop "))
        std::abort();
    if (handler.Count("params") != handler.Count("apply") + handler.Count("release"))
        std::abort();
    if (handler.finished != (result == kvdoc::LOAD_COMPLETE || result == kvdoc::LOAD_PARTIAL))
        std::abort();
    for (const std::vector<unsigned char>& value : handler.values)
        if (value.size() < handler.valueSize || value.size() > size + handler.valueSize)
            std::abort();
    return 0;
}
