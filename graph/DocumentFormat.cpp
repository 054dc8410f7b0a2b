#include "DocumentFormat.h"

#include "GraphArea.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>
#include <wx/stream.h>

namespace kvdoc
{

namespace
{

const char* const kHeaderTexts[] = {"KelvanorEditor", "KelvanorEditor1.1", "KelvanorEditor1.2", "KelvanorEditor1.3",
                                    "KelvanorEditor1.4"};
const Version kHeaderVersions[] = {VERSION_1_0, VERSION_1_1, VERSION_1_2, VERSION_1_3, VERSION_1_4};
const char* const kWrittenHeader = "KelvanorEditor1.4";

// Blocks of unknown size are read this much at a time, so that a size
// field larger than the data costs no more memory than the data.
const size_t kReadChunk = 64 * 1024;

const int32_t kOldLinkNodeType = 3;  // link nodes before 1.4 store no type

// A link end lies on a pin within this many pixels on each axis (as the
// registry attaches it).
const int64_t kPinReach = 4;

int64_t Clamp(int64_t value, int64_t low, int64_t high)
{
    return std::max(low, std::min(value, high));
}

// A unit's corner stays inside the graph area, as every drop and move keeps
// it. A link point may stand outside it (a pin beside a unit at the right
// edge, a node dragged past an edge), so it is kept within the area widened
// by the area's own size on every side. Either way the layout, routing and
// drawing arithmetic on a stored position cannot overflow.
void KeepUnitCorner(int32_t& x, int32_t& y)
{
    x = static_cast<int32_t>(Clamp(x, 0, GRAPH_AREA_WIDTH));
    y = static_cast<int32_t>(Clamp(y, 0, GRAPH_AREA_HEIGHT));
}

void KeepLinkPoint(LinkNode& node, int64_t x, int64_t y)
{
    node.x = static_cast<int32_t>(Clamp(x, -GRAPH_AREA_WIDTH, 2 * GRAPH_AREA_WIDTH));
    node.y = static_cast<int32_t>(Clamp(y, -GRAPH_AREA_HEIGHT, 2 * GRAPH_AREA_HEIGHT));
}

// Where the pins of the units the reader moved stood in the file, so that
// the link ends stored on them can move with their unit. Looked up by cells
// of a grid: a file may move tens of thousands of units.
class MovedPins
{
public:
    struct Move
    {
        int64_t dx = 0;
        int64_t dy = 0;
        int32_t unit = -1;  // -1: none
    };

    bool Empty() const { return m_pins.empty(); }

    void Add(int64_t x, int64_t y, const Move& move)
    {
        m_cells[Key(Cell(x), Cell(y))].push_back(m_pins.size());
        m_pins.push_back(Pin{x, y, move});
    }

    // The move of the pin nearest to a stored point, among those within
    // reach of it; none when no moved pin is in reach.
    Move Find(int64_t x, int64_t y) const
    {
        Move found;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (int64_t cx = Cell(x - kPinReach); cx <= Cell(x + kPinReach); ++cx)
            for (int64_t cy = Cell(y - kPinReach); cy <= Cell(y + kPinReach); ++cy)
            {
                auto cell = m_cells.find(Key(cx, cy));
                if (cell == m_cells.end())
                    continue;
                for (size_t index : cell->second)
                {
                    const Pin& pin = m_pins[index];
                    const int64_t ax = pin.x > x ? pin.x - x : x - pin.x;
                    const int64_t ay = pin.y > y ? pin.y - y : y - pin.y;
                    if (ax > kPinReach || ay > kPinReach || ax * ax + ay * ay >= best)
                        continue;
                    best = ax * ax + ay * ay;
                    found = pin.move;
                }
            }
        return found;
    }

private:
    struct Pin
    {
        int64_t x, y;
        Move move;
    };
    static const int64_t kCell = 16;

    static int64_t Cell(int64_t value) { return value >= 0 ? value / kCell : -((-value + kCell - 1) / kCell); }
    static uint64_t Key(int64_t cx, int64_t cy)
    {
        return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
    }

