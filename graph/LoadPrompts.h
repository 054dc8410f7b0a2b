// The prompts a document answers through while it reads a file. A file can
// hold thousands of units that fail alike (a moved unit folder, a damaged
// file): each kind of error box is shown once, further boxes of a kind are
// only counted, and the count is told in one box when the load ends.
// Questions go to the document's own prompts unchanged.
#ifndef KELVANOR_GRAPH_LOADPROMPTS_H
#define KELVANOR_GRAPH_LOADPROMPTS_H

#include "IDocumentPrompts.h"

#include <map>
#include <string>
#include <vector>

class LoadPrompts : public IDocumentPrompts
{
public:
    explicit LoadPrompts(IDocumentPrompts& shown) : m_shown(shown) {}

    void ShowError(const wxString& text) override;
    int ChooseMediaType(const wxArrayString& labels) override;
    bool AskYesNo(const wxString& text) override;

    // The one box of what was not shown; nothing when every box was shown.
    void ShowSummary();

    // What a box is counted under: a text naming a file ("Cannot open: "
    // and a path) counts by the part before the file, any other by itself.
    static wxString KindOf(const wxString& text);
    // The summary of boxes held back, by kind, in the order each kind was
    // first shown; empty when none was held back.
    wxString SummaryText() const;

private:
    IDocumentPrompts& m_shown;
    std::vector<wxString> m_kinds;     // in the order first shown
    std::map<wxString, size_t> m_held; // boxes held back, by kind
};

#endif
