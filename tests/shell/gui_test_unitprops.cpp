// The unit property dialog against the real engine: the descriptor, the pins
// of each direction, the parameters, and the failure boxes of each query.
#include "shell/CQelPropertySheet.h"

#include "canvas/Ids.h"
#include "engine/kvr_testctl.h"
#include "support/kvtest.h"

#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/listbox.h>

namespace
{

std::string Text(int32_t kind, int32_t value)
{
    // The engine's text for a constant is used so that expectations never hard-code the media and
    // parameter type names.
    std::string text;
    KVR_GetConstToString(kind, value, &text);
    return text;
}

std::string Media(int32_t mainType, int32_t subType)
{
    // For example, Media(1, 10) gives "Main Media: " plus the text of main type 1, then ", Sub
    // Media: " plus the text of sub type 10.
    return "Main Media: " + Text(KVR_CONST_MAIN_MEDIA, mainType) + ", Sub Media: " +
           Text(KVR_CONST_SUB_MEDIA, subType);
}

std::vector<std::string> Lines(wxListBox* list)
{
    std::vector<std::string> lines;
    // The lines in list order, as UTF-8.
    for (const wxString& line : list->GetStrings())
        lines.push_back(line.utf8_string());
    return lines;
}

class UnitPropsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Call counts and armed failures must start from this test, since several tests arm
        // failures by call position.
        kvrt::Reset();
        m_parent = new wxFrame(nullptr, wxID_ANY, "canvas");
        m_parent->Show();
        // A real engine for each test; the ASSERT ends SetUp if creation fails.
        ASSERT_EQ(KVR_OK, KVR_CreateKelvanor(&m_engine));
    }
    void TearDown() override
    {
        // The engine is released before the parent frame goes, and the test-control state is reset
        // only after pending events have run.
        KVR_ReleaseKelvanor(m_engine);
        m_parent->Destroy();
        kvtest::PumpEvents();
        kvrt::Reset();
    }

    QEL_HANDLE Add(const std::string& path)
    {
        // The handle stays 0 if adding fails, and EXPECT lets the test go on with it.
        QEL_HANDLE unit = 0;
        EXPECT_EQ(KVR_OK, KVR_AddQel(m_engine, path, &unit));
        return unit;
    }

    // A test unit with the given pins ("<direction>:<name>[:<main>/<sub>,...]").
    QEL_HANDLE AddTestPins(const std::string& pins)
    {
        // Configuring the test unit takes three steps: add the fixture, set its "pins" string,
        // then apply it with KVR_UpdateQelParam; the pins exist only after the update.
        QEL_HANDLE unit = Add(kvrt::FixturePath("testpins.dll"));
        IQelParam* params = nullptr;
        EXPECT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &params));
        // Release is called only on a returned interface, and without it the live
        // parameter-interface count would not return to zero.
        if (params)
        {
            params->SetStringParam("pins", pins);
            params->Release();
        }
        EXPECT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, unit, "", _QEL_PARAMETER(1)));
        return unit;
    }

    IQelPin* Pin(QEL_HANDLE unit, uint16_t index)
    {
        IQelPin* pin = nullptr;
        // The result is unchecked, so a failed query returns null.
        KVR_QueryQelPinInterface(m_engine, unit, &pin, index);
        return pin;
    }

    wxFrame* m_parent = nullptr;
    KVR_HANDLE m_engine = nullptr;
};

}  // namespace

