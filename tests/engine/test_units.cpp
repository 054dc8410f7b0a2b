// The sample units at work: real samples and frames through the chains a
// user builds, measured in manual steps so every figure is exact.
#include "EngineFixture.h"

#include <cmath>

using kvtest::EngineTest;

namespace
{

class Units : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // With manual scheduling on, units advance only inside kvrt::Step; the figures below
        // assume each step is 10 ms, e.g. 20 steps for two 100 ms windows.
        kvrt::SetManualScheduling(true);
    }

    void Connect(QEL_HANDLE from, uint16_t out, QEL_HANDLE to, uint16_t in, QEL_MEDIA_TYPE type)
    {
        // The Ex form fixes the media type instead of letting the engine choose one.
        ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, Pin(from, out), Pin(to, in), type));
    }

    // Writes sizeof(T) raw bytes, so T must match the parameter's type exactly (uint8_t for
    // "mute"), or SetParam's size check refuses it; the interface is released before the update
    // with an empty name applies the stored value.
    template <typename T>
    void SetValue(QEL_HANDLE unit, const std::string& name, T value)
    {
        IQelParam* param = nullptr;
        ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &param));
        EXPECT_EQ(KVR_OK, param->SetParam(name, &value, sizeof(value)));
        param->Release();
        EXPECT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, unit, "", 1));
    }

    const QEL_MEDIA_TYPE kPcm16{QEL_MEDIA_AUDIO, QEL_SUB_PCM16};
    const QEL_MEDIA_TYPE kFloat{QEL_MEDIA_AUDIO, QEL_SUB_PCMFLOAT};
};

struct LevelCase
{
    const char* label;
    double gainDb;
    uint8_t mute;
    double expectedDb;
};

class GainLevel : public Units, public ::testing::WithParamInterface<LevelCase>
{
};

// The gain's output is its pin 1; dB gains add to the level: -9.03 - 6 gives -15.03 and -9.03 + 6
// gives -3.03, while muting is expected to read -120 whatever the gain.
TEST_P(GainLevel, TheAnalyserMeasuresTheGainedTone)
{
    QEL_HANDLE source = AddSample("kvsource.dll");
    QEL_HANDLE gain = AddSample("kvgain.dll");
    QEL_HANDLE analyser = AddSample("kvanalyser.dll");
    Connect(source, 0, gain, 0, kFloat);
    Connect(gain, 1, analyser, 0, kPcm16);  // the gain converts
    SetValue<double>(gain, "gain", GetParam().gainDb);
    SetValue<uint8_t>(gain, "mute", GetParam().mute);
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 20));  // two 100 ms windows
    // A sine of amplitude 0.5 has an RMS level of -9.03 dB full scale.
    EXPECT_NEAR(GetParam().expectedDb, Value<double>(analyser, "level"), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Levels, GainLevel,
                         ::testing::Values(LevelCase{"Unity", 0.0, 0, -9.03}, LevelCase{"Minus6", -6.0, 0, -15.03},
                                           LevelCase{"Plus6", 6.0, 0, -3.03}, LevelCase{"Muted", 0.0, 1, -120.0}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.label); });

TEST_F(Units, TheAnalyserPictureFollowsItsInputAndItsState)
{
    QEL_HANDLE source = AddSample("kvsource.dll");
    QEL_HANDLE analyser = AddSample("kvanalyser.dll");
    Connect(source, 0, analyser, 0, kPcm16);
    kvtest::NoteRecorder notes;
    int32_t id = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, analyser, kvtest::NoteRecorder::Callback, &notes, &id));
    // Pictures are compared by pointer only: a new picture means a different array of XPM lines.
    auto picture = [&]() {
        const char* const* xpm = nullptr;
        EXPECT_EQ(KVR_OK, KVR_GetQelFrame(m_engine, analyser, &xpm));
        return xpm;
    };
    // Taken before the start, as the reference the stopped analyser must return to.
    const char* const* idle = picture();

    // Each change is delivered before the next one (a repeat that finds one
    // still waiting would be merged into it).
    SetValue<float>(source, "amplitude", 0.0f);
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 10));
    const char* const* silent = picture();
    EXPECT_NE(idle, silent);
    // Flushing here delivers the frame note for the silent picture before the loud one can be
    // queued.
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    SetValue<float>(source, "amplitude", 1.0f);
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 10));
    const char* const* loud = picture();
    EXPECT_NE(silent, loud);
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 10));
    EXPECT_EQ(loud, picture()) << "a steady level keeps its picture";
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    ASSERT_EQ(KVR_OK, KVR_StopKelvanor(m_engine));
    EXPECT_EQ(idle, picture());

    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    // The notes are also checked to arrive on threads other than the test's own.
    EXPECT_EQ(3, notes.Count(QEL_NOTIFY_FRAME));  // start, loud, stop
    for (const kvtest::NoteRecorder::Note& note : notes.Notes())
        EXPECT_NE(std::this_thread::get_id(), note.thread);
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, id));
}

