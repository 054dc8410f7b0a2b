// KVR_DisplayQelPropertyPage: the unit's own page, or the engine's generic
// modal page that lists the unit's parameters and edits them as text.
#include "Engine.h"
#include "ParamText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

namespace kvr
{

namespace
{

// Engine strings are UTF-8 bytes; bytes that are not UTF-8 survive the way
// through a text field unchanged.
wxMBConvUTF8& Utf8()
{
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

wxString ToWx(const std::string& text)
{
    return wxString(text.data(), Utf8(), text.size());
}

std::string FromWx(const wxString& text)
{
    wxCharBuffer buffer = text.mb_str(Utf8());
    return std::string(buffer.data(), buffer.length());
}

std::string TypeText(const QEL_PARAM_INFO& info)
{
    const char* type = ConstText(KVR_CONST_PARAM_TYPE, info.type);
    std::string text = info.unit.empty() ? "" : info.unit + ", ";
    text += std::to_string(info.count) + " x " + (type ? type : "?");
    return text;
}

class GenericParamPage : public wxDialog
{
public:
    GenericParamPage(wxWindow* parent, const std::string& unitName, const std::vector<NumericValue>& numbers,
                     const std::vector<StringValue>& strings)
        : wxDialog(parent, wxID_ANY, ToWx(unitName) + " parameters", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
    {
        wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
        wxFlexGridSizer* grid = new wxFlexGridSizer(3, 4, 8);
        grid->AddGrowableCol(1, 1);
        for (const NumericValue& value : numbers)
            m_numberFields.push_back(AddRow(grid, value.info.name, FormatValue(value.info.type, value.bytes),
                                            TypeText(value.info), "param:", value.bytes.empty()));
        for (const StringValue& value : strings)
            m_stringFields.push_back(AddRow(grid, value.name, value.value, "text", "string:", false));
        if (numbers.empty() && strings.empty())
            column->Add(new wxStaticText(this, wxID_ANY, "This unit has no parameters."), 0, wxALL, 10);
        else
            column->Add(grid, 1, wxEXPAND | wxALL, 10);
        column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
        SetSizerAndFit(column);
        CentreOnParent();
    }

    const std::vector<wxTextCtrl*>& NumberFields() const { return m_numberFields; }
    const std::vector<wxTextCtrl*>& StringFields() const { return m_stringFields; }

private:
    wxTextCtrl* AddRow(wxFlexGridSizer* grid, const std::string& name, const std::string& value,
                       const std::string& note, const char* prefix, bool readOnly)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, ToWx(name)), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, ToWx(value), wxDefaultPosition, wxSize(220, -1),
                                           readOnly ? wxTE_READONLY : 0);
        // Named after the parameter, so a window look-up finds its field.
        field->SetName(prefix + ToWx(name));
        grid->Add(field, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, ToWx(note)), 0, wxALIGN_CENTER_VERTICAL);
        return field;
    }

    std::vector<wxTextCtrl*> m_numberFields;
    std::vector<wxTextCtrl*> m_stringFields;
};

}  // namespace

KVR_STATUS Engine::ShowPropertyPage(QEL_HANDLE handle, void* parent)
{
    // A modal page needs the GUI toolkit, on its thread. (The application
    // object may be a console one: no downcast through wxTheApp.)
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app || !app->IsGUI() || !wxIsMainThread())
        return KVR_E_STATE;
    Unit* unit;
    void* instance;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        unit = FindLocked(handle);
        if (!unit)
            return KVR_E_UNIT;
        instance = unit->instance;
        if (unit->table->propertyPage)
            ++unit->pagesOpen;
    }
    if (!unit->table->propertyPage)
        return ShowGenericPage(handle, static_cast<wxWindow*>(parent));

    // Not under the unit's gate: the page may be open for long while the
    // unit goes on processing. The instance cannot go while it is open.
    int32_t result = unit->table->propertyPage(instance, parent);
    bool destroy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        destroy = --unit->pagesOpen == 0 && unit->destroyPending;
        if (destroy)
            unit->destroyPending = false;
    }
    if (destroy)
        DestroyInstance(unit);
    return result < 0 ? KVR_E_UNITFAIL : KVR_OK;
}

KVR_STATUS Engine::ShowGenericPage(QEL_HANDLE handle, wxWindow* parent)
{
    std::vector<NumericValue> numbers;
    std::vector<StringValue> strings;
    std::string name;
    KVR_STATUS status = CopyValues(handle, &numbers, &strings, &name);
    if (status < 0)
        return status;

    GenericParamPage page(parent, name, numbers, strings);
    std::vector<std::vector<uint8_t>> parsed(numbers.size());
    for (;;)
    {
        if (page.ShowModal() != wxID_OK)
            return KVR_OK;
        std::string invalid;
        for (size_t i = 0; i < numbers.size() && invalid.empty(); ++i)
        {
            std::string text = FromWx(page.NumberFields()[i]->GetValue());
            if (!ParseValue(numbers[i].info.type, numbers[i].info.count, text, &parsed[i]))
                invalid = numbers[i].info.name;
        }
        if (invalid.empty())
            break;
        wxMessageBox(ToWx("The value of \"" + invalid + "\" is not valid."), ToWx(name + " parameters"),
                     wxOK | wxICON_ERROR, &page);
    }

    Unit* unit = FindUnit(handle);
    if (!unit)
        return KVR_E_UNIT;
    // Only what the user changed is written: a unit may update other values
    // itself while the page is open.
    for (size_t i = 0; i < numbers.size(); ++i)
        if (parsed[i] != numbers[i].bytes)
            SetParam(unit, numbers[i].info.name, parsed[i].data(), static_cast<uint32_t>(parsed[i].size()));
    for (size_t i = 0; i < strings.size(); ++i)
    {
        std::string text = FromWx(page.StringFields()[i]->GetValue());
        if (text != strings[i].value)
            SetStringParam(unit, strings[i].name, text);
    }
    return ApplyParams(unit);
}

}  // namespace kvr
