// Helpers shared by the sample units: a C++ base class behind the C hooks of
// the unit table, parameter access through the host, and sample conversion
// between the audio formats.
#ifndef KELVANOR_UNITS_UNITKIT_H
#define KELVANOR_UNITS_UNITKIT_H

#include "kvr.h"
#include "kvr_unit.h"

#include <cstdint>
#include <string>
#include <vector>

#define KVR_UNIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace kvu
{

// One unit instance. Hooks that a unit does not override succeed.
class UnitBase
{
public:
    explicit UnitBase(KvrHost* host) : m_host(host) {}
    virtual ~UnitBase() = default;
    UnitBase(const UnitBase&) = delete;
    UnitBase& operator=(const UnitBase&) = delete;

    virtual int32_t Start() { return 0; }
    virtual int32_t Pause() { return 0; }
    virtual int32_t Stop() { return 0; }
    virtual int32_t Process(uint32_t) { return 0; }
    virtual int32_t Connect(uint16_t, const KvrMedia&) { return 0; }
    virtual int32_t Disconnect(uint16_t) { return 0; }
    virtual int32_t Apply() { return 0; }

protected:
    KvrHost* Host() const { return m_host; }
    const KvrHostApi& Api() const { return *m_host->api; }

    // The stored value of a one-element numeric parameter, or `fallback`.
    template <typename T>
    T Param(const char* name, T fallback) const
    {
        T value;
        return Api().getParam(m_host, name, &value, sizeof(value)) < 0 ? fallback : value;
    }
    template <typename T>
    void PublishParam(const char* name, T value)
    {
        Api().setParam(m_host, name, &value, sizeof(value));
    }
    std::string StringParam(const char* name) const;
    bool ConnectionMedia(uint16_t pin, KvrMedia* media) const
    {
        return Api().connectionMedia(m_host, pin, media) >= 0;
    }

private:
    KvrHost* m_host;
};

// The C hooks of a unit class T (derived from UnitBase, constructed from the
// host). Exceptions never cross into the engine: a throwing hook fails.
template <class T>
struct Hooks
{
    static int32_t Create(KvrHost* host, void** instance)
    {
        try
        {
            *instance = static_cast<UnitBase*>(new T(host));
            return 0;
        }
        catch (...)
        {
            return -1;
        }
    }
    static void Destroy(void* instance) { delete static_cast<UnitBase*>(instance); }
    template <typename Call>
    static int32_t Guard(void* instance, Call call)
    {
        try
        {
            return call(static_cast<UnitBase*>(instance));
        }
        catch (...)
        {
            return -1;
        }
    }
    static int32_t Start(void* i) { return Guard(i, [](UnitBase* u) { return u->Start(); }); }
    static int32_t Pause(void* i) { return Guard(i, [](UnitBase* u) { return u->Pause(); }); }
    static int32_t Stop(void* i) { return Guard(i, [](UnitBase* u) { return u->Stop(); }); }
    static int32_t Process(void* i, uint32_t micros)
    {
        return Guard(i, [micros](UnitBase* u) { return u->Process(micros); });
    }
    static int32_t Connect(void* i, uint16_t pin, const KvrMedia* media)
    {
        return Guard(i, [pin, media](UnitBase* u) { return u->Connect(pin, *media); });
    }
    static int32_t Disconnect(void* i, uint16_t pin)
    {
        return Guard(i, [pin](UnitBase* u) { return u->Disconnect(pin); });
    }
    static int32_t Apply(void* i) { return Guard(i, [](UnitBase* u) { return u->Apply(); }); }
};

// What a unit table says of its unit besides pins, parameters and hooks.
struct Descriptor
{
    const char* name;
    const char* version;
    int32_t type;
    int32_t scope;
    const char* const* picture;
    const char* author = "Dornhavel sample units";
};

// The table of unit class T (its hooks run the class's methods).
template <class T, size_t P, size_t N>
KvrUnitTable MakeTable(const Descriptor& unit, const KvrPinDesc (&pins)[P], const KvrParamDesc (&params)[N])
{
    KvrUnitTable table{};
    table.abiVersion = KVR_UNIT_ABI_VERSION;
    table.name = unit.name;
    table.version = unit.version;
    table.author = unit.author;
    table.copyright = "Free to use and change";
    table.type = unit.type;
    table.scope = unit.scope;
    table.picture = unit.picture;
    table.pins = pins;
    table.pinCount = static_cast<uint16_t>(P);
    table.params = params;
    table.paramCount = static_cast<uint16_t>(N);
    table.create = &Hooks<T>::Create;
    table.destroy = &Hooks<T>::Destroy;
    table.start = &Hooks<T>::Start;
    table.pause = &Hooks<T>::Pause;
    table.stop = &Hooks<T>::Stop;
    table.process = &Hooks<T>::Process;
    table.connect = &Hooks<T>::Connect;
    table.disconnect = &Hooks<T>::Disconnect;
    table.applyParams = &Hooks<T>::Apply;
    return table;
}

template <class T, size_t P, size_t N, size_t S>
KvrUnitTable MakeTable(const Descriptor& unit, const KvrPinDesc (&pins)[P], const KvrParamDesc (&params)[N],
                       const KvrStringParamDesc (&strings)[S])
{
    KvrUnitTable table = MakeTable<T>(unit, pins, params);
    table.stringParams = strings;
    table.stringParamCount = static_cast<uint16_t>(S);
    return table;
}

// ---- audio samples

// Bytes of one sample in an audio media type (PCM16: 2, PCM float: 4),
// 1 for any other type (moved as plain bytes).
uint32_t SampleBytes(const KvrMedia& media);
bool IsFloatAudio(const KvrMedia& media);
// Converts `count` samples of `media` to floats in [-1, 1] and back.
void ToFloat(const KvrMedia& media, const uint8_t* bytes, size_t count, float* samples);
void FromFloat(const KvrMedia& media, const float* samples, size_t count, uint8_t* bytes);

// Reads up to `maxSamples` whole samples from an input pin as floats;
// returns the number read.
size_t ReadSamples(KvrHost* host, uint16_t pin, const KvrMedia& media, size_t maxSamples,
                   std::vector<float>* samples);
// Writes floats as whole samples to an output pin, as many as fit; returns
// the number written.
size_t WriteSamples(KvrHost* host, uint16_t pin, const KvrMedia& media, const float* samples, size_t count);

}  // namespace kvu

#endif
