// The document's file: what the writer asks of the engine and the units,
// the reader's handler that builds units and links, and the framework's
// open and save over wx streams.
#include "DrawingDocument.h"

#include "CNode.h"
#include "CQel.h"
#include "CQelLine.h"
#include "DocumentFormat.h"
#include "IDocumentHost.h"
#include "IDocumentPrompts.h"
#include "ParamTypes.h"
#include "StringConv.h"

#include "AtomicFile.h"
#include "ByteOutputStream.h"

#include <iterator>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>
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

// Builds the document from what the reader finds, with the engine, the
// units and the host's observer.
class DocumentLoader : public kvdoc::LoadHandler
{
public:
    DocumentLoader(DrawingDocument& doc, IDocumentHost* host)
        : m_doc(doc), m_engine(doc.GetEngine()), m_host(host), m_unit(0), m_observer(0), m_param(nullptr)
    {
    }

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
            return true;
        m_observer = m_host->AttachQelObserver(m_engine, m_unit);
        return m_observer != 0;
    }

    void DropUnit() override
    {
        if (m_observer != 0)
            KVR_DetachQelObserver(m_engine, m_observer);
        KVR_RemoveQel(m_engine, m_unit);
    }

    void CreateUnit(int32_t x, int32_t y, const std::string& name, bool layout) override
    {
        KvLock lock(m_doc.GetLock());
        CQel* unit = new CQel(m_engine, m_unit, m_observer, m_path, x, y, name);
        if (layout)
            unit->ComputeLayout();
        m_doc.InsertUnit(unit);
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
        if (record.centerHandles)
            link->CenterHandles(nullptr);
        m_doc.AppendLink(link);
        link->SetMediaType(record.mediaType);
    }

    void Finish() override
    {
        if (m_host == nullptr)
            return;
        m_host->MarkConnectLinksPending();
        m_host->RequestRepaint();
    }

private:
    DrawingDocument& m_doc;
    KVR_HANDLE m_engine;
    IDocumentHost* m_host;
    std::string m_path;
    std::unordered_map<std::string, bool> m_unitFiles;
    QEL_HANDLE m_unit;
    int32_t m_observer;
    IQelParam* m_param;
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
    DocumentLoader loader(*this, dynamic_cast<IDocumentHost*>(GetFirstView()));
    m_lastLoad = kvdoc::ReadDocument(stream, loader);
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
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    wxMemoryInputStream buffer(bytes.data(), bytes.size());
    LoadObject(static_cast<wxInputStream&>(buffer));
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
    const bool saved = buffer.IsOk() && kvfile::ReplaceFileContents(std::string(file.fn_str()), buffer.Bytes());
    if (!saved)
        wxLogError(_("Failed to save document to the file \"%s\"."), file);
    else if (overPartlyLoaded)
        m_partlyLoadedFile.clear();
    return saved;
}

bool DrawingDocument::DoOpenDocument(const wxString& file)
{
    std::unique_ptr<wxFileInputStream> store;
    {
        // One message for a file that cannot be opened: this one.
        wxLogNull quiet;
        store.reset(new wxFileInputStream(file));
    }
    if (!store->IsOk())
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
    // stream that failed does not.
    const wxStreamError error = store->GetLastError();
    if (error != wxSTREAM_NO_ERROR && error != wxSTREAM_EOF)
    {
        wxLogError(_("Failed to read document from the file \"%s\"."), file);
        return false;
    }
    // What was read stays open, but the file holds more: said once, and the
    // first save over the file asks.
    if (m_lastLoad == kvdoc::LOAD_STOPPED)
    {
        m_partlyLoadedFile = file;
        ShowError(PartlyLoadedText(file) + "\nSaving it writes only what was loaded.");
    }
    return true;
}
