// Parameters: descriptors, value round trips for every type, sizes, strings,
// KVR_UpdateQelParam, and the life of parameter interfaces.
#include "EngineFixture.h"

#include <cstring>

using kvtest::EngineTest;

namespace
{

// Every test gets a fresh unit from AddTestPins and one parameter interface on it, held in
// m_param; a test that releases the interface itself sets m_param to null so TearDown does not
// release it a second time.
class Params : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_unit = AddTestPins();
        // The query sits behind ASSERT_EQ, so a failed query ends SetUp with m_param still null,
        // and TearDown then skips the release.
        ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, m_unit, &m_param));
    }

    void TearDown() override
    {
        if (m_param)
        {
            // The interface is released before the base TearDown runs.
            EXPECT_EQ(KVR_OK, m_param->Release());
        }
        EngineTest::TearDown();
    }

    // Reads a value into a buffer one byte longer than size, filled with 0xEE beforehand; if that
    // extra byte still holds 0xEE, GetParam stayed within size. For "uint32" (3 × 4 bytes) the
    // buffer is 13 bytes, byte 12 is checked and then dropped, so the result compares directly
    // with the 12 bytes written.
    std::vector<uint8_t> Value(const std::string& name, size_t size)
    {
        std::vector<uint8_t> bytes(size + 1, 0xEE);
        EXPECT_EQ(KVR_OK, m_param->GetParam(name, bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(0xEE, bytes.back()) << name << ": wrote past its size";
        bytes.pop_back();
        return bytes;
    }

    QEL_HANDLE m_unit = 0;
    IQelParam* m_param = nullptr;
};

// The expected descriptor of one numeric parameter; count × elementSize is the byte size of its
// whole value.
struct NumericCase
{
    const char* name;
    int32_t type;
    uint32_t count;
    uint32_t elementSize;
};

// The fixture's parameters, in descriptor order.
const NumericCase kNumeric[] = {
    {"none", QEL_PARAM_NONE, 1, 0},     {"int8", QEL_PARAM_INT8, 1, 1},     {"uint8", QEL_PARAM_UINT8, 4, 1},
    {"int16", QEL_PARAM_INT16, 1, 2},   {"uint16", QEL_PARAM_UINT16, 1, 2}, {"int32", QEL_PARAM_INT32, 1, 4},
    {"uint32", QEL_PARAM_UINT32, 3, 4}, {"int64", QEL_PARAM_INT64, 1, 8},   {"uint64", QEL_PARAM_UINT64, 1, 8},
    {"float", QEL_PARAM_FLOAT, 1, 4},   {"double", QEL_PARAM_DOUBLE, 2, 8}, {"time", QEL_PARAM_TIME, 1, 8},
};

TEST_F(Params, DescriptorsAndValuesOfEveryTypeRoundTrip)
{
    uint16_t count = 0;
    ASSERT_EQ(KVR_OK, m_param->GetParamCount(&count));
    // The loop uses i both as the descriptor index and as the index into kNumeric, so the table
    // must list every parameter in exactly the order the unit reports them.
    ASSERT_EQ(sizeof(kNumeric) / sizeof(kNumeric[0]), count);
    for (uint16_t i = 0; i < count; ++i)
    {
        const NumericCase& c = kNumeric[i];
        QEL_PARAM_INFO info;
        ASSERT_EQ(KVR_OK, m_param->GetParamInfo(i, &info));
        EXPECT_EQ(c.name, info.name);
        EXPECT_EQ(c.type, info.type);
        EXPECT_EQ(c.count, info.count);

        // "uint32" gives 3 × 4 = 12 bytes, "double" 2 × 8 = 16, and "none" 0.
        const size_t size = c.count * c.elementSize;
        std::vector<uint8_t> written(size);
        // Byte k of parameter i is 0x11 × (k + 1) + i, truncated to 8 bits, so positions and
        // parameters differ: for "uint8" (i = 2) the four bytes are 0x13, 0x24, 0x35, 0x46.
        for (size_t k = 0; k < size; ++k)
            written[k] = static_cast<uint8_t>(0x11 * (k + 1) + i);
        ASSERT_EQ(KVR_OK, m_param->SetParam(c.name, written.data(), static_cast<uint32_t>(size))) << c.name;
        EXPECT_EQ(written, Value(c.name, size)) << c.name;
        // Only "none" has size 0; there is no shorter buffer to try, and size - 1 would wrap round
        // as an unsigned value.
        if (size == 0)
            continue;
        // One byte short is refused both ways; the stored value stays.
        std::vector<uint8_t> small(size - 1, 0);
        EXPECT_EQ(KVR_E_PARAM, m_param->GetParam(c.name, small.data(), static_cast<uint32_t>(small.size())));
        EXPECT_EQ(KVR_E_PARAM, m_param->SetParam(c.name, small.data(), static_cast<uint32_t>(small.size())));
        EXPECT_EQ(written, Value(c.name, size)) << c.name;
    }
}

// Nothing is set before these reads, so they see the values the unit starts with; the two-element
// "double" is read in one call with a 16-byte buffer.
TEST_F(Params, InitialValuesAreTheUnitsDefaults)
{
    int32_t int32 = 0;
    ASSERT_EQ(KVR_OK, m_param->GetParam("int32", &int32, sizeof(int32)));
    EXPECT_EQ(-5, int32);
    double doubles[2] = {0, 0};
    ASSERT_EQ(KVR_OK, m_param->GetParam("double", doubles, sizeof(doubles)));
    EXPECT_EQ(1.5, doubles[0]);
    EXPECT_EQ(-2.25, doubles[1]);
    std::string pins;
    ASSERT_EQ(KVR_OK, m_param->GetStringParam("pins", &pins));
    EXPECT_EQ("0:in:1/10;1:out:1/10", pins);
}

TEST_F(Params, BadNamesIndexesAndPointersAreRefused)
{
    uint8_t buffer[8] = {};
    EXPECT_EQ(KVR_E_PARAM, m_param->GetParam("nothing", buffer, sizeof(buffer)));
    EXPECT_EQ(KVR_E_PARAM, m_param->SetParam("nothing", buffer, sizeof(buffer)));
    // A null buffer is refused when bytes are asked for, but the zero-sized "none" accepts it.
    EXPECT_EQ(KVR_E_POINTER, m_param->GetParam("int8", nullptr, 1));
    EXPECT_EQ(KVR_E_POINTER, m_param->SetParam("int8", nullptr, 1));
    EXPECT_EQ(KVR_OK, m_param->GetParam("none", nullptr, 0)) << "a value of no bytes needs no buffer";

    // The descriptors are filled with non-empty values first, so the checks show that a failed
    // lookup clears them rather than leaving them as they were; index 12 is one past the twelve
    // numeric parameters, and index 5 one past the five string parameters.
    QEL_PARAM_INFO info{"x", "y", 3, 3};
    EXPECT_EQ(KVR_E_INDEX, m_param->GetParamInfo(12, &info));
    EXPECT_EQ("", info.name);
    EXPECT_EQ(0u, info.count);
    QEL_STRING_PARAM_INFO stringInfo{"x"};
    EXPECT_EQ(KVR_E_INDEX, m_param->GetStringParamInfo(5, &stringInfo));
    EXPECT_EQ("", stringInfo.name);
    EXPECT_EQ(KVR_E_POINTER, m_param->GetParamInfo(0, nullptr));
    EXPECT_EQ(KVR_E_POINTER, m_param->GetParamCount(nullptr));
    EXPECT_EQ(KVR_E_POINTER, m_param->GetStringParam("pins", nullptr));

    // Starts as "old" so the check shows that a failed read empties the output.
    std::string value = "old";
    EXPECT_EQ(KVR_E_PARAM, m_param->GetStringParam("nothing", &value));
    EXPECT_EQ("", value);
    EXPECT_EQ(KVR_E_PARAM, m_param->SetStringParam("nothing", "x"));
}

TEST_F(Params, StringValuesKeepEveryByte)
{
    uint16_t count = 0;
    ASSERT_EQ(KVR_OK, m_param->GetStringParamCount(&count));
    ASSERT_EQ(5, count);
    QEL_STRING_PARAM_INFO info;
    ASSERT_EQ(KVR_OK, m_param->GetStringParamInfo(4, &info));
    EXPECT_EQ("fail", info.name);

    // The explicit length keeps all 9 bytes, including the embedded NUL and the bytes after it,
    // which the const char* constructor would cut off at the NUL.
    const std::string odd("a\0b\xff\xfe<&>\"", 9);
    ASSERT_EQ(KVR_OK, m_param->SetStringParam("fail", odd));
    std::string back;
    ASSERT_EQ(KVR_OK, m_param->GetStringParam("fail", &back));
    EXPECT_EQ(odd, back);
}

TEST_F(Params, ValuesTakeEffectWhenApplied)
{
    // SetStringParam only stores the text; the update with an empty name is the call that hands it
    // to the unit, here growing it from 2 pins to the 3 entries listed.
    ASSERT_EQ(KVR_OK, m_param->SetStringParam("pins", "0:a;0:b;0:c"));
    EXPECT_EQ(2, PinCount(m_unit)) << "set, not yet applied";
    ASSERT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, m_unit, "", 1));
    EXPECT_EQ(3, PinCount(m_unit));

    // A value the unit refuses: the apply fails and the old pins stay.
    ASSERT_EQ(KVR_OK, m_param->SetStringParam("pins", "x:broken"));
    EXPECT_EQ(KVR_E_UNITFAIL, KVR_UpdateQelParam(m_engine, m_unit, "", 1));
    EXPECT_EQ(3, PinCount(m_unit));
}

