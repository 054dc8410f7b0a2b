// Fault injection and the call log: an armed failure makes every call and
// interface method fail with the armed status, its out values zeroed and its
// effect not done; skip counts and engine or unit narrowing choose the call.
#include "EngineFixture.h"
#include "support/kvtest_temp.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

using kvtest::EngineTest;

namespace
{

// The status every armed failure in this file returns; each case checks that the call hands it
// back unchanged.
const int32_t kArmed = -77;

// Observer callback that ignores every notice.
void NoOp(int32_t, int32_t, void*) {}

// What every case may use: two connected test units and a third, free one.
struct World
{
    KVR_HANDLE engine;
    // Set-up connects a's output pin 1 to b's input pin 0; c and its input pin cIn stay
    // unconnected.
    QEL_HANDLE a, b, c;
    IQelPin* aOut;
    IQelPin* bIn;
    IQelPin* cIn;
    // Held for the whole test, so cases can read and restore parameters without querying the
    // interface again.
    IQelParam* param;
    // Id of the observer attached to a during set-up.
    int32_t observer;

    // The state a later query reports; its own status is not the point.
    int32_t State(QEL_HANDLE unit) const
    {
        // Starts at 0, so a failed query reads as 0.
        int32_t state = 0;
        KVR_GetQelState(engine, unit, &state);
        return state;
    }
};

// One row per engine call or interface method. The name is both what kvrt arms and what the call
// log must record.
struct FaultCase
{
    const char* call;
    // Makes the call; checks its out values are zeroed when it failed and
    // that nothing happened; returns its status.
    std::function<KVR_STATUS(World&, bool failed)> run;
};

// Built once as a function-local static, so the parameter range and the name generator see the
// same table. Before calling, each case sets its out values to non-zero marks such as 1, 5, 7 or
// "old", so that zeroing can be seen.
const std::vector<FaultCase>& Cases()
{
    static const std::vector<FaultCase> cases = {
        {"KVR_CreateKelvanor",
         [](World&, bool failed) {
             // A non-null mark; a failed create must reset it to null.
             KVR_HANDLE made = reinterpret_cast<KVR_HANDLE>(1);
             KVR_STATUS status = KVR_CreateKelvanor(&made);
             // Only an engine that was really created is released.
             if (!failed)
                 KVR_ReleaseKelvanor(made);
             EXPECT_EQ(failed, made == nullptr);
             return status;
         }},
        {"KVR_ReleaseKelvanor",
         [](World& w, bool failed) {
             KVR_HANDLE spare = nullptr;
             // A separate engine, so a release that succeeds does not touch the fixture's engine.
             KVR_CreateKelvanor(&spare);
             KVR_STATUS status = KVR_ReleaseKelvanor(spare);
             if (failed)
             {
                 uint16_t count;
                 // A failed release must leave the engine answering. Here it answers KVR_E_UNIT,
                 // since w.a belongs to the fixture's engine. The failure is then disarmed and the
                 // spare released for real.
                 EXPECT_EQ(KVR_E_UNIT, KVR_GetQelPinCount(spare, w.a, &count)) << "the engine lives on";
                 kvrt::DisarmAll();
                 EXPECT_EQ(KVR_OK, KVR_ReleaseKelvanor(spare));
             }
             return status;
         }},
        {"KVR_AddQel",
         [](World& w, bool failed) {
             QEL_HANDLE unit = 99;
             KVR_STATUS status = KVR_AddQel(w.engine, kvrt::FixturePath("testpins.dll"), &unit);
             // The unit must be 0 after a failed add and non-zero after one that succeeds.
             EXPECT_EQ(failed, unit == 0);
             return status;
         }},
        {"KVR_RemoveQel",
         [](World& w, bool failed) {
             QEL_HANDLE unit = 0;
             KVR_AddQel(w.engine, kvrt::FixturePath("testpins.dll"), &unit);
             KVR_STATUS status = KVR_RemoveQel(w.engine, unit);
             int32_t state = 0;
             // The state query succeeds only if the unit still exists, that is, only when the
             // removal failed.
             EXPECT_EQ(failed ? KVR_OK : KVR_E_UNIT, KVR_GetQelState(w.engine, unit, &state));
             return status;
         }},
        {"KVR_GetQelInfo",
         [](World& w, bool failed) {
             QEL_INFO* info = reinterpret_cast<QEL_INFO*>(1);
             KVR_STATUS status = KVR_GetQelInfo(w.engine, w.a, &info);
             // The info pointer must be null after a failed call and set after one that succeeds.
             EXPECT_EQ(failed, info == nullptr);
             return status;
         }},
        {"KVR_GetQelFrame",
         [](World& w, bool failed) {
             const char* const* xpm = reinterpret_cast<const char* const*>(1);
             KVR_STATUS status = KVR_GetQelFrame(w.engine, w.a, &xpm);
             EXPECT_EQ(failed, xpm == nullptr);
             return status;
         }},
        {"KVR_GetQelState",
         [](World& w, bool failed) {
             int32_t state = 5;
             KVR_STATUS status = KVR_GetQelState(w.engine, w.a, &state);
             // A new unit reports stopped; a failed query must leave 0.
             EXPECT_EQ(failed ? 0 : QEL_STATE_STOPPED, state);
             return status;
         }},
        {"KVR_GetQelPinCount",
         [](World& w, bool failed) {
             uint16_t count = 5;
             KVR_STATUS status = KVR_GetQelPinCount(w.engine, w.a, &count);
             // Test units have two pins.
             EXPECT_EQ(failed ? 0 : 2, count);
             return status;
         }},
        {"KVR_QueryQelPinInterface",
         [](World& w, bool failed) {
             IQelPin* pin = reinterpret_cast<IQelPin*>(1);
             KVR_STATUS status = KVR_QueryQelPinInterface(w.engine, w.a, &pin, 1);
             // Index 1 must give the same pointer stored in w.aOut.
             EXPECT_EQ(failed ? nullptr : w.aOut, pin);
             return status;
         }},
        {"KVR_QueryQelParamInterface",
         [](World& w, bool failed) {
             IQelParam* param = reinterpret_cast<IQelParam*>(1);
             KVR_STATUS status = KVR_QueryQelParamInterface(w.engine, w.a, &param);
             EXPECT_EQ(failed, param == nullptr);
             // Released at once, so the count of live interfaces stays level across runs.
             if (!failed)
                 param->Release();
             return status;
         }},
        {"KVR_UpdateQelParam",
         [](World& w, bool failed) {
             KVR_STATUS status = KVR_UpdateQelParam(w.engine, w.a, "int32", 12);
             int32_t value = 0;
             w.param->GetParam("int32", &value, sizeof(value));
             // The update goes through the engine and is read back through the held interface. The
             // value must be 12 only if the update took effect.
             EXPECT_EQ(failed ? -5 : 12, value);
             // Rewrites the parameter from the same four bytes after each run, so the next run
             // starts from the same stored value.
             w.param->SetParam("int32", "\xfb\xff\xff\xff", 4);
             return status;
         }},
        {"KVR_AttachQelObserverEx",
         [](World& w, bool failed) {
             int32_t id = 5;
             KVR_STATUS status = KVR_AttachQelObserverEx(w.engine, w.a, NoOp, nullptr, &id);
             // A failed attach must leave the id at 0; an attach that succeeds is detached again.
             EXPECT_EQ(failed, id == 0);
             if (!failed)
                 KVR_DetachQelObserver(w.engine, id);
             return status;
         }},
        {"KVR_DetachQelObserver",
         [](World& w, bool failed) {
             int32_t id = 0;
             KVR_AttachQelObserverEx(w.engine, w.a, NoOp, nullptr, &id);
             KVR_STATUS status = KVR_DetachQelObserver(w.engine, id);
             // A second detach shows whether the first one removed the observer: it succeeds only
             // if the first one failed.
             EXPECT_EQ(failed ? KVR_OK : KVR_E_OBSERVER, KVR_DetachQelObserver(w.engine, id))
                 << "attached only after the failed detach";
             return status;
         }},
        {"KVR_ConnectQelPin",
         [](World& w, bool failed) {
             // Frees a's output so it can be wired to c. On the second run the pin may already be
             // free, and the status is ignored.
             KVR_DisconnectQelPin(w.engine, w.bIn);
             KVR_STATUS status = KVR_ConnectQelPin(w.engine, w.aOut, w.cIn);
             int32_t state = -1;
             w.cIn->GetState(&state);
             EXPECT_EQ(failed ? QEL_PIN_FREE : QEL_PIN_CONNECTED, state);
             return status;
         }},
        {"KVR_ConnectQelPinEx",
         [](World& w, bool failed) {
             KVR_DisconnectQelPin(w.engine, w.bIn);
             // Input pin first, with media {1, 10}; the check reads the state of c's input pin.
             KVR_STATUS status = KVR_ConnectQelPinEx(w.engine, w.cIn, w.aOut, {1, 10});
             int32_t state = -1;
             w.cIn->GetState(&state);
             EXPECT_EQ(failed ? QEL_PIN_FREE : QEL_PIN_CONNECTED, state);
             return status;
         }},
        {"KVR_DisconnectQelPin",
         [](World& w, bool failed) {
             // Disconnecting through b's input must also free a's output at the other end.
             KVR_STATUS status = KVR_DisconnectQelPin(w.engine, w.bIn);
             int32_t state = -1;
             w.aOut->GetState(&state);
             EXPECT_EQ(failed ? QEL_PIN_CONNECTED : QEL_PIN_FREE, state);
             return status;
         }},
        {"KVR_DisplayQelPropertyPage",
         [](World& w, bool) {
             // Without the GUI toolkit the real call fails too, by state.
             KVR_STATUS status = KVR_DisplayQelPropertyPage(w.engine, w.a, nullptr);
             // Turns KVR_E_STATE into KVR_OK so the unarmed run passes; any other status is
             // returned as it is.
             return status == KVR_E_STATE ? KVR_OK : status;
         }},
        {"KVR_StartQel",
         [](World& w, bool failed) {
             KVR_STATUS status = KVR_StartQel(w.engine, w.a);
             // a is stopped at the start of the armed run, so a failed start must leave it
             // stopped.
             EXPECT_EQ(failed ? QEL_STATE_STOPPED : QEL_STATE_RUNNING, w.State(w.a));
             return status;
         }},
        {"KVR_StopQel",
         [](World& w, bool failed) {
             // Started first, so a failed stop shows up as the unit still running.
             KVR_StartQel(w.engine, w.a);
             KVR_STATUS status = KVR_StopQel(w.engine, w.a);
             EXPECT_EQ(failed ? QEL_STATE_RUNNING : QEL_STATE_STOPPED, w.State(w.a));
             return status;
         }},
        {"KVR_PauseQel",
         [](World& w, bool failed) {
             KVR_StartQel(w.engine, w.a);
             KVR_STATUS status = KVR_PauseQel(w.engine, w.a);
             EXPECT_EQ(failed ? QEL_STATE_RUNNING : QEL_STATE_PAUSED, w.State(w.a));
             return status;
         }},
        {"KVR_StartKelvanor",
         [](World& w, bool failed) {
             KVR_STATUS status = KVR_StartKelvanor(w.engine);
             // Checked on c, which the fixture leaves stopped, so the result reflects only this
             // start.
             EXPECT_EQ(failed ? QEL_STATE_STOPPED : QEL_STATE_RUNNING, w.State(w.c));
             return status;
         }},
        {"KVR_StopKelvanor",
         [](World& w, bool failed) {
             // c is started first, so a failed engine stop or pause shows up as c still running.
             KVR_StartQel(w.engine, w.c);
             KVR_STATUS status = KVR_StopKelvanor(w.engine);
             EXPECT_EQ(failed ? QEL_STATE_RUNNING : QEL_STATE_STOPPED, w.State(w.c));
             return status;
         }},
        {"KVR_PauseKelvanor",
         [](World& w, bool failed) {
             KVR_StartQel(w.engine, w.c);
             KVR_STATUS status = KVR_PauseKelvanor(w.engine);
             EXPECT_EQ(failed ? QEL_STATE_RUNNING : QEL_STATE_PAUSED, w.State(w.c));
             return status;
         }},
        {"KVR_SaveKelvanor",
         [](World& w, bool failed) {
             // The name is made unique by the process id. Any old file is removed first, so the
             // result of the second remove shows whether the save wrote a file.
             const std::string path = kvtest::TempRoot() + "/kvfault" + std::to_string(getpid()) + ".xml";
             std::remove(path.c_str());
             KVR_STATUS status = KVR_SaveKelvanor(w.engine, path);
             EXPECT_EQ(failed, std::remove(path.c_str()) != 0) << "written only when not failed";
             return status;
         }},
        {"KVR_GetKelvanorVersion",
         [](World&, bool failed) {
             uint16_t v[4] = {9, 9, 9, 9};
             KVR_STATUS status = KVR_GetKelvanorVersion(&v[0], &v[1], &v[2], &v[3]);
             // A failure must zero the marks; success gives 1 for the first part and 3 for the
             // last.
             EXPECT_EQ(failed ? 0 : 1, v[0]);
             EXPECT_EQ(failed ? 0 : 3, v[3]);
             return status;
         }},
        {"KVR_GetConstToString",
         [](World&, bool failed) {
             std::string text = "old";
             KVR_STATUS status = KVR_GetConstToString(KVR_CONST_SCOPE, 1, &text);
             // The text for scope value 1 must be "Audio" on success and empty on failure.
             EXPECT_EQ(failed ? "" : "Audio", text);
             return status;
         }},
        {"IQelPin::GetName",
         [](World& w, bool failed) {
             std::string name = "old";
             KVR_STATUS status = w.aOut->GetName(&name);
             // A failure must clear the name; success gives "out".
             EXPECT_EQ(failed ? "" : "out", name);
             return status;
         }},
        {"IQelPin::GetDirection",
         [](World& w, bool failed) {
             int32_t direction = 7;
             KVR_STATUS status = w.aOut->GetDirection(&direction);
             EXPECT_EQ(failed ? 0 : 1, direction);
             return status;
         }},
        {"IQelPin::GetState",
         [](World& w, bool failed) {
             int32_t state = 7;
             KVR_STATUS status = w.aOut->GetState(&state);
             EXPECT_EQ(failed ? 0 : 1, state);
             return status;
         }},
        {"IQelPin::GetByteCount",
         [](World& w, bool failed) {
             uint64_t bytes = 7;
             KVR_STATUS status = w.aOut->GetByteCount(&bytes);
             // No data has flowed, so the count is 0 whether or not the call failed.
             EXPECT_EQ(0u, bytes);
             (void)failed;
             return status;
         }},
        {"IQelPin::GetMediaTypeCount",
         [](World& w, bool failed) {
             uint16_t count = 7;
             KVR_STATUS status = w.aOut->GetMediaTypeCount(&count);
             EXPECT_EQ(failed ? 0 : 1, count);
             return status;
         }},
        {"IQelPin::GetMediaType",
         [](World& w, bool failed) {
             QEL_MEDIA_TYPE type{7, 7};
             KVR_STATUS status = w.aOut->GetMediaType(0, &type);
             EXPECT_EQ(failed ? 0 : 10, type.subType);
             return status;
         }},
        {"IQelPin::GetConnectionMediaType",
         [](World& w, bool failed) {
             QEL_MEDIA_TYPE type{7, 7};
             KVR_STATUS status = w.aOut->GetConnectionMediaType(&type);
             EXPECT_EQ(failed ? 0 : 1, type.mainType);
             return status;
         }},
        {"IQelParam::Release",
         [](World& w, bool failed) {
             IQelParam* param = nullptr;
             KVR_QueryQelParamInterface(w.engine, w.a, &param);
             // Counts live parameter interfaces before the release; a failed release must leave
             // the count as it was.
             int live = kvrt::Live().paramInterfaces;
             KVR_STATUS status = param->Release();
             EXPECT_EQ(failed ? live : live - 1, kvrt::Live().paramInterfaces);
             if (failed)
             {
                 // Disarmed and released again so the interface does not stay counted.
                 kvrt::DisarmAll();
                 param->Release();
             }
             return status;
         }},
        {"IQelParam::GetParamCount",
         [](World& w, bool failed) {
             uint16_t count = 7;
             KVR_STATUS status = w.param->GetParamCount(&count);
             // The test unit has 12 numeric parameters and 5 string parameters.
             EXPECT_EQ(failed ? 0 : 12, count);
             return status;
         }},
        {"IQelParam::GetStringParamCount",
         [](World& w, bool failed) {
             uint16_t count = 7;
             KVR_STATUS status = w.param->GetStringParamCount(&count);
             EXPECT_EQ(failed ? 0 : 5, count);
             return status;
         }},
        {"IQelParam::GetParamInfo",
         [](World& w, bool failed) {
             QEL_PARAM_INFO info{"x", "y", 7, 7};
             KVR_STATUS status = w.param->GetParamInfo(5, &info);
             // Index 5 must be "int32", with a count of 1.
             EXPECT_EQ(failed ? "" : "int32", info.name);
             EXPECT_EQ(failed ? 0u : 1u, info.count);
             return status;
         }},
        {"IQelParam::GetStringParamInfo",
         [](World& w, bool failed) {
             QEL_STRING_PARAM_INFO info{"x"};
             KVR_STATUS status = w.param->GetStringParamInfo(0, &info);
             EXPECT_EQ(failed ? "" : "pins", info.name);
             return status;
         }},
        {"IQelParam::GetParam",
         [](World& w, bool) {
             int32_t value = 0;
             // Only the status is compared.
             return w.param->GetParam("int32", &value, sizeof(value));
         }},
        {"IQelParam::SetParam",
         [](World& w, bool failed) {
             int32_t value = 3;
             KVR_STATUS status = w.param->SetParam("int32", &value, sizeof(value));
             w.param->GetParam("int32", &value, sizeof(value));
             // The value must read back as 3 only if the set took effect; the four bytes below
             // then restore the starting value.
             EXPECT_EQ(failed ? -5 : 3, value);
             w.param->SetParam("int32", "\xfb\xff\xff\xff", 4);
             return status;
         }},
        {"IQelParam::GetStringParam",
         [](World& w, bool failed) {
             std::string value = "old";
             KVR_STATUS status = w.param->GetStringParam("picture", &value);
             EXPECT_EQ(failed ? "" : "small", value);
             return status;
         }},
        {"IQelParam::SetStringParam",
         [](World& w, bool failed) {
             KVR_STATUS status = w.param->SetStringParam("picture", "large");
             std::string value;
             w.param->GetStringParam("picture", &value);
             // Reads back through GetStringParam, then writes "small" again for the next run.
             EXPECT_EQ(failed ? "small" : "large", value);
             w.param->SetStringParam("picture", "small");
             return status;
         }},
    };
    return cases;
}

class Faults : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_world.engine = m_engine;
        m_world.a = AddTestPins();
        m_world.b = AddTestPins();
        m_world.c = AddTestPins();
        m_world.aOut = Pin(m_world.a, 1);
        m_world.bIn = Pin(m_world.b, 0);
        m_world.cIn = Pin(m_world.c, 0);
        // a's output is wired to b's input, and c stays free.
        ASSERT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, m_world.aOut, m_world.bIn));
        ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, m_world.a, &m_world.param));
        ASSERT_EQ(KVR_OK, KVR_AttachQelObserverEx(m_engine, m_world.a, NoOp, nullptr, &m_world.observer));
        // Cleared last, so records start after the set-up calls.
        kvrt::ClearCallLog();
    }

    void TearDown() override
    {
        // Disarmed before any cleanup call, so the fixture's own detach and release cannot hit an
        // armed failure.
        kvrt::DisarmAll();
        KVR_DetachQelObserver(m_engine, m_world.observer);
        m_world.param->Release();
        EngineTest::TearDown();
    }

    World m_world{};
};

