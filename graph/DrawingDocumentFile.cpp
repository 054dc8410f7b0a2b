// The document's file: what the writer asks of the engine and the units,
// the reader's handler that builds units and links, and the framework's
// open and save over wx streams.
#include "DrawingDocument.h"

#include "CNode.h"
#include "CNodeManager.h"
#include "CQel.h"
#include "CQelLine.h"
#include "DocumentFormat.h"
#include "IDocumentHost.h"
#include "IDocumentPrompts.h"
#include "LoadPrompts.h"
#include "MessageText.h"
#include "ParamTypes.h"
#include "StringConv.h"

#include "AtomicFile.h"
#include "ByteOutputStream.h"

#include <fcntl.h>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>
#include <wx/wfstream.h>

namespace
{

const size_t kOpenBufferSize = 64 * 1024;

// Byte size of a numeric parameter's value: its element count times the
// element size of its type (0 for a type the table does not know).
uint32_t ValueSize(const QEL_PARAM_INFO& info)
{
    const uint64_t size = static_cast<uint64_t>(info.count) * g_paramTypeSizes[info.type];
    return size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
}

// Reads a unit's record from the engine; false when the unit has no
// parameter interface (it is then left out of the file).
bool GatherUnitRecord(KVR_HANDLE engine, CQel& unit, kvdoc::UnitRecord& record)
{
    IQelParam* param = nullptr;
    if (KVR_QueryQelParamInterface(engine, unit.GetUnit(), &param) < 0 || param == nullptr)
        return false;
    record.path = unit.GetPath();
    record.name = unit.GetName();
    record.x = unit.GetBodyPosition().x;
    record.y = unit.GetBodyPosition().y;

    uint16_t numericCount = 0;
    param->GetParamCount(&numericCount);
    for (uint16_t index = 0; index < numericCount; ++index)
    {
        QEL_PARAM_INFO info{};
        param->GetParamInfo(index, &info);
        kvdoc::NumericEntry entry;
        entry.name = info.name;
        entry.value.assign(ValueSize(info), 0);
        param->GetParam(info.name, entry.value.data(), static_cast<uint32_t>(entry.value.size()));
        record.numeric.push_back(entry);
    }

    uint16_t stringCount = 0;
    param->GetStringParamCount(&stringCount);
    for (uint16_t index = 0; index < stringCount; ++index)
    {
        QEL_STRING_PARAM_INFO info{};
        param->GetStringParamInfo(index, &info);
        kvdoc::StringEntry entry;
        entry.name = info.name;
        param->GetStringParam(info.name, &entry.value);
        record.strings.push_back(entry);
    }
    param->Release();
    return true;
}

// Whether two paths name one file (the same file through another spelling
// or a link included).
bool IsSameFile(const wxString& first, const wxString& second)
{
    struct stat a, b;
    if (stat(first.fn_str(), &a) == 0 && stat(second.fn_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return wxFileName(first).SameAs(wxFileName(second));
}

wxString PartlyLoadedText(const wxString& file)
{
    return "Not loaded completely: " + file;
}

bool ConfirmReplacingPartlyLoadedFile(IDocumentPrompts& prompts, const wxString& file)
{
    return prompts.AskYesNo(PartlyLoadedText(file) + "\nReplace it with only what was loaded?");
}

// Opens a regular file for reading, or gives null. A named pipe, a device or
// a folder is never opened as a document: opening or reading a pipe would
// block the GUI thread until a writer comes. So the path is checked first,
// opened without blocking, and the open descriptor checked again (the path
// may have changed in between) before it is made blocking for the reader.
std::unique_ptr<wxFileInputStream> OpenRegularFile(const wxString& file)
{
    const wxCharBuffer name = file.fn_str();
    struct stat info;
    if (name.data() == nullptr || stat(name, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<wxFileInputStream> stream(new wxFileInputStream(fd));
    if (!stream->IsOk())
        return nullptr;
    return stream;
}

// While it lives, the document answers through `prompts`; afterwards
// through its own again, however the load ends.
class PromptsDuringLoad
{
public:
    PromptsDuringLoad(IDocumentPrompts*& current, IDocumentPrompts* prompts) : m_current(current), m_own(current)
    {
        m_current = prompts;
    }
    ~PromptsDuringLoad() { m_current = m_own; }
    PromptsDuringLoad(const PromptsDuringLoad&) = delete;
    PromptsDuringLoad& operator=(const PromptsDuringLoad&) = delete;

private:
    IDocumentPrompts*& m_current;
    IDocumentPrompts* m_own;
};

// Builds the document from what the reader finds, with the engine, the
// units and the host's observer.
class DocumentLoader : public kvdoc::LoadHandler
{
public:
    DocumentLoader(DrawingDocument& doc, IDocumentHost* host)
        : m_doc(doc), m_engine(doc.GetEngine()), m_host(host), m_unit(0), m_observer(0), m_param(nullptr),
          m_unitPending(false), m_looseEnds(0)
    {
    }

    // A load given up midway (memory ran out): what the reader holds open
    // is given back, and a unit added but not yet made leaves the engine.
    void Abandon()
    {
        if (m_param != nullptr)
            m_param->Release();
        m_param = nullptr;
        if (m_unitPending)
            DropUnit();
    }

    // Link ends that lay on a pin of a moved unit and could not be attached
    // to that unit where it stands now.
    size_t LooseEnds() const { return m_looseEnds; }

    void ShowError(const std::string& text) override { m_doc.ShowError(WxFromStd(text)); }

    // A document names the same few unit files again and again: each is
    // looked for once a load.
    bool UnitFileExists(const std::string& path) override
    {
        auto known = m_unitFiles.find(path);
        if (known != m_unitFiles.end())
            return known->second;
        struct stat info;
        const bool exists = !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        m_unitFiles.emplace(path, exists);
        return exists;
    }

    bool AddUnit(const std::string& path) override
    {
        m_path = path;
        m_unit = 0;
        m_observer = 0;
        return KVR_AddQel(m_engine, path, &m_unit) >= 0;
    }

    bool AttachObserver() override
    {
        if (m_host == nullptr)
        {
            m_unitPending = true;
            return true;
        }
        m_observer = m_host->AttachQelObserver(m_engine, m_unit);
        m_unitPending = m_observer != 0;
        return m_observer != 0;
    }

    void DropUnit() override
    {
        m_unitPending = false;
        if (m_observer != 0)
            KVR_DetachQelObserver(m_engine, m_observer);
        KVR_RemoveQel(m_engine, m_unit);
    }

    void CreateUnit(int32_t x, int32_t y, const std::string& name, bool layout) override
    {
        KvLock lock(m_doc.GetLock());
        std::unique_ptr<CQel> unit(new CQel(m_engine, m_unit, m_observer, m_path, x, y, name));
        if (layout)
            unit->ComputeLayout();
        m_made.push_back(m_unit);
        m_doc.InsertUnit(unit.release());
        m_unitPending = false;
    }

    std::vector<kvdoc::PinPoint> UnitPinPoints() override
    {
        std::vector<kvdoc::PinPoint> points;
        KvLock lock(m_doc.GetLock());
        CQel* unit = m_doc.FindUnit(m_unit);
        if (unit == nullptr)
            return points;
        // Laid out as its first drawing lays it out, which measures text:
        // without the toolkit only the layout without measuring is there.
        if (wxTheApp != nullptr && wxTheApp->IsGUI())
            unit->UpdateLayout();
        else if (!unit->IsLayoutValid())
            unit->ComputeLayout();
        for (CNode* node : unit->GetPinNodes())
            points.push_back(kvdoc::PinPoint{node->GetPosition().x, node->GetPosition().y});
        return points;
    }

    bool OpenParameters(uint16_t& numericCount, uint16_t& stringCount) override
    {
        m_param = nullptr;
        if (KVR_QueryQelParamInterface(m_engine, m_unit, &m_param) < 0 || m_param == nullptr)
            return false;
        numericCount = 0;
        stringCount = 0;
        m_param->GetParamCount(&numericCount);
        m_param->GetStringParamCount(&stringCount);
        return true;
    }

    uint32_t NumericValueSize(uint16_t index, const std::string& name) override
    {
        uint16_t count = 0;
        m_param->GetParamCount(&count);
        QEL_PARAM_INFO info{};
        for (uint16_t i = 0; i < count; ++i)
            if (m_param->GetParamInfo(i, &info) >= 0 && info.name == name)
                return ValueSize(info);
        return m_param->GetParamInfo(index, &info) >= 0 ? ValueSize(info) : 0;
    }

    void SetNumericParameter(const std::string& name, const std::vector<unsigned char>& value) override
    {
        m_param->SetParam(name, value.data(), static_cast<uint32_t>(value.size()));
    }

    void SetStringParameter(const std::string& name, const std::string& value) override
    {
        m_param->SetStringParam(name, value);
    }

    void CloseParameters(bool apply) override
    {
        m_param->Release();
        m_param = nullptr;
        if (!apply || KVR_UpdateQelParam(m_engine, m_unit, "", _QEL_PARAMETER(1)) < 0)
            return;
        // The stored parameters may change the unit's pins and picture, and
        // with them its layout. The links read next are connected after
        // the first paint, which may come before the engine's notices of
        // these changes: the unit is shown as its parameters make it now.
        KvLock lock(m_doc.GetLock());
        if (CQel* unit = m_doc.FindUnit(m_unit))
        {
            unit->UpdatePins();
            unit->UpdateFrameBitmap();
        }
    }

    void AddLink(const kvdoc::LinkRecord& record) override
    {
        KvLock lock(m_doc.GetLock());
        CNode* nodes[kvdoc::LINK_SLOTS] = {};
        for (int i = 0; i < kvdoc::LINK_SLOTS; ++i)
        {
            const kvdoc::LinkNode& slot = record.slots[i];
            if (slot.present)
                nodes[i] = new CNode(wxPoint(slot.x, slot.y), slot.type, nullptr, "");
        }
        CQelLine* link = new CQelLine(nodes, kvdoc::LINK_SLOTS, m_engine);
        if (record.reroute)
            link->Route();
        else if (record.centerHandles)
            link->CenterHandles(nullptr);
        m_doc.AppendLink(link);
        link->SetMediaType(record.mediaType);
        for (int end = 0; end < 2; ++end)
        {
            const int32_t unit = record.endUnits[end];
            if (unit >= 0 && static_cast<size_t>(unit) < m_made.size())
                m_movedEnds.push_back(MovedEnd{end == 0 ? link->GetNodes().front() : link->GetNodes().back(),
                                               m_made[static_cast<size_t>(unit)]});
        }
    }

    void Finish() override
    {
        AttachMovedEnds();
        if (m_host == nullptr)
            return;
        m_host->MarkConnectLinksPending();
        m_host->RequestRepaint();
    }

private:
    // A link end that moved with its unit, and that unit.
    struct MovedEnd
    {
        CNode* end;
        QEL_HANDLE unit;
    };

    // The ends that moved with their units are attached now, before the
    // first paint attaches the rest: each must reach a pin of its own unit.
    // Units moved onto one another can leave an end without one; the load
    // then did not bring back every connection of the file.
    void AttachMovedEnds()
    {
        KvLock lock(m_doc.GetLock());
        CNodeManager* registry = CNodeManager::Instance();
        for (const MovedEnd& moved : m_movedEnds)
        {
            CNode* pin = registry->Relink(moved.end) ? registry->GetConnectedNode(moved.end) : nullptr;
            if (pin == nullptr || pin->GetUnit() == nullptr || pin->GetUnit()->GetUnit() != moved.unit)
                ++m_looseEnds;
        }
    }

    DrawingDocument& m_doc;
    KVR_HANDLE m_engine;
    IDocumentHost* m_host;
    std::string m_path;
    std::unordered_map<std::string, bool> m_unitFiles;
    QEL_HANDLE m_unit;
    int32_t m_observer;
    IQelParam* m_param;
    bool m_unitPending;  // added to the engine, its object not made yet
    std::vector<QEL_HANDLE> m_made;  // the units made, in order
    std::vector<MovedEnd> m_movedEnds;
    size_t m_looseEnds;
};

}  // namespace

wxOutputStream& DrawingDocument::SaveObject(wxOutputStream& stream)
{
    // The links' ends lead to pin nodes through the registry, which a pin
    // re-read changes under this lock.
    KvLock lock(m_lock);
    std::vector<kvdoc::UnitRecord> records;
    for (const UnitMap::value_type& entry : m_units)
    {
        kvdoc::UnitRecord record;
        if (entry.second != nullptr && GatherUnitRecord(m_engine, *entry.second, record))
            records.push_back(record);
    }

    kvdoc::WriteHeader(stream);
    kvdoc::WriteU32(stream, static_cast<uint32_t>(records.size()));
    for (const kvdoc::UnitRecord& record : records)
        kvdoc::WriteUnitRecord(stream, record);

    kvdoc::WriteU32(stream, static_cast<uint32_t>(m_links.size()));
    for (CQelLine* link : m_links)
    {
        QEL_MEDIA_TYPE mediaType = {0, 0};
        IQelPin* first = link->GetFirstPin();
        IQelPin* last = link->GetLastPin();
        if (first != nullptr && last != nullptr)
            first->GetConnectionMediaType(&mediaType);
        kvdoc::WriteLinkHead(stream, mediaType, static_cast<uint32_t>(link->GetNodes().size()));
        link->WriteNodes(stream);
    }
    return stream;
}

wxInputStream& DrawingDocument::LoadObject(wxInputStream& stream)
{
    // Every error box of the load, the units' own included, passes here.
    LoadPrompts prompts(*m_prompts);
    {
        PromptsDuringLoad during(m_prompts, &prompts);
        DocumentLoader loader(*this, dynamic_cast<IDocumentHost*>(GetFirstView()));
        try
        {
            m_lastLoad = kvdoc::ReadDocument(stream, loader);
            if (m_lastLoad == kvdoc::LOAD_COMPLETE && loader.LooseEnds() > 0)
                m_lastLoad = kvdoc::LOAD_PARTIAL;
        }
        catch (const std::bad_alloc&)
        {
            loader.Abandon();
            m_lastLoad = LOAD_OUT_OF_MEMORY;
        }
    }
    prompts.ShowSummary();
    return stream;
}

#if wxUSE_STD_IOSTREAM
std::ostream& DrawingDocument::SaveObject(std::ostream& stream)
{
    ByteOutputStream buffer;
    SaveObject(static_cast<wxOutputStream&>(buffer));
    stream.write(buffer.Bytes().data(), static_cast<std::streamsize>(buffer.Bytes().size()));
    return stream;
}

std::istream& DrawingDocument::LoadObject(std::istream& stream)
{
    std::string bytes;
    try
    {
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    catch (const std::bad_alloc&)
    {
        m_lastLoad = LOAD_OUT_OF_MEMORY;
        stream.setstate(std::ios::failbit);
        return stream;
    }
    wxMemoryInputStream buffer(bytes.data(), bytes.size());
    LoadObject(static_cast<wxInputStream&>(buffer));
    if (m_lastLoad == LOAD_OUT_OF_MEMORY)
        stream.setstate(std::ios::failbit);
    return stream;
}
#endif

bool DrawingDocument::DoSaveDocument(const wxString& file)
{
    const bool overPartlyLoaded = !m_partlyLoadedFile.empty() && IsSameFile(file, m_partlyLoadedFile);
    if (overPartlyLoaded && !ConfirmReplacingPartlyLoadedFile(*m_prompts, file))
        return false;
    // Written in memory first, then put in place as a whole: a failed write
    // leaves the previous file as it was.
    ByteOutputStream buffer;
    SaveObject(static_cast<wxOutputStream&>(buffer));
    kvfile::ReplaceResult result;
    if (buffer.IsOk())
        result = kvfile::ReplaceFile(std::string(file.fn_str()), buffer.Bytes());
    const bool saved = result.Replaced();
    if (!saved)
        wxLogError("%s", wxString::Format(_("Failed to save document to the file \"%s\"."), DisplayableText(file)) +
                             (result.error != 0 ? "\n" + SystemErrorText(result.error) : wxString()));
    else if (result.outcome == kvfile::REPLACE_NOT_FLUSHED)
        wxLogWarning("%s", SavedNotFlushedText(file, result.error));
    if (saved && overPartlyLoaded)
        m_partlyLoadedFile.clear();
    return saved;
}

bool DrawingDocument::DoOpenDocument(const wxString& file)
{
    std::unique_ptr<wxFileInputStream> store;
    {
        // One message for a file that cannot be opened: this one.
        wxLogNull quiet;
        store = OpenRegularFile(file);
    }
    if (!store)
    {
        wxLogError(_("File \"%s\" could not be opened for reading."), file);
        return false;
    }
    {
        // A read error is reported once, below, not by the file layer too.
        wxLogNull quiet;
        // The reader asks for a few bytes at a time: through a buffer, not
        // a call into the system each.
        wxBufferedInputStream buffered(*store, kOpenBufferSize);
        LoadObject(buffered);
    }
    // A file of another kind does not open: opened, a later save would
    // overwrite it with an empty graph. Its box has been shown.
    if (m_lastLoad == kvdoc::LOAD_REJECTED)
        return false;
    // A load that stopped, or a file that ended early, still opens; a
    // stream that failed does not, nor a load that ran out of memory.
    const wxStreamError error = store->GetLastError();
    if (m_lastLoad == LOAD_OUT_OF_MEMORY || (error != wxSTREAM_NO_ERROR && error != wxSTREAM_EOF))
    {
        wxLogError(_("Failed to read document from the file \"%s\"."), file);
        return false;
    }
    // What was read stays open, but the file holds more (records that were
    // not read, units left out, links that no longer meet their pins): said
    // once, and the first save over the file asks.
    if (m_lastLoad == kvdoc::LOAD_STOPPED || m_lastLoad == kvdoc::LOAD_PARTIAL)
    {
        m_partlyLoadedFile = file;
        ShowError(PartlyLoadedText(file) + "\nSaving it writes only what was loaded.");
    }
    return true;
}
