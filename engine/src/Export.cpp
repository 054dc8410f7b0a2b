// KVR_SaveKelvanor: the graph as a small XML file. The graph is copied under
// the lock; the file is written without it, into a temporary file beside the
// target that is flushed, synced and then renamed over it, so a failed write
// leaves the old file as it was.
#include "Engine.h"
#include "ParamText.h"
#include "XmlText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace kvr
{

// Copy of the graph taken under the engine lock, so that formatting and file I/O can run without
// it; units and connections refer to each other by handle and pin index, not by pointer.
struct GraphSnapshot
{
    struct PinRecord
    {
        std::string name;
        int32_t direction;
        std::vector<QEL_MEDIA_TYPE> media;
    };
    struct UnitRecord
    {
        QEL_HANDLE handle;
        std::string path;
        QEL_INFO info;
        int32_t state;
        std::vector<NumericValue> numbers;
        std::vector<StringValue> strings;
        std::vector<PinRecord> pins;
    };
    // A connection as output unit and pin index to input unit and pin index, with its media type;
    // the indices are positions in the units' pins lists, the same as the pin index attribute
    // written to the XML.
    struct ConnectionRecord
    {
        QEL_HANDLE outputUnit;
        size_t outputPin;
        QEL_HANDLE inputUnit;
        size_t inputPin;
        QEL_MEDIA_TYPE type;
    };
    std::vector<UnitRecord> units;
    std::vector<ConnectionRecord> connections;
};

// Holds m_mutex for the whole walk, so no pin or connection can change partway through the copy;
// each unit's pins are copied in order, and each connection is recorded when its output pin is
// reached.
GraphSnapshot Engine::Snapshot()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    GraphSnapshot graph;
    for (auto& entry : m_units)
    {
        const Unit& unit = *entry.second;
        GraphSnapshot::UnitRecord record{unit.handle, unit.path, unit.info, unit.state, unit.numbers,
                                         unit.strings, {}};
        for (size_t i = 0; i < unit.pins.size(); ++i)
        {
            const PinImpl* pin = unit.pins[i];
            record.pins.push_back({pin->m_name, pin->m_direction, pin->m_media});
            // Each connection once, from its output side.
            if (pin->m_connection && pin->m_connection->output == pin)
            {
                const PinImpl* input = pin->m_connection->input;
                // If the input side cannot be resolved to a unit and a pin index, the connection
                // is left out rather than written with an unknown index.
                Unit* inputUnit = FindLocked(input->m_unit);
                int inputIndex = inputUnit ? PinIndexLocked(inputUnit, input) : -1;
                if (inputIndex >= 0)
                    graph.connections.push_back({unit.handle, i, input->m_unit, static_cast<size_t>(inputIndex),
                                                 pin->m_connection->type});
            }
        }
        graph.units.push_back(std::move(record));
    }
    return graph;
}

namespace
{

// Builds the whole document in memory: one unit element per unit with its params, strings and
// pins, then every connection after all the units. Text attributes go through XmlEscape; numbers
// are written as they are.
std::string GraphXml(const GraphSnapshot& graph)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml << "<kelvanor version=\"" << kVersion[0] << '.' << kVersion[1] << '.' << kVersion[2] << '.'
        << kVersion[3] << "\">\n";
    for (const GraphSnapshot::UnitRecord& unit : graph.units)
    {
        xml << "  <unit id=\"" << unit.handle << "\" name=\"" << XmlEscape(unit.info.name) << "\" module=\""
            << XmlEscape(unit.path) << "\" version=\"" << XmlEscape(unit.info.version) << "\" type=\""
            << unit.info.type << "\" scope=\"" << unit.info.scope << "\" state=\"" << unit.state << "\">\n";
        for (const NumericValue& value : unit.numbers)
            xml << "    <param name=\"" << XmlEscape(value.info.name) << "\" unit=\""
                << XmlEscape(value.info.unit) << "\" type=\"" << value.info.type << "\" count=\""
                << value.info.count << "\">" << FormatValue(value.info.type, value.bytes) << "</param>\n";
        for (const StringValue& value : unit.strings)
            xml << "    <string name=\"" << XmlEscape(value.name) << "\">" << XmlEscape(value.value)
                << "</string>\n";
        for (size_t i = 0; i < unit.pins.size(); ++i)
        {
            const GraphSnapshot::PinRecord& pin = unit.pins[i];
            xml << "    <pin index=\"" << i << "\" name=\"" << XmlEscape(pin.name) << "\" direction=\""
                << pin.direction << "\"";
            // A pin with no media types is written as a self-closing element; any other pin holds
            // one media child per type.
            if (pin.media.empty())
            {
                xml << "/>\n";
                continue;
            }
            xml << ">\n";
            for (const QEL_MEDIA_TYPE& media : pin.media)
                xml << "      <media main=\"" << media.mainType << "\" sub=\"" << media.subType << "\"/>\n";
            xml << "    </pin>\n";
        }
        xml << "  </unit>\n";
    }
    for (const GraphSnapshot::ConnectionRecord& connection : graph.connections)
        xml << "  <connection from-unit=\"" << connection.outputUnit << "\" from-pin=\"" << connection.outputPin
            << "\" to-unit=\"" << connection.inputUnit << "\" to-pin=\"" << connection.inputPin
            << "\" main=\"" << connection.type.mainType << "\" sub=\"" << connection.type.subType << "\"/>\n";
    xml << "</kelvanor>\n";
    return xml.str();
}

// Loops because write may take only part of the buffer; an interrupted call (EINTR) is retried,
// while any other error or a zero-byte write returns false with the file partly written.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Creates a new file beside `path` (mode 0666 less the umask, as the target
// would get); returns its descriptor and name, or -1.
int CreateTemporary(const std::string& path, std::string* name)
{
    // Shared by every call, so two saves in one process, even to the same path, try different
    // names; the pid keeps processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        *name = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        // O_EXCL makes open fail instead of reusing an existing file. Only that case (EEXIST)
        // moves on to the next name; any other failure returns open's -1 at once.
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteFileReplacing(const std::string& path, const std::string& text)
{
    std::string temporary;
    int fd = CreateTemporary(path, &temporary);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    // close is evaluated first, so the descriptor is closed even when writing or syncing has
    // already failed.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure, including a failed rename, the temporary file is removed, so none is left
    // beside the target.
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

}  // namespace

KVR_STATUS Engine::Save(const std::string& path)
{
    // An empty path fails before any snapshot is taken.
    if (path.empty())
        return KVR_E_IO;
    return WriteFileReplacing(path, GraphXml(Snapshot())) ? KVR_OK : KVR_E_IO;
}

}  // namespace kvr