TEST_F(Units, SourceSplitterMixerRendererPassesEveryByte)
{
    QEL_HANDLE source = AddSample("kvsource.dll");
    QEL_HANDLE splitter = AddSample("kvsplitter.dll");
    QEL_HANDLE mixer = AddSample("kvmixer.dll");
    QEL_HANDLE renderer = AddSample("kvrenderer.dll");
    Connect(source, 0, splitter, 0, kPcm16);
    // The plain connect lets the engine pick the media type; splitter pin 2 exists only once the
    // splitter has one input connected.
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(splitter, 1), Pin(mixer, 1)));
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(splitter, 2), Pin(mixer, 2)));  // the input it grew
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(mixer, 0), Pin(renderer, 0)));
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 50));

    // 960 bytes per step is 10 ms of one 16-bit channel at 48 kHz: 480 samples × 2 bytes.
    const uint64_t bytes = 50 * 960;
    for (IQelPin* pin : {Pin(source, 0), Pin(splitter, 0), Pin(splitter, 1), Pin(splitter, 2), Pin(mixer, 1),
                         Pin(mixer, 2), Pin(mixer, 0), Pin(renderer, 0)})
        EXPECT_EQ(bytes, Bytes(pin)) << PinName(pin);
    EXPECT_EQ(0u, Bytes(Pin(mixer, 3))) << "the free input";
    // Half a second of 16-bit sound at 48 kHz.
    EXPECT_EQ(0u, Value<uint64_t>(renderer, "rendered"));
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 50));
    EXPECT_EQ(1u, Value<uint64_t>(renderer, "rendered"));
}

TEST_F(Units, PatternFramesReachTheRendererDirectAndThroughTheSplitter)
{
    // Created sources first: a step runs the units in handle order.
    QEL_HANDLE pattern = AddSample("kvpattern.dll");
    QEL_HANDLE second = AddSample("kvpattern.dll");
    QEL_HANDLE splitter = AddSample("kvsplitter.dll");
    QEL_HANDLE direct = AddSample("kvrenderer.dll");
    QEL_HANDLE split = AddSample("kvrenderer.dll");
    Connect(pattern, 0, splitter, 0, {QEL_MEDIA_VIDEO, QEL_SUB_YUV420});
    // The plain connect would take the first common type, audio, which the
    // splitter refuses beside its video input.
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_ConnectQelPin(m_engine, Pin(splitter, 1), Pin(split, 0)));
    Connect(splitter, 1, split, 0, {QEL_MEDIA_VIDEO, QEL_SUB_YUV420});
    Connect(second, 0, direct, 0, {QEL_MEDIA_VIDEO, QEL_SUB_RGB24});
    ASSERT_EQ(KVR_OK, KVR_StartKelvanor(m_engine));
    // 25 frames a second for 0.4 s gives 10 frames per renderer.
    ASSERT_EQ(KVR_OK, kvrt::Step(m_engine, 40));  // 400 ms at 25 frames a second
    EXPECT_EQ(10u, Value<uint64_t>(direct, "rendered"));
    EXPECT_EQ(10u, Value<uint64_t>(split, "rendered"));
    // RGB24 takes 3 bytes a pixel, so a 160 × 120 frame is 57600 bytes; YUV420 takes 1.5 bytes a
    // pixel, half of that.
    EXPECT_EQ(10u * 160 * 120 * 3, Bytes(Pin(direct, 0)));
    EXPECT_EQ(10u * 160 * 120 * 3 / 2, Bytes(Pin(split, 0)));
}

struct RefusedValue
{
    const char* file;
    const char* name;
    _QEL_PARAMETER value;
};

TEST_F(Units, OutOfRangeValuesAreRefused)
{
    const RefusedValue cases[] = {
        {"kvsource.dll", "sampleRate", _QEL_PARAMETER(10)}, {"kvgain.dll", "gain", _QEL_PARAMETER(100)},
        {"kvsplitter.dll", "outputs", _QEL_PARAMETER(17)},  {"kvmixer.dll", "volume", _QEL_PARAMETER(-1)},
        {"kvanalyser.dll", "window", _QEL_PARAMETER(1)},    {"kvrenderer.dll", "width", _QEL_PARAMETER(0)},
        {"kvpattern.dll", "frameRate", _QEL_PARAMETER(0)},
    };
    for (const RefusedValue& c : cases)
        EXPECT_EQ(KVR_E_UNITFAIL, KVR_UpdateQelParam(m_engine, AddSample(c.file), c.name, c.value)) << c.file;
}

TEST_F(Units, PropertyPagesNeedTheGuiToolkit)
{
    // Both calls pass null as the last argument and expect KVR_E_STATE.
    EXPECT_EQ(KVR_E_STATE, KVR_DisplayQelPropertyPage(m_engine, AddSample("kvsource.dll"), nullptr));
    EXPECT_EQ(KVR_E_STATE, KVR_DisplayQelPropertyPage(m_engine, AddSample("kvgain.dll"), nullptr));
}

}  // namespace
