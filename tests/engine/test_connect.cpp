// Connecting and disconnecting pins: pin order, directions, media types,
// pins already connected, and the units whose pins grow as they are wired.
#include "EngineFixture.h"

using kvtest::EngineTest;

namespace
{

// Pins are separated by ';' and each reads code:name:types. Types are main/sub pairs separated by
// ','. Code 0 is an input, 1 an output, and 2 neither, as the direction cases show.
const char kPins[] = "0:in:1/10,1/11;1:out:1/10,1/11;1:video:2/20;2:odd:1/10";
// The enum values follow the order of the pins in kPins.
enum PinIndex : uint16_t { In, Out, Video, Odd };

// Only the main type and subtype are compared.
bool SameType(const QEL_MEDIA_TYPE& a, const QEL_MEDIA_TYPE& b)
{
    return a.mainType == b.mainType && a.subType == b.subType;
}

QEL_MEDIA_TYPE ConnectionType(IQelPin* pin)
{
    // Whatever the getter leaves in `type` is returned, and its status is ignored. A pin that is
    // not connected gets {0, 0}, as the disconnect test shows.
    QEL_MEDIA_TYPE type{-1, -1};
    pin->GetConnectionMediaType(&type);
    return type;
}

class Connect : public EngineTest
{
protected:
    // Both units get the same pin layout, so any pin index of A can be tried against any of B.
    void SetUp() override
    {
        EngineTest::SetUp();
        m_a = AddTestPins();
        m_b = AddTestPins();
        Drive(m_a, {{"pins", kPins}});
        Drive(m_b, {{"pins", kPins}});
    }

    QEL_HANDLE m_a = 0, m_b = 0;
};

struct ConnectCase
{
    const char* label;
    uint16_t first;   // pin of unit A
    uint16_t second;  // pin of unit B
    bool withType;
    QEL_MEDIA_TYPE type;
    KVR_STATUS status;
    QEL_MEDIA_TYPE connected;  // the connection's type on success
};

class ConnectTable : public Connect, public ::testing::WithParamInterface<ConnectCase>
{
};

TEST_P(ConnectTable, FollowsTheRules)
{
    const ConnectCase& c = GetParam();
    IQelPin* first = Pin(m_a, c.first);
    IQelPin* second = Pin(m_b, c.second);
    KVR_STATUS status = c.withType ? KVR_ConnectQelPinEx(m_engine, first, second, c.type)
                                   : KVR_ConnectQelPin(m_engine, first, second);
    ASSERT_EQ(c.status, status);
    // After a refused connection both pins must still be free, not half-wired.
    int32_t expected = status == KVR_OK ? QEL_PIN_CONNECTED : QEL_PIN_FREE;
    EXPECT_EQ(expected, PinState(first));
    EXPECT_EQ(expected, PinState(second));
    if (status == KVR_OK)
    {
        EXPECT_TRUE(SameType(c.connected, ConnectionType(first)));
        EXPECT_TRUE(SameType(c.connected, ConnectionType(second)));
    }
}

const QEL_MEDIA_TYPE kNone{0, 0};

// The argument order does not matter (InputFirst). Without a type, Out and In settle on 1/10.
// TypeTheOutputLacks asks Out for 2/20, which it does not offer. In TypeTheInputLacks, Video
// offers 2/20 but In does not. Odd has code 2, so it has no direction at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectTable,
    ::testing::Values(
        ConnectCase{"OutputFirst", Out, In, false, kNone, KVR_OK, {1, 10}},
        ConnectCase{"InputFirst", In, Out, false, kNone, KVR_OK, {1, 10}},
        ConnectCase{"ChosenType", Out, In, true, {1, 11}, KVR_OK, {1, 11}},
        ConnectCase{"ChosenTypeInputFirst", In, Out, true, {1, 11}, KVR_OK, {1, 11}},
        ConnectCase{"TypeTheOutputLacks", Out, In, true, {2, 20}, KVR_E_MEDIA, kNone},
        ConnectCase{"TypeTheInputLacks", Video, In, true, {2, 20}, KVR_E_MEDIA, kNone},
        ConnectCase{"NoCommonType", Video, In, false, kNone, KVR_E_MEDIA, kNone},
        ConnectCase{"TwoOutputs", Out, Out, false, kNone, KVR_E_DIRECTION, kNone},
        ConnectCase{"TwoInputs", In, In, false, kNone, KVR_E_DIRECTION, kNone},
        ConnectCase{"NeitherDirection", Odd, In, false, kNone, KVR_E_DIRECTION, kNone}),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.label); });

