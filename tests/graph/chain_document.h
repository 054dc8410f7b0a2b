// Writes documents of many chains Tone Source -> Gain -> Analyser, as a
// user's large graph: every unit record as the document writer writes it
// (the units' own parameters, read from the engine), every link with its
// ends on the pins of the drawn layout, routed, with its media type stored.
// The file is written with the document codec alone, so that making a large
// file does not depend on the code that opens it.
//
// Chains stand in rows of 18 over the graph area; the rows are as far apart
// as the chain count allows (at most 48 units), odd rows shifted by half a
// chain so that pins of neighbouring rows are never within reach. Inside a
// chain a unit's output pin stands 6 pixels left of the next unit's input.
//
// Needs the GUI toolkit (the layout measures the unit font).
#ifndef KELVANOR_TESTS_GRAPH_CHAIN_DOCUMENT_H
#define KELVANOR_TESTS_GRAPH_CHAIN_DOCUMENT_H

#include "engine/kvr.h"
#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DocumentFormat.h"
#include "graph/GraphArea.h"
#include "graph/ParamTypes.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

namespace chaintest
{

enum ChainUnit
{
    CHAIN_SOURCE,
    CHAIN_GAIN,
    CHAIN_ANALYSER,
    CHAIN_UNITS
};

// Where one chain's units and pins stand.
struct ChainPlace
{
    wxPoint body[CHAIN_UNITS];
    wxPoint sourceOut, gainIn, gainOut, analyserIn;
};

class ChainDocument
{
public:
    static constexpr int kChainsPerRow = 18;
    static constexpr int kPinGap = 6;      // output pin to the next input pin
    static constexpr int kChainGap = 8;    // between two chains of a row
    static constexpr int kMaxRowPitch = 48;
    static constexpr int kMargin = 20;

    // `unitDir`: the folder of the sample unit modules.
    explicit ChainDocument(const std::string& unitDir)
    {
        const char* const files[CHAIN_UNITS] = {"kvsource.dll", "kvgain.dll", "kvanalyser.dll"};
        FillParamTypeSizes();
        KVR_HANDLE engine = nullptr;
        if (KVR_CreateKelvanor(&engine) < 0)
            return;
        m_ok = true;
        for (int k = 0; k < CHAIN_UNITS; ++k)
            m_ok = ReadKind(engine, unitDir + "/" + files[k], m_kinds[k]) && m_ok;
        KVR_ReleaseKelvanor(engine);
        m_ok = m_ok && m_kinds[CHAIN_SOURCE].outputs.size() == 1 && m_kinds[CHAIN_GAIN].inputs.size() == 1 &&
               m_kinds[CHAIN_GAIN].outputs.size() == 1 && m_kinds[CHAIN_ANALYSER].inputs.size() == 1;
    }

    bool IsOk() const { return m_ok; }

    static int UnitCount(int chains) { return chains * CHAIN_UNITS; }
    static int LinkCount(int chains) { return chains * 2; }

    // The places of `chains` chains, in the order they are written.
    std::vector<ChainPlace> Places(int chains) const
    {
        std::vector<ChainPlace> places;
        if (!m_ok || chains <= 0)
            return places;
        const Kind& source = m_kinds[CHAIN_SOURCE];
        const Kind& gain = m_kinds[CHAIN_GAIN];
        const Kind& analyser = m_kinds[CHAIN_ANALYSER];
        // Body x of each unit inside its chain: the next unit's input pin
        // kPinGap to the right of this one's output pin.
        const int gainX = source.outputs[0].x + kPinGap - gain.inputs[0].x;
        const int analyserX = gainX + gain.outputs[0].x + kPinGap - analyser.inputs[0].x;
        const int chainWidth = analyserX + analyser.width;
        const int pitchX = chainWidth + kChainGap;
        const int rows = (chains + kChainsPerRow - 1) / kChainsPerRow;
        const int height = std::max({source.height, gain.height, analyser.height});
        const int room = GRAPH_AREA_HEIGHT - 2 * kMargin - height;
        const int pitchY = std::max(1, std::min(kMaxRowPitch, rows > 1 ? room / (rows - 1) : kMaxRowPitch));
        for (int c = 0; c < chains; ++c)
        {
            const int row = c / kChainsPerRow;
            const int x = kMargin + (c % kChainsPerRow) * pitchX + (row % 2) * (pitchX / 2);
            const int y = kMargin + row * pitchY;
            ChainPlace place;
            place.body[CHAIN_SOURCE] = wxPoint(x, y);
            place.body[CHAIN_GAIN] = wxPoint(x + gainX, y);
            place.body[CHAIN_ANALYSER] = wxPoint(x + analyserX, y);
            place.sourceOut = place.body[CHAIN_SOURCE] + source.outputs[0];
            place.gainIn = place.body[CHAIN_GAIN] + gain.inputs[0];
            place.gainOut = place.body[CHAIN_GAIN] + gain.outputs[0];
            place.analyserIn = place.body[CHAIN_ANALYSER] + analyser.inputs[0];
            places.push_back(place);
        }
        return places;
    }

