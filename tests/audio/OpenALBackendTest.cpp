// The OpenAL Soft backend on the null driver ("No Output"), which plays in real time without a sound
// card. Positions are only checked to move, hold or end: how fast real time passes is not ours.
#include "engine/audio/OpenALBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using namespace AudioTesting;
using Engine::Audio;
using Engine::Log;
using Engine::OpenALBackend;
using Engine::Vec3;
using Engine::VoiceId;
using Engine::VoiceState;

void UseNullDriver() {
    // The final 0 keeps a value already in the environment, so a run can be pointed at another
    // driver from outside. The variable must be set before OpenAL Soft first reads it, which is
    // why the fixtures and tests call this ahead of opening anything.
    setenv("ALSOFT_DRIVERS", "null", 0);
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls until `done` holds; generous, so that a loaded machine only makes the test slower.
bool Eventually(const std::function<bool()>& done, double seconds = 5.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        Sleep(5);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return done();
}

// 2764.6 radians per second is 440 Hz. The half amplitude keeps samples well inside [-1, 1].
std::shared_ptr<const Engine::AudioClip> Hum(const std::string& name, float seconds) {
    return Engine::AudioClip::Generate(name, seconds, 22050,
                                       [](float t) { return 0.5f * std::sin(t * 2764.6f); });
}

// Counts from the last Log::Clear, and only entries at error level whose text contains "OpenAL";
// warnings do not count.
int OpenALErrors() {
    int n = 0;
    for (const Engine::LogEntry& e : Log::Entries())
        if (e.level == Engine::LogLevel::Error && e.message.find("OpenAL") != std::string::npos) n++;
    return n;
}

// Drives the backend directly, without the audio layer, so no frames run and a test calls Step
// itself where it needs one. Each test gets its own backend, opened in SetUp.
class OpenALDevice : public ::testing::Test {
protected:
    void SetUp() override {
        UseNullDriver();
        // Drops what earlier tests logged, since TearDown counts errors over the whole log.
        Log::Clear();
        std::string error;
        // A fatal failure here skips the test body, so tests may take an open device for granted.
        ASSERT_TRUE(backend.Open(error)) << error;
        ASSERT_TRUE(error.empty());
    }
    void TearDown() override {
        // This turns every test of the fixture into a check for failed OpenAL calls. A test that
        // provokes an error on purpose has to clear the log before it ends. The count is taken
        // before Close, so it covers the test's own calls.
        EXPECT_EQ(OpenALErrors(), 0) << "OpenAL reported a failed call";
        backend.Close();
    }
    // Hands back a stopped voice at position 0. The clip goes in first because setting one stops
    // and rewinds the voice; loop and pitch are in place before the caller starts it, so a
    // negative pitch already decides where playback begins.
    VoiceId Voice(std::shared_ptr<const Engine::AudioClip> clip, bool loop = false, float pitch = 1) {
        VoiceId id = backend.CreateVoice();
        EXPECT_NE(id, 0u);
        backend.SetClip(id, std::move(clip));
        backend.SetLoop(id, loop);
        backend.SetPitch(id, pitch);
        return id;
    }
    OpenALBackend backend;
};

// ---- opening -----------------------------------------------------------------------

TEST_F(OpenALDevice, OpensTheNullDeviceWithVoicesToGive) {
    EXPECT_TRUE(backend.IsOpen());
    EXPECT_FALSE(backend.DeviceName().empty());
    EXPECT_GT(backend.MaxVoices(), 0u);
    EXPECT_FALSE(backend.DeviceLost());
    // Reopening an open device keeps it; closing and opening again gives a working one.
    std::string error;
    // Opening twice must report success without an error; the device from SetUp stays in use.
    EXPECT_TRUE(backend.Open(error));
    backend.Close();
    EXPECT_FALSE(backend.IsOpen());
    // 0 is the id for "no voice", and a closed backend gives out nothing else.
    EXPECT_EQ(backend.CreateVoice(), 0u);
    ASSERT_TRUE(backend.Open(error)) << error;
    // A voice that really plays shows that the second Open built a usable device, not just a flag
    // that says open.
    VoiceId v = Voice(Hum("hum", 1.0f));
    backend.SetState(v, VoiceState::Playing);
    EXPECT_EQ(backend.State(v), VoiceState::Playing);
}

// Takes exactly MaxVoices voices, all of which must be real, then asks for one more. The refusal
// is a 0 id and a single log line, and that line must not be an error naming OpenAL, or TearDown
// would fail the test.
TEST_F(OpenALDevice, RunsOutOfVoicesAtItsLimitWithoutFailing) {
    std::vector<VoiceId> voices;
    for (size_t i = 0; i < backend.MaxVoices(); i++) voices.push_back(backend.CreateVoice());
    for (VoiceId v : voices) ASSERT_NE(v, 0u);
    EXPECT_EQ(backend.CreateVoice(), 0u);
    EXPECT_EQ(Log::CountContaining("no source left"), 1);
    // Giving one voice back must free its source for the next caller.
    backend.DestroyVoice(voices.back());
    EXPECT_NE(backend.CreateVoice(), 0u);
}

using OpenALFallback = AudioWorldTest;

// Uses the world fixture rather than OpenALDevice, because a failed open is expected here and that
// fixture's error count would object to it. The first half asks the backend directly, the second
// goes through the audio layer.
TEST_F(OpenALFallback, AMissingDeviceFailsWithItsNameAndTheLayerRunsSilentLoggingOnce) {
    UseNullDriver();
    const std::string name = "verdalith test device that is not there";
    {
        OpenALBackend missing(name);
        std::string error;
        EXPECT_FALSE(missing.Open(error));
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_FALSE(missing.IsOpen());
        EXPECT_EQ(missing.CreateVoice(), 0u);
        // Voice 1 was never created. After a failed open, queries and steps must still be answered
        // without a device.
        EXPECT_EQ(missing.State(1), VoiceState::Stopped);
        missing.Step(0.1f);
    }

    // The direct attempt above may have logged the name as well; from here the count covers the
    // layer's attempt alone.
    Log::Clear();
    Audio::SetBackend(std::make_unique<OpenALBackend>(name));
    // The layer does not keep a backend it could not open: it ends up on the virtual one.
    EXPECT_EQ(Audio::Backend().Name(), "virtual");
    EXPECT_EQ(Log::CountContaining(name), 1);

    // Silent, but the game still hears its clips play and end.
    Engine::AudioSource* source = Source("speaker", Tone("blip", 0.25f));
    source->Play();
    // 8 frames of 1/64 s reach 0.125 s, half of the 0.25 s clip. The 16 frames that follow bring
    // the total to 0.375 s, past its end.
    Frames(8);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->Time(), 8 * Dt);
    Frames(16);
    EXPECT_FALSE(source->IsPlaying());
    // Still one line after 24 frames and a played clip, so the failure is not logged again per
    // frame or per voice.
    EXPECT_EQ(Log::CountContaining(name), 1);
}

