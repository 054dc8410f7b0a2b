// Shared pieces of the engine tests: an engine per test, unit and pin
// helpers, and an observer that records what the notifier delivers.
#ifndef KELVANOR_TESTS_ENGINE_FIXTURE_H
#define KELVANOR_TESTS_ENGINE_FIXTURE_H

#include "engine/kvr.h"
#include "engine/kvr_testctl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest
{

// Each test gets a fresh engine and a reset test control; it checks at the
// end that releasing the engine left nothing behind.
class EngineTest : public ::testing::Test
{
protected:
    // The test control is reset before the live counts are sampled. This makes the baseline
    // compared in TearDown the state just after the reset.
    void SetUp() override
    {
        kvrt::Reset();
        m_before = kvrt::Live();
        // If creation fails, the ASSERT ends the test with m_engine still null, and TearDown then
        // skips the release.
        ASSERT_EQ(KVR_OK, KVR_CreateKelvanor(&m_engine));
    }

    void TearDown() override
    {
        // The test control is reset again before the release, as it was before the creation.
        kvrt::Reset();
        if (m_engine)
        {
            EXPECT_EQ(KVR_OK, KVR_ReleaseKelvanor(m_engine));
        }
        // This is the leak check. Every live counter must be back at its value from before SetUp,
        // so any engine, unit, module, observer, thread or parameter interface still alive shows
        // up as a mismatch.
        kvrt::LiveCounts after = kvrt::Live();
        EXPECT_EQ(m_before.engines, after.engines);
        EXPECT_EQ(m_before.units, after.units);
        EXPECT_EQ(m_before.modules, after.modules);
        EXPECT_EQ(m_before.observers, after.observers);
        EXPECT_EQ(m_before.threads, after.threads);
        EXPECT_EQ(m_before.paramInterfaces, after.paramInterfaces);
    }

    // On failure only a non-fatal expectation fires, and the handle 0 is returned for the test to
    // carry on with.
    QEL_HANDLE Add(const std::string& path)
    {
        QEL_HANDLE unit = 0;
        EXPECT_EQ(KVR_OK, KVR_AddQel(m_engine, path, &unit)) << path;
        return unit;
    }
    QEL_HANDLE AddSample(const std::string& file) { return Add(kvrt::SampleUnitPath(file)); }
    QEL_HANDLE AddTestPins() { return Add(kvrt::FixturePath("testpins.dll")); }

    // A pointer that is still null is returned when the query fails.
    IQelPin* Pin(QEL_HANDLE unit, uint16_t index)
    {
        IQelPin* pin = nullptr;
        EXPECT_EQ(KVR_OK, KVR_QueryQelPinInterface(m_engine, unit, &pin, index));
        return pin;
    }

    uint16_t PinCount(QEL_HANDLE unit)
    {
        uint16_t count = 0;
        EXPECT_EQ(KVR_OK, KVR_GetQelPinCount(m_engine, unit, &count));
        return count;
    }

    // A producer (testpins without inputs: 256 bytes a round) wired to a
    // consumer of its own.
    struct Pair
    {
        QEL_HANDLE producer;
        QEL_HANDLE consumer;
        IQelPin* output;
        IQelPin* input;
    };
    // Each pair is two fresh testpins units. The producer gets the one-pin spec "1:out:1/10" and
    // the consumer "0:in:1/10", so both pin 0s offer the same type and the connection can succeed.
    std::vector<Pair> AddPairs(int pairs)
    {
        std::vector<Pair> made;
        for (int i = 0; i < pairs; ++i)
        {
            // The consumer stays 0 until the producer has been given its pin.
            Pair pair{AddTestPins(), 0, nullptr, nullptr};
            Drive(pair.producer, {{"pins", "1:out:1/10"}});
            pair.consumer = AddTestPins();
            Drive(pair.consumer, {{"pins", "0:in:1/10"}});
            pair.output = Pin(pair.producer, 0);
            pair.input = Pin(pair.consumer, 0);
            EXPECT_EQ(KVR_OK, KVR_ConnectQelPin(m_engine, pair.output, pair.input));
            made.push_back(pair);
        }
        return made;
    }

    // Sets testpins' string parameters and applies them.
    void Drive(QEL_HANDLE unit, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // This ASSERT returns only from Drive, not from the test that called it.
        IQelParam* param = nullptr;
        ASSERT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &param));
        for (const auto& value : values)
            EXPECT_EQ(KVR_OK, param->SetStringParam(value.first, value.second)) << value.first;
        EXPECT_EQ(KVR_OK, param->Release());
        // The interface is released first. The values set through it count only after this update
        // call.
        EXPECT_EQ(KVR_OK, KVR_UpdateQelParam(m_engine, unit, "", 1));
    }

    // A numeric parameter's value as the engine stores it.
    template <typename T>
    T Value(QEL_HANDLE unit, const std::string& name)
    {
        IQelParam* param = nullptr;
        // The value is value-initialised, so a failed read returns zero. sizeof(value) is the
        // buffer size passed to GetParam, so T has to match the parameter's stored width (double
        // for gain, uint8_t for mute in the page tests).
        T value{};
        EXPECT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &param));
        if (param)
        {
            EXPECT_EQ(KVR_OK, param->GetParam(name, &value, sizeof(value))) << name;
            param->Release();
        }
        return value;
    }

    std::string Text(QEL_HANDLE unit, const std::string& name)
    {
        IQelParam* param = nullptr;
        std::string value;
        EXPECT_EQ(KVR_OK, KVR_QueryQelParamInterface(m_engine, unit, &param));
        if (param)
        {
            EXPECT_EQ(KVR_OK, param->GetStringParam(name, &value)) << name;
            param->Release();
        }
        return value;
    }

    int32_t State(QEL_HANDLE unit)
    {
        // The -1 is left in place when the query fails.
        int32_t state = -1;
        EXPECT_EQ(KVR_OK, KVR_GetQelState(m_engine, unit, &state));
        return state;
    }

    static uint64_t Bytes(IQelPin* pin)
    {
        uint64_t bytes = 0;
        EXPECT_EQ(KVR_OK, pin->GetByteCount(&bytes));
        return bytes;
    }

    static int32_t PinState(IQelPin* pin)
    {
        int32_t state = -1;
        EXPECT_EQ(KVR_OK, pin->GetState(&state));
        return state;
    }

    static std::string PinName(IQelPin* pin)
    {
        std::string name;
        EXPECT_EQ(KVR_OK, pin->GetName(&name));
        return name;
    }

    // The engine handle stays null until SetUp has created the engine, and TearDown checks for
    // that.
    KVR_HANDLE m_engine = nullptr;
    kvrt::LiveCounts m_before{};
};

