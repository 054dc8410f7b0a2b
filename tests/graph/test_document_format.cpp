// The document codec on its own: files of every version built byte by byte
// and read with a recording handler, the writer's bytes against the format,
// and damaged files (cut short, sizes larger than the data) read as stops
// without large allocations.
#include "document_fakes.h"
#include "support/kvtest_temp.h"

#include "graph/LoadPrompts.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <unistd.h>
#include <wx/file.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

// The largest single allocation while tracking is on: a size from the file
// must never become an allocation larger than the file.
namespace
{
// Switched on only around the load being measured, so allocations made by the test framework and
// by building the input bytes are not counted. Relaxed loads and stores are enough because it is a
// plain on/off flag read beside a running maximum.
std::atomic<bool> g_tracking(false);
// Reset to 0 before each measured load. While tracking is on, it holds the largest size passed to
// the replaced operator new, which is then compared against a bound well below the sizes the
// damaged files claim.
std::atomic<size_t> g_largest(0);
}  // namespace

// GCC pairs the replaced operator new with the free() inside the replaced
// operator delete once both are inlined, and warns although the pair is
// the program's own and matches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Replaces the global operator new for the whole test program, so every allocation the reader
// makes through new is seen here. It records the size first, then takes the block from malloc,
// which is why both operator delete forms below release with free.
void* operator new(size_t size)
{
    // The maximum is only raised, never lowered, and only while tracking is on. For example,
    // requests of 64, 4096 and 16 bytes leave 4096.
    if (g_tracking.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
        g_largest.store(size, std::memory_order_relaxed);
    // A request for zero bytes still asks malloc for one byte, so operator new returns a usable
    // non-null pointer. On failure it throws bad_alloc, as operator new must, rather than
    // returning null.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// Every block came from malloc in the replaced operator new, so it is released with free.
void operator delete(void* block) noexcept
{
    std::free(block);
}

// The sized form is replaced too, so that sized deletes also reach free instead of the library's
// own deallocation.
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace
{

using kvdoc::Version;
using kvdoctest::Bytes;
using kvdoctest::FakeLoadHandler;

// Name and value pairs in the order they are written. Values are raw bytes held in std::string, so
// embedded zeros survive.
typedef std::vector<std::pair<std::string, std::string>> Entries;

// The test's own picture of one unit as stored. UnitBytes writes only the parts the chosen version
// has, so one StoredUnit can be laid out for every version. Member order matters because the cases
// build it with brace lists.
struct StoredUnit
{
    std::string path;
    int32_t x;
    int32_t y;
    std::string name;
    Entries numeric;
    Entries strings;
};

// Maps a version to the text written into the header field. VERSION_1_4 and any value not listed
// fall to the last text, so VERSION_UNKNOWN would also produce the 1.4 header.
const char* HeaderText(Version version)
{
    switch (version)
    {
    case kvdoc::VERSION_1_0:
        return "KelvanorEditor";
    case kvdoc::VERSION_1_1:
        return "KelvanorEditor1.1";
    case kvdoc::VERSION_1_2:
        return "KelvanorEditor1.2";
    case kvdoc::VERSION_1_3:
        return "KelvanorEditor1.3";
    default:
        return "KelvanorEditor1.4";
    }
}

// One unit record as the format lays it out for the version.
std::string UnitBytes(Version version, const StoredUnit& unit)
{
    // The body is built apart from the path because version 1.4 stores the body's size before the
    // body. The position comes first in every version.
    Bytes body;
    body.I32(unit.x).I32(unit.y);
    if (version == kvdoc::VERSION_1_1)
        body.Fixed(unit.name, kvdoc::FIXED_NAME_SIZE);
    else if (version >= kvdoc::VERSION_1_2)
        body.Text16(unit.name);
    // Numeric entries exist from 1.1 on: a name (fixed field in 1.1, length-prefixed later), a u32
    // byte count, then the raw value bytes.
    if (version >= kvdoc::VERSION_1_1)
        for (const auto& entry : unit.numeric)
        {
            if (version == kvdoc::VERSION_1_1)
                body.Fixed(entry.first, kvdoc::FIXED_NAME_SIZE);
            else
                body.Text16(entry.first);
            body.U32(static_cast<uint32_t>(entry.second.size())).Raw(entry.second);
        }
    // String entries exist only from 1.3 on, and always use the length-prefixed name, a u32 length
    // and the raw text.
    if (version >= kvdoc::VERSION_1_3)
        for (const auto& entry : unit.strings)
            body.Text16(entry.first).U32(static_cast<uint32_t>(entry.second.size())).Raw(entry.second);

    // The path is a fixed-size field in 1.0 and 1.1 and a u16-length text from 1.2 on. In every
    // version it is not counted in the body size.
    Bytes record;
    if (version <= kvdoc::VERSION_1_1)
        record.Fixed(unit.path, kvdoc::FIXED_PATH_SIZE);
    else
        record.Text16(unit.path);
    // Only 1.4 stores the body size. This is what lets a 1.4 reader step over a unit it cannot
    // load; older versions stop instead. The writer test shows the size equals RecordSize, for
    // example 11 for a one-byte name and no parameters (8 + 2 + 1).
    if (version == kvdoc::VERSION_1_4)
        record.U32(static_cast<uint32_t>(body.Size()));
    return record.Raw(body.Str()).Str();
}

// One stored link point. The type defaults to 3 and is written only in 1.4. The expected nodes for
// older versions also carry 3, the type the reader is expected to give points that store none.
struct NodeSpec
{
    int32_t x;
    int32_t y;
    int32_t type = 3;
};

// A link stores its media type (main and sub) only from 1.1 on, then a u32 point count and the
// points. In 1.4 each point is 12 bytes, so kSixNodes makes 8 + 4 + 72 = 84 bytes.
std::string LinkBytes(Version version, QEL_MEDIA_TYPE type, const std::vector<NodeSpec>& nodes)
{
    Bytes link;
    if (version >= kvdoc::VERSION_1_1)
        link.I32(type.mainType).I32(type.subType);
    link.U32(static_cast<uint32_t>(nodes.size()));
    for (const NodeSpec& node : nodes)
    {
        link.I32(node.x).I32(node.y);
        if (version == kvdoc::VERSION_1_4)
            link.I32(node.type);
    }
    return link.Str();
}

// A document is the header, a u32 unit count, the unit records back to back, a u32 link count and
// the links. Links are passed as ready-made bytes so that cases can slip in a malformed link.
std::string DocumentBytes(Version version, const std::vector<StoredUnit>& units, const std::vector<std::string>& links)
{
    Bytes doc;
    doc.Header(HeaderText(version)).U32(static_cast<uint32_t>(units.size()));
    for (const StoredUnit& unit : units)
        doc.Raw(UnitBytes(version, unit));
    doc.U32(static_cast<uint32_t>(links.size()));
    for (const std::string& link : links)
        doc.Raw(link);
    return doc.Str();
}

// Reads through a memory stream, which can seek and knows its length, unlike SequentialStream
// below.
kvdoc::LoadResult Load(const std::string& bytes, FakeLoadHandler& handler)
{
    wxMemoryInputStream in(bytes.data(), bytes.size());
    return kvdoc::ReadDocument(in, handler);
}

// A stream that can neither seek nor tell its length, as a pipe.
class SequentialStream : public wxInputStream
{
public:
    // Keeps its own copy of the bytes, so the caller's string may go away while the stream is
    // read.
    explicit SequentialStream(const std::string& bytes) : m_bytes(bytes), m_position(0) {}

protected:
    // Only OnSysRead is overridden, so the stream offers no seeking and no length of its own, and
    // the reader must cope with learning the end only by reading.
    size_t OnSysRead(void* buffer, size_t size) override
    {
        // m_position never passes the size, so the subtraction cannot wrap around. A request past
        // the end returns only what is left, for example 3 of 10 requested bytes.
        const size_t count = std::min(size, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        // A zero-byte read marks end of stream, so the base class reports EOF instead of an
        // endless run of empty reads.
        if (count == 0)
            m_lasterror = wxSTREAM_EOF;
        return count;
    }

private:
    std::string m_bytes;
    size_t m_position;
};

// The two end points carry types (1 and 0) that differ from the middle points' 3, so a case can
// see which stored point landed in which slot.
const std::vector<NodeSpec> kSixNodes = {{0, 0, 1}, {10, 0, 3}, {10, 20, 3}, {30, 20, 3}, {30, 40, 3}, {50, 40, 0}};
// The media type written into links from 1.1 on. It is read back as mainType and subType.
const QEL_MEDIA_TYPE kAudio = {1, 10};

// Each unit has one numeric "gain" of 4 bytes and one string "mode", with values that differ per
// unit, so a value read into the wrong unit shows. The failure cases target the middle unit, b.
std::vector<StoredUnit> ThreeUnits()
{
    return {{"/units/a.dll", 10, 20, "A", {{"gain", std::string(4, '\x01')}}, {{"mode", "fast"}}},
            {"/units/b.dll", 30, 40, "B", {{"gain", std::string(4, '\x02')}}, {{"mode", "slow"}}},
            {"/units/c.dll", 50, 60, "C", {{"gain", std::string(4, '\x03')}}, {{"mode", "off"}}}};
}

// Two links over the same six points, differing only in media type, laid out for the given
// version.
std::vector<std::string> TwoLinks(Version version)
{
    return {LinkBytes(version, kAudio, kSixNodes), LinkBytes(version, {2, 20}, kSixNodes)};
}

// The counts match ThreeUnits: one numeric and one string entry per unit, and a parameter size of
// 4, so each stored "gain" fills its parameter exactly.
FakeLoadHandler ThreeUnitHandler()
{
    FakeLoadHandler handler;
    handler.numericCount = 1;
    handler.stringCount = 1;
    handler.valueSize = 4;
    return handler;
}

TEST(DocumentHeader, OnlyTheFiveTextsAreAccepted)
{
    struct Case
    {
        std::string text;
        Version version;
    };
    // The entry with a zero byte in the middle checks that the text ends at its first zero, so
    // "trailing" is ignored. "KelvanorEditor1.0" is refused because version 1.0 has no suffix, and
    // every near miss (case, leading space, extra or missing digit) names no version.
    const Case cases[] = {
        {"KelvanorEditor", kvdoc::VERSION_1_0},
        {"KelvanorEditor1.1", kvdoc::VERSION_1_1},
        {"KelvanorEditor1.2", kvdoc::VERSION_1_2},
        {"KelvanorEditor1.3", kvdoc::VERSION_1_3},
        {"KelvanorEditor1.4", kvdoc::VERSION_1_4},
        {std::string("KelvanorEditor1.4\0trailing", 26), kvdoc::VERSION_1_4},
        {"KelvanorEditor1.5", kvdoc::VERSION_UNKNOWN},
        {"KelvanorEditor1.0", kvdoc::VERSION_UNKNOWN},
        {"kelvanorEditor1.4", kvdoc::VERSION_UNKNOWN},
        {"KELVANOREDITOR1.4", kvdoc::VERSION_UNKNOWN},
        {"KelvanorEditor1.40", kvdoc::VERSION_UNKNOWN},
        {"KelvanorEditor1.", kvdoc::VERSION_UNKNOWN},
        {" KelvanorEditor1.4", kvdoc::VERSION_UNKNOWN},
        {"", kvdoc::VERSION_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each text is placed in the header field and followed by zero units and zero links, so a
        // recognised header must read as a complete, empty document.
        const std::string bytes = Bytes().Header(c.text).U32(0).U32(0).Str();
        // IdentifyHeader looks only at the fixed-size header field, so exactly HEADER_SIZE bytes
        // are handed to it.
        unsigned char header[kvdoc::HEADER_SIZE];
        std::memcpy(header, bytes.data(), sizeof header);
        EXPECT_EQ(kvdoc::IdentifyHeader(header), c.version);

        FakeLoadHandler handler;
        wxMemoryInputStream in(bytes.data(), bytes.size());
        const kvdoc::LoadResult result = kvdoc::ReadDocument(in, handler);
        if (c.version == kvdoc::VERSION_UNKNOWN)
        {
            EXPECT_EQ(result, kvdoc::LOAD_REJECTED);
            EXPECT_EQ(handler.events, std::vector<std::string>{"box Invalid KelvanorEditor file !!"});
            // A rejected header leaves the stream just past the header field.
            EXPECT_EQ(in.TellI(), kvdoc::HEADER_SIZE) << "nothing after the header is read";
        }
        else
        {
            EXPECT_EQ(result, kvdoc::LOAD_COMPLETE);
            EXPECT_EQ(handler.events, std::vector<std::string>{"finish"});
        }
    }
}

// A header is judged by the bytes that are there, whatever the stream: one
// shorter than 260 bytes that names no version is not a document either.
TEST(DocumentHeader, AShortHeaderIsJudgedAlikeOnEveryStream)
{
    struct Case
    {
        std::string bytes;
        kvdoc::LoadResult result;
    };
    // A text that names no version is rejected with its box even when fewer than the header's
    // bytes exist. A known text that is cut short is a plain stop with no box.
    const Case cases[] = {
        {"", kvdoc::LOAD_REJECTED},
        {"X", kvdoc::LOAD_REJECTED},
        {"KelvanorEditor1.9", kvdoc::LOAD_REJECTED},
        {"KelvanorEditor1.9" + std::string(100, '\0'), kvdoc::LOAD_REJECTED},
        {"KelvanorEditor1.4", kvdoc::LOAD_STOPPED},
        {"KelvanorEditor1.4" + std::string(200, '\0'), kvdoc::LOAD_STOPPED},
        {"KelvanorEditor", kvdoc::LOAD_STOPPED},
    };
    const std::string folder = kvtest::MakeTempFolder("kvheader");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/short.kvn";
    for (const Case& c : cases)
    {
        // The same bytes go through a memory stream (length known), a file and a stream without
        // length or seek, and each must give the same result and the same events.
        for (const char* kind : {"memory", "file", "sequential"})
        {
            SCOPED_TRACE(std::string(kind) + " stream of " + std::to_string(c.bytes.size()) + " bytes: " +
                         c.bytes.substr(0, 20));
            FakeLoadHandler handler;
            kvdoc::LoadResult result;
            if (std::string(kind) == "memory")
            {
                result = Load(c.bytes, handler);
            }
            else if (std::string(kind) == "file")
            {
                {
                    // The inner scope closes the file before it is opened for reading, so the
                    // whole of c.bytes is on disk.
                    wxFile file(path, wxFile::write);
                    ASSERT_TRUE(file.IsOpened());
                    ASSERT_EQ(file.Write(c.bytes.data(), c.bytes.size()), c.bytes.size());
                }
                wxFileInputStream in(path);
                ASSERT_TRUE(in.IsOk());
                result = kvdoc::ReadDocument(in, handler);
            }
            else
            {
                SequentialStream in(c.bytes);
                result = kvdoc::ReadDocument(in, handler);
            }
            EXPECT_EQ(result, c.result);
            if (c.result == kvdoc::LOAD_REJECTED)
                EXPECT_EQ(handler.events, std::vector<std::string>{"box Invalid KelvanorEditor file !!"});
            else
                EXPECT_TRUE(handler.events.empty());
        }
    }
    // Removes the one file, then the folder, which is empty by then.
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(DocumentWriter, WritesTheFormatsBytes)
{
    kvdoc::UnitRecord record;
    record.path = "/units/a.dll";
    // A negative x and a y above 65535 check that positions are written as full signed 32-bit
    // values.
    record.x = -5;
    record.y = 70000;
    record.name = "Gain";
    // The empty numeric value and the empty string are still written, each with a zero length.
    record.numeric = {{"level", {1, 2, 3, 4}}, {"none", {}}};
    record.strings = {{"mode", "fast"}, {"empty", ""}};
    wxMemoryOutputStream out;
    kvdoc::WriteUnitRecord(out, record);
    std::string written(static_cast<size_t>(out.GetLength()), '\0');
    out.CopyTo(&written[0], written.size());

    const StoredUnit expected = {"/units/a.dll", -5, 70000, "Gain", {{"level", std::string("\1\2\3\4", 4)}, {"none", ""}},
                                 {{"mode", "fast"}, {"empty", ""}}};
    // The writer's bytes must equal the test's own 1.4 layout, including the record size after the
    // path.
    EXPECT_EQ(written, UnitBytes(kvdoc::VERSION_1_4, expected));
    // RecordSize counts the body only: position 8, name "Gain" 2+4, "level" 2+5+4+4, "none" 2+4+4,
    // "mode" 2+4+4+4 and "empty" 2+5+4.
    EXPECT_EQ(kvdoc::RecordSize(record), 8 + 2 + 4 + (2 + 5 + 4 + 4) + (2 + 4 + 4) + (2 + 4 + 4 + 4) + (2 + 5 + 4));
}

TEST(DocumentWriter, RecordSizeOfAUnitWithAOneByteNameAndNoParametersIs11)
{
    kvdoc::UnitRecord record;
    record.path = "/a/long/path/to/unit.dll";
    record.name = "A";
    // The long path does not count: 8 for the position plus 2+1 for the name gives 11.
    EXPECT_EQ(kvdoc::RecordSize(record), 11u);
}

TEST(DocumentWriter, AU16StringIsCutWhereItsLengthEnds)
{
    kvdoc::UnitRecord record;
    // 70000 bytes do not fit a u16 length, so only the first 65535 are written and counted.
    record.name = std::string(70000, 'n');
    wxMemoryOutputStream out;
    kvdoc::WriteUnitRecord(out, record);
    EXPECT_EQ(kvdoc::RecordSize(record), 8u + 2u + 65535u);
    // 2 for the empty path, 4 for the record size, 8 for the position, then 2+65535 for the cut
    // name.
    EXPECT_EQ(out.GetLength(), 2 + 4 + 8 + 2 + 65535);

    // What was written reads back as the record it says it is.
    std::string bytes(static_cast<size_t>(out.GetLength()), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    FakeLoadHandler handler;
    // Wrapped as a 1.4 document with one unit and no links, so the reader must accept the cut name
    // as the whole name.
    Load(Bytes().Header("KelvanorEditor1.4").U32(1).Raw(bytes).U32(0).Str(), handler);
    // The double space is the empty path between "unit" and the position.
    EXPECT_EQ(handler.Count("unit  0,0 [" + std::string(65535, 'n') + "] laid out"), 1u);
    EXPECT_TRUE(handler.finished);
}

TEST(DocumentReader, FailingUnitsAreSkippedIn14AndStopOlderFiles)
{
    struct Case
    {
        const char* name;
        Version version;
        const char* failure;  // "missing", "refused" or "unattachable"
        std::vector<std::string> boxes;
        size_t units;
        size_t links;
        bool finished;
    };
    // In 1.4 the stored record size lets the reader step over b, read c whole and both links, and
    // end partial. Older files have no record size, so they stop after b with only a read. An
    // unattachable unit shows no box.
    const Case cases[] = {
        {"1.4 missing file", kvdoc::VERSION_1_4, "missing", {"box Cannot open: /units/b.dll"}, 2, 2, true},
        {"1.4 refused unit", kvdoc::VERSION_1_4, "refused", {"box Invalid Qel: /units/b.dll"}, 2, 2, true},
        {"1.4 observer refused", kvdoc::VERSION_1_4, "unattachable", {}, 2, 2, true},
        {"1.3 missing file", kvdoc::VERSION_1_3, "missing", {"box Cannot open: /units/b.dll"}, 1, 0, false},
        {"1.2 refused unit", kvdoc::VERSION_1_2, "refused", {"box Invalid Qel: /units/b.dll"}, 1, 0, false},
        {"1.0 observer refused", kvdoc::VERSION_1_0, "unattachable", {}, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeLoadHandler handler = ThreeUnitHandler();
        const std::string failure = c.failure;
        (failure == "missing" ? handler.missing : failure == "refused" ? handler.refused : handler.unattachable)
            .insert("/units/b.dll");
        const kvdoc::LoadResult result =
            Load(DocumentBytes(c.version, ThreeUnits(), TwoLinks(c.version)), handler);

        // A skipped unit is missing from what was read: the load is partial.
        EXPECT_EQ(result, c.finished ? kvdoc::LOAD_PARTIAL : kvdoc::LOAD_STOPPED);
        std::vector<std::string> boxes;
        // Only the box events are compared, since the other events differ by version.
        for (const std::string& event : handler.events)
            if (event.rfind("box ", 0) == 0)
                boxes.push_back(event);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(handler.Count("unit "), c.units);
        // The failed unit never produces a unit event, whatever its failure.
        EXPECT_EQ(handler.Count("unit /units/b.dll"), 0u);
        EXPECT_EQ(handler.links.size(), c.links);
        EXPECT_EQ(handler.finished, c.finished);
        if (c.units == 2)
        {
            EXPECT_EQ(handler.Count("unit /units/c.dll 50,60 [C] laid out"), 1u) << "the third record is read whole";
        }
    }
}

TEST(DocumentReader, ReadsEachVersionsUnitRecord)
{
    const std::string sixty(60, 'x');
    struct Case
    {
        const char* name;
        Version version;
        std::string storedName;
        std::vector<std::string> events;
        std::string storedMode = "fast";
    };
    // 1.0 stores no name, so the stored "ignored" is never written and the event shows empty
    // brackets and no parameters. In 1.1 a 60-byte name fits the fixed field whole, while a zero
    // ends it early. Strings appear from 1.3, and a stored "saw\0xyz" is read as "saw".
    const Case cases[] = {
        {"1.0 has no name and no parameters", kvdoc::VERSION_1_0, "ignored",
         {"add /u.dll", "attach", "unit /u.dll 7,8 []", "finish"}},
        {"1.1 name of 60 bytes is taken whole", kvdoc::VERSION_1_1, sixty,
         {"add /u.dll", "attach", "unit /u.dll 7,8 [" + sixty + "]", "params", "numeric level 4", "apply",
          "finish"}},
        {"1.1 name ends at its first zero", kvdoc::VERSION_1_1, std::string("ab\0cd", 5),
         {"add /u.dll", "attach", "unit /u.dll 7,8 [ab]", "params", "numeric level 4", "apply", "finish"}},
        {"1.2 has no string entries", kvdoc::VERSION_1_2, "Gain",
         {"add /u.dll", "attach", "unit /u.dll 7,8 [Gain] laid out", "params", "numeric level 4", "apply",
          "finish"}},
        {"1.3 has string entries", kvdoc::VERSION_1_3, "Gain",
         {"add /u.dll", "attach", "unit /u.dll 7,8 [Gain] laid out", "params", "numeric level 4",
          "string mode=fast", "apply", "finish"}},
        {"1.4 string value ends at its first zero", kvdoc::VERSION_1_4, "Gain",
         {"add /u.dll", "attach", "unit /u.dll 7,8 [Gain] laid out", "params", "numeric level 4", "string mode=saw",
          "apply", "finish"},
         std::string("saw\0xyz", 7)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeLoadHandler handler;
        handler.numericCount = 1;
        handler.stringCount = 1;
        // The numeric value is the four bytes 1, 2, 3 and 4, matching the handler's default
        // parameter size in these cases.
        const StoredUnit unit = {"/u.dll", 7, 8, c.storedName, {{"level", "\x01\x02\x03\x04"}}, {{"mode", c.storedMode}}};
        EXPECT_EQ(Load(DocumentBytes(c.version, {unit}, {}), handler), kvdoc::LOAD_COMPLETE);
        EXPECT_EQ(handler.events, c.events);
    }
}

TEST(DocumentReader, AFailedParameterInterfaceStopsEveryVersion)
{
    // The failure applies to 1.4 as well, even though 1.4 skips units that fail in other ways.
    for (Version version : {kvdoc::VERSION_1_1, kvdoc::VERSION_1_4})
    {
        SCOPED_TRACE(version);
        FakeLoadHandler handler = ThreeUnitHandler();
        // Makes the parameter interface fail for the first unit. The load stops there, after the
        // unit was already made, and the box is the last event.
        handler.parametersFail = true;
        EXPECT_EQ(Load(DocumentBytes(version, ThreeUnits(), TwoLinks(version)), handler), kvdoc::LOAD_STOPPED);
        EXPECT_EQ(handler.Count("unit "), 1u) << "the unit stays";
        EXPECT_EQ(handler.Count("box Cannot get Qel Parameter Interface"), 1u);
        EXPECT_EQ(handler.events.back(), "box Cannot get Qel Parameter Interface");
    }
}

// The engine takes a numeric parameter's own size from the buffer, no more:
// a shorter stored value is padded, a longer one is read only that far and
// the rest of it skipped, however long the file says it is; the entries
// after it are read where they are.
TEST(DocumentReader, NumericValuesAreReadToTheParametersOwnSize)
{
    // 2 MiB of value bytes, twice the 1 MiB bound checked at the end, so reading the whole stored
    // value into memory would exceed that bound.
    const std::string huge(2u << 20, '\x09');
    const StoredUnit unit = {"/u.dll", 0, 0, "", {{"short", "\x05\x06"}, {"long", std::string(8, '\x07')},
                                                  {"huge", huge}, {"after", "\x01\x02\x03\x04"}},
                             {{"mode", "fast"}}};
    FakeLoadHandler handler;
    handler.numericCount = 4;
    handler.stringCount = 1;
    handler.valueSize = 4;
    // Reserved before tracking starts, so growth of the event list does not count as the largest
    // allocation.
    handler.events.reserve(64);
    const std::string bytes = DocumentBytes(kvdoc::VERSION_1_4, {unit}, {});
    g_largest = 0;
    g_tracking = true;
    const kvdoc::LoadResult result = Load(bytes, handler);
    g_tracking = false;
    EXPECT_EQ(result, kvdoc::LOAD_COMPLETE);
    ASSERT_EQ(handler.values.size(), 4u);
    // With a parameter size of 4, the 2-byte value is padded with zeros, the 8-byte and 2 MiB
    // values give their first 4 bytes, and "after" is still read at its own place.
    EXPECT_EQ(handler.values[0], (std::vector<unsigned char>{5, 6, 0, 0}));
    EXPECT_EQ(handler.values[1], std::vector<unsigned char>(4, 7));
    EXPECT_EQ(handler.values[2], std::vector<unsigned char>(4, 9));
    EXPECT_EQ(handler.values[3], (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(handler.Count("string mode=fast"), 1u);
    // Only allocations made during the load are counted, between the two switches of g_tracking.
    EXPECT_LE(g_largest.load(), 1024u * 1024u) << "a value is not read beyond what its parameter holds";
}

// A unit kept inside the graph area takes the link ends stored on its pins
// with it: a link between two moved units moves whole, a link with one end
// on a moved unit is routed again, and an end beyond a pin's reach stays.
TEST(DocumentReader, LinkEndsOnTheStoredPinsOfAMovedUnitMoveWithIt)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // Each unit's pins, from its corner: an input and an output.
    const std::vector<kvdoc::PinPoint> pins = {{-3, 12}, {40, 12}};
    struct Case
    {
        const char* what;
        int32_t firstY, secondY;  // stored corners (x 100 and 300)
        NodeSpec from, to;        // the link's stored ends
        int32_t fromY, toY;       // where they are read to
        int32_t fromUnit, toUnit;
        bool reroute;
    };
    // Corners below y 3072 are moved up to 3072, so ends stored on their pins move by the same
    // amount: 5012 becomes 3084 and 5015 becomes 3087. An end 5 to the right of its pin stays put,
    // has no unit and forces a reroute. Units inside the area are not moved and claim no end.
    const Case cases[] = {
        {"both units below the area", 5000, 5000, {140, 5012, 1}, {297, 5012, 0}, 3084, 3084, 0, 1, false},
        {"an end within reach", 5000, 5000, {142, 5015, 1}, {297, 5012, 0}, 3087, 3084, 0, 1, false},
        {"far below", kMax - 20, kMax - 20, {140, kMax - 8, 1}, {297, kMax - 8, 0}, 3084, 3084, 0, 1, false},
        {"one unit moved", 5000, 200, {140, 5012, 1}, {297, 212, 0}, 3084, 212, 0, -1, true},
        {"an end beyond reach stays", 5000, 5000, {145, 5012, 1}, {297, 5012, 0}, 5012, 3084, -1, 1, true},
        {"units inside stay", 100, 200, {140, 112, 1}, {297, 212, 0}, 112, 212, -1, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<StoredUnit> units = {{"/a.dll", 100, c.firstY, "A", {}, {}},
                                               {"/b.dll", 300, c.secondY, "B", {}, {}}};
        // The bends sit at x 150 and x 250 on the end heights, so a link moved whole keeps its
        // bends level with its ends.
        const std::vector<NodeSpec> nodes = {c.from, {150, c.from.y, 3}, {150, c.from.y, 3},
                                             {250, c.to.y, 3}, {250, c.to.y, 3}, c.to};
        FakeLoadHandler handler;
        handler.pinOffsets = pins;
        ASSERT_EQ(Load(DocumentBytes(kvdoc::VERSION_1_4, units, {LinkBytes(kvdoc::VERSION_1_4, kAudio, nodes)}),
                       handler),
                  kvdoc::LOAD_COMPLETE);
        ASSERT_EQ(handler.links.size(), 1u);
        const kvdoc::LinkRecord& link = handler.links[0];
        EXPECT_EQ(link.slots[0].x, c.from.x);
        EXPECT_EQ(link.slots[0].y, c.fromY);
        EXPECT_EQ(link.slots[5].x, c.to.x);
        EXPECT_EQ(link.slots[5].y, c.toY);
        EXPECT_EQ(link.endUnits[0], c.fromUnit);
        EXPECT_EQ(link.endUnits[1], c.toUnit);
        EXPECT_EQ(link.reroute, c.reroute);
        if (!c.reroute && c.fromUnit >= 0)
        {
            EXPECT_EQ(link.slots[2].y, c.fromY) << "the bends move with the ends";
            EXPECT_EQ(link.slots[3].y, c.toY);
        }
        // Only corners below the area's y limit of 3072 are moved, and the handler must be asked
        // for pins exactly that many times.
        const size_t moved = (c.firstY > 3072 ? 1 : 0) + (c.secondY > 3072 ? 1 : 0);
        EXPECT_EQ(handler.pinQuestions, moved) << "only a moved unit's pins are asked";
    }
}

TEST(DocumentReader, PlacesLinkNodesByVersion)
{
    struct Case
    {
        const char* name;
        Version version;
        std::vector<NodeSpec> nodes;
        std::vector<int> slots;          // slot of each kept node, in order
        std::vector<NodeSpec> expected;  // what those slots hold
    };
    // 1.4 keeps up to six points in order; with three, the last point goes to the far-end slot 5.
    // Older versions keep only their first and last points, in slots 0 and 5, with type 3. The
    // point count itself does not matter, from two up to nine.
    const Case cases[] = {
        {"1.4 keeps six points and their types", kvdoc::VERSION_1_4, kSixNodes, {0, 1, 2, 3, 4, 5}, kSixNodes},
        {"1.4 with three points keeps its last point as the far end", kvdoc::VERSION_1_4,
         {{0, 0, 1}, {5, 5, 3}, {9, 9, 0}}, {0, 1, 5}, {{0, 0, 1}, {5, 5, 3}, {9, 9, 0}}},
        {"1.3 with four points keeps its ends only", kvdoc::VERSION_1_3, {{0, 0}, {1, 1}, {2, 2}, {160, 80}}, {0, 5},
         {{0, 0, 3}, {160, 80, 3}}},
        {"1.2 with nine points keeps its ends only", kvdoc::VERSION_1_2,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}, {0, 5}, {{1, 1, 3}, {9, 9, 3}}},
        {"1.0 with two points", kvdoc::VERSION_1_0, {{4, 4}, {8, 8}}, {0, 5}, {{4, 4, 3}, {8, 8, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeLoadHandler handler;
        const QEL_MEDIA_TYPE type = {2, 21};
        EXPECT_EQ(Load(DocumentBytes(c.version, {}, {LinkBytes(c.version, type, c.nodes)}), handler),
                  kvdoc::LOAD_COMPLETE);
        ASSERT_EQ(handler.links.size(), 1u);
        const kvdoc::LinkRecord& link = handler.links[0];
        std::vector<int> slots;
        // Collects the slots the reader filled, in order, to compare against the expected slot
        // list.
        for (int i = 0; i < kvdoc::LINK_SLOTS; ++i)
            if (link.slots[i].present)
                slots.push_back(i);
        EXPECT_EQ(slots, c.slots);
        for (size_t k = 0; k < slots.size() && k < c.expected.size(); ++k)
        {
            const kvdoc::LinkNode& node = link.slots[slots[k]];
            EXPECT_EQ(node.x, c.expected[k].x);
            EXPECT_EQ(node.y, c.expected[k].y);
            EXPECT_EQ(node.type, c.expected[k].type);
        }
        // Version 1.0 stores no media type, so the link's type stays zero. Center handles are
        // expected only for 1.4.
        const bool hasType = c.version >= kvdoc::VERSION_1_1;
        EXPECT_EQ(link.mediaType.mainType, hasType ? 2 : 0);
        EXPECT_EQ(link.mediaType.subType, hasType ? 21 : 0);
        EXPECT_EQ(link.centerHandles, c.version == kvdoc::VERSION_1_4);
    }
}

// Stored positions at the ends of the 32-bit range stay where layout and
// drawing cannot overflow: a unit's corner inside the graph area, a link's
// points within the area widened by its size; positions inside are kept.
TEST(DocumentReader, KeepsStoredPositionsNearTheGraphArea)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case
    {
        int32_t x, y;
        int32_t unitX, unitY;  // where the unit's corner goes
        int32_t linkX, linkY;  // where a link point goes
    };
    // A unit's corner is clamped to 0..4096 by 0..3072. A link point is clamped to the area
    // widened by its own size on each side, -4096..8192 by -3072..6144. So 4097,3073 puts the
    // corner at 4096,3072 but keeps the link point, and -3,-1 puts the corner at 0,0 but keeps the
    // point.
    const Case cases[] = {
        {kMax, kMin + 2, 4096, 0, 8192, -3072},
        {kMin, kMax, 0, 3072, -4096, 6144},
        {4097, 3073, 4096, 3072, 4097, 3073},
        {-3, -1, 0, 0, -3, -1},
        {4096, 3072, 4096, 3072, 4096, 3072},
        {0, 0, 0, 0, 0, 0},
        {1234, 567, 1234, 567, 1234, 567},
    };
    for (Version version : {kvdoc::VERSION_1_0, kvdoc::VERSION_1_3, kvdoc::VERSION_1_4})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(version) + ": " + std::to_string(c.x) + "," + std::to_string(c.y));
            const StoredUnit unit = {"/u.dll", c.x, c.y, "U", {}, {}};
            const std::vector<NodeSpec> nodes = {{c.x, c.y, 1}, {0, 0, 0}};
            FakeLoadHandler handler;
            ASSERT_EQ(Load(DocumentBytes(version, {unit}, {LinkBytes(version, kAudio, nodes)}), handler),
                      kvdoc::LOAD_COMPLETE);
            // The trailing space ends the position, so, for example, "0,0 " cannot also match a
            // position that starts with those digits.
            EXPECT_EQ(handler.Count("unit /u.dll " + std::to_string(c.unitX) + "," + std::to_string(c.unitY) + " "),
                      1u);
            ASSERT_EQ(handler.links.size(), 1u);
            EXPECT_EQ(handler.links[0].slots[0].x, c.linkX);
            EXPECT_EQ(handler.links[0].slots[0].y, c.linkY);
        }
    }
}

TEST(DocumentReader, LinkNodeCountsThatCannotBeBuiltStop)
{
    struct Case
    {
        Version version;
        uint32_t count;
    };
    // Seven points is more than the link's slots hold, one or none gives no two ends, and the last
    // count is far larger than the data. Each such count must stop the load.
    const Case cases[] = {{kvdoc::VERSION_1_4, 7}, {kvdoc::VERSION_1_4, 1}, {kvdoc::VERSION_1_4, 0},
                          {kvdoc::VERSION_1_3, 1}, {kvdoc::VERSION_1_0, 0}, {kvdoc::VERSION_1_3, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.version) + " with " + std::to_string(c.count) + " nodes");
        Bytes link;
        if (c.version >= kvdoc::VERSION_1_1)
            link.I32(1).I32(10);
        link.U32(c.count);
        // Eight points of 12 bytes follow, so a stop on a small count is not simply a lack of
        // data.
        for (int i = 0; i < 8; ++i)
            link.I32(i).I32(i).I32(3);
        FakeLoadHandler handler;
        // A well-formed link follows the bad one and must not be reached, so no link is delivered
        // at all.
        EXPECT_EQ(Load(DocumentBytes(c.version, {}, {link.Str(), LinkBytes(c.version, kAudio, kSixNodes)}), handler),
                  kvdoc::LOAD_STOPPED);
        EXPECT_TRUE(handler.links.empty());
        EXPECT_FALSE(handler.finished);
    }
}

// Every prefix of a good file reads as a stop; a unit added to the engine
// is either made or taken out again, and every parameter interface opened
// is given back.
TEST(DocumentReader, AFileCutAnywhereStopsCleanly)
{
    for (Version version : {kvdoc::VERSION_1_1, kvdoc::VERSION_1_3, kvdoc::VERSION_1_4})
    {
        const std::string whole = DocumentBytes(version, ThreeUnits(), TwoLinks(version));
        // Every prefix length from 0 to the whole file is read; only the full length may complete.
        for (size_t length = 0; length <= whole.size(); ++length)
        {
            SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(length));
            FakeLoadHandler handler = ThreeUnitHandler();
            const kvdoc::LoadResult result = Load(whole.substr(0, length), handler);
            const bool complete = length == whole.size();
            // A cut inside the header text that leaves a text naming no
            // version is rejected with its box; every other cut stops.
            const bool rejected = handler.Count("box Invalid KelvanorEditor file !!") > 0;
            ASSERT_EQ(result, complete ? kvdoc::LOAD_COMPLETE : rejected ? kvdoc::LOAD_REJECTED : kvdoc::LOAD_STOPPED);
            ASSERT_EQ(handler.finished, complete);
            // Each unit added to the engine ends either as a made unit or as a dropped one, so the
            // counts balance at any cut.
            ASSERT_EQ(handler.Count("add "), handler.Count("unit ") + handler.Count("drop "));
            // Each parameter interface opened is either applied or released, even when the cut
            // falls inside its entries.
            ASSERT_EQ(handler.Count("params"), handler.Count("apply") + handler.Count("release"));
            // Every value delivered has the parameter's size of 4, so a cut inside a value never
            // hands over a short value.
            for (const std::vector<unsigned char>& value : handler.values)
                ASSERT_EQ(value.size(), 4u);
        }
    }
}

TEST(DocumentReader, SizesLargerThanTheDataStopWithoutLargeAllocations)
{
    // The unit records below are built by hand for 1.4: the path, a record size of 100 that the
    // data does not hold, then the position and whatever the case adds.
    const std::string unitHead = Bytes().Text16("/u.dll").Str();
    const std::string position = Bytes().I32(1).I32(2).Str();
    struct Case
    {
        const char* name;
        std::string afterHeader;
        size_t units;  // unit objects made before the stop
    };
    // Each case ends the file right after a size or count far larger than the data. The unit count
    // shows whether the reader had already made the unit before it met that size.
    const Case cases[] = {
        {"numeric value size", Bytes().U32(1).Raw(unitHead).U32(100).Raw(position).Text16("n").Text16("p")
                                   .U32(0xFFFFFFF0u).Raw("abcd").Str(), 1},
        {"string value length", Bytes().U32(1).Raw(unitHead).U32(100).Raw(position).Text16("n").U32(0xFFFFFFFFu)
                                    .Raw("abcd").Str(), 1},
        {"u16 name length", Bytes().U32(1).Raw(unitHead).U32(100).Raw(position).U16(0xFFFF).Raw("abc").Str(), 0},
        {"record size of a skipped unit", Bytes().U32(2).Text16("/missing.dll").U32(0xFFFFFFFFu).Raw(position)
                                              .Raw(unitHead).Str(), 0},
        {"unit count", Bytes().U32(0xFFFFFFFFu).Raw(unitHead).U32(10).Raw(position).Text16("").Str(), 1},
        {"link count", Bytes().U32(0).U32(0xFFFFFFFFu).Raw(LinkBytes(kvdoc::VERSION_1_4, kAudio, kSixNodes)).Str(),
         0},
    };
    for (const Case& c : cases)
    {
        for (int sequential = 0; sequential < 2; ++sequential)
        {
            SCOPED_TRACE(std::string(c.name) + (sequential ? " (stream without length)" : ""));
            const std::string bytes = Bytes().Header("KelvanorEditor1.4").Raw(c.afterHeader).Str();
            FakeLoadHandler handler;
            handler.numericCount = 0;
            handler.stringCount = 0;
            // Only the case that reaches an entry sets that entry's count to 1, so the reader
            // expects exactly the entry the bytes lay out.
            if (std::string(c.name) == "numeric value size")
                handler.numericCount = 1;
            if (std::string(c.name) == "string value length")
                handler.stringCount = 1;
            // Only the skipped-unit case names /missing.dll. There, the reader must step over a
            // record of 0xFFFFFFFF bytes, which the file cannot hold.
            handler.missing.insert("/missing.dll");
            handler.events.reserve(64);

            g_largest = 0;
            g_tracking = true;
            kvdoc::LoadResult result;
            if (sequential)
            {
                SequentialStream in(bytes);
                result = kvdoc::ReadDocument(in, handler);
            }
            else
            {
                wxMemoryInputStream in(bytes.data(), bytes.size());
                result = kvdoc::ReadDocument(in, handler);
            }
            g_tracking = false;

            EXPECT_EQ(result, kvdoc::LOAD_STOPPED);
            EXPECT_EQ(handler.Count("unit "), c.units);
            EXPECT_EQ(handler.Count("numeric "), 0u);
            EXPECT_EQ(handler.Count("string "), 0u);
            // 128 KiB is far below every size the cases claim, so reading in bounded chunks passes
            // and allocating the stated size fails.
            EXPECT_LE(g_largest.load(), 128u * 1024u) << "no allocation beyond a read chunk";
        }
    }
}

// The boxes of one load: the first of each kind is shown as it comes, the
// rest are counted by kind, and one box tells the counts at the end, kinds
// in the order they were first shown. Questions are not held back.
TEST(LoadPrompts, ShowEachKindOnceAndCountTheRest)
{
    class Shown : public IDocumentPrompts
    {
    public:
        void ShowError(const wxString& text) override { boxes.push_back(text.utf8_string()); }
        int ChooseMediaType(const wxArrayString&) override { return 1; }
        bool AskYesNo(const wxString& text) override
        {
            boxes.push_back("? " + text.utf8_string());
            return true;
        }
        std::vector<std::string> boxes;
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> texts;
        std::vector<std::string> shown;  // the summary last, if any
    };
    // A message kind is the text before the path, so "Cannot open" with any path is one kind and a
    // repeated path still counts again. In the mixed case, four firsts are shown, and the summary
    // lists 2, 2 and 1 more in first-shown order. The pin-count text occurred once, so it gets no
    // line.
    const Case cases[] = {
        {"nothing held back", {"Cannot open: /a.dll", "Invalid Qel: /b.dll"},
         {"Cannot open: /a.dll", "Invalid Qel: /b.dll"}},
        {"one more of a kind", {"Cannot open: /a.dll", "Cannot open: /b.dll"},
         {"Cannot open: /a.dll", "1 more unit could not be opened."}},
        {"kinds mixed",
         {"KVR_GetQelFrame failed !!", "Cannot open: /a.dll", "Invalid Qel: /b.dll", "Cannot open: /c.dll",
          "KVR_GetQelFrame failed !!", "KVR_GetQelFrame failed !!", "Invalid Qel: /d.dll", "Cannot open: /a.dll",
          "KVR_GetQelPinCount failed !!"},
         {"KVR_GetQelFrame failed !!", "Cannot open: /a.dll", "Invalid Qel: /b.dll", "KVR_GetQelPinCount failed !!",
          "2 more times: KVR_GetQelFrame failed !!\n2 more units could not be opened.\n"
          "1 more unit was refused by the engine."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Shown shown;
        // LoadPrompts keeps a reference to shown, which is declared first and so outlives it.
        LoadPrompts prompts(shown);
        for (const std::string& text : c.texts)
            prompts.ShowError(wxString::FromUTF8(text));
        // Questions and choices go straight to the wrapped prompts, answered by Shown, and are
        // neither held back nor counted.
        EXPECT_TRUE(prompts.AskYesNo("Go on?"));
        EXPECT_EQ(prompts.ChooseMediaType(wxArrayString()), 1);
        // The summary is shown only when something was held back; the first case adds no box.
        prompts.ShowSummary();
        std::vector<std::string> boxes = shown.boxes;
        // The question is removed before comparing, and it is checked separately to have been
        // shown exactly once.
        boxes.erase(std::remove(boxes.begin(), boxes.end(), "? Go on?"), boxes.end());
        EXPECT_EQ(boxes, c.shown);
        EXPECT_EQ(std::count(shown.boxes.begin(), shown.boxes.end(), "? Go on?"), 1);
    }
}

}  // namespace
