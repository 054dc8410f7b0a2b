// The tone source's own property page: frequency, amplitude and waveform.
#include "ToneSource.h"

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace kvsource
{

namespace
{

// The order matches the choice indices that Waveform() maps back to names.
const char* const g_waveforms[] = {"sine", "square", "saw"};

class TonePage : public wxDialog
{
public:
    TonePage(wxWindow* parent, float frequency, float amplitude, const std::string& waveform)
        : wxDialog(parent, wxID_ANY, "Tone Source")
    {
        // The spin control offers 0 to 20000 Hz in steps of 1, a narrower range than Apply
        // accepts.
        m_frequency = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                           wxSP_ARROW_KEYS, 0.0, 20000.0, frequency, 1.0, "frequency");
        // Amplitude is shown in percent and rounded, so 0.5 becomes 50.5 and then 50, which reads
        // back as 0.5.
        m_amplitude = new wxSlider(this, wxID_ANY, static_cast<int>(amplitude * 100 + 0.5f), 0, 100,
                                   wxDefaultPosition, wxSize(160, -1), wxSL_HORIZONTAL, wxDefaultValidator,
                                   "amplitude");
        m_waveform = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                  wxDefaultValidator, "waveform");
        // A selection is made only for a matching name. An unknown waveform leaves nothing
        // selected, and Waveform() then returns "sine".
        for (const char* name : g_waveforms)
        {
            m_waveform->Append(name);
            if (waveform == name)
                m_waveform->SetSelection(m_waveform->GetCount() - 1);
        }
        // The grid has two columns: a label, then its control.
        wxFlexGridSizer* grid = new wxFlexGridSizer(2, 6, 10);
        grid->Add(new wxStaticText(this, wxID_ANY, "Frequency (Hz)"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_frequency, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, "Amplitude (%)"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_amplitude, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, "Waveform"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_waveform, 1, wxEXPAND);
        wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
        column->Add(grid, 1, wxEXPAND | wxALL, 10);
        column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
        SetSizerAndFit(column);
        CentreOnParent();
    }

    float Frequency() const { return static_cast<float>(m_frequency->GetValue()); }
    float Amplitude() const { return m_amplitude->GetValue() / 100.0f; }
    std::string Waveform() const
    {
        int index = m_waveform->GetSelection();
        // The index follows Append order, so it maps straight into g_waveforms.
        return index >= 0 ? g_waveforms[index] : "sine";
    }

private:
    wxSpinCtrlDouble* m_frequency;
    wxSlider* m_amplitude;
    wxChoice* m_waveform;
};

}  // namespace

int32_t ShowTonePage(void* instance, void* parent)
{
    // Runs beside `process`: it reaches the values only through the host.
    KvrHost* host = static_cast<ToneSource*>(static_cast<kvu::UnitBase*>(instance))->PageHost();
    // These starting values equal the unit's parameter defaults. The waveform buffer holds up to
    // 15 characters plus the terminator.
    float frequency = 440.0f, amplitude = 0.5f;
    host->api->getParam(host, "frequency", &frequency, sizeof(frequency));
    host->api->getParam(host, "amplitude", &amplitude, sizeof(amplitude));
    char waveform[16] = "sine";
    host->api->getStringParam(host, "waveform", waveform, sizeof(waveform));

    TonePage page(static_cast<wxWindow*>(parent), frequency, amplitude, waveform);
    // Cancelling returns 0 without touching any parameter.
    if (page.ShowModal() != wxID_OK)
        return 0;
    frequency = page.Frequency();
    amplitude = page.Amplitude();
    host->api->setParam(host, "frequency", &frequency, sizeof(frequency));
    host->api->setParam(host, "amplitude", &amplitude, sizeof(amplitude));
    host->api->setStringParam(host, "waveform", page.Waveform().c_str());
    // All three values are set before a single apply. Apply's result is returned, so a rejected
    // set of values is reported back as -1.
    return host->api->applyParams(host);
}

}  // namespace kvsource