    std::vector<Pin> m_pins;
    std::unordered_map<uint64_t, std::vector<size_t>> m_cells;
};

size_t U16Length(const std::string& text)
{
    return std::min<size_t>(text.size(), MAX_U16_STRING);
}

// The text of a field up to its first zero byte.
std::string TextOf(const char* bytes, size_t size)
{
    return size == 0 ? std::string() : std::string(bytes, strnlen(bytes, size));
}

void WriteBytes(wxOutputStream& out, const void* data, size_t size)
{
    if (size != 0)
        out.Write(data, size);
}

// Numeric and string entries are laid out alike: a u16 name, a u32 size and
// the value's bytes.
template <typename Entries>
uint64_t EntriesSize(const Entries& entries)
{
    uint64_t size = 0;
    for (const auto& entry : entries)
        size += 2 + U16Length(entry.name) + 4 + entry.value.size();
    return size;
}

template <typename Entries>
void WriteEntries(wxOutputStream& out, const Entries& entries)
{
    for (const auto& entry : entries)
    {
        WriteU16String(out, entry.name);
        WriteU32(out, static_cast<uint32_t>(entry.value.size()));
        WriteBytes(out, entry.value.data(), entry.value.size());
    }
}

// Reads one document; every member that reads returns false on a short
// read, which stops the load.
class Reader
{
public:
    // The length and the position are asked once: on a file each asking
    // is a call into the system, and the reader knows where it moves.
    Reader(wxInputStream& in, LoadHandler& handler)
        : m_in(in), m_handler(handler), m_length(in.GetLength()), m_position(in.TellI()),
          m_version(VERSION_UNKNOWN), m_rejected(false), m_unitsMade(0), m_skipped(0)
    {
    }

    LoadResult Read()
    {
        if (!ReadHeader())
            return m_version == VERSION_UNKNOWN && m_rejected ? LOAD_REJECTED : LOAD_STOPPED;
        if (!ReadUnits() || !ReadLinks())
            return LOAD_STOPPED;
        m_handler.Finish();
        return m_skipped == 0 ? LOAD_COMPLETE : LOAD_PARTIAL;
    }

private:
    enum UnitOutcome
    {
        UNIT_LOADED,
        UNIT_FAILED,  // skipped in 1.4, a stop before
        UNIT_STOP
    };

    // Answers how many bytes arrived.
    size_t ReadSome(void* buffer, size_t size)
    {
        m_in.Read(buffer, size);
        const size_t read = m_in.LastRead();
        Advance(read);
        return read;
    }

    void Advance(uint64_t bytes)
    {
        if (m_position != wxInvalidOffset)
            m_position += static_cast<wxFileOffset>(bytes);
    }

    bool ReadBytes(void* buffer, size_t size)
    {
        return size == 0 || ReadSome(buffer, size) == size;
    }

    bool ReadU32(uint32_t& value)
    {
        unsigned char bytes[4];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        return true;
    }

    bool ReadI32(int32_t& value)
    {
        uint32_t bits = 0;
        if (!ReadU32(bits))
            return false;
        value = static_cast<int32_t>(bits);
        return true;
    }

    bool ReadU16(uint16_t& value)
    {
        unsigned char bytes[2];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        return true;
    }

    bool ReadFixedText(size_t size, std::string& text)
    {
        char buffer[FIXED_PATH_SIZE] = {};
        if (!ReadBytes(buffer, size))
            return false;
        text = TextOf(buffer, size);
        return true;
    }

    bool ReadU16String(std::string& text)
    {
        uint16_t length = 0;
        std::vector<unsigned char> bytes;
        if (!ReadU16(length) || !ReadBlock(length, bytes))
            return false;
        text = TextOf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }

    // The bytes left when the stream knows its length, else the largest size.
    uint64_t Remaining() const
    {
        if (m_length == wxInvalidOffset || m_position == wxInvalidOffset || m_position > m_length)
            return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(m_length - m_position);
    }

    bool ReadBlock(uint32_t size, std::vector<unsigned char>& block)
    {
        block.clear();
        if (size > Remaining())
            return false;
        while (block.size() < size)
        {
            const size_t done = block.size();
            const size_t step = std::min<size_t>(kReadChunk, size - done);
            block.resize(done + step);
            if (!ReadBytes(block.data() + done, step))
                return false;
        }
        return true;
    }

