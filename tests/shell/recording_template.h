// A document template that stands in for the editor's own in the start-up
// tests: it records the paths the document manager is asked to open and
// opens nothing.
#ifndef KELVANOR_TESTS_SHELL_RECORDING_TEMPLATE_H
#define KELVANOR_TESTS_SHELL_RECORDING_TEMPLATE_H

#include <vector>
#include <wx/docview.h>

class RecordingTemplate : public wxDocTemplate
{
public:
    explicit RecordingTemplate(wxDocManager* manager)
        : wxDocTemplate(manager, "Kelvanor Editor", "*.kvn", "", "kvn", "Test Doc", "Test View", nullptr, nullptr,
                        wxTEMPLATE_VISIBLE)
    {
    }

    wxDocument* CreateDocument(const wxString& path, long) override
    {
        m_opened.push_back(path);
        return nullptr;
    }

    // Replaces every template of `manager` (the editor's own would really
    // open the files) with a new recording one, which the manager owns.
    static RecordingTemplate* ReplaceTemplates(wxDocManager* manager)
    {
        while (!manager->GetTemplates().empty())
        {
            wxDocTemplate* other = static_cast<wxDocTemplate*>(manager->GetTemplates().front());
            manager->DisassociateTemplate(other);
            delete other;
        }
        return new RecordingTemplate(manager);
    }

    std::vector<wxString> m_opened;
};

#endif