// firstElement is the expected byte image of element 0 after the update, in the parameter's own
// type.
struct ScalarCase
{
    const char* name;
    _QEL_PARAMETER value;
    std::vector<uint8_t> firstElement;
};

TEST_F(Params, UpdateWithANameSetsTheFirstElementAndApplies)
{
    // Copies the object bytes of a value in host order, the same form GetParam fills whole with.
    auto bytesOf = [](auto value) {
        std::vector<uint8_t> bytes(sizeof(value));
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes;
    };
    // Built from 0 and then given realValue 0.5, the only case here that sets the real member
    // directly.
    _QEL_PARAMETER half(0);
    half.realValue = 0.5;
    // 258 is 256 + 2, so "uint8" keeps 2; the "double" case passes the integer 3 and expects 3.0.
    const ScalarCase cases[] = {
        {"int8", _QEL_PARAMETER(-3), bytesOf(int8_t(-3))},
        {"uint8", _QEL_PARAMETER(258), bytesOf(uint8_t(2))},  // truncated to the type
        {"int32", _QEL_PARAMETER(123456), bytesOf(int32_t(123456))},
        {"uint64", _QEL_PARAMETER(1) , bytesOf(uint64_t(1))},
        {"time", _QEL_PARAMETER(-7), bytesOf(int64_t(-7))},
        {"float", half, bytesOf(0.5f)},
        {"double", _QEL_PARAMETER(3), bytesOf(3.0)},
    };
    for (const ScalarCase& c : cases)
    {
        ASSERT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, m_unit, c.name, c.value)) << c.name;
        // 64 bytes covers the largest value here, "double" at 16 bytes; only the bytes of the
        // first element are compared after the resize.
        std::vector<uint8_t> whole(64);
        ASSERT_EQ(KVR_OK, m_param->GetParam(c.name, whole.data(), static_cast<uint32_t>(whole.size())));
        whole.resize(c.firstElement.size());
        EXPECT_EQ(c.firstElement, whole) << c.name;
    }
    uint8_t uint8[4] = {};
    ASSERT_EQ(KVR_OK, m_param->GetParam("uint8", uint8, sizeof(uint8)));
    EXPECT_EQ(2, uint8[1]) << "only the first element changes";
    // The update is refused for a parameter with no element ("none"), for a string parameter and
    // for an unknown name, while handle 0 fails on the unit with KVR_E_UNIT.
    EXPECT_EQ(KVR_E_PARAM, KVR_UpdateQelParam(m_engine, m_unit, "none", 1));
    EXPECT_EQ(KVR_E_PARAM, KVR_UpdateQelParam(m_engine, m_unit, "pins", 1)) << "a string parameter";
    EXPECT_EQ(KVR_E_PARAM, KVR_UpdateQelParam(m_engine, m_unit, "nothing", 1));
    EXPECT_EQ(KVR_E_UNIT, KVR_UpdateQelParam(m_engine, 0, "", 1));
}

