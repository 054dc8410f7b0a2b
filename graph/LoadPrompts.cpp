/*
 * Throttles error boxes during a load: the first text of each kind is shown, later ones are
 * counted per kind, and the summary turns the counts into one text. KindOf groups texts by a known
 * path prefix; ChooseMediaType and AskYesNo pass straight through.
 */
#include "LoadPrompts.h"

#include <algorithm>

namespace
{

// Kinds whose texts end in a unit's path, and how their count is told.
struct PathKind
{
    const char* prefix;
    const char* one;   // after a count of 1
    const char* many;  // after a larger count
};

// Each prefix is both the kind a text counts under and the key SummaryText matches to pick its
// wording.
const PathKind kPathKinds[] = {
    {"Cannot open: ", " more unit could not be opened.", " more units could not be opened."},
    {"Invalid Qel: ", " more unit was refused by the engine.", " more units were refused by the engine."},
};

}  // namespace

wxString LoadPrompts::KindOf(const wxString& text)
{
    for (const PathKind& kind : kPathKinds)
        if (text.StartsWith(kind.prefix))
            return kind.prefix;
    return text;
}

void LoadPrompts::ShowError(const wxString& text)
{
    const wxString kind = KindOf(text);
    if (std::find(m_kinds.begin(), m_kinds.end(), kind) == m_kinds.end())
    {
        m_kinds.push_back(kind);
        m_shown.ShowError(text);
        return;
    }
    ++m_held[kind];
}

int LoadPrompts::ChooseMediaType(const wxArrayString& labels)
{
    return m_shown.ChooseMediaType(labels);
}

bool LoadPrompts::AskYesNo(const wxString& text)
{
    return m_shown.AskYesNo(text);
}

wxString LoadPrompts::SummaryText() const
{
    wxString summary;
    for (const wxString& kind : m_kinds)
    {
        auto held = m_held.find(kind);
        // A kind shown once and never repeated has no count and adds no line.
        if (held == m_held.end())
            continue;
        wxString line;
        // Three held "Invalid Qel: " boxes give "3 more units were refused by the engine."
        for (const PathKind& pathKind : kPathKinds)
            if (kind == pathKind.prefix)
                line = wxString::Format("%zu", held->second) + (held->second == 1 ? pathKind.one : pathKind.many);
        // Any other kind reads as "2 more times: " followed by its whole text.
        if (line.empty())
            line = wxString::Format(held->second == 1 ? "%zu more time: " : "%zu more times: ", held->second) + kind;
        summary += (summary.empty() ? "" : "\n") + line;
    }
    return summary;
}

void LoadPrompts::ShowSummary()
{
    const wxString summary = SummaryText();
    if (!summary.empty())
        m_shown.ShowError(summary);
}