TEST_F(Connect, PlainConnectTakesTheOutputsFirstCommonType)
{
    // The output lists 3/30, 1/11, 1/10 and the input lists 1/10, 1/11. The result is 1/11: it is
    // the first in the output's order that the input also offers, not the input's first choice,
    // and this holds even with the input passed first.
    Drive(m_a, {{"pins", "1:out:3/30,1/11,1/10"}});
    Drive(m_b, {{"pins", "0:in:1/10,1/11"}});
    IQelPin* out = Pin(m_a, 0);
    IQelPin* in = Pin(m_b, 0);
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, in, out));
    EXPECT_TRUE(SameType({1, 11}, ConnectionType(in)));
}

TEST_F(Connect, AConnectedPinTakesNoSecondConnection)
{
    // A third unit with the same layout supplies free pins on both sides.
    QEL_HANDLE c = AddTestPins();
    Drive(c, {{"pins", kPins}});
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(m_a, Out), Pin(m_b, In)));
    // The connection is refused whether the already-connected pin is given as the output or as the
    // input. The free pins of c stay free.
    EXPECT_EQ(KVR_E_CONNECTED, KVR_ConnectQelPin(m_engine, Pin(m_a, Out), Pin(c, In)));
    EXPECT_EQ(KVR_E_CONNECTED, KVR_ConnectQelPin(m_engine, Pin(c, Out), Pin(m_b, In)));
    EXPECT_EQ(QEL_PIN_FREE, PinState(Pin(c, In)));
    EXPECT_EQ(QEL_PIN_FREE, PinState(Pin(c, Out)));
}

TEST_F(Connect, DisconnectFreesBothEndsFromEitherSide)
{
    // The loop runs twice, disconnecting once from the output and once from the input. Each run
    // reconnects the same pins, which shows they are reusable.
    for (uint16_t side : {Out, In})
    {
        IQelPin* out = Pin(m_a, Out);
        IQelPin* in = Pin(m_b, In);
        ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, out, in));
        ASSERT_EQ(KVR_OK, KVR_DisconnectQelPin(m_engine, side == Out ? out : in));
        EXPECT_EQ(QEL_PIN_FREE, PinState(out));
        EXPECT_EQ(QEL_PIN_FREE, PinState(in));
        QEL_MEDIA_TYPE type{5, 5};
        // A disconnected pin reports KVR_E_NOTCONNECTED and overwrites the type with {0, 0}.
        EXPECT_EQ(KVR_E_NOTCONNECTED, in->GetConnectionMediaType(&type));
        EXPECT_TRUE(SameType(kNone, type));
        EXPECT_EQ(KVR_E_NOTCONNECTED, KVR_DisconnectQelPin(m_engine, out));
        EXPECT_EQ(KVR_E_NOTCONNECTED, KVR_DisconnectQelPin(m_engine, in));
    }
}

