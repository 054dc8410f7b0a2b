/*
 * Produces a continuous tone on the unit's single output. Apply checks frequency, amplitude,
 * sample rate and waveform, and stores them only if all of them pass. Process turns each round's
 * elapsed microseconds into a whole number of samples and carries the leftover fraction to the
 * next round. NextSample fills those samples, and its phase carries over between rounds, so the
 * wave continues without a seam.
 */
#include "ToneSource.h"

#include <algorithm>
#include <cmath>

namespace kvsource
{

ToneSource::ToneSource(KvrHost* host) : UnitBase(host)
{
    Apply();
}

int32_t ToneSource::Apply()
{
    float frequency = Param<float>("frequency", 440.0f);
    float amplitude = Param<float>("amplitude", 0.5f);
    uint32_t rate = Param<uint32_t>("sampleRate", 48000);
    std::string waveform = StringParam("waveform");
    if (!(frequency >= 0.0f && frequency <= 1e6f) || !(amplitude >= 0.0f && amplitude <= 1.0f) || rate < 1000 ||
        rate > 384000)
        return -1;
    if (waveform != "sine" && waveform != "square" && waveform != "saw")
        return -1;
    m_frequency = frequency;
    m_amplitude = amplitude;
    m_sampleRate = rate;
    m_waveform = waveform == "sine" ? Waveform::Sine : waveform == "square" ? Waveform::Square : Waveform::Saw;
    return 0;
}

float ToneSource::NextSample()
{
    double value;
    switch (m_waveform)
    {
    case Waveform::Sine: value = std::sin(2.0 * M_PI * m_phase); break;
    case Waveform::Square: value = m_phase < 0.5 ? 1.0 : -1.0; break;
    default: value = 2.0 * m_phase - 1.0; break;
    }
    // At 440 Hz and 48000 Hz the phase grows by about 0.00917 cycle per sample, and floor then
    // keeps it in [0, 1).
    m_phase += m_frequency / m_sampleRate;
    m_phase -= std::floor(m_phase);
    return static_cast<float>(value * m_amplitude);
}

int32_t ToneSource::Process(uint32_t micros)
{
    KvrMedia media;
    if (!ConnectionMedia(0, &media))
        return 0;
    m_owedSamples += static_cast<double>(m_sampleRate) * micros / 1e6;
    // At 44100 Hz, a 1000 µs round owes 44.1 samples: 44 go out and 0.1 carries over to the next
    // round.
    size_t count = static_cast<size_t>(m_owedSamples);
    m_owedSamples -= count;
    m_buffer.resize(count);
    for (float& sample : m_buffer)
        sample = NextSample();
    // What does not fit is dropped: a source does not wait for its reader.
    kvu::WriteSamples(Host(), 0, media, m_buffer.data(), count);
    return 0;
}

}  // namespace kvsource
