// "Analyser": measures the level of its audio input over a window and shows
// it as a meter in its picture; the last level is published in the parameter
// "level" (dB full scale).
#include "../kit/UnitKit.h"
#include "../pictures/kvanalyser.xpm"

#include <cmath>

namespace
{

// Meter pictures from quietest (0) to loudest (4), indexed by the step CloseWindow computes.
const char* const* const g_levels[] = {kvanalyser_level0_xpm, kvanalyser_level1_xpm, kvanalyser_level2_xpm,
                                       kvanalyser_level3_xpm, kvanalyser_level4_xpm};
// The floor in dB: the level reported for an empty or all-zero window, and the default of "level".
const double g_silence = -120.0;

class Analyser : public kvu::UnitBase
{
public:
    // Reads the stored "window" at once; if it is rejected, the default 100000 µs stays.
    explicit Analyser(KvrHost* host) : UnitBase(host) { Apply(); }

    int32_t Apply() override
    {
        uint32_t window = Param<uint32_t>("window", 100);
        // Outside 10–10000 ms the previous window is kept. For example, 250 becomes 250000 µs.
        if (window < 10 || window > 10000)
            return -1;
        m_windowMicros = window * 1000;
        return 0;
    }

    int32_t Start() override
    {
        ResetWindow();
        Api().setPicture(Host(), g_levels[0]);
        return 0;
    }

    int32_t Stop() override
    {
        Api().setPicture(Host(), kvanalyser_idle_xpm);
        return 0;
    }

    int32_t Process(uint32_t micros) override
    {
        KvrMedia media;
        if (ConnectionMedia(0, &media))
        {
            // Drains all that is readable (SIZE_MAX) into the reused buffer and adds up the
            // squares.
            size_t count = kvu::ReadSamples(Host(), 0, media, SIZE_MAX, &m_samples);
            for (size_t i = 0; i < count; ++i)
                m_sumSquares += static_cast<double>(m_samples[i]) * m_samples[i];
            m_count += count;
        }
        // The window is measured in host time, not in samples, so a window with no input still
        // closes and reports silence.
        m_elapsed += micros;
        if (m_elapsed >= m_windowMicros)
            CloseWindow();
        return 0;
    }

private:
    void ResetWindow()
    {
        m_sumSquares = 0.0;
        m_count = 0;
        m_elapsed = 0;
    }

    void CloseWindow()
    {
        double level = g_silence;
        if (m_count && m_sumSquares > 0.0)
            level = std::max(g_silence, 10.0 * std::log10(m_sumSquares / m_count));
        PublishParam<double>("level", level);
        // Meter steps at -48, -30, -18 and -6 dB full scale.
        int step = level < -48.0 ? 0 : level < -30.0 ? 1 : level < -18.0 ? 2 : level < -6.0 ? 3 : 4;
        Api().setPicture(Host(), g_levels[step]);  // notifies only on a change
        // Time past the window's end is dropped, not carried into the next window.
        ResetWindow();
    }

    uint32_t m_windowMicros = 100000;
    double m_sumSquares = 0.0;
    size_t m_count = 0;
    uint32_t m_elapsed = 0;
    std::vector<float> m_samples;
};

const KvrMedia g_audio[] = {{QEL_MEDIA_AUDIO, QEL_SUB_PCM16}, {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT}};
const KvrPinDesc g_pins[] = {{"in", QEL_PIN_INPUT, g_audio, 2}};
const uint32_t g_window = 100;
const KvrParamDesc g_params[] = {
    {"window", "ms", QEL_PARAM_UINT32, 1, &g_window},
    {"level", "dB", QEL_PARAM_DOUBLE, 1, &g_silence},
};

const kvu::Descriptor g_unit = {"Analyser", "1.2", QEL_TYPE_ANALYSER, QEL_SCOPE_AUDIO, kvanalyser_idle_xpm};

}  // namespace

// Exported with C linkage. The table is built once, on the first call, and its address stays valid
// afterwards.
KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    static const KvrUnitTable table = kvu::MakeTable<Analyser>(g_unit, g_pins, g_params);
    return &table;
}