    bool Skip(uint32_t size)
    {
        if (size == 0)
            return true;
        if (size > Remaining())
            return false;
        if (m_in.SeekI(size, wxFromCurrent) != wxInvalidOffset)
        {
            Advance(size);
            return true;
        }
        // A stream that cannot seek: read the record and drop it.
        unsigned char buffer[4096];
        for (uint32_t left = size; left > 0;)
        {
            const size_t step = std::min<size_t>(sizeof buffer, left);
            if (!ReadBytes(buffer, step))
                return false;
            left -= static_cast<uint32_t>(step);
        }
        return true;
    }

    // True when the stream, or one it reads through (a buffer reports a
    // failure of its source as an end), failed.
    bool SourceFailed() const
    {
        for (wxInputStream* stream = &m_in; stream != nullptr;)
        {
            const wxStreamError error = stream->GetLastError();
            if (error != wxSTREAM_EOF && error != wxSTREAM_NO_ERROR)
                return true;
            wxFilterInputStream* filter = dynamic_cast<wxFilterInputStream*>(stream);
            stream = filter != nullptr ? filter->GetFilterInputStream() : nullptr;
        }
        return false;
    }

    bool ReadHeader()
    {
        unsigned char header[HEADER_SIZE] = {};
        const size_t read = ReadSome(header, sizeof header);
        const bool complete = read == sizeof header;
        // A stream that fails before it gives a byte (a folder, a read
        // error) is no file to judge: its error is the framework's to
        // report. Bytes that did arrive are judged, however the stream calls
        // its end (a memory stream reports a short read as an error).
        if (read == 0 && SourceFailed())
            return false;
        m_version = IdentifyHeader(header);
        if (m_version == VERSION_UNKNOWN)
        {
            m_handler.ShowError("Invalid KelvanorEditor file !!");
            m_rejected = true;
            return false;
        }
        return complete;
    }