TEST_F(Params, InterfacesAreCountedUntilReleasedAndOutliveTheirUnit)
{
    // The baseline already includes m_param from SetUp.
    const int live = kvrt::Live().paramInterfaces;
    IQelParam* second = nullptr;
    ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, m_unit, &second));
    EXPECT_NE(m_param, second);
    EXPECT_EQ(live + 1, kvrt::Live().paramInterfaces);
    // The unit is removed while second is still held; second stays callable and answers
    // KVR_E_UNIT, and count starts at 9 to show the failed call writes 0.
    ASSERT_EQ(KVR_OK, KVR_RemoveQel(m_engine, m_unit));
    uint16_t count = 9;
    EXPECT_EQ(KVR_E_UNIT, second->GetParamCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(KVR_OK, second->Release());
    EXPECT_EQ(live, kvrt::Live().paramInterfaces);

    // A non-null value that is never dereferenced, so the check shows a failed query writes
    // nullptr; m_unit has been removed by this point.
    IQelParam* none = reinterpret_cast<IQelParam*>(1);
    EXPECT_EQ(KVR_E_UNIT, KVR_QueryQelParamInterface(m_engine, m_unit, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(Params, AnInterfaceOfAReleasedEngineFailsButCanBeReleased)
{
    ASSERT_EQ(KVR_OK, KVR_ReleaseKelvanor(m_engine));
    // The engine is gone, so the interface answers KVR_E_HANDLE rather than the KVR_E_UNIT of a
    // removed unit; both pointers are cleared so teardown does not touch them again.
    m_engine = nullptr;
    uint16_t count = 9;
    EXPECT_EQ(KVR_E_HANDLE, m_param->GetParamCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(KVR_OK, m_param->Release());
    m_param = nullptr;
}

}  // namespace
