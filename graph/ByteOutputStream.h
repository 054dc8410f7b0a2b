// An output stream that collects what is written to it in a string.
//
// A document is written a few bytes at a time. wxMemoryOutputStream grows
// its buffer by a fixed step, so a document of thousands of units
// reallocates it thousands of times; where the allocator cannot grow a block
// in place (under the address sanitizer, for one), every growth copies the
// whole document written so far. A string grows geometrically.
#ifndef KELVANOR_GRAPH_BYTEOUTPUTSTREAM_H
#define KELVANOR_GRAPH_BYTEOUTPUTSTREAM_H

#include <string>
#include <utility>
#include <wx/stream.h>

class ByteOutputStream : public wxOutputStream
{
public:
    const std::string& Bytes() const { return m_bytes; }
    std::string TakeBytes() { return std::move(m_bytes); }
    wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(m_bytes.size()); }

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        m_bytes.append(static_cast<const char*>(buffer), size);
        return size;
    }
    wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(m_bytes.size()); }

private:
    std::string m_bytes;
};

#endif