TEST_F(OpenALFallback, OpenALIsRegisteredAndChosenByTheLayer) {
    UseNullDriver();
    auto names = Engine::AudioBackends::Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "openal"), names.end());
    // Create makes the backend by name and the test does not open it; UseBackend below is what
    // puts one to work in the layer.
    auto made = Engine::AudioBackends::Create("openal");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), "openal");
    ASSERT_TRUE(Audio::UseBackend("openal"));
    EXPECT_EQ(Audio::Backend().Name(), "openal");
    EXPECT_GT(Audio::MaxVoices(), 0u);
}

// ---- play position -----------------------------------------------------------------

TEST_F(OpenALDevice, APlayingVoiceAdvancesInRealTime) {
    VoiceId v = Voice(Hum("hum", 2.0f));
    EXPECT_EQ(backend.Time(v), 0.0);
    backend.SetState(v, VoiceState::Playing);
    EXPECT_TRUE(backend.Report(v)->sounding);
    // Two increases in a row are required, because a single one could be a jump at the start
    // rather than steady progress. No rate is checked.
    double first = backend.Time(v);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) > first; }));
    double later = backend.Time(v);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) > later; }));
    EXPECT_EQ(backend.State(v), VoiceState::Playing);
    EXPECT_LE(backend.Time(v), 2.0);
}

// Nobody stops this voice: the backend has to notice that the device ran out of samples. A
// finished voice then reads 0, not 0.1, the same as one that was stopped by hand.
TEST_F(OpenALDevice, ANonLoopingVoiceStopsAtTheEndAndRewinds) {
    VoiceId v = Voice(Hum("blip", 0.1f));
    backend.SetState(v, VoiceState::Playing);
    ASSERT_TRUE(Eventually([&] { return backend.State(v) == VoiceState::Stopped; }));
    EXPECT_EQ(backend.Time(v), 0.0);
    EXPECT_FALSE(backend.Report(v)->sounding);
    // It plays again from the start when asked.
    backend.SetState(v, VoiceState::Playing);
    EXPECT_EQ(backend.State(v), VoiceState::Playing);
}

