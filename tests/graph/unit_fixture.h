// Shared set-up of the unit tests: one real engine per test and the fixture
// unit "testpins.dll", whose pins, picture and type are set through its
// string parameters.
#ifndef KELVANOR_TESTS_GRAPH_UNIT_FIXTURE_H
#define KELVANOR_TESTS_GRAPH_UNIT_FIXTURE_H

#include "engine/kvr.h"
#include "engine/kvr_testctl.h"
#include "graph/CNode.h"
#include "graph/CNodeManager.h"
#include "graph/CQel.h"
#include "graph/Globals.h"
#include "support/kvtest.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace unittest
{

struct PinSetup
{
    std::string pins;
    std::string picture = "none";
    int type = QEL_TYPE_PROCESS;
};

class UnitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvrt::Reset();
        AssignUnitFonts();
        ASSERT_GE(KVR_CreateKelvanor(&m_engine), 0);
    }

    void TearDown() override
    {
        m_units.clear();
        if (m_engine != nullptr)
            KVR_ReleaseKelvanor(m_engine);
        kvrt::Reset();
    }

    // Adds a fixture unit to the engine with the given pins and picture.
    QEL_HANDLE AddUnit(const PinSetup& setup)
    {
        QEL_HANDLE unit = 0;
        EXPECT_GE(KVR_AddQel(m_engine, kvrt::FixturePath("testpins.dll"), &unit), 0);
        Configure(unit, setup);
        return unit;
    }

    // Gives an added fixture unit new pins, picture and type.
    void Configure(QEL_HANDLE unit, const PinSetup& setup)
    {
        IQelParam* param = nullptr;
        ASSERT_GE(KVR_QueryQelParamInterface(m_engine, unit, &param), 0);
        ASSERT_NE(param, nullptr);
        EXPECT_GE(param->SetStringParam("pins", setup.pins), 0);
        EXPECT_GE(param->SetStringParam("picture", setup.picture), 0);
        EXPECT_GE(param->SetStringParam("type", std::to_string(setup.type)), 0);
        param->Release();
        EXPECT_GE(KVR_UpdateQelParam(m_engine, unit, "", _QEL_PARAMETER(1)), 0);
    }

    // A unit object owned by the fixture (deleted before the engine goes).
    CQel* MakeQel(QEL_HANDLE unit, int x = 100, int y = 100, const std::string& name = "",
                  const std::string& path = "")
    {
        m_units.emplace_back(
            new CQel(m_engine, unit, 7, path.empty() ? kvrt::FixturePath("testpins.dll") : path, x, y, name));
        return m_units.back().get();
    }

    CQel* MakeQel(const PinSetup& setup, int x = 100, int y = 100)
    {
        return MakeQel(AddUnit(setup), x, y);
    }

    // Deletes one unit object the fixture owns.
    void DestroyQel(CQel* qel)
    {
        for (auto it = m_units.begin(); it != m_units.end(); ++it)
            if (it->get() == qel)
            {
                m_units.erase(it);
                return;
            }
        FAIL() << "unit object not owned by the fixture";
    }

    // The pin of a unit by its engine index.
    IQelPin* EnginePin(QEL_HANDLE unit, uint16_t index)
    {
        IQelPin* pin = nullptr;
        EXPECT_GE(KVR_QueryQelPinInterface(m_engine, unit, &pin, index), 0);
        return pin;
    }

    static std::vector<wxPoint> NodePositions(CQel* qel)
    {
        std::vector<wxPoint> positions;
        for (CNode* node : qel->GetPinNodes())
            positions.push_back(node->GetPosition());
        return positions;
    }

    static CNodeManager& Registry() { return *CNodeManager::Instance(); }

    KVR_HANDLE m_engine = nullptr;
    std::vector<std::unique_ptr<CQel>> m_units;
};

// A link end, as a link makes it, owned by the test.
inline std::unique_ptr<CNode> MakeLinkEnd(KVR_HANDLE owner, wxPoint position)
{
    std::unique_ptr<CNode> end(new CNode(position, NODE_TYPE_LINK, nullptr, ""));
    end->SetLinkEnd();
    end->SetOwner(owner);
    CNodeManager::Instance()->Register(end.get());
    return end;
}

inline void DropLinkEnd(std::unique_ptr<CNode>& end)
{
    CNodeManager::Instance()->RemoveFromAllLists(end.get());
    CNodeManager::Instance()->Unregister(end.get());
    end.reset();
}

}  // namespace unittest

#endif
