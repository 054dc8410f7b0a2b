// Test doubles for the document codec: a builder of file bytes and a load
// handler that records what the reader asks of it. Used by the codec tests
// and the document fuzz target.
#ifndef KELVANOR_TESTS_GRAPH_DOCUMENT_FAKES_H
#define KELVANOR_TESTS_GRAPH_DOCUMENT_FAKES_H

#include "graph/DocumentFormat.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kvdoctest
{

// Little-endian file bytes, field by field.
class Bytes
{
public:
    Bytes& Header(const std::string& text)
    {
        std::string header(kvdoc::HEADER_SIZE, '\0');
        header.replace(0, text.size(), text);
        return Raw(header);
    }
    Bytes& U16(uint16_t value)
    {
        m_bytes.push_back(static_cast<char>(value & 0xff));
        m_bytes.push_back(static_cast<char>(value >> 8));
        return *this;
    }
    Bytes& U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<char>((value >> shift) & 0xff));
        return *this;
    }
    Bytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    Bytes& Text16(const std::string& text)
    {
        U16(static_cast<uint16_t>(text.size()));
        return Raw(text);
    }
    Bytes& Fixed(const std::string& text, size_t size)
    {
        std::string field(size, '\0');
        field.replace(0, std::min(text.size(), size), text.substr(0, size));
        return Raw(field);
    }
    Bytes& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    size_t Size() const { return m_bytes.size(); }
    const std::string& Str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Answers the reader as a configured engine would and records every call
// as a line of text, in order.
class FakeLoadHandler : public kvdoc::LoadHandler
{
public:
    std::set<std::string> missing;       // paths that name no file
    std::set<std::string> refused;       // paths the engine does not add
    std::set<std::string> unattachable;  // paths whose observer fails
    bool parametersFail = false;
    uint16_t numericCount = 0;
    uint16_t stringCount = 0;
    uint32_t valueSize = 0;              // every numeric parameter's own size
    // Where every unit's pins stand, from its corner.
    std::vector<kvdoc::PinPoint> pinOffsets;

    std::vector<std::string> events;
    std::vector<kvdoc::LinkRecord> links;
    std::vector<std::vector<unsigned char>> values;  // numeric values set, in order
    bool finished = false;

    void ShowError(const std::string& text) override { events.push_back("box " + text); }
    bool UnitFileExists(const std::string& path) override { return missing.count(path) == 0; }
    bool AddUnit(const std::string& path) override
    {
        m_path = path;
        events.push_back("add " + path);
        return refused.count(path) == 0;
    }
    bool AttachObserver() override
    {
        const bool attached = unattachable.count(m_path) == 0;
        events.push_back(attached ? "attach" : "refused attach");
        return attached;
    }
    void DropUnit() override { events.push_back("drop " + m_path); }
    void CreateUnit(int32_t x, int32_t y, const std::string& name, bool layout) override
    {
        events.push_back("unit " + m_path + " " + std::to_string(x) + "," + std::to_string(y) + " [" + name + "]" +
                         (layout ? " laid out" : ""));
        m_corner = kvdoc::PinPoint{x, y};
    }
    std::vector<kvdoc::PinPoint> UnitPinPoints() override
    {
        ++pinQuestions;
        std::vector<kvdoc::PinPoint> points;
        for (const kvdoc::PinPoint& offset : pinOffsets)
            points.push_back(kvdoc::PinPoint{m_corner.x + offset.x, m_corner.y + offset.y});
        return points;
    }
    size_t pinQuestions = 0;
    bool OpenParameters(uint16_t& numeric, uint16_t& strings) override
    {
        events.push_back("params");
        numeric = numericCount;
        strings = stringCount;
        return !parametersFail;
    }
    uint32_t NumericValueSize(uint16_t, const std::string&) override { return valueSize; }
    void SetNumericParameter(const std::string& name, const std::vector<unsigned char>& value) override
    {
        events.push_back("numeric " + name + " " + std::to_string(value.size()));
        values.push_back(value);
    }
    void SetStringParameter(const std::string& name, const std::string& value) override
    {
        events.push_back("string " + name + "=" + value);
    }
    void CloseParameters(bool apply) override { events.push_back(apply ? "apply" : "release"); }
    void AddLink(const kvdoc::LinkRecord& link) override
    {
        events.push_back("link");
        links.push_back(link);
    }
    void Finish() override
    {
        events.push_back("finish");
        finished = true;
    }

    size_t Count(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& event : events)
            if (event.compare(0, prefix.size(), prefix) == 0)
                ++count;
        return count;
    }

private:
    std::string m_path;
    kvdoc::PinPoint m_corner;
};

}  // namespace kvdoctest

#endif