TEST_F(Connect, BadPinsAreRefusedWithoutTouchingThem)
{
    KVR_HANDLE other = nullptr;
    ASSERT_EQ(KVR_OK, KVR_CreateKelvanor(&other));
    QEL_HANDLE foreign = 0;
    ASSERT_EQ(KVR_OK, KVR_AddQel(other, kvrt::FixturePath("testpins.dll"), &foreign));
    IQelPin* foreignOut = nullptr;
    ASSERT_EQ(KVR_OK, KVR_QueryQelPinInterface(other, foreign, &foreignOut, 1));
    // Never a pin: the engine must not call through it.
    IQelPin* bogus = reinterpret_cast<IQelPin*>(&foreign);
    IQelPin* in = Pin(m_b, In);

    EXPECT_EQ(KVR_E_POINTER, KVR_ConnectQelPin(m_engine, nullptr, in));
    EXPECT_EQ(KVR_E_POINTER, KVR_ConnectQelPinEx(m_engine, in, nullptr, {1, 10}));
    // A pin that belongs to another engine is refused in the same way as a bogus one.
    EXPECT_EQ(KVR_E_PIN, KVR_ConnectQelPin(m_engine, foreignOut, in));
    EXPECT_EQ(KVR_E_PIN, KVR_ConnectQelPin(m_engine, bogus, in));
    EXPECT_EQ(KVR_E_PIN, KVR_DisconnectQelPin(m_engine, bogus));
    EXPECT_EQ(KVR_E_PIN, KVR_DisconnectQelPin(m_engine, foreignOut));
    EXPECT_EQ(KVR_E_POINTER, KVR_DisconnectQelPin(m_engine, nullptr));
    // A pin paired with itself has the same direction at both ends, so the result is
    // KVR_E_DIRECTION and the pin stays free.
    EXPECT_EQ(KVR_E_DIRECTION, KVR_ConnectQelPin(m_engine, in, in));
    EXPECT_EQ(QEL_PIN_FREE, PinState(in));
    // The second engine is released inside the test, so the engine count checked in TearDown is
    // back at its baseline.
    EXPECT_EQ(KVR_OK, KVR_ReleaseKelvanor(other));
}

TEST_F(Connect, AUnitThatRefusesLeavesBothPinsFree)
{
    // This makes unit B refuse connections. The engine reports KVR_E_UNITFAIL and must not leave
    // A's pin connected either.
    Drive(m_b, {{"fail", "connect"}});
    IQelPin* out = Pin(m_a, Out);
    IQelPin* in = Pin(m_b, In);
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_ConnectQelPin(m_engine, out, in));
    EXPECT_EQ(QEL_PIN_FREE, PinState(out));
    EXPECT_EQ(QEL_PIN_FREE, PinState(in));
}

TEST_F(Connect, PinsThatGoOrLoseTheConnectionTypeAreDisconnected)
{
    IQelPin* out = Pin(m_a, Out);
    IQelPin* in = Pin(m_b, In);
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, out, in, {1, 11}));
    // Same pin, same connection type still offered: the connection stays.
    Drive(m_a, {{"pins", "1:out:1/11"}});
    EXPECT_EQ(out, Pin(m_a, 0));
    EXPECT_EQ(QEL_PIN_CONNECTED, PinState(in));
    // The type goes from the pin's list: the connection goes with it.
    Drive(m_a, {{"pins", "1:out:1/10"}});
    EXPECT_EQ(QEL_PIN_FREE, PinState(in));
    EXPECT_EQ(QEL_PIN_FREE, PinState(out));

    ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, out, in));
    // Pin 0 becomes an input named other. The output that was plainly connected at 1/10 is gone,
    // so its peer is freed.
    Drive(m_a, {{"pins", "0:other"}});
    EXPECT_EQ(QEL_PIN_FREE, PinState(in));
}

// ---- units whose pins follow their wiring