TEST_F(OpenALDevice, ALoopingVoiceOutlivesItsClip) {
    VoiceId v = Voice(Hum("loop", 0.05f), true);
    backend.SetState(v, VoiceState::Playing);
    EXPECT_TRUE(backend.Report(v)->looping);
    auto start = std::chrono::steady_clock::now();
    // A voice that did not loop would have ended after 50 ms, so still playing after 300 ms proves
    // the wrap. The position must also be folded back into the clip, between 0 and 0.05, rather
    // than grow with the time played.
    Sleep(300);  // six times the clip
    ASSERT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(backend.State(v), VoiceState::Playing);
    double t = backend.Time(v);
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 0.05);
    // Looping off: it ends at the next pass through the end.
    backend.SetLoop(v, false);
    ASSERT_TRUE(Eventually([&] { return backend.State(v) == VoiceState::Stopped; }));
}

// Both ways of holding freeze the position and set the held flag, but they differ in state: a
// paused voice reports Paused, while one at pitch 0 still reports Playing, so game code does not
// take it for finished.
TEST_F(OpenALDevice, PausedAndPitchZeroBothHoldThePosition) {
    struct Case {
        const char* label;
        std::function<void(VoiceId)> hold;
        VoiceState heldState;
        std::function<void(VoiceId)> release;
    };
    const Case cases[] = {
        {"paused", [&](VoiceId v) { backend.SetState(v, VoiceState::Paused); }, VoiceState::Paused,
         [&](VoiceId v) { backend.SetState(v, VoiceState::Playing); }},
        {"pitch 0", [&](VoiceId v) { backend.SetPitch(v, 0); }, VoiceState::Playing,
         [&](VoiceId v) { backend.SetPitch(v, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VoiceId v = Voice(Hum("hum", 2.0f));
        backend.SetState(v, VoiceState::Playing);
        // Wait until the voice has left 0; otherwise a hold that rewinds would look the same as
        // one that keeps its place.
        ASSERT_TRUE(Eventually([&] { return backend.Time(v) > 0.02; }));
        c.hold(v);
        double held = backend.Time(v);
        Sleep(100);
        // Exact equality is meant: even one sample of movement in 100 ms is a failure.
        EXPECT_EQ(backend.Time(v), held);
        EXPECT_EQ(backend.State(v), c.heldState);
        EXPECT_TRUE(backend.Report(v)->held);
        c.release(v);
        EXPECT_EQ(backend.State(v), VoiceState::Playing);
        ASSERT_TRUE(Eventually([&] { return backend.Time(v) > held; }));
        backend.DestroyVoice(v);
    }
}

TEST_F(OpenALDevice, AVoiceStartedAtPitchZeroWaitsWhereItWasPut) {
    VoiceId v = Voice(Hum("hum", 2.0f), false, 0.0f);
    // Position first, then play: a voice at pitch 0 has to keep a place it was given before it
    // started. 0.75 is exact in binary, so it can be compared with EXPECT_EQ.
    backend.SetTime(v, 0.75);
    backend.SetState(v, VoiceState::Playing);
    EXPECT_EQ(backend.State(v), VoiceState::Playing);
    Sleep(60);
    EXPECT_EQ(backend.Time(v), 0.75);
    // State is what the caller asked for, sounding is whether the device is producing it; at pitch
    // 0 the two differ.
    EXPECT_FALSE(backend.Report(v)->sounding);
    backend.SetPitch(v, 2.0f);
    EXPECT_FLOAT_EQ(backend.Report(v)->pitch, 2.0f);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) > 0.75; }));
}

TEST_F(OpenALDevice, StopRewindsAndATimeSetWhileStoppedIsWherePlayStarts) {
    VoiceId v = Voice(Hum("hum", 2.0f));
    backend.SetState(v, VoiceState::Playing);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) > 0.02; }));
    backend.SetState(v, VoiceState::Stopped);
    EXPECT_EQ(backend.State(v), VoiceState::Stopped);
    EXPECT_EQ(backend.Time(v), 0.0);

    // The time is set after the stop, because stopping rewinds to 0 and would discard it.
    backend.SetTime(v, 1.5);
    EXPECT_EQ(backend.Time(v), 1.5);
    backend.SetState(v, VoiceState::Playing);
    // At least 1.5, not equal: real time may already have passed since the call above.
    EXPECT_GE(backend.Time(v), 1.5);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) > 1.5; }));
    // Moving a playing voice: it carries on from the new place.
    backend.SetTime(v, 0.25);
    EXPECT_LT(backend.Time(v), 1.0);
    EXPECT_GE(backend.Time(v), 0.25);
}

