// "Pattern Source": generates video test frames (colour bars, a ramp or a
// checker board) at a frame rate, as RGB24 or YUV420.
#include "../kit/UnitKit.h"
#include "../pictures/kvpattern.xpm"

#include <algorithm>

namespace
{

struct Rgb
{
    uint8_t r, g, b;
};

class PatternSource : public kvu::UnitBase
{
public:
    // If Apply rejects the parameters, for example an unknown pattern name, the member defaults
    // stay in force.
    explicit PatternSource(KvrHost* host) : UnitBase(host) { Apply(); }

    int32_t Apply() override
    {
        uint16_t width = Param<uint16_t>("width", 160);
        uint16_t height = Param<uint16_t>("height", 120);
        float rate = Param<float>("frameRate", 25.0f);
        std::string pattern = StringParam("pattern");
        // Sizes from 2 to 1920 by 2 to 1080 and rates in (0, 120] pass, and the negated rate test
        // also rejects NaN. Any rejection leaves every earlier value in place.
        if (width < 2 || height < 2 || width > 1920 || height > 1080 || !(rate > 0.0f && rate <= 120.0f))
            return -1;
        if (pattern != "bars" && pattern != "ramp" && pattern != "checker")
            return -1;
        // Rounds down, so a width of 161 becomes 160. The lower bound of 2 keeps both sizes at
        // least 2 afterwards.
        m_width = width & ~1u;  // YUV420 wants even sizes
        m_height = height & ~1u;
        m_frameRate = rate;
        m_pattern = pattern;
        return 0;
    }

    int32_t Process(uint32_t micros) override
    {
        KvrMedia media;
        if (!ConnectionMedia(0, &media))
            return 0;
        // Owed frames accumulate across rounds. At 25 fps and 20000 µs per round, each round adds
        // 0.5, so a frame goes out every second round.
        m_owedFrames += m_frameRate * micros / 1e6;
        for (; m_owedFrames >= 1.0; m_owedFrames -= 1.0)
        {
            // The frame is rebuilt each time because ramp and checker move with m_frameNumber, and
            // the format follows the connection's current subtype.
            BuildFrame(media.subType == QEL_SUB_YUV420);
            // A frame that does not fit whole is dropped.
            if (Api().writable(Host(), 0) >= m_frame.size())
                Api().write(Host(), 0, m_frame.data(), static_cast<uint32_t>(m_frame.size()));
            // The frame is counted even when dropped, so the motion keeps pace with time rather
            // than with delivery.
            ++m_frameNumber;
        }
        return 0;
    }

private:
    Rgb Pixel(uint32_t x, uint32_t y) const
    {
        static const Rgb bars[7] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                    {235, 16, 235},  {235, 16, 16},  {16, 16, 235}};
        if (m_pattern == "bars")
            return bars[std::min<uint32_t>(6, x * 7 / m_width)];
        if (m_pattern == "ramp")
        {
            // The ramp shifts one pixel per frame and wraps. Width is at least 2, so width - 1 is
            // never zero; at width 160, a wrapped position of 159 gives level 255.
            uint8_t level = static_cast<uint8_t>((x + m_frameNumber) % m_width * 255 / (m_width - 1));
            return {level, level, level};
        }
        // Squares are 16 pixels across, and the whole board inverts every 25 frames.
        bool dark = ((x / 16) + (y / 16) + m_frameNumber / 25) % 2;
        return dark ? Rgb{16, 16, 16} : Rgb{235, 235, 235};
    }

    void BuildFrame(bool yuv)
    {
        const uint32_t pixels = m_width * m_height;
        // At 160x120 there are 19200 pixels: RGB24 needs 57600 bytes, and YUV420 needs 28800 (the
        // Y plane plus U and V planes of 4800 each).
        m_frame.resize(yuv ? pixels * 3 / 2 : pixels * 3);
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
            {
                Rgb c = Pixel(x, y);
                if (!yuv)
                {
                    uint8_t* p = &m_frame[(y * m_width + x) * 3];
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                    continue;
                }
                // Luma is computed in fixed point scaled by 256. White 235 gives (220*235 +
                // 128)/256 + 16 = 218.
                m_frame[y * m_width + x] = static_cast<uint8_t>((66 * c.r + 129 * c.g + 25 * c.b + 128) / 256 + 16);
                // Chroma comes from the top-left pixel of each 2x2 block. U starts at offset
                // pixels and V at pixels + pixels/4, and even sizes make each plane exactly a
                // quarter. Equal r, g and b give 128, because each coefficient set sums to zero.
                if (x % 2 == 0 && y % 2 == 0)
                {
                    uint32_t chroma = (y / 2) * (m_width / 2) + x / 2;
                    m_frame[pixels + chroma] =
                        static_cast<uint8_t>((-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256 + 128);
                    m_frame[pixels + pixels / 4 + chroma] =
                        static_cast<uint8_t>((112 * c.r - 94 * c.g - 18 * c.b + 128) / 256 + 128);
                }
            }
    }

    uint32_t m_width = 160;
    uint32_t m_height = 120;
    float m_frameRate = 25.0f;
    std::string m_pattern = "bars";
    // This holds the fractional frame carried between rounds.
    double m_owedFrames = 0.0;
    uint32_t m_frameNumber = 0;
    std::vector<uint8_t> m_frame;
};

const KvrMedia g_video[] = {{QEL_MEDIA_VIDEO, QEL_SUB_RGB24}, {QEL_MEDIA_VIDEO, QEL_SUB_YUV420}};
const KvrPinDesc g_pins[] = {{"out", QEL_PIN_OUTPUT, g_video, 2}};
const uint16_t g_width = 160;
const uint16_t g_height = 120;
const float g_frameRate = 25.0f;
const KvrParamDesc g_params[] = {
    {"width", "px", QEL_PARAM_UINT16, 1, &g_width},
    {"height", "px", QEL_PARAM_UINT16, 1, &g_height},
    {"frameRate", "fps", QEL_PARAM_FLOAT, 1, &g_frameRate},
};
// The default pattern is "bars".
const KvrStringParamDesc g_strings[] = {{"pattern", "bars"}};

const kvu::Descriptor g_unit = {"Pattern Source", "1.0", QEL_TYPE_SOURCE, QEL_SCOPE_VIDEO, kvpattern_xpm};

}  // namespace

KVR_UNIT_EXPORT const KvrUnitTable* KvrUnitEntry()
{
    static const KvrUnitTable table = kvu::MakeTable<PatternSource>(g_unit, g_pins, g_params, g_strings);
    return &table;
}
