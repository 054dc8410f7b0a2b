// "Mixer": sums its connected audio inputs into one output. It keeps exactly
// one free input: connecting the last free one adds another, disconnecting
// leaves one free again. Pin 0 is the output, inputs follow.
#include "../kit/UnitKit.h"
#include "../pictures/kvmixer.xpm"

#include <algorithm>

namespace
{

// Every pin, the output and each input alike, offers 16-bit or float PCM, while the mix itself is
// summed in float.
const KvrMedia g_audio[] = {{QEL_MEDIA_AUDIO, QEL_SUB_PCM16}, {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT}};

class Mixer : public kvu::UnitBase
{
public:
    explicit Mixer(KvrHost* host) : UnitBase(host)
    {
        // Input 1 is the single free input at creation, which matches the "in 1" pin in the static
        // table, so no pins are installed here.
        m_inputs.push_back({1, false});
        Apply();
    }

    int32_t Apply() override
    {
        // The negated range test also rejects NaN. On rejection the old volume stays: for example,
        // 5.0 returns -1 and m_volume is unchanged.
        float volume = Param<float>("volume", 1.0f);
        if (!(volume >= 0.0f && volume <= 4.0f))
            return -1;
        m_volume = volume;
        return 0;
    }

    int32_t Connect(uint16_t pin, const KvrMedia&) override
    {
        // Pin 0, the output, and numbers past the list are ignored, yet KeepOneFree still runs and
        // reinstalls the pins.
        if (pin >= 1 && pin <= m_inputs.size())
            m_inputs[pin - 1].connected = true;
        KeepOneFree();
        return 0;
    }

    int32_t Disconnect(uint16_t pin) override
    {
        if (pin >= 1 && pin <= m_inputs.size())
            m_inputs[pin - 1].connected = false;
        KeepOneFree();
        return 0;
    }

    int32_t Process(uint32_t) override
    {
        KvrMedia out;
        bool hasOutput = ConnectionMedia(0, &out);
        // Room is counted in samples: writable output bytes divided by the bytes per sample of the
        // output format. With no output connected, SIZE_MAX sets no limit from the output side.
        size_t room = hasOutput ? Api().writable(Host(), 0) / kvu::SampleBytes(out) : SIZE_MAX;
        // The mix restarts empty each round and grows to the longest input. For example, inputs of
        // 100 and 60 samples give 100, and the last 40 come from the first input alone.
        m_mix.clear();
        for (size_t i = 0; i < m_inputs.size(); ++i)
        {
            KvrMedia in;
            // Input i sits on pin i + 1, because pin 0 is the output.
            uint16_t pin = static_cast<uint16_t>(i + 1);
            if (!ConnectionMedia(pin, &in))
                continue;
            size_t count = kvu::ReadSamples(Host(), pin, in, room, &m_input);
            if (m_mix.size() < count)
                m_mix.resize(count, 0.0f);
            for (size_t k = 0; k < count; ++k)
                m_mix[k] += m_input[k] * m_volume;
        }
        // Without an output, the inputs are still read and their sum is dropped.
        if (hasOutput)
            kvu::WriteSamples(Host(), 0, out, m_mix.data(), m_mix.size());
        return 0;
    }

private:
    struct Input
    {
        int number;  // shown in the pin name, never reused while the pin is there
        bool connected;
    };

    void KeepOneFree()
    {
        size_t free = std::count_if(m_inputs.begin(), m_inputs.end(), [](const Input& in) { return !in.connected; });
        if (free == 0)
        {
            // A new input takes a number one above the highest in use: for example, inputs 1 and
            // 3, both connected, add input 4.
            int next = 1;
            for (const Input& in : m_inputs)
                next = std::max(next, in.number + 1);
            m_inputs.push_back({next, false});
        }
        // More than one free: the later free inputs go, the first stays.
        for (size_t i = m_inputs.size(); free > 1 && i-- > 0;)
            if (!m_inputs[i].connected)
            {
                // For example, with inputs 1 free, 2 free and 3 connected, the scan from the back
                // skips 3, erases 2 and stops with input 1 as the only free input.
                m_inputs.erase(m_inputs.begin() + i);
                --free;
            }
        // Pins are reinstalled on every call, even when the list did not change.
        InstallPins();
    }

    void InstallPins()
    {
        // The strings live in names for the whole setPins call, since the descriptors hold only
        // their c_str pointers.
        std::vector<std::string> names;
        for (const Input& in : m_inputs)
            names.push_back("in " + std::to_string(in.number));
        // The output goes first, so list position i + 1 is the pin number of m_inputs[i].
        std::vector<KvrPinDesc> pins{{"out", QEL_PIN_OUTPUT, g_audio, 2}};
        for (const std::string& name : names)
            pins.push_back({name.c_str(), QEL_PIN_INPUT, g_audio, 2});
        Api().setPins(Host(), pins.data(), static_cast<uint16_t>(pins.size()));
    }

    // Order here is pin order after the output; entries are only appended or erased, never
    // reordered.
    std::vector<Input> m_inputs;
    float m_volume = 1.0f;
    // Both buffers are scratch reused every round: m_input holds one input's samples and m_mix
    // their scaled sum.
    std::vector<float> m_input;
    std::vector<float> m_mix;
};

// These match the starting layout: output plus input 1, with volume defaulting to 1.0.
const KvrPinDesc g_pins[] = {{"out", QEL_PIN_OUTPUT, g_audio, 2}, {"in 1", QEL_PIN_INPUT, g_audio, 2}};
const float g_volume = 1.0f;
const KvrParamDesc g_params[] = {{"volume", "", QEL_PARAM_FLOAT, 1, &g_volume}};

const kvu::Descriptor g_unit = {"Mixer", "1.0", QEL_TYPE_MIXER, QEL_SCOPE_AUDIO, kvmixer_xpm};

}  // namespace

KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    static const KvrUnitTable table = kvu::MakeTable<Mixer>(g_unit, g_pins, g_params);
    return &table;
}