TEST_F(OpenALDevice, PlayPositionsAreClampedToTheClip) {
    struct Case {
        double set;
        double expected;
    };
    // The clip lasts 1 s, so 99 is cut to 1.0. NaN needs care of its own, because each ordered
    // comparison with it is false and a plain clamp can let it through; it has to end up as 0.
    const Case cases[] = {
        {-3.0, 0.0}, {0.5, 0.5}, {99.0, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    VoiceId v = Voice(Hum("hum", 1.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        backend.SetTime(v, c.set);
        EXPECT_EQ(backend.Time(v), c.expected);
    }
}

// ---- backwards ---------------------------------------------------------------------

TEST_F(OpenALDevice, ANegativePitchPlaysBackwardsFromTheEnd) {
    VoiceId v = Voice(Hum("hum", 2.0f), false, -1.0f);
    backend.SetState(v, VoiceState::Playing);
    // The device is given a positive pitch and a reversed copy of the samples, so the sign
    // survives only in the backward flag.
    auto report = backend.Report(v);
    EXPECT_TRUE(report->backward);
    EXPECT_FLOAT_EQ(report->pitch, 1.0f);
    double start = backend.Time(v);
    // Time is reported on the clip's own timeline, not the reversed copy's: 0.1 s into the copy of
    // a 2 s clip reads as 1.9. The start is therefore near 2.0, with half a second allowed for
    // delay, and the value falls from there.
    EXPECT_GT(start, 1.5);
    EXPECT_LE(start, 2.0);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) < start; }));
}

TEST_F(OpenALDevice, TurningAroundKeepsThePlace) {
    VoiceId v = Voice(Hum("hum", 2.0f));
    backend.SetState(v, VoiceState::Playing);
    // Pausing before the time is set keeps the voice still, so the place can be compared exactly
    // across the change of direction.
    backend.SetState(v, VoiceState::Paused);
    backend.SetTime(v, 1.0);
    backend.SetPitch(v, -1.0f);
    EXPECT_EQ(backend.Time(v), 1.0);  // paused: nothing moves yet
    backend.SetState(v, VoiceState::Playing);
    EXPECT_TRUE(backend.Report(v)->backward);
    // Playback is running again, so the place can be checked only within limits: no later than
    // 1.0, and less than half a second before it.
    double t = backend.Time(v);
    EXPECT_LE(t, 1.0);
    EXPECT_GT(t, 0.5);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) < t; }));

    // And forwards again, from wherever it got to.
    backend.SetState(v, VoiceState::Paused);
    double back = backend.Time(v);
    backend.SetPitch(v, 1.0f);
    backend.SetState(v, VoiceState::Playing);
    EXPECT_FALSE(backend.Report(v)->backward);
    // The small allowance covers converting the place between the reversed and the forward
    // samples; one sample at 22050 Hz is about 0.00005 s.
    EXPECT_GE(backend.Time(v), back - 0.01);
    ASSERT_TRUE(Eventually([&] { return backend.Time(v) > back; }));
}

TEST_F(OpenALDevice, ABackwardVoiceStopsAtTheStartAndUsesACachedReversedBuffer) {
    auto clip = Hum("blip", 0.1f);
    VoiceId a = Voice(clip, false, -1.0f);
    // The negative pitch alone does not build the reversed copy: the count below is still 1, and
    // it rises to 2 once the voices play.
    VoiceId b = Voice(clip, false, -2.0f);
    EXPECT_EQ(backend.CachedBuffers(), 1u);  // one forward buffer for both
    backend.SetState(a, VoiceState::Playing);
    backend.SetState(b, VoiceState::Playing);
    EXPECT_EQ(backend.CachedBuffers(), 2u);  // and one reversed copy, shared too
    ASSERT_TRUE(Eventually(
        [&] { return backend.State(a) == VoiceState::Stopped && backend.State(b) == VoiceState::Stopped; }));
    // Running off the start ends a voice just as the end does for a forward one, and both leave it
    // at 0.
    EXPECT_EQ(backend.Time(a), 0.0);
    EXPECT_EQ(backend.Time(b), 0.0);
}

