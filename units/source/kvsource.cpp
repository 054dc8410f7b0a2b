// "Tone Source": a tone generator with one audio output.
#include "ToneSource.h"

#include "../pictures/kvsource.xpm"

namespace
{

// The output offers 16-bit or float PCM, and ToneSource writes in whichever format the connection
// uses.
const KvrMedia g_audio[] = {{QEL_MEDIA_AUDIO, QEL_SUB_PCM16}, {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT}};
const KvrPinDesc g_pins[] = {{"out", QEL_PIN_OUTPUT, g_audio, 2}};

const float g_frequency = 440.0f;
const float g_amplitude = 0.5f;
const uint32_t g_sampleRate = 48000;
// The property page has no control for sampleRate, so it changes only through the host.
const KvrParamDesc g_params[] = {
    {"frequency", "Hz", QEL_PARAM_FLOAT, 1, &g_frequency},
    {"amplitude", "", QEL_PARAM_FLOAT, 1, &g_amplitude},
    {"sampleRate", "Hz", QEL_PARAM_UINT32, 1, &g_sampleRate},
};
const KvrStringParamDesc g_strings[] = {{"waveform", "sine"}};
const kvu::Descriptor g_unit = {"Tone Source", "1.3", QEL_TYPE_SOURCE, QEL_SCOPE_AUDIO, kvsource_xpm};

}  // namespace

KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    // The table is built once, from MakeTable's result with the property page hook added to it.
    static const KvrUnitTable table = [] {
        KvrUnitTable t = kvu::MakeTable<kvsource::ToneSource>(g_unit, g_pins, g_params, g_strings);
        t.propertyPage = &kvsource::ShowTonePage;
        return t;
    }();
    return &table;
}
