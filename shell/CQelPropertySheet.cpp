/*
 * Shows what the engine reports about one unit in a read-only dialog whose only button is OK. The
 * engine and unit handles given to the constructor are used to fill each of the four pages' list
 * boxes once, while the dialog is built. Each Create*Page method passes the lines from its
 * Read*Lines builder to CreateListPage, which stores the new list box in the member it is pointed
 * at. A failed query shows an error box and leaves that page partly or wholly empty. Nothing is
 * read again later.
 */
#include "CQelPropertySheet.h"

#include "ToolkitFit.h"

#include "canvas/Ids.h"
#include "canvas/MessageBox.h"
#include "graph/StringConv.h"

#include <wx/bookctrl.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

wxIMPLEMENT_CLASS(CQelPropertySheet, wxPropertySheetDialog);

wxBEGIN_EVENT_TABLE(CQelPropertySheet, wxPropertySheetDialog)
wxEND_EVENT_TABLE()

namespace
{

void ShowFailure(const wxString& text, const wxString& caption)
{
    ShowMessageBox(text, caption, wxOK | wxICON_ERROR, nullptr);
}

}  // namespace

CQelPropertySheet::CQelPropertySheet(wxWindow* parent, KVR_HANDLE engine, QEL_HANDLE unit)
    : m_infosList(nullptr),
      m_outPinsList(nullptr),
      m_inPinsList(nullptr),
      m_paramsList(nullptr),
      m_engine(engine),
      m_unit(unit)
{
    SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY | wxWS_EX_CONTEXTHELP);
    // The extra styles are set before Create so that the window is created with them.
    Create(parent, wxID_ANY, wxGetTranslation("Qel Properties"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog");
    CreateButtons(wxOK);

    // Built in this order, so the engine queries and their failure boxes
    // come in the order of the pages.
    wxBookCtrlBase* book = GetBookCtrl();
    wxPanel* infos = CreateInfosPage(book);
    wxPanel* inPins = CreateInPinsPage(book);
    wxPanel* outPins = CreateOutPinsPage(book);
    wxPanel* params = CreateParametersPage(book);
    book->AddPage(infos, wxGetTranslation("Infos"), true);
    book->AddPage(inPins, wxGetTranslation("In Pins"), false);
    book->AddPage(outPins, wxGetTranslation("Out Pins"), false);
    book->AddPage(params, wxGetTranslation("Parameters"), false);
    // Fitting waits until all four pages exist, because it is given the list boxes that the page
    // builders stored into the members.
    ToolkitFit::FitPropertySheet(this, {m_infosList, m_inPinsList, m_outPinsList, m_paramsList});
}

CQelPropertySheet::~CQelPropertySheet()
{
}

// Builds one page: a panel whose vertical sizer holds a single list box that fills it, with a
// 5-pixel margin. The list box is written through `list`, so the caller's member points at it
// before the sheet is fitted.
wxPanel* CQelPropertySheet::CreateListPage(wxBookCtrlBase* book, wxWindowID listId, const wxArrayString& lines,
                                           wxListBox** list)
{
    wxPanel* panel = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                                 "panel");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    *list = new wxListBox(panel, listId, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxLB_HSCROLL | wxLB_ALWAYS_SB, wxDefaultValidator, "listBox");
    if (!lines.empty())
        (*list)->Set(lines);
    sizer->Add(*list, 1, wxEXPAND | wxALL, 5);
    sizer->Layout();
    panel->SetSizer(sizer);
    sizer->Fit(panel);
    return panel;
}

wxPanel* CQelPropertySheet::CreateInfosPage(wxBookCtrlBase* book)
{
    return CreateListPage(book, ID_LIST_BOX, ReadInfoLines(), &m_infosList);
}

wxPanel* CQelPropertySheet::CreateInPinsPage(wxBookCtrlBase* book)
{
    return CreateListPage(book, ID_IN_PINS_LIST, ReadPinLines(QEL_PIN_INPUT), &m_inPinsList);
}

wxPanel* CQelPropertySheet::CreateOutPinsPage(wxBookCtrlBase* book)
{
    return CreateListPage(book, ID_OUT_PINS_LIST, ReadPinLines(QEL_PIN_OUTPUT), &m_outPinsList);
}

wxPanel* CQelPropertySheet::CreateParametersPage(wxBookCtrlBase* book)
{
    return CreateListPage(book, ID_LIST_BOX, ReadParameterLines(), &m_paramsList);
}

// The status of the engine call is not checked, so the returned text is whatever the call leaves
// in `text`.
wxString CQelPropertySheet::ConstText(int32_t kind, int32_t value)
{
    std::string text;
    KVR_GetConstToString(kind, value, &text);
    return WxFromStd(text);
}