TEST_F(UnitPropsTest, ShowsTheDescriptorOnTheFirstOfFourPages)
{
    const QEL_HANDLE unit = Add(kvrt::SampleUnitPath("kvsource.dll"));
    // The sheet fills its lists while it is constructed, so they can be read without showing it.
    CQelPropertySheet sheet(m_parent, m_engine, unit);
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
    EXPECT_EQ("Qel Properties", sheet.GetTitle());
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    ASSERT_EQ(4u, book->GetPageCount());
    const char* labels[] = {"Infos", "In Pins", "Out Pins", "Parameters"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(labels[i], book->GetPageText(i));
    EXPECT_EQ(0, book->GetSelection());
    EXPECT_NE(nullptr, sheet.FindWindow(wxID_OK));
    // The sheet has an OK button and no Cancel button.
    EXPECT_EQ(nullptr, sheet.FindWindow(wxID_CANCEL));

    // The Infos and Parameters lists share ID_LIST_BOX, so only the pin lists can be told apart by
    // id.
    EXPECT_EQ(ID_LIST_BOX, sheet.GetInfosList()->GetId());
    EXPECT_EQ(ID_IN_PINS_LIST, sheet.GetInPinsList()->GetId());
    EXPECT_EQ(ID_OUT_PINS_LIST, sheet.GetOutPinsList()->GetId());
    EXPECT_EQ(ID_LIST_BOX, sheet.GetParamsList()->GetId());
    const std::vector<std::string> infos = {
        "Qel Name: Tone Source",
        "Qel Version: 1.3",
        "Qel Type: Source",
        "Qel Scope: Audio",
        "Qel Author: Dornhavel sample units",
        "Qel Copyright: Free to use and change",
    };
    EXPECT_EQ(infos, Lines(sheet.GetInfosList()));
}

TEST_F(UnitPropsTest, PinsAreListedByDirectionWithTheirIndexAndMediaTypes)
{
    // Pin indexes follow position in the string (first 0, out 1, bare 2, odd 3); direction 0 goes
    // to the In page and 1 to the Out page.
    const QEL_HANDLE unit = AddTestPins("0:first:1/10;1:out:1/10,1/11,2/20;0:bare;7:odd:4/40");
    CQelPropertySheet sheet(m_parent, m_engine, unit);
    // Each pin line shows its index and name, and each media type gets an indented line of its
    // own; bare has no media types, so it has no such line.
    const std::vector<std::string> in = {"0: Name: first", "    " + Media(1, 10), "2: Name: bare"};
    const std::vector<std::string> out = {"1: Name: out", "    " + Media(1, 10), "    " + Media(1, 11),
                                          "    " + Media(2, 20)};
    EXPECT_EQ(in, Lines(sheet.GetInPinsList()));
    EXPECT_EQ(out, Lines(sheet.GetOutPinsList())) << "a pin of direction 7 is on neither page";
}

TEST_F(UnitPropsTest, ConnectedPinShowsOnlyTheMediaTypeOfItsConnection)
{
    const QEL_HANDLE source = AddTestPins("1:out:1/10,1/11,2/20");
    const QEL_HANDLE sink = AddTestPins("0:in:1/11");
    // The connection uses main type 1 and sub type 11, one of the three types the out pin offers.
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, Pin(source, 0), Pin(sink, 0), QEL_MEDIA_TYPE{1, 11}));

    CQelPropertySheet sheet(m_parent, m_engine, source);
    // Connected, the pin takes a single line with the connection's type appended after its name,
    // instead of one indented line per type.
    EXPECT_EQ(std::vector<std::string>{"0: Name: out, " + Media(1, 11)}, Lines(sheet.GetOutPinsList()));
    EXPECT_TRUE(Lines(sheet.GetInPinsList()).empty());
}

TEST_F(UnitPropsTest, ParametersListNumericThenStringDescriptorsAndReleaseTheInterface)
{
    const QEL_HANDLE unit = Add(kvrt::SampleUnitPath("kvsource.dll"));
    {
        // The block ends the sheet's lifetime before the interface count is checked.
        CQelPropertySheet sheet(m_parent, m_engine, unit);
        // Numeric parameters come first, then string parameters (waveform); an empty unit still
        // prints "Unit: ".
        const std::vector<std::string> params = {
            "Qel Params:",
            "- frequency, Unit: Hz, Size: 1 of " + Text(KVR_CONST_PARAM_TYPE, QEL_PARAM_FLOAT),
            "- amplitude, Unit: , Size: 1 of " + Text(KVR_CONST_PARAM_TYPE, QEL_PARAM_FLOAT),
            "- sampleRate, Unit: Hz, Size: 1 of " + Text(KVR_CONST_PARAM_TYPE, QEL_PARAM_UINT32),
            "- waveform, String parameter",
        };
        EXPECT_EQ(params, Lines(sheet.GetParamsList()));
    }
    EXPECT_EQ(0, kvrt::Live().paramInterfaces);
}

TEST_F(UnitPropsTest, ParameterWithoutDescriptorHasNoLine)
{
    const QEL_HANDLE unit = Add(kvrt::SampleUnitPath("kvsource.dll"));
    // The second GetParamInfo call fails, so amplitude is dropped silently: the header plus three
    // lines remain, and sampleRate moves to index 2.
    kvrt::ArmFailure("IQelParam::GetParamInfo", KVR_E_INDEX, 1, 1);
    CQelPropertySheet sheet(m_parent, m_engine, unit);
    const std::vector<std::string> lines = Lines(sheet.GetParamsList());
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(0u, lines[2].find("- sampleRate"));
    EXPECT_EQ(0u, kvtest::Dialogs().Count());
}