    // Writes the document: the units of each chain in turn (source, gain,
    // analyser), then each chain's two links (source to gain, gain to
    // analyser), each drawn from the output pin to the input pin. With
    // `shortEnd`, the far end of each gain-to-analyser link stops that many
    // pixels short of the analyser's pin, toward the gain's.
    bool Write(const std::string& file, int chains, int shortEnd = 0) const
    {
        if (!m_ok)
            return false;
        const std::vector<ChainPlace> places = Places(chains);
        // Written in memory first: the codec writes field by field.
        wxMemoryOutputStream out;
        kvdoc::WriteHeader(out);
        kvdoc::WriteU32(out, static_cast<uint32_t>(UnitCount(chains)));
        for (const ChainPlace& place : places)
        {
            for (int k = 0; k < CHAIN_UNITS; ++k)
            {
                kvdoc::UnitRecord record = m_kinds[k].record;
                record.x = place.body[k].x;
                record.y = place.body[k].y;
                kvdoc::WriteUnitRecord(out, record);
            }
        }
        kvdoc::WriteU32(out, static_cast<uint32_t>(LinkCount(chains)));
        const QEL_MEDIA_TYPE pcm = {QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
        for (const ChainPlace& place : places)
        {
            WriteLink(out, place.sourceOut, place.gainIn, pcm);
            WriteLink(out, place.gainOut, place.analyserIn - wxPoint(shortEnd, 0), pcm);
        }
        wxFileOutputStream store(file);
        if (!store.IsOk())
            return false;
        wxMemoryInputStream bytes(out);
        store.Write(bytes);
        return store.Close() && store.GetLastError() == wxSTREAM_NO_ERROR;
    }

private:
    struct Kind
    {
        kvdoc::UnitRecord record;
        // Pin places relative to the body corner, in the drawn layout.
        std::vector<wxPoint> inputs, outputs;
        int width = 0, height = 0;
    };

    static uint32_t ValueSize(const QEL_PARAM_INFO& info)
    {
        const uint64_t size = static_cast<uint64_t>(info.count) * g_paramTypeSizes[info.type];
        return size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
    }

    // The unit's record as a new unit of the module writes it, and its
    // drawn layout.
    static bool ReadKind(KVR_HANDLE engine, const std::string& path, Kind& kind)
    {
        QEL_HANDLE handle = 0;
        if (KVR_AddQel(engine, path, &handle) < 0)
            return false;
        bool ok = ReadRecord(engine, handle, path, kind.record);
        {
            const wxPoint corner(100, 100);
            CQel unit(engine, handle, 0, path, corner.x, corner.y, "");
            wxBitmap bitmap(1, 1);
            wxMemoryDC dc(bitmap);
            unit.Draw(dc);
            kind.record.name = unit.GetName();
            kind.width = unit.GetBodyRect().width;
            kind.height = unit.GetBodyRect().height;
            for (CNode* node : unit.GetPinNodes())
                (node->GetType() == NODE_TYPE_INPUT ? kind.inputs : kind.outputs).push_back(node->GetPosition() - corner);
        }
        KVR_RemoveQel(engine, handle);
        return ok;
    }

    static bool ReadRecord(KVR_HANDLE engine, QEL_HANDLE handle, const std::string& path, kvdoc::UnitRecord& record)
    {
        IQelParam* param = nullptr;
        if (KVR_QueryQelParamInterface(engine, handle, &param) < 0 || param == nullptr)
            return false;
        record.path = path;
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

    // A link routed as the editor routes one from an output pin to an
    // input pin, written as the document writer writes it.
    static void WriteLink(wxOutputStream& out, wxPoint from, wxPoint to, const QEL_MEDIA_TYPE& type)
    {
        CNode* ends[CQelLine::NODE_COUNT] = {};
        ends[0] = new CNode(from, NODE_TYPE_OUTPUT, nullptr, "");
        ends[CQelLine::NODE_COUNT - 1] = new CNode(to, NODE_TYPE_INPUT, nullptr, "");
        CQelLine link(ends, CQelLine::NODE_COUNT, &out);
        link.Route();
        kvdoc::WriteLinkHead(out, type, CQelLine::NODE_COUNT);
        link.WriteNodes(out);
    }

    Kind m_kinds[CHAIN_UNITS];
    bool m_ok = false;
};

}  // namespace chaintest

#endif
