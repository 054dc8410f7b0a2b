#ifndef KELVANOR_UNITS_TONESOURCE_H
#define KELVANOR_UNITS_TONESOURCE_H

#include "../kit/UnitKit.h"

namespace kvsource
{

enum class Waveform { Sine, Square, Saw };

class ToneSource : public kvu::UnitBase
{
public:
    explicit ToneSource(KvrHost* host);

    int32_t Apply() override;
    int32_t Process(uint32_t micros) override;
    // The host never changes after creation; the own page may read it.
    KvrHost* PageHost() const { return Host(); }

private:
    float NextSample();

    float m_frequency = 440.0f;
    float m_amplitude = 0.5f;
    uint32_t m_sampleRate = 48000;
    Waveform m_waveform = Waveform::Sine;
    double m_phase = 0.0;       // in cycles, [0, 1)
    double m_owedSamples = 0.0;  // fraction carried to the next round
    std::vector<float> m_buffer;
};

// The unit's own property page (ToneSourcePage.cpp).
int32_t ShowTonePage(void* instance, void* parent);

}  // namespace kvsource

#endif
