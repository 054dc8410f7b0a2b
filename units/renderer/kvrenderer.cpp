// "Renderer": a sink for video frames or audio. It consumes what arrives and
// counts the frames (video) or seconds of sound (audio) it has taken, in the
// parameter "rendered".
#include "../kit/UnitKit.h"
#include "../pictures/kvrenderer.xpm"

namespace
{

class Renderer : public kvu::UnitBase
{
public:
    explicit Renderer(KvrHost* host) : UnitBase(host) { Apply(); }

    int32_t Apply() override
    {
        uint16_t width = Param<uint16_t>("width", 160);
        uint16_t height = Param<uint16_t>("height", 120);
        uint32_t rate = Param<uint32_t>("sampleRate", 48000);
        // A zero value would make UnitBytes zero and Process would then divide by it, so zero is
        // rejected.
        if (!width || !height || !rate)
            return -1;
        m_width = width;
        m_height = height;
        m_sampleRate = rate;
        return 0;
    }

    int32_t Start() override
    {
        // Each run counts from zero.
        m_bytes = 0;
        return 0;
    }

    int32_t Process(uint32_t) override
    {
        KvrMedia media;
        if (!ConnectionMedia(0, &media))
            return 0;
        // Everything readable is taken each round, and m_bytes grows by what read reports.
        uint32_t waiting = Api().readable(Host(), 0);
        m_buffer.resize(waiting);
        m_bytes += Api().read(Host(), 0, m_buffer.data(), waiting);
        // Only whole units are published. For example, at 160x120 RGB24 a frame is 57600 bytes, so
        // 100000 bytes publish 1.
        PublishParam<uint64_t>("rendered", m_bytes / UnitBytes(media));
        return 0;
    }

private:
    // Bytes of one frame (video) or of one second (audio).
    uint64_t UnitBytes(const KvrMedia& media) const
    {
        // Width and height serve only to size a frame, so they must equal the sender's frame size
        // for the count to mean frames.
        uint64_t pixels = static_cast<uint64_t>(m_width) * m_height;
        if (media.mainType == QEL_MEDIA_VIDEO)
            return media.subType == QEL_SUB_YUV420 ? pixels * 3 / 2 : pixels * 3;
        // One second of audio is the sample rate times the bytes of one sample in the connected
        // format.
        return static_cast<uint64_t>(m_sampleRate) * kvu::SampleBytes(media);
    }

    uint16_t m_width = 160;
    uint16_t m_height = 120;
    uint32_t m_sampleRate = 48000;
    uint64_t m_bytes = 0;
    std::vector<uint8_t> m_buffer;
};

const KvrMedia g_media[] = {{QEL_MEDIA_VIDEO, QEL_SUB_RGB24},
                            {QEL_MEDIA_VIDEO, QEL_SUB_YUV420},
                            {QEL_MEDIA_AUDIO, QEL_SUB_PCM16},
                            {QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT}};
const KvrPinDesc g_pins[] = {{"in", QEL_PIN_INPUT, g_media, 4}};
const uint16_t g_width = 160;
const uint16_t g_height = 120;
const uint32_t g_sampleRate = 48000;
const KvrParamDesc g_params[] = {
    {"width", "px", QEL_PARAM_UINT16, 1, &g_width},
    {"height", "px", QEL_PARAM_UINT16, 1, &g_height},
    {"sampleRate", "Hz", QEL_PARAM_UINT32, 1, &g_sampleRate},
    {"rendered", "", QEL_PARAM_UINT64, 1, nullptr},
};

const kvu::Descriptor g_unit = {"Renderer", "1.0", QEL_TYPE_RENDERER, QEL_SCOPE_VIDEO, kvrenderer_xpm};

}  // namespace

KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    static const KvrUnitTable table = kvu::MakeTable<Renderer>(g_unit, g_pins, g_params);
    return &table;
}