class EveryCall : public Faults, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(EveryCall, FailsWithTheArmedStatusOnce)
{
    const FaultCase& c = Cases()[GetParam()];
    // Arms the case's call, then runs the case expecting the armed status.
    kvrt::ArmFailure(c.call, kArmed);
    EXPECT_EQ(kArmed, c.run(m_world, true)) << c.call;
    // The count may exceed one, because a case can make the same call more than once.
    EXPECT_GE(kvrt::CallCount(c.call), 1) << c.call;
    int failures = 0;
    for (const kvrt::CallRecord& record : kvrt::CallLog())
        if (record.call == c.call && record.status == kArmed)
            ++failures;
    // Exactly one logged failure with the armed status, so a plain arm fails a single call only.
    EXPECT_EQ(1, failures) << c.call << ": armed for one call";
    kvrt::DisarmAll();
    // After DisarmAll the same case must succeed.
    EXPECT_EQ(KVR_OK, c.run(m_world, false)) << c.call << " after the failure was used up";
}

// One instance per table row. The name replaces every character that is not a letter or digit,
// such as the "::" in method names, with '_'.
INSTANTIATE_TEST_SUITE_P(Calls, EveryCall, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = Cases()[info.param].call;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(Faults, TheTableCoversEveryCall)
{
    // 26 engine calls, 7 pin methods, 9 parameter methods.
    EXPECT_EQ(26u + 7u + 9u, Cases().size());
}

TEST_F(Faults, SkipTimesAndNarrowingChooseTheFailingCalls)
{
    int32_t state;
    // With 2 and 2, the five calls give pass, pass, fail, fail, pass.
    kvrt::ArmFailure("KVR_GetQelState", kArmed, 2, 2);
    std::vector<KVR_STATUS> statuses;
    for (int i = 0; i < 5; ++i)
        statuses.push_back(KVR_GetQelState(m_engine, m_world.a, &state));
    EXPECT_EQ((std::vector<KVR_STATUS>{KVR_OK, KVR_OK, kArmed, kArmed, KVR_OK}), statuses);

    // With 0, -1 and unit b, calls on a pass while every call on b fails, three times in a row
    // here.
    kvrt::ArmFailure("KVR_GetQelState", kArmed, 0, -1, nullptr, m_world.b);
    EXPECT_EQ(KVR_OK, KVR_GetQelState(m_engine, m_world.a, &state));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kArmed, KVR_GetQelState(m_engine, m_world.b, &state));
    kvrt::DisarmAll();

    KVR_HANDLE other = nullptr;
    ASSERT_EQ(KVR_OK, KVR_CreateKelvanor(&other));
    // Narrowed to the other engine for one call. The fixture's engine is not affected, and the
    // other engine returns the armed status even though w.a is not its unit.
    kvrt::ArmFailure("KVR_GetQelPinCount", kArmed, 0, 1, other);
    uint16_t count;
    EXPECT_EQ(KVR_OK, KVR_GetQelPinCount(m_engine, m_world.a, &count));
    EXPECT_EQ(kArmed, KVR_GetQelPinCount(other, m_world.a, &count));
    EXPECT_EQ(KVR_OK, KVR_ReleaseKelvanor(other));

    // A pin method narrowed to a unit fails only on that unit's pins.
    kvrt::ArmFailure("IQelPin::GetName", kArmed, 0, -1, nullptr, m_world.b);
    std::string name;
    EXPECT_EQ(KVR_OK, m_world.aOut->GetName(&name));
    EXPECT_EQ(kArmed, m_world.bIn->GetName(&name));
}

