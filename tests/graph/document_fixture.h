// Shared set-up of the document tests: a fresh document with its own real
// engine, fixture units ("testpins.dll") whose pins are set through their
// string parameters, and links drawn between pins as the canvas draws them.
#ifndef KELVANOR_TESTS_GRAPH_DOCUMENT_FIXTURE_H
#define KELVANOR_TESTS_GRAPH_DOCUMENT_FIXTURE_H

#include "engine/kvr.h"
#include "engine/kvr_testctl.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/CQelLine.h"
#include "graph/DrawingDocument.h"
#include "graph/Globals.h"
#include "graph/IDocumentHost.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/docview.h>
#include <wx/msgdlg.h>

namespace doctest
{

// The engine needs a callback to attach an observer; these tests only need
// the observer id.
inline void IgnoreNotification(int32_t, int32_t, void*)
{
}

// The engine calls a document makes when it takes units and links apart,
// from the call log, as "call:unit" ("call:observer id" for a detach).
inline std::vector<std::string> TeardownCalls()
{
    std::vector<std::string> calls;
    for (const kvrt::CallRecord& record : kvrt::CallLog())
    {
        if (record.call == "KVR_DetachQelObserver")
            calls.push_back(record.call + ":" + std::to_string(record.observerId));
        else if (record.call == "KVR_RemoveQel" || record.call == "KVR_DisconnectQelPin")
            calls.push_back(record.call + ":" + std::to_string(record.unit));
    }
    return calls;
}

inline std::string Call(const char* name, uint32_t number)
{
    return std::string(name) + ":" + std::to_string(number);
}

// The view of a loaded document, standing in for the canvas: it attaches
// observers as the canvas does and counts what the reader asks of it.
class HostView : public wxView, public IDocumentHost
{
public:
    void OnDraw(wxDC*) override {}

    int32_t AttachQelObserver(KVR_HANDLE engine, QEL_HANDLE unit) override
    {
        int32_t observer = 0;
        if (KVR_AttachQelObserverEx(engine, unit, IgnoreNotification, this, &observer) < 0)
        {
            KVR_RemoveQel(engine, unit);
            wxMessageBox("KVR_AttachQelObserverEx failed !!", "KelvanorEditor Error", wxICON_ERROR);
            return 0;
        }
        ++attached;
        return observer;
    }
    void MarkConnectLinksPending() override { ++pending; }
    void RequestRepaint() override { ++repaints; }
    void OnPinNodeRemoving(CQel&, CNode& pin) override
    {
        // Still whole and registered when heard of.
        pinNodesRemoving.push_back(pin.GetPin() != nullptr && CNodeManager::Instance()->IsRegistered(&pin) ? &pin
                                                                                                          : nullptr);
    }

    std::vector<CNode*> pinNodesRemoving;
    int attached = 0;
    int pending = 0;
    int repaints = 0;
};

class DocumentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvrt::Reset();
        AssignUnitFonts();
        m_doc.reset(new DrawingDocument);
        ASSERT_NE(m_doc->GetEngine(), nullptr);
    }

    void TearDown() override
    {
        m_doc.reset();
        kvrt::Reset();
    }

    KVR_HANDLE Engine() { return m_doc->GetEngine(); }

    // Adds a fixture unit with the given pins to `doc`, attaches an
    // observer, builds its object at (x, y), lays it out (so its pin nodes
    // exist) and inserts it.
    static CQel* AddUnitTo(DrawingDocument& doc, const std::string& pins, int x, int y)
    {
        KVR_HANDLE engine = doc.GetEngine();
        QEL_HANDLE unit = 0;
        EXPECT_GE(KVR_AddQel(engine, kvrt::FixturePath("testpins.dll"), &unit), 0);
        IQelParam* param = nullptr;
        EXPECT_GE(KVR_QueryQelParamInterface(engine, unit, &param), 0);
        if (param != nullptr)
        {
            param->SetStringParam("pins", pins);
            param->SetStringParam("picture", "none");
            param->Release();
        }
        EXPECT_GE(KVR_UpdateQelParam(engine, unit, "", _QEL_PARAMETER(1)), 0);
        int32_t observer = 0;
        EXPECT_GE(KVR_AttachQelObserverEx(engine, unit, IgnoreNotification, nullptr, &observer), 0);
        CQel* qel = new CQel(engine, unit, observer, kvrt::FixturePath("testpins.dll"), x, y, "");
        qel->ComputeLayout();
        doc.InsertUnit(qel);
        return qel;
    }

    CQel* AddUnit(const std::string& pins, int x, int y) { return AddUnitTo(*m_doc, pins, x, y); }

    // Adds a unit module as it is (a sample unit) to `doc`, as AddUnitTo.
    static CQel* AddModuleTo(DrawingDocument& doc, const std::string& path, int x, int y)
    {
        KVR_HANDLE engine = doc.GetEngine();
        QEL_HANDLE unit = 0;
        EXPECT_GE(KVR_AddQel(engine, path, &unit), 0);
        int32_t observer = 0;
        EXPECT_GE(KVR_AttachQelObserverEx(engine, unit, IgnoreNotification, nullptr, &observer), 0);
        CQel* qel = new CQel(engine, unit, observer, path, x, y, "");
        qel->ComputeLayout();
        doc.InsertUnit(qel);
        return qel;
    }

    static IQelPin* Pin(CQel* unit, size_t index) { return unit->GetPins().at(index); }

    static wxPoint PinPosition(CQel* unit, size_t index)
    {
        CNode* node = unit->FindPinNode(Pin(unit, index));
        EXPECT_NE(node, nullptr);
        return node ? node->GetPosition() : wxPoint(-1000, -1000);
    }

    // Draws a link from one pin to another as the canvas does: the start
    // end attaches where the press was, the far end where it is released.
    CQelLine* Draw(CQel* from, size_t fromPin, CQel* to, size_t toPin)
    {
        CQelLine* link = nullptr;
        CNode* end = m_doc->AddLink(PinPosition(from, fromPin), &link);
        end->MoveTo(PinPosition(to, toPin));
        EXPECT_TRUE(m_doc->AttachLinkEnd(end));
        return link;
    }

    CQelLine* Wire(CQel* from, size_t fromPin, CQel* to, size_t toPin)
    {
        CQelLine* link = Draw(from, fromPin, to, toPin);
        EXPECT_TRUE(m_doc->ConnectLink(link, nullptr));
        EXPECT_TRUE(link->IsConnected());
        return link;
    }

    static bool Lists(CQel* unit, CQelLine* link)
    {
        for (CDrawObject* object : unit->GetLinks())
            if (object == link)
                return true;
        return false;
    }

    bool HasLink(CQelLine* link)
    {
        for (CQelLine* listed : m_doc->GetLinks())
            if (listed == link)
                return true;
        return false;
    }

    std::unique_ptr<DrawingDocument> m_doc;
};

}  // namespace doctest

#endif