// ---- buffers -----------------------------------------------------------------------

TEST_F(OpenALDevice, BuffersAreSharedPerClipAndDroppedWithTheirClip) {
    VoiceId a, b;
    {
        auto first = Hum("first", 0.5f);
        a = Voice(first);
        // Two voices on one clip share a buffer, and playing forwards adds no other.
        b = Voice(first);
        EXPECT_EQ(backend.CachedBuffers(), 1u);
        backend.SetState(a, VoiceState::Playing);
        // The local pointer goes out of scope after this, which leaves the voices to keep the
        // first clip and its buffer in use.
        EXPECT_EQ(backend.CachedBuffers(), 1u);
    }
    // Both voices still hold the first clip.
    auto second = Hum("second", 0.5f);
    backend.SetClip(a, second);
    // b still uses the first clip, so its buffer stays beside the new one: two in all. The count
    // drops to one as soon as b moves over as well.
    EXPECT_EQ(backend.CachedBuffers(), 2u);
    EXPECT_EQ(backend.State(a), VoiceState::Stopped);  // a new clip stops and rewinds
    EXPECT_EQ(backend.Time(a), 0.0);
    backend.SetClip(b, second);  // nobody holds the first clip now
    EXPECT_EQ(backend.CachedBuffers(), 1u);
    backend.SetState(b, VoiceState::Playing);
    EXPECT_EQ(backend.State(b), VoiceState::Playing);
}

TEST_F(OpenALDevice, GeneratedAndStereoClipsAreTaken) {
    // Float samples beyond [-1, 1] are clamped on the way to 16 bits, not wrapped.
    auto loud = Engine::AudioClip::Generate("loud", 0.2f, 8000, [](float) { return 1.0f; });
    std::string error;
    // 2 * 2205 samples are 2205 stereo frames, which at 11025 per second last 0.2 s, as long as
    // the generated clip.
    auto stereo = Engine::AudioClip::FromWav(
        Riff({{"fmt ", Fmt(1, 2, 11025, 16)}, {"data", Int16Data(std::vector<int16_t>(2 * 2205, 1000))}}),
        "stereo", "stereo.wav", error);
    ASSERT_NE(stereo, nullptr) << error;
    for (const auto& clip : {loud, stereo}) {
        SCOPED_TRACE(clip->Name());
        VoiceId v = Voice(clip);
        backend.SetState(v, VoiceState::Playing);
        EXPECT_EQ(backend.State(v), VoiceState::Playing);
        // What is checked is that each clip starts and ends by itself, not how its samples sound.
        ASSERT_TRUE(Eventually([&] { return backend.State(v) == VoiceState::Stopped; }));
    }
}

// ---- gains, pitch and placement ----------------------------------------------------

