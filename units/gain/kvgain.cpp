// "Gain": scales audio by a gain in dB; input and output each take 16-bit or
// float samples and convert between them.
#include "../kit/UnitKit.h"
#include "../pictures/kvgain.xpm"

#include <algorithm>
#include <cmath>

namespace
{

class Gain : public kvu::UnitBase
{
public:
    // Applies the stored parameters at once; if they are rejected, the factor stays at 1.
    explicit Gain(KvrHost* host) : UnitBase(host) { Apply(); }

    int32_t Apply() override
    {
        double gain = Param<double>("gain", 0.0);
        // The negated range test also rejects NaN. A rejected gain keeps the previous factor.
        if (!(gain >= -120.0 && gain <= 40.0))
            return -1;
        // A nonzero "mute" forces a factor of 0. Otherwise dB becomes an amplitude factor: 6 dB
        // gives 10^0.3 ≈ 1.995.
        m_factor = Param<uint8_t>("mute", 0) ? 0.0f : static_cast<float>(std::pow(10.0, gain / 20.0));
        return 0;
    }

    int32_t Process(uint32_t) override
    {
        KvrMedia in, out;
        // Nothing moves unless both pins are connected.
        if (!ConnectionMedia(0, &in) || !ConnectionMedia(1, &out))
            return 0;
        // Reads no more than the output can take, so no sample is read and then lost. For example,
        // 1000 writable bytes on a PCM16 output give room for 500 samples.
        size_t room = Api().writable(Host(), 1) / kvu::SampleBytes(out);
        size_t count = kvu::ReadSamples(Host(), 0, in, room, &m_buffer);
        for (size_t i = 0; i < count; ++i)
            m_buffer[i] *= m_factor;
        // For an integer output, FromFloat clips any result above full scale to ±1.
        kvu::WriteSamples(Host(), 1, out, m_buffer.data(), count);
        return 0;
    }

private:
    float m_factor = 1.0f;
    std::vector<float> m_buffer;
};

const KvrMedia g_audio[] = {{QEL_MEDIA_AUDIO, QEL_SUB_PCM16}, {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT}};
const KvrPinDesc g_pins[] = {{"in", QEL_PIN_INPUT, g_audio, 2}, {"out", QEL_PIN_OUTPUT, g_audio, 2}};
const double g_gain = 0.0;
const uint8_t g_mute = 0;
const KvrParamDesc g_params[] = {
    {"gain", "dB", QEL_PARAM_DOUBLE, 1, &g_gain},
    {"mute", "", QEL_PARAM_UINT8, 1, &g_mute},
};

const kvu::Descriptor g_unit = {"Gain", "1.1", QEL_TYPE_PROCESS, QEL_SCOPE_AUDIO, kvgain_xpm};

}  // namespace

KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    static const KvrUnitTable table = kvu::MakeTable<Gain>(g_unit, g_pins, g_params);
    return &table;
}