// Records every notification with the thread it arrived on.
class NoteRecorder
{
public:
    struct Note
    {
        int32_t code;
        int32_t observerId;
        std::thread::id thread;
    };

    // `context` must be the NoteRecorder that was registered. The note is stored under the lock,
    // but the hook is copied out and called after the lock is released. This lets a hook call
    // Notes, Count or SetHook without deadlocking on the non-recursive mutex.
    static void Callback(int32_t code, int32_t observerId, void* context)
    {
        NoteRecorder* self = static_cast<NoteRecorder*>(context);
        std::function<void(int32_t, int32_t)> hook;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_notes.push_back({code, observerId, std::this_thread::get_id()});
            hook = self->m_hook;
        }
        if (hook)
            hook(code, observerId);
        // Waiters are notified after the hook has returned.
        self->m_wake.notify_all();
    }

    // Runs inside every callback, after the note is recorded.
    void SetHook(std::function<void(int32_t, int32_t)> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }

    // A copy is returned, so the caller can read it while callbacks keep appending.
    std::vector<Note> Notes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }

    int Count(int32_t code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (const Note& note : m_notes)
            if (note.code == code)
                ++count;
        return count;
    }

    // Waits up to `seconds` until `code` has arrived `count` times.
    bool WaitFor(int32_t code, int count = 1, double seconds = 5.0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate recounts the whole list on each wake-up. It gives false if fewer than
        // `count` matching notes exist when the time runs out. Clear resets what it counts.
        return m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [&]() {
            int seen = 0;
            for (const Note& note : m_notes)
                if (note.code == code)
                    ++seen;
            return seen >= count;
        });
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Note> m_notes;
    std::function<void(int32_t, int32_t)> m_hook;
};

// Polls `condition` until it holds or `seconds` have passed.
inline bool Eventually(const std::function<bool()>& condition, double seconds = 5.0)
{
    // The condition is tried before the clock is read, so a condition that already holds returns
    // at once. Between tries the loop sleeps 2 ms. The last try happens before the deadline is
    // found to be past.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace kvtest

#endif