wxArrayString CQelPropertySheet::ReadInfoLines()
{
    wxArrayString lines;
    QEL_INFO* info = nullptr;
    // A negative status and a null descriptor both count as failure, and either one leaves the
    // Infos page without lines.
    if (KVR_GetQelInfo(m_engine, m_unit, &info) < 0 || !info)
    {
        ShowFailure("KVR_GetQelInfo failed !!", "Kelvanor Error");
        return lines;
    }
    const wxString type = ConstText(KVR_CONST_UNIT_TYPE, info->type);
    const wxString scope = ConstText(KVR_CONST_SCOPE, info->scope);
    lines.Add("Qel Name: " + WxFromStd(info->name));
    lines.Add("Qel Version: " + WxFromStd(info->version));
    lines.Add("Qel Type: " + type);
    lines.Add("Qel Scope: " + scope);
    lines.Add("Qel Author: " + WxFromStd(info->author));
    lines.Add("Qel Copyright: " + WxFromStd(info->copyright));
    return lines;
}

// Walks every pin of the unit and keeps only those whose reported direction equals `direction`.
// Because the in-pin and out-pin pages each walk all pins, a query failure can show its box once
// per page. A pin whose GetDirection fails keeps -1 and is skipped.
wxArrayString CQelPropertySheet::ReadPinLines(int32_t direction)
{
    wxArrayString lines;
    uint16_t count = 0;
    if (KVR_GetQelPinCount(m_engine, m_unit, &count) < 0)
    {
        ShowFailure("KVR_GetQelPinCount failed !!", "KelvanorEditor Error");
        return lines;
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        IQelPin* pin = nullptr;
        if (KVR_QueryQelPinInterface(m_engine, m_unit, &pin, i) < 0)
        {
            ShowFailure("KVR_QueryQelPinInterface failed !!", "Kelvanor Error");
            continue;
        }
        if (!pin)
            continue;
        int32_t pinDirection = -1;
        pin->GetDirection(&pinDirection);
        if (pinDirection != direction)
            continue;

        // The pin operations' statuses are not looked at: a failed one
        // leaves its zeroed output, which is shown as it is.
        std::string name;
        int32_t state = 0;
        pin->GetName(&name);
        pin->GetState(&state);
        // The number is the pin's index among all pins, not among this page's pins. An input page
        // can therefore list 0, 2 and 5.
        const wxString number = wxString::Format("%u", unsigned(i));
        // A connected pin gets one line with the media type of its connection. Any other pin gets
        // a name line, then one indented line per media type it supports. For example, an
        // unconnected pin offering two media types takes three lines.
        if (state == QEL_PIN_CONNECTED)
        {
            QEL_MEDIA_TYPE type = {0, 0};
            pin->GetConnectionMediaType(&type);
            lines.Add(number + ": Name: " + WxFromStd(name) + ", Main Media: " +
                      ConstText(KVR_CONST_MAIN_MEDIA, type.mainType) +
                      ", Sub Media: " + ConstText(KVR_CONST_SUB_MEDIA, type.subType));
            continue;
        }
        lines.Add(number + ": Name: " + WxFromStd(name));
        uint16_t types = 0;
        pin->GetMediaTypeCount(&types);
        for (uint16_t j = 0; j < types; ++j)
        {
            QEL_MEDIA_TYPE type = {0, 0};
            pin->GetMediaType(j, &type);
            lines.Add("    Main Media: " + ConstText(KVR_CONST_MAIN_MEDIA, type.mainType) +
                      ", Sub Media: " + ConstText(KVR_CONST_SUB_MEDIA, type.subType));
        }
    }
    return lines;
}

// Produces a header line, then one "- " line per numeric parameter, then one per string parameter.
// For example, a parameter named gain with unit dB and count 1 becomes "- gain, Unit: dB, Size: 1
// of " followed by the engine's text for its type.
wxArrayString CQelPropertySheet::ReadParameterLines()
{
    wxArrayString lines;
    IQelParam* params = nullptr;
    if (KVR_QueryQelParamInterface(m_engine, m_unit, &params) < 0 || !params)
    {
        ShowFailure("KVR_QueryQelParamInterface failed !!", "Kelvanor Error");
        return lines;
    }
    lines.Add("Qel Params:");
    uint16_t count = 0;
    // The count call's status is not checked, so a failed call leaves the count at 0 and the loop
    // adds no lines.
    params->GetParamCount(&count);
    for (uint16_t i = 0; i < count; ++i)
    {
        // An index the interface gives no descriptor for has no line.
        QEL_PARAM_INFO info = {};
        if (params->GetParamInfo(i, &info) < 0)
            continue;
        lines.Add("- " + WxFromStd(info.name) + ", Unit: " + WxFromStd(info.unit) +
                  wxString::Format(", Size: %u of ", unsigned(info.count)) +
                  ConstText(KVR_CONST_PARAM_TYPE, info.type));
    }
    uint16_t stringCount = 0;
    params->GetStringParamCount(&stringCount);
    for (uint16_t i = 0; i < stringCount; ++i)
    {
        QEL_STRING_PARAM_INFO info = {};
        if (params->GetStringParamInfo(i, &info) < 0)
            continue;
        lines.Add("- " + WxFromStd(info.name) + ", String parameter");
    }
    // Released only here, after both loops. The failure path above never holds an interface to
    // release.
    params->Release();
    return lines;
}