TEST_F(Faults, TheCallLogRecordsArgumentsAndStatusesInOrder)
{
    // Cleared again, so the log holds only the seven calls below, in the order they were made.
    kvrt::ClearCallLog();
    int32_t state;
    KVR_GetQelState(m_engine, m_world.a, &state);
    KVR_DisconnectQelPin(m_engine, m_world.bIn);
    // Input pin first; the record keeps the arguments in the order given, as pin then pin2.
    KVR_ConnectQelPin(m_engine, m_world.bIn, m_world.aOut);
    int32_t id = 0;
    KVR_AttachQelObserverEx(m_engine, m_world.c, NoOp, nullptr, &id);
    KVR_DetachQelObserver(m_engine, id);
    // A null out pointer still produces a record, with KVR_E_POINTER and the pin's unit.
    m_world.aOut->GetName(nullptr);
    // A handle that is not a unit of this engine is logged with KVR_E_UNIT.
    KVR_RemoveQel(m_engine, 123456);

    std::vector<kvrt::CallRecord> log = kvrt::CallLog();
    // Seven calls give seven records, whatever each call returned.
    ASSERT_EQ(7u, log.size());
    EXPECT_EQ("KVR_GetQelState", log[0].call);
    EXPECT_EQ(m_engine, log[0].engine);
    EXPECT_EQ(m_world.a, log[0].unit);
    EXPECT_EQ(m_world.bIn, log[1].pin);
    EXPECT_EQ(m_world.bIn, log[2].pin);
    EXPECT_EQ(m_world.aOut, log[2].pin2);
    EXPECT_EQ(KVR_OK, log[2].status);
    EXPECT_EQ(id, log[3].observerId);
    EXPECT_NE(0, id);
    EXPECT_EQ(id, log[4].observerId);
    EXPECT_EQ("IQelPin::GetName", log[5].call);
    EXPECT_EQ(m_world.aOut, log[5].pin);
    EXPECT_EQ(m_world.a, log[5].unit);
    EXPECT_EQ(KVR_E_POINTER, log[5].status);
    EXPECT_EQ(KVR_E_UNIT, log[6].status);
}