struct FailureCase
{
    const char* what;
    const char* call;
    int skip;
    // With skip, the argument set passed to ArmFailure for this case.
    int times;
    // The boxes expected during construction, in order.
    std::vector<std::pair<std::string, std::string>> boxes;  // (caption, text)
    // One flag per page: whether that page's list should be non-empty after the failure.
    bool infos, inPins, outPins, params;                    // page filled?
};

class UnitPropsFailure : public UnitPropsTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(UnitPropsFailure, ShowsItsBoxesAndLeavesOnlyItsPagesEmpty)
{
    const FailureCase& c = GetParam();
    // One In pin and one Out pin, so every page has content unless the armed failure empties it.
    const QEL_HANDLE unit = AddTestPins("0:in:1/10;1:out:1/10");
    // Every box is answered with OK, so construction records the error boxes without waiting on
    // them.
    kvtest::Dialogs().AcceptAll(wxID_OK);
    kvrt::ArmFailure(c.call, KVR_E_FAIL, c.skip, c.times);
    {
        CQelPropertySheet sheet(m_parent, m_engine, unit);
        std::vector<std::pair<std::string, std::string>> boxes;
        for (const kvtest::DialogRecord& record : kvtest::Dialogs().Records())
        {
            EXPECT_EQ("message", record.kind);
            // Each recorded dialog must be a message box carrying the error icon.
            EXPECT_TRUE(record.style & wxICON_ERROR);
            boxes.push_back({record.caption.utf8_string(), record.message.utf8_string()});
        }
        EXPECT_EQ(c.boxes, boxes);
        EXPECT_EQ(c.infos, !sheet.GetInfosList()->IsEmpty());
        EXPECT_EQ(c.inPins, !sheet.GetInPinsList()->IsEmpty());
        EXPECT_EQ(c.outPins, !sheet.GetOutPinsList()->IsEmpty());
        EXPECT_EQ(c.params, !sheet.GetParamsList()->IsEmpty());
    }
    // Checked after the sheet is gone, so the parameter interface is released even in the failure
    // cases.
    EXPECT_EQ(0, kvrt::Live().paramInterfaces);
}

// Test names are built from what; the pin_count case expects one box for each pin page.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitPropsFailure,
    ::testing::Values(
        FailureCase{"descriptor", "KVR_GetQelInfo", 0, 1,
                    {{"Kelvanor Error", "KVR_GetQelInfo failed !!"}}, false, true, true, true},
        FailureCase{"pin_count", "KVR_GetQelPinCount", 0, 2,
                    {{"KelvanorEditor Error", "KVR_GetQelPinCount failed !!"},
                     {"KelvanorEditor Error", "KVR_GetQelPinCount failed !!"}},
                    true, false, false, true},
        // The In page queries both pins first: it loses both, the Out page none.
        FailureCase{"pin_interfaces_of_in_page", "KVR_QueryQelPinInterface", 0, 2,
                    {{"Kelvanor Error", "KVR_QueryQelPinInterface failed !!"},
                     {"Kelvanor Error", "KVR_QueryQelPinInterface failed !!"}},
                    true, false, true, true},
        FailureCase{"param_interface", "KVR_QueryQelParamInterface", 0, 1,
                    {{"Kelvanor Error", "KVR_QueryQelParamInterface failed !!"}}, true, true, true, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

TEST_F(UnitPropsTest, FailedPinInterfaceLosesOnlyThatPinOnEachPage)
{
    // Pins in0, out1, in2: the In page queries indexes 0, 1, 2 and then the
    // Out page the same; index 1 fails both times.
    const QEL_HANDLE unit = AddTestPins("0:in0;1:out1;0:in2");
    kvtest::Dialogs().AcceptAll(wxID_OK);
    // Two armed failures on pin-interface queries; the result is two boxes, the In page keeps in0
    // and in2, and the Out page, whose only pin is out1, stays empty.
    kvrt::ArmFailure("KVR_QueryQelPinInterface", KVR_E_FAIL, 1, 1);
    kvrt::ArmFailure("KVR_QueryQelPinInterface", KVR_E_FAIL, 3, 1);
    CQelPropertySheet sheet(m_parent, m_engine, unit);
    EXPECT_EQ(2u, kvtest::Dialogs().Count());
    EXPECT_EQ((std::vector<std::string>{"0: Name: in0", "2: Name: in2"}), Lines(sheet.GetInPinsList()));
    EXPECT_TRUE(Lines(sheet.GetOutPinsList()).empty());
}
