// The document file format (extension kvn): a little-endian binary file of
// a 260-byte header, the unit records and the link records. Versions 1.0 to
// 1.4 are read, 1.4 is written.
//
// The reader and the writer are plain code over wx byte streams; they know
// nothing of windows or of the engine. The reader cannot parse the bytes
// alone (the number of parameter entries of a unit is not stored: it is
// what the unit's parameter interface reports), so it asks a LoadHandler,
// which the document implements with the engine, for each unit. The rules
// for skipping or stopping, and every box text of a load, live here.
#ifndef KELVANOR_GRAPH_DOCUMENTFORMAT_H
#define KELVANOR_GRAPH_DOCUMENTFORMAT_H

#include "../engine/kvr.h"

#include <cstdint>
#include <string>
#include <vector>

class wxInputStream;
class wxOutputStream;

namespace kvdoc
{

enum Version
{
    VERSION_UNKNOWN = 0,
    VERSION_1_0 = 10,
    VERSION_1_1 = 11,
    VERSION_1_2 = 12,
    VERSION_1_3 = 13,
    VERSION_1_4 = 14
};

enum
{
    HEADER_SIZE = 260,
    FIXED_PATH_SIZE = 260,   // char[260] paths of 1.0 and 1.1
    FIXED_NAME_SIZE = 60,    // char[60] names of 1.1
    MAX_U16_STRING = 65535,  // the longest text a u16 string holds
    LINK_SLOTS = 6           // a link has six nodes
};

// The version a header names (its text up to the first zero byte).
Version IdentifyHeader(const unsigned char (&header)[HEADER_SIZE]);

// ---- writing

struct NumericEntry
{
    std::string name;
    std::vector<unsigned char> value;
};

struct StringEntry
{
    std::string name;
    std::string value;
};

// What a unit record holds, gathered before anything of it is written (its
// size comes first).
struct UnitRecord
{
    std::string path;
    int32_t x = 0;
    int32_t y = 0;
    std::string name;
    std::vector<NumericEntry> numeric;
    std::vector<StringEntry> strings;
};

void WriteHeader(wxOutputStream& out);
void WriteU32(wxOutputStream& out, uint32_t value);
void WriteI32(wxOutputStream& out, int32_t value);
// A u16 length and that many bytes; a longer text is cut at 65 535 bytes,
// so that the length and the bytes written always agree.
void WriteU16String(wxOutputStream& out, const std::string& text);
// The bytes of the record that follow its size field.
uint32_t RecordSize(const UnitRecord& record);
// Path, size, position, name and parameter entries of one unit.
void WriteUnitRecord(wxOutputStream& out, const UnitRecord& record);
// Media type and node count of a link; its nodes follow (x, y, type each).
void WriteLinkHead(wxOutputStream& out, const QEL_MEDIA_TYPE& mediaType, uint32_t nodeCount);

// ---- reading

struct LinkNode
{
    bool present = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t type = 3;
};

struct LinkRecord
{
    QEL_MEDIA_TYPE mediaType = {0, 0};
    LinkNode slots[LINK_SLOTS];
    bool centerHandles = false;  // a 1.4 link: its handles are centred
    // The ends (first, last) that lay on a pin of a unit the reader moved
    // into the graph area, and moved with it: the unit, counted from 0 in
    // the order CreateUnit made them; -1 for an end that did not move.
    int32_t endUnits[2] = {-1, -1};
    // Its ends moved apart (one alone, or each by another distance): the
    // stored bends no longer fit and the link is routed again.
    bool reroute = false;
};

struct PinPoint
{
    int32_t x = 0;
    int32_t y = 0;
};

// What the reader needs of the document, unit by unit. Every call about a
// unit concerns the one last passed to AddUnit.
class LoadHandler
{
public:
    virtual ~LoadHandler() {}

    // A modal error box with the text (bytes as the file holds them).
    virtual void ShowError(const std::string& text) = 0;
    virtual bool UnitFileExists(const std::string& path) = 0;
    // Adds the unit module to the engine; false when the engine refuses.
    virtual bool AddUnit(const std::string& path) = 0;
    // Attaches the unit's observer; false after the host has removed the
    // unit from the engine and reported the failure itself.
    virtual bool AttachObserver() = 0;
    // Takes an added unit out of the engine again (its record ended before
    // the unit object could be made).
    virtual void DropUnit() = 0;
    // Makes the unit object at its body corner and puts it in the document;
    // `layout`: lay it out at once (1.2 and later).
    virtual void CreateUnit(int32_t x, int32_t y, const std::string& name, bool layout) = 0;
    // Obtains the unit's parameter interface and its two counts; false
    // when the engine refuses.
    virtual bool OpenParameters(uint16_t& numericCount, uint16_t& stringCount) = 0;
    // The byte size of the value of the numeric parameter with this name
    // (the one at `index` when no parameter has the name).
    virtual uint32_t NumericValueSize(uint16_t index, const std::string& name) = 0;
    virtual void SetNumericParameter(const std::string& name, const std::vector<unsigned char>& value) = 0;
    virtual void SetStringParameter(const std::string& name, const std::string& value) = 0;
    // Gives the interface back; `apply` after the unit's last entry.
    virtual void CloseParameters(bool apply) = 0;
    // Where the unit's pins stand, laid out as it is drawn at the corner it
    // was given; asked only of a unit the reader moved, once its record is
    // read.
    virtual std::vector<PinPoint> UnitPinPoints() = 0;
    virtual void AddLink(const LinkRecord& link) = 0;
    // The whole file was read: links are to be connected at the next paint.
    virtual void Finish() = 0;
};

enum LoadResult
{
    LOAD_COMPLETE,  // every record was read
    LOAD_PARTIAL,   // every record was read, but units were skipped
    LOAD_STOPPED,   // a failure, the end of the data or a size larger than
                    // the data stopped the load
    LOAD_REJECTED   // the header names no known version: not a document
};

// Reads a document of any version. Reads go through wxInputStream::Read,
// skips through SeekI from the current position; the stream's length and
// position are asked once, at the start. A size from the file is never
// trusted: a size or skip larger than the bytes that remain is a stop, a
// numeric value is kept only as far as its parameter holds it (the rest is
// skipped), a short read is a stop, and a link record with a node count that
// cannot be built (fewer than two, or more than six in 1.4) is a stop.
// Positions are kept near the graph area: a unit's corner inside it, a
// link's points within the area widened by its size on every side; a link
// end that lay on a pin of a unit that was moved into the area moves with
// that unit. Memory running out (std::bad_alloc) is left to the caller.
LoadResult ReadDocument(wxInputStream& in, LoadHandler& handler);

}  // namespace kvdoc

#endif