    bool ReadUnits()
    {
        uint32_t count = 0;
        if (!ReadU32(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (ReadUnit() == UNIT_STOP)
                return false;
        return true;
    }

    UnitOutcome ReadUnit()
    {
        std::string path;
        if (!(m_version <= VERSION_1_1 ? ReadFixedText(FIXED_PATH_SIZE, path) : ReadU16String(path)))
            return UNIT_STOP;
        uint32_t recordSize = 0;
        if (m_version == VERSION_1_4 && !ReadU32(recordSize))
            return UNIT_STOP;

        if (!AddUnit(path))
        {
            if (m_version != VERSION_1_4)
                return UNIT_STOP;
            if (!Skip(recordSize))
                return UNIT_STOP;
            ++m_skipped;
            return UNIT_FAILED;
        }

        int32_t storedX = 0;
        int32_t storedY = 0;
        std::string name;
        if (!ReadI32(storedX) || !ReadI32(storedY) || !ReadUnitName(name))
        {
            m_handler.DropUnit();
            return UNIT_STOP;
        }
        int32_t x = storedX;
        int32_t y = storedY;
        KeepUnitCorner(x, y);
        m_handler.CreateUnit(x, y, name, m_version >= VERSION_1_2);
        const int32_t unit = m_unitsMade++;
        if (m_version != VERSION_1_0 && !ReadParameters())
            return UNIT_STOP;
        if (x != storedX || y != storedY)
            NoteMovedPins(unit, static_cast<int64_t>(x) - storedX, static_cast<int64_t>(y) - storedY);
        return UNIT_LOADED;
    }

    // The unit stands `dx`, `dy` from where the file put it: its pins, at
    // the stored place, are where the links stored on them end.
    void NoteMovedPins(int32_t unit, int64_t dx, int64_t dy)
    {
        MovedPins::Move move;
        move.dx = dx;
        move.dy = dy;
        move.unit = unit;
        for (const PinPoint& pin : m_handler.UnitPinPoints())
            m_movedPins.Add(pin.x - dx, pin.y - dy, move);
    }

    // The checks and engine steps that decide whether a unit is skipped.
    bool AddUnit(const std::string& path)
    {
        if (!m_handler.UnitFileExists(path))
        {
            m_handler.ShowError("Cannot open: " + path);
            return false;
        }
        if (!m_handler.AddUnit(path))
        {
            m_handler.ShowError("Invalid Qel: " + path);
            return false;
        }
        // The host shows its own box when the observer cannot be attached.
        return m_handler.AttachObserver();
    }

    bool ReadUnitName(std::string& name)
    {
        if (m_version == VERSION_1_0)
        {
            name.clear();
            return true;
        }
        if (m_version == VERSION_1_1)
            return ReadFixedText(FIXED_NAME_SIZE, name);
        return ReadU16String(name);
    }

    bool ReadParameters()
    {
        uint16_t numericCount = 0;
        uint16_t stringCount = 0;
        if (!m_handler.OpenParameters(numericCount, stringCount))
        {
            m_handler.ShowError("Cannot get Qel Parameter Interface");
            return false;
        }
        const bool complete = ReadNumericEntries(numericCount) &&
                              (m_version < VERSION_1_3 || ReadStringEntries(stringCount));
        m_handler.CloseParameters(complete);
        return complete;
    }

    // A string parameter entry: name, u32 size, then that many bytes of value.
    bool ReadStringEntry(std::string& name, std::vector<unsigned char>& value)
    {
        uint32_t size = 0;
        return ReadU16String(name) && ReadU32(size) && ReadBlock(size, value);
    }

    bool ReadNumericEntries(uint16_t count)
    {
        std::vector<unsigned char> value;
        for (uint16_t index = 0; index < count; ++index)
        {
            std::string name;
            uint32_t size = 0;
            if (!(m_version == VERSION_1_1 ? ReadFixedText(FIXED_NAME_SIZE, name) : ReadU16String(name)) ||
                !ReadU32(size))
                return false;
            // The engine takes the parameter's whole value from the buffer,
            // and no more, whatever size the file stored: pad with zeros up
            // to it, and leave stored bytes beyond it unread. A parameter
            // whose size the engine does not give keeps what was stored.
            const uint32_t own = m_handler.NumericValueSize(index, name);
            const uint32_t kept = own != 0 ? std::min(size, own) : size;
            if (size > Remaining() || !ReadBlock(kept, value) || !Skip(size - kept))
                return false;
            if (value.size() < own)
                value.resize(own, 0);
            m_handler.SetNumericParameter(name, value);
        }
        return true;
    }

    bool ReadStringEntries(uint16_t count)
    {
        std::vector<unsigned char> value;
        for (uint16_t index = 0; index < count; ++index)
        {
            std::string name;
            if (!ReadStringEntry(name, value))
                return false;
            m_handler.SetStringParameter(name, TextOf(reinterpret_cast<const char*>(value.data()), value.size()));
        }
        return true;
    }

    bool ReadLinks()
    {
        uint32_t count = 0;
        if (!ReadU32(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            LinkRecord link;
            if (!ReadLink(link))
                return false;
            m_handler.AddLink(link);
        }
        return true;
    }

    bool ReadLink(LinkRecord& link)
    {
        if (m_version >= VERSION_1_1 && (!ReadI32(link.mediaType.mainType) || !ReadI32(link.mediaType.subType)))
            return false;
        uint32_t count = 0;
        if (!ReadU32(count) || count < 2 || (m_version == VERSION_1_4 && count > LINK_SLOTS))
            return false;
        // The points as stored, by slot; they are kept near the area once
        // the ends are known.
        int32_t stored[LINK_SLOTS][2] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            LinkNode node;
            node.present = true;
            node.type = kOldLinkNodeType;
            int32_t x = 0;
            int32_t y = 0;
            if (!ReadI32(x) || !ReadI32(y) || (m_version == VERSION_1_4 && !ReadI32(node.type)))
                return false;
            // The first and the last point are the ends. A 1.4 link keeps
            // its points in order; an older one keeps only its ends (the
            // link makes new bends between them).
            int slot = -1;
            if (i + 1 == count)
                slot = LINK_SLOTS - 1;
            else if (i == 0 || m_version == VERSION_1_4)
                slot = static_cast<int>(i);
            if (slot < 0)
                continue;
            link.slots[slot] = node;
            stored[slot][0] = x;
            stored[slot][1] = y;
        }
        link.centerHandles = m_version == VERSION_1_4;
        PlaceLinkPoints(link, stored);
        return true;
    }

    // Keeps the link's points near the area. An end that lay on a pin of a
    // moved unit moves with that unit; when both ends moved alike the whole
    // link moves, when they moved apart it is routed again.
    void PlaceLinkPoints(LinkRecord& link, const int32_t (&stored)[LINK_SLOTS][2])
    {
        MovedPins::Move moves[2];
        if (!m_movedPins.Empty())
        {
            moves[0] = m_movedPins.Find(stored[0][0], stored[0][1]);
            moves[1] = m_movedPins.Find(stored[LINK_SLOTS - 1][0], stored[LINK_SLOTS - 1][1]);
        }
        const bool alike = moves[0].dx == moves[1].dx && moves[0].dy == moves[1].dy;
        link.endUnits[0] = moves[0].unit;
        link.endUnits[1] = moves[1].unit;
        link.reroute = !alike;
        for (int slot = 0; slot < LINK_SLOTS; ++slot)
        {
            if (!link.slots[slot].present)
                continue;
            const MovedPins::Move& move = slot == 0 ? moves[0] : slot == LINK_SLOTS - 1 ? moves[1] : moves[0];
            const bool shifted = slot == 0 || slot == LINK_SLOTS - 1 || alike;
            KeepLinkPoint(link.slots[slot], stored[slot][0] + (shifted ? move.dx : 0),
                          stored[slot][1] + (shifted ? move.dy : 0));
        }
    }

    wxInputStream& m_in;
    LoadHandler& m_handler;
    const wxFileOffset m_length;  // wxInvalidOffset: not known
    wxFileOffset m_position;      // wxInvalidOffset: not known
    Version m_version;
    bool m_rejected;  // the header was read and named no version
    int32_t m_unitsMade;
    uint32_t m_skipped;  // units left out of a 1.4 file
    MovedPins m_movedPins;
};

}  // namespace

Version IdentifyHeader(const unsigned char (&header)[HEADER_SIZE])
{
    const std::string text = TextOf(reinterpret_cast<const char*>(header), HEADER_SIZE);
    for (size_t i = 0; i < sizeof kHeaderTexts / sizeof kHeaderTexts[0]; ++i)
        if (text == kHeaderTexts[i])
            return kHeaderVersions[i];
    return VERSION_UNKNOWN;
}

void WriteHeader(wxOutputStream& out)
{
    unsigned char header[HEADER_SIZE] = {};
    std::memcpy(header, kWrittenHeader, std::strlen(kWrittenHeader));
    WriteBytes(out, header, sizeof header);
}

void WriteU32(wxOutputStream& out, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    WriteBytes(out, bytes, sizeof bytes);
}

void WriteI32(wxOutputStream& out, int32_t value)
{
    WriteU32(out, static_cast<uint32_t>(value));
}

void WriteU16String(wxOutputStream& out, const std::string& text)
{
    const size_t length = U16Length(text);
    const unsigned char bytes[2] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8)};
    WriteBytes(out, bytes, sizeof bytes);
    WriteBytes(out, text.data(), length);
}

uint32_t RecordSize(const UnitRecord& record)
{
    const uint64_t size = 8 + 2 + U16Length(record.name) + EntriesSize(record.numeric) + EntriesSize(record.strings);
    return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

void WriteUnitRecord(wxOutputStream& out, const UnitRecord& record)
{
    WriteU16String(out, record.path);
    WriteU32(out, RecordSize(record));
    WriteI32(out, record.x);
    WriteI32(out, record.y);
    WriteU16String(out, record.name);
    WriteEntries(out, record.numeric);
    WriteEntries(out, record.strings);
}

void WriteLinkHead(wxOutputStream& out, const QEL_MEDIA_TYPE& mediaType, uint32_t nodeCount)
{
    WriteI32(out, mediaType.mainType);
    WriteI32(out, mediaType.subType);
    WriteU32(out, nodeCount);
}

LoadResult ReadDocument(wxInputStream& in, LoadHandler& handler)
{
    return Reader(in, handler).Read();
}

}  // namespace kvdoc
