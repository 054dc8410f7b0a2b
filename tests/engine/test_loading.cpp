// Loading units: refused files leave nothing behind, the sample units
// describe themselves, handles rise and are never reused, and a removed
// unit's pins stay readable until the engine goes.
#include "EngineFixture.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <set>
#include <thread>

using kvtest::EngineTest;

namespace
{

// One refusal case: label becomes the suffix of the generated test name, path is passed unchanged
// to KVR_AddQel, and status is the exact code that call must return.
struct RefusedCase
{
    const char* label;
    std::string path;
    KVR_STATUS status;
};

class RefusedModule : public EngineTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// Reads the live module and unit counts around the failing add, so anything a refused load leaves
// loaded shows up as a difference between before and after.
TEST_P(RefusedModule, FailsAndLeavesNothingLoaded)
{
    kvrt::LiveCounts before = kvrt::Live();
    // Seeded with a non-zero value so the check for 0 below proves the failing call clears the
    // handle instead of leaving it as it was.
    QEL_HANDLE unit = 77;
    EXPECT_EQ(GetParam().status, KVR_AddQel(m_engine, GetParam().path, &unit));
    EXPECT_EQ(0u, unit);
    kvrt::LiveCounts after = kvrt::Live();
    EXPECT_EQ(before.modules, after.modules);
    EXPECT_EQ(before.units, after.units);
}

// Each value runs as its own test named by its label, for example
// Files/RefusedModule.FailsAndLeavesNothingLoaded/missing. A missing path, an empty path and a
// folder are all expected to be reported as no file, while files that exist but cannot serve as a
// unit give KVR_E_NOTUNIT or KVR_E_ABI.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedModule,
    ::testing::Values(RefusedCase{"missing", kvrt::FixturePath("missing.dll"), KVR_E_NOFILE},
                      RefusedCase{"empty", "", KVR_E_NOFILE},
                      RefusedCase{"folder", kvrt::FixturePath("."), KVR_E_NOFILE},
                      RefusedCase{"text", kvrt::FixturePath("notaunit.dll"), KVR_E_NOTUNIT},
                      RefusedCase{"noentry", kvrt::FixturePath("noentry.dll"), KVR_E_NOTUNIT},
                      RefusedCase{"badabi", kvrt::FixturePath("badabi.dll"), KVR_E_ABI}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

// Expected self-description of one sample unit; directions holds the direction of each pin in
// index order, so its size is also the expected pin count.
struct SampleCase
{
    const char* file;
    const char* name;
    int32_t type;
    int32_t scope;
    std::vector<int32_t> directions;
};

class SampleUnit : public EngineTest, public ::testing::WithParamInterface<SampleCase>
{
};

TEST_P(SampleUnit, DescribesItself)
{
    const SampleCase& expected = GetParam();
    QEL_HANDLE unit = AddSample(expected.file);
    QEL_INFO* info = nullptr;
    ASSERT_EQ(KVR_OK, KVR_GetQelInfo(m_engine, unit, &info));
    EXPECT_EQ(expected.name, info->name);
    EXPECT_EQ(expected.type, info->type);
    EXPECT_EQ(expected.scope, info->scope);
    // The version text only has to be non-empty; its value is not checked. A freshly added unit
    // must start stopped.
    EXPECT_FALSE(info->version.empty());
    EXPECT_EQ(QEL_STATE_STOPPED, State(unit));

    // Asserted rather than expected, so the loop below never asks for a pin index the unit does
    // not have.
    ASSERT_EQ(expected.directions.size(), PinCount(unit));
    for (uint16_t i = 0; i < expected.directions.size(); ++i)
    {
        int32_t direction = -1;
        // Seeded with 0 so a count the call did not write fails the greater-than check below;
        // every pin must offer at least one media type and start free.
        uint16_t media = 0;
        IQelPin* pin = Pin(unit, i);
        ASSERT_NE(nullptr, pin);
        EXPECT_EQ(KVR_OK, pin->GetDirection(&direction));
        EXPECT_EQ(expected.directions[i], direction) << "pin " << i;
        EXPECT_EQ(KVR_OK, pin->GetMediaTypeCount(&media));
        EXPECT_GT(media, 0) << "pin " << i;
        EXPECT_EQ(QEL_PIN_FREE, PinState(pin));
    }

    // The picture is an array of strings whose first line starts with the width and height; sscanf
    // must parse both numbers, and every sample must be 32 by 32.
    const char* const* xpm = nullptr;
    ASSERT_EQ(KVR_OK, KVR_GetQelFrame(m_engine, unit, &xpm));
    ASSERT_NE(nullptr, xpm);
    int width = 0, height = 0;
    ASSERT_EQ(2, std::sscanf(xpm[0], "%d %d", &width, &height));
    EXPECT_EQ(32, width);
    EXPECT_EQ(32, height);
}

// Pin directions are compared by index, so the order matters: the Mixer lists its output before
// its input.
INSTANTIATE_TEST_SUITE_P(
    Units, SampleUnit,
    ::testing::Values(
        SampleCase{"kvsource.dll", "Tone Source", QEL_TYPE_SOURCE, QEL_SCOPE_AUDIO, {QEL_PIN_OUTPUT}},
        SampleCase{"kvgain.dll", "Gain", QEL_TYPE_PROCESS, QEL_SCOPE_AUDIO, {QEL_PIN_INPUT, QEL_PIN_OUTPUT}},
        SampleCase{"kvsplitter.dll", "Splitter", QEL_TYPE_SPLITTER, QEL_SCOPE_DATA,
                   {QEL_PIN_INPUT, QEL_PIN_OUTPUT, QEL_PIN_OUTPUT}},
        SampleCase{"kvmixer.dll", "Mixer", QEL_TYPE_MIXER, QEL_SCOPE_AUDIO, {QEL_PIN_OUTPUT, QEL_PIN_INPUT}},
        SampleCase{"kvanalyser.dll", "Analyser", QEL_TYPE_ANALYSER, QEL_SCOPE_AUDIO, {QEL_PIN_INPUT}},
        SampleCase{"kvrenderer.dll", "Renderer", QEL_TYPE_RENDERER, QEL_SCOPE_VIDEO, {QEL_PIN_INPUT}},
        SampleCase{"kvpattern.dll", "Pattern Source", QEL_TYPE_SOURCE, QEL_SCOPE_VIDEO, {QEL_PIN_OUTPUT}}),
    [](const ::testing::TestParamInfo<SampleCase>& info) {
        // Test names are the file name up to its first dot, so kvgain.dll gives
        // Units/SampleUnit.DescribesItself/kvgain.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

// Adds and removes a unit three times: each new handle must be larger than the one before and
// never seen before, even though the previous unit was removed first.
TEST_F(EngineTest, UnitHandlesRiseAndAreNeverReused)
{
    std::set<QEL_HANDLE> seen;
    QEL_HANDLE last = 0;
    for (int round = 0; round < 3; ++round)
    {
        QEL_HANDLE unit = AddTestPins();
        EXPECT_GT(unit, last);
        // insert reports false in second when the handle is already in the set, which would mean a
        // removed unit's handle came back.
        EXPECT_TRUE(seen.insert(unit).second);
        last = unit;
        EXPECT_EQ(KVR_OK, KVR_RemoveQel(m_engine, unit));
    }
    KVR_HANDLE other = nullptr;
    // A second engine: its first unit must still get a handle above the last one issued by
    // m_engine, so handles are not numbered from the start for each engine.
    ASSERT_EQ(KVR_OK, KVR_CreateKelvanor(&other));
    QEL_HANDLE unit = 0;
    ASSERT_EQ(KVR_OK, KVR_AddQel(other, kvrt::FixturePath("testpins.dll"), &unit));
    EXPECT_GT(unit, last);
    // A unit handle names a unit of its own engine only.
    int32_t state = 0;
    EXPECT_EQ(KVR_E_UNIT, KVR_GetQelState(m_engine, unit, &state));
    EXPECT_EQ(KVR_OK, KVR_ReleaseKelvanor(other));
}

// The same file added twice must give two units with different handles and separate pin objects,
// while the live module count grows by one only.
TEST_F(EngineTest, SameModuleTwiceIsLoadedOnce)
{
    int modules = kvrt::Live().modules;
    QEL_HANDLE a = AddSample("kvgain.dll");
    QEL_HANDLE b = AddSample("kvgain.dll");
    EXPECT_NE(a, b);
    EXPECT_EQ(modules + 1, kvrt::Live().modules);
    EXPECT_NE(Pin(a, 0), Pin(b, 0));
}

// The engine remembers the files it loaded; a file that has gone since is
// refused all the same, and one put back is loaded again.
TEST_F(EngineTest, AUnitFileLoadedBeforeIsLookedForAgainOnEachAdd)
{
    namespace fs = std::filesystem;
    // Each process gets its own folder under the test temp dir, so concurrent runs do not copy
    // over or delete one another's file; overwrite_existing replaces a file left behind by an
    // earlier run.
    const fs::path dir = fs::path(::testing::TempDir()) / ("kvr_reload_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "gain.dll").string();
    fs::copy_file(kvrt::SampleUnitPath("kvgain.dll"), path, fs::copy_options::overwrite_existing);

    const int modules = kvrt::Live().modules;
    const QEL_HANDLE first = Add(path);
    // Both adds of the same path succeed; the second unit has the gain sample's two pins.
    EXPECT_EQ(2u, PinCount(Add(path)));

    // With the file gone the add must fail with KVR_E_NOFILE and clear the handle, although the
    // module is still loaded for the first unit.
    fs::remove(path);
    QEL_HANDLE unit = 0;
    EXPECT_EQ(KVR_E_NOFILE, KVR_AddQel(m_engine, path, &unit));
    EXPECT_EQ(0u, unit);

    // Restored without overwrite_existing since the file was removed above; the add succeeds
    // again, yet across all three adds the module count has risen by one only and the first unit
    // still has its two pins.
    fs::copy_file(kvrt::SampleUnitPath("kvgain.dll"), path);
    EXPECT_EQ(2u, PinCount(Add(path)));
    EXPECT_EQ(modules + 1, kvrt::Live().modules);
    EXPECT_EQ(2u, PinCount(first));
    fs::remove_all(dir);
}

// Removes a unit and expects every query on its handle to fail, while a pin pointer and the
// picture strings taken before the removal stay readable.
TEST_F(EngineTest, RemovedUnitIsGoneButItsPinsStayReadable)
{
    QEL_HANDLE unit = AddTestPins();
    IQelPin* in = Pin(unit, 0);
    const char* const* xpm = nullptr;
    ASSERT_EQ(KVR_OK, KVR_GetQelFrame(m_engine, unit, &xpm));
    ASSERT_NE(nullptr, xpm);
    // Copied before the removal, so the later comparison checks that the string xpm still points
    // at holds the same text.
    const std::string firstLine = xpm[0];

    ASSERT_EQ(KVR_OK, KVR_RemoveQel(m_engine, unit));
    EXPECT_EQ(KVR_E_UNIT, KVR_RemoveQel(m_engine, unit));
    // Out-parameters are seeded with non-null or non-zero values so the checks below prove each
    // failing call clears them: info becomes null, count and state become 0.
    QEL_INFO* info = reinterpret_cast<QEL_INFO*>(1);
    EXPECT_EQ(KVR_E_UNIT, KVR_GetQelInfo(m_engine, unit, &info));
    EXPECT_EQ(nullptr, info);
    uint16_t count = 9;
    EXPECT_EQ(KVR_E_UNIT, KVR_GetQelPinCount(m_engine, unit, &count));
    EXPECT_EQ(0, count);
    int32_t state = 9;
    EXPECT_EQ(KVR_E_UNIT, KVR_GetQelState(m_engine, unit, &state));
    EXPECT_EQ(0, state);

    // The pin and the picture stay valid until the engine is released.
    EXPECT_EQ("in", PinName(in));
    EXPECT_EQ(QEL_PIN_FREE, PinState(in));
    EXPECT_EQ(firstLine, xpm[0]);
    // The unit no longer counts as live even though its pin and picture can still be read.
    EXPECT_EQ(0, kvrt::Live().units - m_before.units);
}

// A unit's state is read without the graph lock (every paint asks for the
// state of every unit shown): while units are added and removed on another
// thread, every unit added is found, from the moment its handle is known,
// through each growth of the engine's look-up, and a removed one is not.
TEST_F(EngineTest, StatesAreReadWhileUnitsComeAndGo)
{
    // 3000 units: indices divisible by 3 (0, 3, 6 ... 2997) are removed at once, giving 1000
    // removed and 2000 kept.
    const int count = 3000;
    // kept[i] holds the handle of unit i while it is meant to stay and 0 otherwise; published is
    // how many indices the adding loop has finished, so the reader scans only those.
    std::vector<std::atomic<QEL_HANDLE>> kept(count);
    std::atomic<int> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader([&]() {
        // n is read once per pass; a kept handle is stored before published is raised past its
        // index, so the reader sees it from that pass on.
        while (!done)
            for (int i = 0, n = published; i < n; ++i)
            {
                int32_t state = -1;
                const QEL_HANDLE unit = kept[i];
                // Zero slots are skipped, so the reader only queries units that stay; a failing
                // call or any state other than stopped counts as a miss.
                if (unit != 0 && (KVR_GetQelState(m_engine, unit, &state) != KVR_OK || state != QEL_STATE_STOPPED))
                    ++misses;
            }
    });
    std::vector<QEL_HANDLE> removed;
    for (int i = 0; i < count; ++i)
    {
        const QEL_HANDLE unit = AddTestPins();
        // Every third goes again at once; the others are read from now on.
        if (i % 3 == 0)
        {
            EXPECT_EQ(KVR_OK, KVR_RemoveQel(m_engine, unit));
            removed.push_back(unit);
        }
        else
            kept[i] = unit;
        // Raised only after kept[i] has been written for this index.
        published = i + 1;
    }
    done = true;
    reader.join();
    EXPECT_EQ(0, misses.load());
    // After the reader has joined: every kept unit is still found and stopped, and every removed
    // handle is refused.
    for (int i = 0; i < count; ++i)
    {
        const QEL_HANDLE unit = kept[i];
        EXPECT_TRUE(unit == 0 || State(unit) == QEL_STATE_STOPPED) << unit;
    }
    for (QEL_HANDLE unit : removed)
    {
        int32_t state = -1;
        EXPECT_EQ(KVR_E_UNIT, KVR_GetQelState(m_engine, unit, &state));
    }
    int32_t state = -1;
    // Handle 0 and a handle a million above the last removed one must be refused as well.
    EXPECT_EQ(KVR_E_UNIT, KVR_GetQelState(m_engine, 0, &state));
    EXPECT_EQ(KVR_E_UNIT, KVR_GetQelState(m_engine, removed.back() + 1000000, &state));
}

// Pin(unit, i) must return the same pointer on every call, and pins must keep their objects when
// the unit rebuilds its list.
TEST_F(EngineTest, PinPointersAreStableAcrossQueriesAndRereads)
{
    QEL_HANDLE unit = AddTestPins();
    IQelPin* in = Pin(unit, 0);
    IQelPin* out = Pin(unit, 1);
    EXPECT_EQ(in, Pin(unit, 0));
    EXPECT_EQ(out, Pin(unit, 1));

    // A rebuilt pin list keeps the pins of the same direction and name.
    Drive(unit, {{"pins", "1:out:1/10,1/11;0:in:1/10;0:extra"}});
    ASSERT_EQ(3, PinCount(unit));
    EXPECT_EQ(out, Pin(unit, 0));
    EXPECT_EQ(in, Pin(unit, 1));
    uint16_t media = 0;
    EXPECT_EQ(KVR_OK, out->GetMediaTypeCount(&media));
    EXPECT_EQ(2, media);

    // A pin that left the list stays a readable object, but no longer
    // belongs to the unit.
    Drive(unit, {{"pins", "0:in:1/10"}});
    ASSERT_EQ(1, PinCount(unit));
    EXPECT_EQ(in, Pin(unit, 0));
    EXPECT_EQ("out", PinName(out));
    IQelPin* sink = nullptr;
    QEL_HANDLE other = AddTestPins();
    sink = Pin(other, 0);
    EXPECT_EQ(KVR_E_PIN, KVR_ConnectQelPin(m_engine, out, sink));
}

TEST(EngineVersion, IsFixed)
{
    uint16_t version[4] = {9, 9, 9, 9};
    ASSERT_EQ(KVR_OK, KVR_GetKelvanorVersion(&version[0], &version[1], &version[2], &version[3]));
    EXPECT_EQ(1, version[0]);
    EXPECT_EQ(2, version[1]);
    EXPECT_EQ(0, version[2]);
    EXPECT_EQ(3, version[3]);
    EXPECT_EQ(KVR_E_POINTER, KVR_GetKelvanorVersion(&version[0], nullptr, &version[2], &version[3]));
    EXPECT_EQ(0, version[0]);
    EXPECT_EQ(0, version[3]);
}

// One conversion row: kind and value go to KVR_GetConstToString, and a null text marks a pair that
// must be refused.
struct ConstCase
{
    int32_t kind;
    int32_t value;
    const char* text;  // null: unknown
};

TEST(ConstToString, GivesTheTextsAndRefusesUnknownOnes)
{
    // Rows cover each kind's known values and values just outside them, such as unit types 0 and 8
    // around the range 1 to 7, and scope 6 next to 5, while scope 1000 is known; the last rows use
    // bare kind numbers that must be refused.
    const ConstCase cases[] = {
        {KVR_CONST_STATE, QEL_STATE_RUNNING, "Running"},
        {KVR_CONST_STATE, QEL_STATE_PAUSED, "Paused"},
        {KVR_CONST_STATE, QEL_STATE_STOPPED, "Stopped"},
        {KVR_CONST_STATE, QEL_STATE_ERROR, "Error"},
        {KVR_CONST_STATE, 150, nullptr},
        {KVR_CONST_UNIT_TYPE, 1, "Source"},
        {KVR_CONST_UNIT_TYPE, 2, "Renderer"},
        {KVR_CONST_UNIT_TYPE, 3, "Analyser"},
        {KVR_CONST_UNIT_TYPE, 4, "Process"},
        {KVR_CONST_UNIT_TYPE, 5, "Splitter"},
        {KVR_CONST_UNIT_TYPE, 6, "Mixer"},
        {KVR_CONST_UNIT_TYPE, 7, "Free user"},
        {KVR_CONST_UNIT_TYPE, 0, nullptr},
        {KVR_CONST_UNIT_TYPE, 8, nullptr},
        {KVR_CONST_PARAM_TYPE, 0, "None"},
        {KVR_CONST_PARAM_TYPE, 9, "Float"},
        {KVR_CONST_PARAM_TYPE, 11, "Time"},
        {KVR_CONST_PARAM_TYPE, 12, nullptr},
        {KVR_CONST_MAIN_MEDIA, QEL_MEDIA_AUDIO, "Audio"},
        {KVR_CONST_MAIN_MEDIA, QEL_MEDIA_VIDEO, "Video"},
        {KVR_CONST_MAIN_MEDIA, 0, nullptr},
        {KVR_CONST_SUB_MEDIA, QEL_SUB_PCM16, "PCM16"},
        {KVR_CONST_SUB_MEDIA, QEL_SUB_RGB24, "RGB24"},
        {KVR_CONST_SUB_MEDIA, 12, nullptr},
        {KVR_CONST_SCOPE, 0, "Misc"},
        {KVR_CONST_SCOPE, 1, "Audio"},
        {KVR_CONST_SCOPE, 2, "Video"},
        {KVR_CONST_SCOPE, 3, "Text"},
        {KVR_CONST_SCOPE, 4, "Data"},
        {KVR_CONST_SCOPE, 5, "Network"},
        {KVR_CONST_SCOPE, 1000, "All"},
        {KVR_CONST_SCOPE, 6, nullptr},
        {3, 0, nullptr},
        {6, 1, nullptr},
        {-1, 0, nullptr},
    };
    for (const ConstCase& c : cases)
    {
        // Starts as old, so a refused row proves the call empties the text rather than leaving it
        // unchanged.
        std::string text = "old";
        KVR_STATUS status = KVR_GetConstToString(c.kind, c.value, &text);
        if (c.text)
        {
            EXPECT_EQ(KVR_OK, status) << c.kind << "/" << c.value;
            EXPECT_EQ(c.text, text) << c.kind << "/" << c.value;
        }
        else
        {
            EXPECT_EQ(KVR_E_KIND, status) << c.kind << "/" << c.value;
            EXPECT_EQ("", text) << c.kind << "/" << c.value;
        }
    }
    // A null output pointer is reported as KVR_E_POINTER, not as an unknown kind.
    EXPECT_EQ(KVR_E_POINTER, KVR_GetConstToString(KVR_CONST_SCOPE, 1, nullptr));
}

}  // namespace