TEST_F(OpenALDevice, GainsAndPitchesReachTheDevice) {
    struct GainCase {
        float set;
        float expected;
    };
    // Negative and NaN gains both become silence, so a bad volume from the game does not reach
    // OpenAL as an invalid value.
    const GainCase gains[] = {{0.0f, 0.0f},  {0.5f, 0.5f},
                              {1.0f, 1.0f},  {3.5f, 3.5f},  // a boosting mixer group is not capped at unity
                              {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    VoiceId v = Voice(Hum("hum", 1.0f), true);
    backend.SetState(v, VoiceState::Playing);
    for (const GainCase& c : gains) {
        SCOPED_TRACE(c.set);
        backend.SetGain(v, c.set);
        EXPECT_FLOAT_EQ(backend.Report(v)->gain, c.expected);
    }
    struct PitchCase {
        float set;
        float device;
        bool backward;
    };
    // The order matters, since all cases use one playing voice: -2 turns it around and the 1 after
    // it turns it forwards again.
    const PitchCase pitches[] = {
        {0.5f, 0.5f, false}, {3.0f, 3.0f, false}, {-2.0f, 2.0f, true}, {1.0f, 1.0f, false}};
    for (const PitchCase& c : pitches) {
        SCOPED_TRACE(c.set);
        backend.SetPitch(v, c.set);
        auto r = backend.Report(v);
        EXPECT_FLOAT_EQ(r->pitch, c.device);
        EXPECT_EQ(r->backward, c.backward);
        // Turning around swaps the samples under the voice, and it must be sounding again right
        // after.
        EXPECT_TRUE(r->sounding);
    }
    // The listener's gain is kept apart from the voices' own; 0 is a valid value.
    const float listenerGains[] = {0.25f, 1.0f, 0.0f};
    for (float g : listenerGains) {
        backend.SetListenerGain(g);
        EXPECT_FLOAT_EQ(backend.DeviceListenerGain(), g);
    }
}

// The backend works out direction and distance itself and gives OpenAL a unit direction in the
// listener's frame: +x right, +y up, -z ahead. The loudness falls as 1 / distance, with full gain
// inside one unit, and goes into the voice's gain. For a source 4 units away that is 0.8 / 4 =
// 0.2.
TEST_F(OpenALDevice, SpatialVoicesArePlacedAroundTheListener) {
    struct Case {
        const char* label;
        Vec3 listener, forward;
        Vec3 source;
        float blend;
        Vec3 direction;  // what OpenAL is told, in the listener's frame
        float gain;      // for a voice gain of 0.8
    };
    // Half blended, the direction is the normalised midpoint between straight ahead (0, 0, -1) and
    // the right (1, 0, 0). The gain is blended as well: 0.5 * 1 + 0.5 * 1/4 = 0.625 of the voice's
    // 0.8.
    const float lean = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"plain ignores the place", {0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.0f, {0, 0, 0}, 0.8f},
        {"to the right", {0, 0, 0}, {0, 0, 1}, {4, 0, 0}, 1.0f, {1, 0, 0}, 0.2f},
        {"ahead", {0, 0, 0}, {0, 0, 1}, {0, 0, 5}, 1.0f, {0, 0, -1}, 0.16f},
        {"above", {0, 0, 0}, {0, 0, 1}, {0, 2, 0}, 1.0f, {0, 1, 0}, 0.4f},
        {"within a unit: full gain", {0, 0, 0}, {0, 0, 1}, {0.5f, 0, 0}, 1.0f, {1, 0, 0}, 0.8f},
        {"listener elsewhere", {10, 0, 10}, {0, 0, 1}, {10, 0, 8}, 1.0f, {0, 0, 1}, 0.4f},
        {"listener turned to +x: +z is on the left", {0, 0, 0}, {1, 0, 0}, {0, 0, 2}, 1.0f, {-1, 0, 0}, 0.4f},
        {"half blended", {0, 0, 0}, {0, 0, 1}, {4, 0, 0}, 0.5f, {lean, 0, -lean}, 0.8f * 0.625f},
        {"on the listener", {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, 1.0f, {0, 0, 0}, 0.8f},
    };
    VoiceId v = Voice(Hum("hum", 1.0f), true);
    backend.SetGain(v, 0.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        backend.SetListener(c.listener, c.forward, {0, 1, 0});
        backend.SetSpatial(v, c.blend, c.source);
        auto r = backend.Report(v);
        // The placement is relative to the listener in all cases, the unspatial one too, so the
        // position needs no listener pose on the OpenAL side.
        EXPECT_TRUE(r->relative);
        EXPECT_NEAR(r->position.x, c.direction.x, 1e-5f);
        EXPECT_NEAR(r->position.y, c.direction.y, 1e-5f);
        EXPECT_NEAR(r->position.z, c.direction.z, 1e-5f);
        EXPECT_NEAR(r->gain, c.gain, 1e-5f);
    }
}

TEST_F(OpenALDevice, AMovingListenerReplacesVoicesAlreadyInPlace) {
    VoiceId v = Voice(Hum("hum", 1.0f), true);
    backend.SetSpatial(v, 1.0f, {0, 0, 4});
    EXPECT_NEAR(backend.Report(v)->position.z, -1.0f, 1e-5f);
    // The voice is not touched again, so the backend has to place it anew by itself. The source at
    // z = 4 is now 4 units behind a listener at z = 8: z flips from -1 to +1 and the gain is 1/4.
    backend.SetListener({0, 0, 8}, {0, 0, 1}, {0, 1, 0});  // walked past it
    auto r = backend.Report(v);
    EXPECT_NEAR(r->position.z, 1.0f, 1e-5f);
    EXPECT_NEAR(r->gain, 0.25f, 1e-5f);
    // A pose without a facing keeps the last good one rather than poisoning every voice.
    backend.SetListener({0, 0, 8}, {0, 0, 0}, {0, 1, 0});
    // Facing straight along the up vector is just as unusable as no facing: their cross product is
    // zero, so no right-hand direction can be had from it.
    backend.SetListener({0, 0, 8}, {0, 1, 0}, {0, 1, 0});
    r = backend.Report(v);
    EXPECT_FALSE(std::isnan(r->position.z));
    // The source still lies directly behind, so the facing in use is the one set before the two
    // bad poses.
    EXPECT_NEAR(r->position.z, 1.0f, 1e-5f);
}

// ---- odd calls ---------------------------------------------------------------------

TEST_F(OpenALDevice, VoicesWithoutAClipAndUnknownVoicesAreHarmless) {
    VoiceId empty = backend.CreateVoice();
    // Without a clip there is nothing to play, and the voice stays Stopped rather than claim to be
    // Playing.
    backend.SetState(empty, VoiceState::Playing);
    EXPECT_EQ(backend.State(empty), VoiceState::Stopped);
    EXPECT_EQ(backend.Time(empty), 0.0);

    VoiceId gone = backend.CreateVoice();
    backend.DestroyVoice(gone);
    // Three kinds of id that name no voice: the "no voice" value, one already destroyed, and one
    // that was never handed out.
    const VoiceId unknown[] = {0, gone, 9999};
    for (VoiceId id : unknown) {
        backend.SetClip(id, Hum("hum", 0.1f));
        backend.SetGain(id, 1);
        backend.SetPitch(id, 1);
        backend.SetLoop(id, true);
        backend.SetSpatial(id, 1, {1, 2, 3});
        backend.SetState(id, VoiceState::Playing);
        backend.SetTime(id, 0.5);
        // The setters above must be ignored, queries give the answers of a stopped voice, and
        // Report returns no value. TearDown adds the rest of the check: none of this may have led
        // to a failed OpenAL call.
        EXPECT_EQ(backend.State(id), VoiceState::Stopped);
        EXPECT_EQ(backend.Time(id), 0.0);
        EXPECT_FALSE(backend.Report(id).has_value());
    }
    // Destroying the same voice a second time must do nothing.
    backend.DestroyVoice(gone);
}

// ---- a device that goes away -------------------------------------------------------

TEST_F(OpenALDevice, ALostDeviceIsLoggedOnceAndItsVoicesKeepTimeOnTheFrameClock) {
    VoiceId music = Voice(Hum("music", 2.0f), true);
    VoiceId blip = Voice(Hum("blip", 0.5f));
    VoiceId waiting = Voice(Hum("waiting", 1.0f));
    backend.SetState(music, VoiceState::Playing);
    backend.SetState(blip, VoiceState::Playing);
    ASSERT_TRUE(Eventually([&] { return backend.Time(music) > 0.02; }));
    backend.SetState(blip, VoiceState::Paused);
    backend.SetTime(blip, 0.2);

    backend.LoseDevice("unplugged");
    backend.LoseDevice("unplugged again");
    EXPECT_TRUE(backend.DeviceLost());
    EXPECT_EQ(Log::CountContaining("is gone"), 1);
    // Without this, TearDown would count the expected error and fail the test.
    Log::Clear();  // the one error above is expected

    double m = backend.Time(music);
    EXPECT_GT(m, 0.0);
    // The music counts as Playing although nothing is heard, so the game does not see its sounds
    // end early.
    EXPECT_FALSE(backend.Report(music)->sounding);
    Sleep(30);
    EXPECT_EQ(backend.Time(music), m);  // no real time any more: the frame clock only
    backend.Step(0.25f);
    EXPECT_DOUBLE_EQ(backend.Time(music), m + 0.25);
    EXPECT_EQ(backend.State(music), VoiceState::Playing);

    EXPECT_EQ(backend.Time(blip), 0.2);  // paused where it was put
    backend.SetState(blip, VoiceState::Playing);
    backend.Step(0.125f);
    // 0.2 + 0.125 = 0.325. The next step would lead to 0.575, beyond the 0.5 s clip, so the voice
    // stops and rewinds.
    EXPECT_DOUBLE_EQ(backend.Time(blip), 0.325);
    backend.Step(0.25f);  // past its end
    EXPECT_EQ(backend.State(blip), VoiceState::Stopped);
    EXPECT_EQ(backend.Time(blip), 0.0);

    // This voice was not started before the loss, so its backwards start at the 1 s end comes from
    // the frame clock alone; a step of 0.25 takes it to 0.75.
    backend.SetPitch(waiting, -1.0f);
    backend.SetState(waiting, VoiceState::Playing);  // backwards from its end
    backend.Step(0.25f);
    EXPECT_EQ(backend.State(waiting), VoiceState::Playing);
    EXPECT_DOUBLE_EQ(backend.Time(waiting), 0.75);
    backend.Step(2.0f);  // the looping one wraps, the other runs off its start
    EXPECT_EQ(backend.State(music), VoiceState::Playing);
    // The steps since m was read add up to 0.25 + 0.125 + 0.25 + 0.25 + 2.0 = 2.875, taken modulo
    // the 2 s clip. With m = 0.03 that is 2.905, which wraps to 0.905. The tolerance is for
    // rounding in the sums and the wrap.
    EXPECT_NEAR(backend.Time(music), std::fmod(m + 2.875, 2.0), 1e-9);
    EXPECT_EQ(backend.State(waiting), VoiceState::Stopped);
}

// ---- through the audio layer -------------------------------------------------------

class OpenALLayer : public AudioWorldTest {
protected:
    void SetUp() override {
        UseNullDriver();
        AudioWorldTest::SetUp();
        ASSERT_TRUE(Audio::UseBackend("openal"));
        backend = dynamic_cast<OpenALBackend*>(&Audio::Device());
        ASSERT_NE(backend, nullptr);
    }
    OpenALBackend* backend = nullptr;
};

TEST_F(OpenALLayer, SourcesPlayOnTheDeviceAtTheLayersGain) {
    Audio::SetListenerVolume(0.5f);
    EXPECT_FLOAT_EQ(backend->DeviceListenerGain(), 0.5f);
    Engine::AudioSource* s = Source("engine", Hum("engine", 1.0f));
    s->SetVolume(0.4f);
    s->SetLoop(true);
    s->Play();
    Frames(1);
    // Kept in a local because info points into it.
    auto voices = Audio::Voices();
    const Engine::VoiceInfo* info = VoiceOf(voices, "engine");
    ASSERT_NE(info, nullptr);
    auto r = backend->Report(info->id);
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->gain, 0.4f);  // the listener's half is OpenAL's listener gain
    EXPECT_TRUE(r->sounding);
    EXPECT_TRUE(r->looping);
    EXPECT_TRUE(s->IsPlaying());
    // Each poll also runs a frame, so the layer is updated while the device plays on in real time.
    ASSERT_TRUE(Eventually([&] {
        Frames(1);
        return s->Time() > 0.02f;
    }));
    s->SetPitch(0.0f);  // the mower's blades spin down to a halt
    Frames(1);
    float held = s->Time();
    // Real time passes and a frame follows it, so a device still moving would show up in the
    // source's time.
    Sleep(50);
    Frames(1);
    EXPECT_EQ(s->Time(), held);
    EXPECT_TRUE(s->IsPlaying());
}

// The source has no clip of its own, since a one-shot brings one along.
TEST_F(OpenALLayer, AOneShotEndsByItselfAndIsClosed) {
    Engine::AudioSource* s = Source("ui", nullptr);
    s->PlayOneShot(Hum("click", 0.05f));
    EXPECT_EQ(s->OneShotCount(), 1);
    // Frames have to run while waiting, to give the layer a chance to see that the device has
    // finished and to close the voice.
    ASSERT_TRUE(Eventually([&] {
        Frames(1);
        return s->OneShotCount() == 0;
    }));
    // The voice must be gone from the layer's list too, not merely stopped, or finished one-shots
    // would pile up.
    EXPECT_TRUE(Audio::Voices().empty());
}

}  // namespace

namespace {

// What the game reads of a voice on a real device follows the frames, not the wall clock: a slow
// machine (the sleeps) and a fast one see the same positions and the same ends, so a windowed run
// replays headless to the same run.
TEST_F(OpenALLayer, PositionsAndEndsTheGameReadsFollowTheFrameClock) {
    Engine::AudioSource* track = Source("track", Hum("track", 0.5f));
    track->Play();
    Frames(4);
    Sleep(120);  // far past what four frames take on the device
    Frames(4);
    EXPECT_FLOAT_EQ(track->Time(), 8 * Dt);
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_EQ(backend->State(VoiceOf(Audio::Voices(), "track")->id), VoiceState::Playing);
    Sleep(600);  // the device has long finished the half-second clip
    EXPECT_TRUE(track->IsPlaying()) << "the game has seen only eight frames of it";
    Frames(24);  // 32 frames: exactly the clip's length
    EXPECT_FALSE(track->IsPlaying());
    EXPECT_EQ(track->Time(), 0.0f);
}

}  // namespace
