// KVR_DisplayQelPropertyPage: the engine's generic parameter page for units
// without their own, and the Tone Source's own page.
#include "EngineFixture.h"
#include "support/kvtest.h"

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

using kvtest::Dialogs;
using kvtest::EngineTest;

namespace
{

// Answers a page by typing into its fields, then pressing `result`.
kvtest::DialogRecorder::Answer Type(std::vector<std::pair<wxString, wxString>> fields, int result = wxID_OK)
{
    // `fields` and `result` are captured by value so the answer outlives Type. A missing field
    // fails the expectation, but the queued result is still returned.
    return [fields, result](wxDialog* dialog) {
        for (const auto& field : fields)
        {
            wxTextCtrl* text = wxDynamicCast(dialog->FindWindow(field.first), wxTextCtrl);
            EXPECT_NE(nullptr, text) << field.first;
            if (text)
                text->SetValue(field.second);
        }
        return result;
    };
}

// The subclass adds nothing. It only groups these tests under one name.
class PropertyPage : public EngineTest
{
};

TEST_F(PropertyPage, TheGenericPageEditsAndAppliesTheParameters)
{
    QEL_HANDLE gain = AddSample("kvgain.dll");
    kvtest::NoteRecorder notes;
    int32_t id = 0;
    // The observer is attached so that the notification sent after OK can be counted.
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, gain, kvtest::NoteRecorder::Callback, &notes, &id));
    Dialogs().Push(Type({{"param:gain", "-6.5"}, {"param:mute", "1"}}));
    // The call returns only after the dialog has been shown and answered from the queue, so the
    // records and values can be checked straight afterwards.
    ASSERT_EQ(KVR_OK, KVR_DisplayQelPropertyPage(m_engine, gain, nullptr));
    ASSERT_EQ(1u, Dialogs().Count());
    EXPECT_EQ("Gain parameters", Dialogs().Records()[0].caption);
    EXPECT_NE(wxNOT_FOUND, Dialogs().Records()[0].message.Find("gain"));
    // The typed text "-6.5" must arrive in the stored double exactly.
    EXPECT_EQ(-6.5, Value<double>(gain, "gain"));
    EXPECT_EQ(1, Value<uint8_t>(gain, "mute"));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    // Both edits, gain and mute, lead to a single params notification once the pending ones are
    // flushed.
    EXPECT_EQ(1, notes.Count(QEL_NOTIFY_PARAMS));
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, id));
}

TEST_F(PropertyPage, CancelChangesNothing)
{
    QEL_HANDLE gain = AddSample("kvgain.dll");
    Dialogs().Push(Type({{"param:gain", "3"}}, wxID_CANCEL));
    ASSERT_EQ(KVR_OK, KVR_DisplayQelPropertyPage(m_engine, gain, nullptr));
    // Cancel leaves the gain at its initial 0, ignoring the typed 3.
    EXPECT_EQ(0.0, Value<double>(gain, "gain"));
}

TEST_F(PropertyPage, AnInvalidValueIsReportedAndThePageShownAgain)
{
    QEL_HANDLE unit = AddTestPins();
    // The queue alternates page and error box. The first two pages are refused (two elements, then
    // a negative value), so five dialogs are shown and Records()[1] is the first error box.
    Dialogs().Push(Type({{"param:uint32", "1 2"}}));  // three elements needed
    Dialogs().PushResult(wxID_OK);                     // the error box
    Dialogs().Push(Type({{"param:uint32", "4 5 -1"}}));
    Dialogs().PushResult(wxID_OK);
    Dialogs().Push(Type({{"param:uint32", "4 5 6"}, {"string:picture", "large"}}));
    ASSERT_EQ(KVR_OK, KVR_DisplayQelPropertyPage(m_engine, unit, nullptr));
    ASSERT_EQ(5u, Dialogs().Count());
    EXPECT_EQ("message", Dialogs().Records()[1].kind);
    EXPECT_NE(wxNOT_FOUND, Dialogs().Records()[1].message.Find("uint32"));

    uint32_t values[3] = {};
    IQelParam* param = nullptr;
    ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &param));
    ASSERT_EQ(KVR_OK, param->GetParam("uint32", values, sizeof(values)));
    param->Release();
    EXPECT_EQ(4u, values[0]);
    EXPECT_EQ(6u, values[2]);
    // The string value was applied: the picture is the large one now.
    const char* const* xpm = nullptr;
    ASSERT_EQ(KVR_OK, KVR_GetQelFrame(m_engine, unit, &xpm));
    // The first XPM string begins with width and height, so "48 32" shows that the large picture
    // is in use.
    EXPECT_EQ(0, strncmp(xpm[0], "48 32", 5));
}

TEST_F(PropertyPage, FieldsShowTheValuesAndAValueWithoutBytesIsReadOnly)
{
    QEL_HANDLE unit = AddTestPins();
    wxString shown, none;
    bool editable = true;
    Dialogs().Push([&](wxDialog* dialog) {
        // The lambda runs inside the display call, so the locals it writes through references are
        // still alive.
        shown = wxDynamicCast(dialog->FindWindow("param:double"), wxTextCtrl)->GetValue();
        wxTextCtrl* empty = wxDynamicCast(dialog->FindWindow("param:none"), wxTextCtrl);
        none = empty->GetValue();
        editable = empty->IsEditable();
        return wxID_CANCEL;
    });
    ASSERT_EQ(KVR_OK, KVR_DisplayQelPropertyPage(m_engine, unit, nullptr));
    // Both elements of the double parameter are shown in one field, separated by a space.
    EXPECT_EQ("1.5 -2.25", shown);
    EXPECT_EQ("", none);
    EXPECT_FALSE(editable);
}

TEST_F(PropertyPage, TheToneSourceShowsItsOwnPage)
{
    QEL_HANDLE source = AddSample("kvsource.dll");
    Dialogs().Push([](wxDialog* dialog) {
        wxDynamicCast(dialog->FindWindow("frequency"), wxSpinCtrlDouble)->SetValue(880.0);
        wxDynamicCast(dialog->FindWindow("amplitude"), wxSlider)->SetValue(25);
        wxDynamicCast(dialog->FindWindow("waveform"), wxChoice)->SetSelection(1);
        return wxID_OK;
    });
    ASSERT_EQ(KVR_OK, KVR_DisplayQelPropertyPage(m_engine, source, nullptr));
    ASSERT_EQ(1u, Dialogs().Count());
    EXPECT_EQ("Tone Source", Dialogs().Records()[0].caption);
    // The slider position 25 is stored as amplitude 0.25, and choice index 1 is stored as waveform
    // "square".
    EXPECT_EQ(880.0f, Value<float>(source, "frequency"));
    EXPECT_EQ(0.25f, Value<float>(source, "amplitude"));
    EXPECT_EQ("square", Text(source, "waveform"));
}

TEST_F(PropertyPage, AnUnknownUnitShowsNothing)
{
    QEL_HANDLE unit = AddTestPins();
    // The unit is removed first, so its handle is stale. The call refuses it with KVR_E_UNIT
    // before showing any page.
    ASSERT_EQ(KVR_OK, KVR_RemoveQel(m_engine, unit));
    EXPECT_EQ(KVR_E_UNIT, KVR_DisplayQelPropertyPage(m_engine, unit, nullptr));
    EXPECT_EQ(0u, Dialogs().Count());
}

}  // namespace
