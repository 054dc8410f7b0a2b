#include "ModalPrompts.h"

#include "MessageBox.h"

#include <algorithm>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace
{

class ModalDialogPrompts : public IDocumentPrompts
{
public:
    void ShowError(const wxString& text) override
    {
        ShowMessageBox(text, "KelvanorEditor Error", wxICON_ERROR, nullptr);
    }

    int ChooseMediaType(const wxArrayString& labels) override
    {
        wxSingleChoiceDialog dialog(nullptr, "Common Pin Media Types:", "Please select a media type", labels,
                                    static_cast<void**>(nullptr), wxCHOICEDLG_STYLE, wxDefaultPosition);
        // The toolkit draws a list's rows taller than the dialog allows for:
        // left to itself the list is too short for its rows, and then too
        // short for its own scroll bar, which the toolkit complains about
        // each time the dialog opens. Room for every type (up to a point,
        // past which the list scrolls) and never less than its scroll bar
        // needs.
        const int kLeastRows = 4, kMostRows = 10;
        for (wxWindow* child : dialog.GetChildren())
            if (wxListBox* list = dynamic_cast<wxListBox*>(child))
            {
                const int rows = std::min(std::max(static_cast<int>(labels.size()), kLeastRows), kMostRows);
                const int rowHeight = list->GetCharHeight() * 3 / 2;
                wxSize least = list->GetBestSize();
                least.IncTo(wxSize(-1, rows * rowHeight));
                list->SetMinSize(least);
            }
        dialog.GetSizer()->SetSizeHints(&dialog);
        dialog.Centre(wxBOTH);
        if (dialog.ShowModal() != wxID_OK)
            return -1;
        return dialog.GetSelection();
    }

    bool AskYesNo(const wxString& text) override
    {
        return ShowMessageBox(text, "KelvanorEditor", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, nullptr) == wxYES;
    }
};

}  // namespace

IDocumentPrompts& ModalPrompts()
{
    static ModalDialogPrompts prompts;
    return prompts;
}

void InstallModalPrompts()
{
    IDocumentPrompts::SetDefault(&ModalPrompts());
}