TEST_F(EngineTest, MixerKeepsExactlyOneFreeInput)
{
    QEL_HANDLE mixer = AddSample("kvmixer.dll");
    kvtest::NoteRecorder notes;
    int32_t id = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, mixer, kvtest::NoteRecorder::Callback, &notes, &id));
    std::vector<QEL_HANDLE> sources;
    for (int i = 0; i < 3; ++i)
        sources.push_back(AddSample("kvsource.dll"));

    auto freeInputs = [&]() {
        int free = 0;
        // The pin count is read again on each pass, because the mixer's pins change as it is
        // wired.
        for (uint16_t i = 0; i < PinCount(mixer); ++i)
        {
            int32_t direction = -1;
            Pin(mixer, i)->GetDirection(&direction);
            if (direction == QEL_PIN_INPUT && PinState(Pin(mixer, i)) == QEL_PIN_FREE)
                ++free;
        }
        return free;
    };

    for (int i = 0; i < 3; ++i)
    {
        // The last pin is taken as the free input.
        IQelPin* input = Pin(mixer, static_cast<uint16_t>(PinCount(mixer) - 1));
        ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, Pin(sources[i], 0), input));
        // After the third connection (i = 2) there are 5 pins: the output, three wired inputs and
        // one free input.
        EXPECT_EQ(i + 3, PinCount(mixer));  // output, connected inputs, one free input
        EXPECT_EQ(1, freeInputs());
        EXPECT_EQ(input, Pin(mixer, static_cast<uint16_t>(i + 1))) << "a wired input kept its place";
        // Delivered before the next change: a repeat that finds one still
        // waiting is merged into it.
        ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
        // Each connection, flushed separately, adds exactly one pins notification, so the count is
        // i + 1.
        EXPECT_EQ(i + 1, notes.Count(QEL_NOTIFY_PINS));
    }

    // The freed input is dropped rather than kept as a second free one. 5 pins become 4: the
    // output, two wired inputs and one free input.
    ASSERT_EQ(KVR_OK, KVR_DisconnectQelPin(m_engine, Pin(mixer, 1)));
    EXPECT_EQ(1, freeInputs());
    EXPECT_EQ(4, PinCount(mixer));
    EXPECT_EQ("in 1", PinName(Pin(mixer, 1)));
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, id));
}

TEST_F(EngineTest, SplitterOutputsFollowItsParameterAndShareOneType)
{
    QEL_HANDLE splitter = AddSample("kvsplitter.dll");
    kvtest::NoteRecorder notes;
    int32_t id = 0;
    ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, splitter, kvtest::NoteRecorder::Callback, &notes, &id));
    // Pin 0 is the splitter's input and pin 1 its first output. Its pointer is compared after the
    // change to show it survives.
    IQelPin* firstOut = Pin(splitter, 1);

    // Raising outputs to 4 gives 5 pins and one pins notification.
    ASSERT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, splitter, "outputs", 4));
    EXPECT_EQ(5, PinCount(splitter));
    EXPECT_EQ(firstOut, Pin(splitter, 1));
    EXPECT_EQ("out 4", PinName(Pin(splitter, 4)));
    ASSERT_EQ(KVR_OK, kvrt::Flush(m_engine));
    EXPECT_EQ(1, notes.Count(QEL_NOTIFY_PINS));

    // Out of range: refused, pins unchanged.
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_UpdateQelParam(m_engine, splitter, "outputs", 0));
    EXPECT_EQ(5, PinCount(splitter));

    QEL_HANDLE source = AddSample("kvsource.dll");
    QEL_HANDLE pattern = AddSample("kvpattern.dll");
    // The input is connected at 1/10. A second source on the same input is refused as already
    // connected.
    ASSERT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, Pin(source, 0), Pin(splitter, 0), {1, 10}));
    EXPECT_EQ(KVR_E_CONNECTED, KVR_ConnectQelPin(m_engine, Pin(pattern, 0), Pin(splitter, 0)));
    // An output of another type than the input's is refused by the splitter.
    QEL_HANDLE renderer = AddSample("kvrenderer.dll");
    // Outputs accept only the input's type 1/10. Both 2/20 and 1/11 are refused, and the peers
    // stay free.
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_ConnectQelPinEx(m_engine, Pin(splitter, 1), Pin(renderer, 0), {2, 20}));
    EXPECT_EQ(QEL_PIN_FREE, PinState(Pin(renderer, 0)));
    QEL_HANDLE gain = AddSample("kvgain.dll");
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_ConnectQelPinEx(m_engine, Pin(splitter, 2), Pin(gain, 0), {1, 11}));
    EXPECT_EQ(KVR_OK, KVR_ConnectQelPinEx(m_engine, Pin(splitter, 2), Pin(gain, 0), {1, 10}));

    // Fewer outputs: the wired second output goes and frees its peer.
    ASSERT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, splitter, "outputs", 1));
    EXPECT_EQ(2, PinCount(splitter));
    EXPECT_EQ(QEL_PIN_FREE, PinState(Pin(gain, 0)));
    EXPECT_EQ(KVR_OK, KVR_DetachQelObserver(m_engine, id));
}

}  // namespace
