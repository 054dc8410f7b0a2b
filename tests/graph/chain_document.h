// Writes documents of many chains Tone Source -> Gain -> Analyser, as a
// user's large graph: every unit record as the document writer writes it
// for one unit of its module (taken from a scratch document's save), every
// link with its ends on the pins of the drawn layout, routed, with its media
// type stored. The many records are put together with the document codec,
// so that making a large file does not depend on opening one.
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
#include "graph/ByteOutputStream.h"
#include "graph/CNode.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DocumentFormat.h"
#include "graph/DrawingDocument.h"
#include "graph/GraphArea.h"

#include <algorithm>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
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
        // A document of one unit of each kind, laid out as a paint lays it
        // out and saved by the document writer: the records to repeat.
        DrawingDocument scratch;
        if (scratch.GetEngine() == nullptr)
            return;
        std::vector<CQel*> units;
        for (const char* file : files)
        {
            const std::string path = unitDir + "/" + file;
            QEL_HANDLE handle = 0;
            if (KVR_AddQel(scratch.GetEngine(), path, &handle) < 0)
                return;
            units.push_back(new CQel(scratch.GetEngine(), handle, 0, path, 0, 0, ""));
            scratch.InsertUnit(units.back());
            wxBitmap bitmap(1, 1);
            wxMemoryDC dc(bitmap);
            units.back()->Draw(dc);
        }
        ByteOutputStream saved;
        scratch.SaveObject(static_cast<wxOutputStream&>(saved));
        m_ok = ReadRecords(saved.Bytes());
        for (int k = 0; k < CHAIN_UNITS && m_ok; ++k)
        {
            Kind& kind = m_kinds[k];
            kind.width = units[k]->GetBodyRect().width;
            kind.height = units[k]->GetBodyRect().height;
            for (CNode* node : units[k]->GetPinNodes())
                (node->GetType() == NODE_TYPE_INPUT ? kind.inputs : kind.outputs).push_back(node->GetPosition());
        }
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
        ByteOutputStream out;
        kvdoc::WriteHeader(out);
        kvdoc::WriteU32(out, static_cast<uint32_t>(UnitCount(chains)));
        for (const ChainPlace& place : places)
        {
            for (int k = 0; k < CHAIN_UNITS; ++k)
            {
                const Kind& kind = m_kinds[k];
                out.Write(kind.recordHead.data(), kind.recordHead.size());
                kvdoc::WriteI32(out, place.body[k].x);
                kvdoc::WriteI32(out, place.body[k].y);
                out.Write(kind.recordTail.data(), kind.recordTail.size());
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
        store.Write(out.Bytes().data(), out.Bytes().size());
        return store.Close() && store.GetLastError() == wxSTREAM_NO_ERROR;
    }

private:
    struct Kind
    {
        // The unit's record as the writer wrote it, without its position:
        // path and size before, name and parameters after.
        std::string recordHead, recordTail;
        // Pin places relative to the body corner, in the drawn layout.
        std::vector<wxPoint> inputs, outputs;
        int width = 0, height = 0;
    };

    static uint32_t U32At(const std::string& bytes, size_t at)
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }

    // Splits the scratch document's three unit records around their
    // positions (a record: u16 path, u32 size, then size bytes starting
    // with x and y).
    bool ReadRecords(const std::string& bytes)
    {
        size_t at = kvdoc::HEADER_SIZE;
        if (bytes.size() < at + 4 || U32At(bytes, at) != CHAIN_UNITS)
            return false;
        at += 4;
        for (Kind& kind : m_kinds)
        {
            if (bytes.size() < at + 2)
                return false;
            const size_t pathEnd =
                at + 2 + (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
            if (bytes.size() < pathEnd + 4 + 8)
                return false;
            const size_t end = pathEnd + 4 + U32At(bytes, pathEnd);
            if (end > bytes.size())
                return false;
            kind.recordHead = bytes.substr(at, pathEnd + 4 - at);
            kind.recordTail = bytes.substr(pathEnd + 4 + 8, end - (pathEnd + 4 + 8));
            at = end;
        }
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
