// What a document asks of the person using it: to read an error, to choose
// one of several media types, to answer yes or no. The document holds one.
// The model shows no windows itself: the editor installs its modal boxes
// and dialog as the default (canvas/ModalPrompts.h); until then, and in a
// program that installs none, the default answers without asking.
#ifndef KELVANOR_GRAPH_IDOCUMENTPROMPTS_H
#define KELVANOR_GRAPH_IDOCUMENTPROMPTS_H

#include <wx/arrstr.h>
#include <wx/string.h>

class IDocumentPrompts
{
public:
    virtual ~IDocumentPrompts() {}

    // The document's error box: modal, no parent, the caption
    // "KelvanorEditor Error" and the error icon.
    virtual void ShowError(const wxString& text) = 0;
    // The media types two pins share, as labels: the index of the one
    // chosen, or -1 when the choice is cancelled.
    virtual int ChooseMediaType(const wxArrayString& labels) = 0;
    // A warning asking yes or no, "No" the default: true for yes.
    virtual bool AskYesNo(const wxString& text) = 0;

    // The prompts a document starts with: the installed ones, or errors on
    // the standard error with every choice refused and every question
    // answered "No". Process-wide.
    static IDocumentPrompts& Default();
    // Installs `prompts` (not owned, kept for the process; nullptr for the
    // unattended ones) as the default for documents made from now on.
    static void SetDefault(IDocumentPrompts* prompts);
};

#endif