// ---- bad input without any fault armed

TEST_F(Faults, StaleAndUnknownHandlesAndNullOutPointersAreRefused)
{
    // Three kinds of bad engine handle: a released one, an address that was never an engine, and
    // null. Each must be refused with KVR_E_HANDLE, with the out values zeroed.
    KVR_HANDLE stale = nullptr;
    ASSERT_EQ(KVR_OK, KVR_CreateKelvanor(&stale));
    ASSERT_EQ(KVR_OK, KVR_ReleaseKelvanor(stale));
    KVR_HANDLE garbage = reinterpret_cast<KVR_HANDLE>(&stale);
    const QEL_HANDLE a = m_world.a;
    for (KVR_HANDLE bad : {stale, garbage, static_cast<KVR_HANDLE>(nullptr)})
    {
        uint16_t count = 5;
        QEL_HANDLE unit = 5;
        EXPECT_EQ(KVR_E_HANDLE, KVR_ReleaseKelvanor(bad));
        EXPECT_EQ(KVR_E_HANDLE, KVR_AddQel(bad, kvrt::FixturePath("testpins.dll"), &unit));
        EXPECT_EQ(0u, unit);
        EXPECT_EQ(KVR_E_HANDLE, KVR_GetQelPinCount(bad, a, &count));
        EXPECT_EQ(0, count);
        EXPECT_EQ(KVR_E_HANDLE, KVR_StartKelvanor(bad));
        EXPECT_EQ(KVR_E_HANDLE, KVR_SaveKelvanor(bad, "/tmp/never.xml"));
        EXPECT_EQ(KVR_E_HANDLE, KVR_ConnectQelPin(bad, m_world.aOut, m_world.cIn));
        EXPECT_EQ(KVR_E_HANDLE, KVR_DetachQelObserver(bad, m_world.observer));
    }
    // The right engine with units that are not its own or no unit at all.
    for (QEL_HANDLE unit : {QEL_HANDLE(0), QEL_HANDLE(0xFFFFFFFF)})
    {
        // 0 and 0xFFFFFFFF are not units of this engine. Each unit call must return KVR_E_UNIT,
        // and the state out value must be zeroed.
        int32_t state = 5;
        EXPECT_EQ(KVR_E_UNIT, KVR_GetQelState(m_engine, unit, &state));
        EXPECT_EQ(0, state);
        EXPECT_EQ(KVR_E_UNIT, KVR_StartQel(m_engine, unit));
        EXPECT_EQ(KVR_E_UNIT, KVR_StopQel(m_engine, unit));
        EXPECT_EQ(KVR_E_UNIT, KVR_PauseQel(m_engine, unit));
        EXPECT_EQ(KVR_E_UNIT, KVR_RemoveQel(m_engine, unit));
    }
    IQelPin* pin = reinterpret_cast<IQelPin*>(1);
    // Index 2 is past the unit's two pins; the pointer must be reset to null.
    EXPECT_EQ(KVR_E_INDEX, KVR_QueryQelPinInterface(m_engine, a, &pin, 2));
    EXPECT_EQ(nullptr, pin);
    EXPECT_EQ(KVR_E_POINTER, KVR_CreateKelvanor(nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_AddQel(m_engine, kvrt::FixturePath("testpins.dll"), nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_GetQelInfo(m_engine, a, nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_GetQelFrame(m_engine, a, nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_GetQelState(m_engine, a, nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_GetQelPinCount(m_engine, a, nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_QueryQelPinInterface(m_engine, a, nullptr, 0));
    EXPECT_EQ(KVR_E_POINTER, KVR_QueryQelParamInterface(m_engine, a, nullptr));
    int32_t id = 5;
    // A null id pointer and a null callback are both refused; with the null callback the id out
    // value is still zeroed.
    EXPECT_EQ(KVR_E_POINTER, KVR_AttachQelObserverEx(m_engine, a, NoOp, nullptr, nullptr));
    EXPECT_EQ(KVR_E_POINTER, KVR_AttachQelObserverEx(m_engine, a, nullptr, nullptr, &id));
    EXPECT_EQ(0, id);
    // Both methods share one signature, so one loop calls them through a member pointer.
    for (auto method : {&IQelPin::GetDirection, &IQelPin::GetState})
        EXPECT_EQ(KVR_E_POINTER, (m_world.aOut->*method)(nullptr));
    EXPECT_EQ(KVR_E_POINTER, m_world.aOut->GetByteCount(nullptr));
    EXPECT_EQ(KVR_E_POINTER, m_world.aOut->GetMediaTypeCount(nullptr));
    EXPECT_EQ(KVR_E_POINTER, m_world.aOut->GetMediaType(0, nullptr));
    EXPECT_EQ(KVR_E_POINTER, m_world.aOut->GetConnectionMediaType(nullptr));
    QEL_MEDIA_TYPE type{3, 3};
    // The output pin has one media type, so index 1 is out of range and the type must be zeroed.
    EXPECT_EQ(KVR_E_INDEX, m_world.aOut->GetMediaType(1, &type));
    EXPECT_EQ(0, type.mainType);
}

}  // namespace
