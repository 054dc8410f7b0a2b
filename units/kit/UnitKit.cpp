/*
 * Moves audio between a pin's byte formats and floats in [-1, 1]. ReadSamples and WriteSamples
 * size their byte buffers with SampleBytes, call the host's read or write for whole samples only,
 * and convert through ToFloat or FromFloat. StringParam serves UnitBase with a two-call read of a
 * string parameter through the host.
 */
#include "UnitKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvu
{

// The first call, with no buffer, only asks the length. The second fills a buffer one byte longer
// so the host has room for a terminator. Exactly `length` bytes are returned; a length of zero or
// an error gives an empty string.
std::string UnitBase::StringParam(const char* name) const
{
    int32_t length = Api().getStringParam(m_host, name, nullptr, 0);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    Api().getStringParam(m_host, name, buffer.data(), static_cast<uint32_t>(buffer.size()));
    return std::string(buffer.data(), static_cast<size_t>(length));
}

bool IsFloatAudio(const KvrMedia& media)
{
    return media.mainType == QEL_MEDIA_AUDIO && media.subType == QEL_SUB_PCMFLOAT;
}

// Audio of any subtype other than PCM16 or float, and any non-audio media, moves one byte per
// sample; ToFloat and FromFloat treat such audio as unsigned 8-bit.
uint32_t SampleBytes(const KvrMedia& media)
{
    if (media.mainType != QEL_MEDIA_AUDIO)
        return 1;
    return IsFloatAudio(media) ? 4 : media.subType == QEL_SUB_PCM16 ? 2 : 1;
}

void ToFloat(const KvrMedia& media, const uint8_t* bytes, size_t count, float* samples)
{
    // Empty buffers may have null data pointers, which memcpy must never see.
    if (count == 0)
        return;
    if (IsFloatAudio(media))
    {
        std::memcpy(samples, bytes, count * sizeof(float));
        return;
    }
    if (SampleBytes(media) == 2)
    {
        for (size_t i = 0; i < count; ++i)
        {
            int16_t value;
            std::memcpy(&value, bytes + 2 * i, 2);
            // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to about 0.99997.
            samples[i] = value / 32768.0f;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
        samples[i] = (bytes[i] - 128) / 128.0f;
}

void FromFloat(const KvrMedia& media, const float* samples, size_t count, uint8_t* bytes)
{
    if (count == 0)
        return;
    if (IsFloatAudio(media))
    {
        std::memcpy(bytes, samples, count * sizeof(float));
        return;
    }
    const bool wide = SampleBytes(media) == 2;
    for (size_t i = 0; i < count; ++i)
    {
        // NaN becomes silence, and clamping before scaling keeps the rounded value inside the
        // integer type; 1.5 becomes 1.0, then 32767.
        float clipped = std::isnan(samples[i]) ? 0.0f : std::max(-1.0f, std::min(1.0f, samples[i]));
        if (wide)
        {
            int16_t value = static_cast<int16_t>(std::lround(clipped * 32767.0f));
            std::memcpy(bytes + 2 * i, &value, 2);
        }
        else
        {
            // -1.0 gives -127 + 128 = 1 and 1.0 gives 255, so the byte 0 is never produced.
            bytes[i] = static_cast<uint8_t>(std::lround(clipped * 127.0f) + 128);
        }
    }
}

size_t ReadSamples(KvrHost* host, uint16_t pin, const KvrMedia& media, size_t maxSamples,
                   std::vector<float>* samples)
{
    const uint32_t size = SampleBytes(media);
    // Only whole samples are read: with 7 readable bytes of PCM16, 3 samples are read and the odd
    // byte stays for the next call.
    size_t count = std::min<size_t>(host->api->readable(host, pin) / size, maxSamples);
    std::vector<uint8_t> bytes(count * size);
    // The count is taken again from what read reports, so the result and the vector's size match
    // what actually arrived.
    count = host->api->read(host, pin, bytes.data(), static_cast<uint32_t>(bytes.size())) / size;
    samples->resize(count);
    ToFloat(media, bytes.data(), count, samples->data());
    return count;
}

size_t WriteSamples(KvrHost* host, uint16_t pin, const KvrMedia& media, const float* samples, size_t count)
{
    const uint32_t size = SampleBytes(media);
    // Samples beyond the writable room are not written; the caller sees this only in the returned
    // count.
    count = std::min<size_t>(count, host->api->writable(host, pin) / size);
    std::vector<uint8_t> bytes(count * size);
    FromFloat(media, samples, count, bytes.data());
    return host->api->write(host, pin, bytes.data(), static_cast<uint32_t>(bytes.size())) / size;
}

}  // namespace kvu
