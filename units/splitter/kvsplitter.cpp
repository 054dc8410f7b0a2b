// "Splitter": copies its input to every connected output. The number of
// outputs is the parameter "outputs"; all connected pins share one media
// type, since the bytes pass unchanged.
#include "../kit/UnitKit.h"
#include "../pictures/kvsplitter.xpm"

#include <algorithm>

namespace
{

const KvrMedia g_any[] = {{QEL_MEDIA_AUDIO, QEL_SUB_PCM16},  {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT},
                          {QEL_MEDIA_VIDEO, QEL_SUB_RGB24},  {QEL_MEDIA_VIDEO, QEL_SUB_YUV420},
                          {QEL_MEDIA_DATA, QEL_SUB_RAW}};
const uint16_t g_anyCount = sizeof(g_any) / sizeof(g_any[0]);
// This caps the "outputs" parameter and so the number of out pins.
const uint16_t g_maxOutputs = 16;

class Splitter : public kvu::UnitBase
{
public:
    explicit Splitter(KvrHost* host) : UnitBase(host) { Apply(); }

    int32_t Apply() override
    {
        uint16_t outputs = Param<uint16_t>("outputs", 2);
        if (outputs < 1 || outputs > g_maxOutputs)
            return -1;
        // m_outputs starts at 0, so the first valid Apply always installs pins; after that, only a
        // changed count reinstalls them.
        if (outputs != m_outputs)
        {
            m_outputs = outputs;
            InstallPins();
        }
        return 0;
    }

    int32_t Connect(uint16_t pin, const KvrMedia& media) override
    {
        // Pin `pin` is connected already; any other connected pin must agree.
        for (uint16_t other = 0; other <= m_outputs; ++other)
        {
            // The loop covers input pin 0 and every output. For example, with the input carrying
            // PCM16, connecting an output as RGB24 returns -1.
            KvrMedia existing;
            if (other != pin && ConnectionMedia(other, &existing) &&
                (existing.mainType != media.mainType || existing.subType != media.subType))
                return -1;
        }
        return 0;
    }

    int32_t Process(uint32_t) override
    {
        // The count starts as the readable input bytes and shrinks to the smallest free space
        // among connected outputs. For example, 4000 readable bytes with outputs of 3000 and 5000
        // free gives 3000.
        uint32_t count = Api().readable(Host(), 0);
        bool anyOutput = false;
        for (uint16_t pin = 1; pin <= m_outputs; ++pin)
        {
            KvrMedia media;
            if (ConnectionMedia(pin, &media))
            {
                count = std::min(count, Api().writable(Host(), pin));
                anyOutput = true;
            }
        }
        m_buffer.resize(count);
        // read may deliver fewer bytes than asked, so count takes what it returns.
        count = Api().read(Host(), 0, m_buffer.data(), count);
        // With no output connected, the read bytes are discarded; otherwise each output pin gets
        // the same bytes.
        for (uint16_t pin = 1; anyOutput && pin <= m_outputs; ++pin)
            Api().write(Host(), pin, m_buffer.data(), count);
        return 0;
    }

private:
    void InstallPins()
    {
        // m_names is a member, so the strings the pin descriptors point to outlive setPins.
        m_names.clear();
        for (uint16_t i = 1; i <= m_outputs; ++i)
            m_names.push_back("out " + std::to_string(i));
        // The input is pin 0, and "out i" is pin i.
        std::vector<KvrPinDesc> pins{{"in", QEL_PIN_INPUT, g_any, g_anyCount}};
        for (const std::string& name : m_names)
            pins.push_back({name.c_str(), QEL_PIN_OUTPUT, g_any, g_anyCount});
        Api().setPins(Host(), pins.data(), static_cast<uint16_t>(pins.size()));
    }

    uint16_t m_outputs = 0;
    std::vector<std::string> m_names;
    std::vector<uint8_t> m_buffer;
};

// This matches the default of two outputs.
const KvrPinDesc g_pins[] = {{"in", QEL_PIN_INPUT, g_any, g_anyCount},
                             {"out 1", QEL_PIN_OUTPUT, g_any, g_anyCount},
                             {"out 2", QEL_PIN_OUTPUT, g_any, g_anyCount}};
const uint16_t g_outputs = 2;
const KvrParamDesc g_params[] = {{"outputs", "", QEL_PARAM_UINT16, 1, &g_outputs}};

const kvu::Descriptor g_unit = {"Splitter", "1.0", QEL_TYPE_SPLITTER, QEL_SCOPE_DATA, kvsplitter_xpm};

}  // namespace

KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    static const KvrUnitTable table = kvu::MakeTable<Splitter>(g_unit, g_pins, g_params);
    return &table;
}
