#include "IDocumentPrompts.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

namespace
{

class ModalPrompts : public IDocumentPrompts
{
public:
    void ShowError(const wxString& text) override
    {
        wxMessageBox(text, "KelvanorEditor Error", wxICON_ERROR, nullptr);
    }

    int ChooseMediaType(const wxArrayString& labels) override
    {
        wxSingleChoiceDialog dialog(nullptr, "Common Pin Media Types:", "Please select a media type", labels,
                                    static_cast<void**>(nullptr), wxCHOICEDLG_STYLE, wxDefaultPosition);
        if (dialog.ShowModal() != wxID_OK)
            return -1;
        return dialog.GetSelection();
    }

    bool AskYesNo(const wxString& text) override
    {
        return wxMessageBox(text, "KelvanorEditor", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, nullptr) == wxYES;
    }
};

}  // namespace

IDocumentPrompts& IDocumentPrompts::Default()
{
    static ModalPrompts prompts;
    return prompts;
}
