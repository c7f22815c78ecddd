#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/VirtualAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using namespace AudioTesting;
using Engine::Audio;
using Engine::AudioClips;
using Engine::AudioSource;
using Engine::Log;
using Engine::VoiceState;

using Playback = AudioWorldTest;

// ---- play position -----------------------------------------------------------------

TEST_F(Playback, PositionAdvancesByUnscaledFrameTimeTimesPitch) {
    struct Case {
        float pitch;
        float timeScale;
        float expected;  // after 16 frames of 1/64 s
    };
    // Sixteen frames are 0.25 s, multiplied by pitch alone: a time scale of 0 still gives 0.25,
    // and pitch 2 at scale 0.25 gives 0.5. Pitch 0 stands still yet counts as playing.
    const Case cases[] = {{1.0f, 1.0f, 0.25f}, {1.5f, 1.0f, 0.375f}, {0.5f, 1.0f, 0.125f},
                          {0.0f, 1.0f, 0.0f},  {1.0f, 0.0f, 0.25f},  {2.0f, 0.25f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch) + ", time scale " + std::to_string(c.timeScale));
        Engine::Time::SetTimeScale(c.timeScale);
        AudioSource* s = Source("hum", Tone("hum", 2.0f));
        s->SetPitch(c.pitch);
        s->Play();
        EXPECT_FLOAT_EQ(s->Time(), 0.0f);  // a voice starts moving on the next frame
        Frames(16);
        EXPECT_FLOAT_EQ(s->Time(), c.expected);
        EXPECT_TRUE(s->IsPlaying());
        // Removed at once rather than at the end of a frame, so the next case starts without this
        // voice.
        Engine::DestroyNow(&s->GetObject());
    }
}

// The position is summed frame by frame, not derived from the start time: 0.125 + 8/64 * 3 = 0.5,
// where applying the new pitch to all 16 frames would give 0.75.
TEST_F(Playback, APitchChangeMidwayBendsThePosition) {
    AudioSource* s = Source("hum", Tone("hum", 2.0f));
    s->Play();
    Frames(8);        // 0.125
    s->pitch = 3.0f;  // written directly: picked up at the next frame start
    Frames(8);        // + 0.375
    EXPECT_FLOAT_EQ(s->Time(), 0.5f);
}

TEST_F(Playback, ANonLoopingVoiceStopsAtTheEndAndRewinds) {
    AudioSource* s = Source("blip", Tone("blip", 0.5f));
    s->Play();
    // The clip lasts exactly 32 frames. One before the end it still plays at 31/64; the next lands
    // on the end, which already counts as finished.
    Frames(31);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->Time(), 31.0f / 64.0f);
    Frames(1);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
    // A stopped voice must not creep forward from the start.
    Frames(5);
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
}

TEST_F(Playback, ALoopingVoiceWrapsAround) {
    AudioSource* s = Source("loop", Tone("loop", 0.5f));
    s->SetLoop(true);
    s->Play();
    Frames(40);  // 0.625 s into a 0.5 s clip
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->Time(), 0.125f);
    // A frame of more than a whole clip still lands inside it.
    s->SetPitch(3.0f);
    // The second argument is the frame length: 0.25 s at pitch 3 moves 0.75, so 0.125 becomes
    // 0.875 and wraps to 0.375 in the 0.5 s clip.
    Frames(1, 0.25f);  // + 0.75
    EXPECT_FLOAT_EQ(s->Time(), 0.375f);
}

TEST_F(Playback, ANegativePitchPlaysBackwardsFromTheEnd) {
    AudioSource* once = Source("once", Tone("t", 0.5f));
    AudioSource* looped = Source("looped", Tone("t", 0.5f));
    once->SetPitch(-1.0f);
    looped->SetPitch(-1.0f);
    looped->SetLoop(true);
    once->Play();
    looped->Play();
    // With a negative pitch, Play begins at the clip's end instead of at 0; otherwise the voice
    // would be finished before it moved.
    EXPECT_FLOAT_EQ(once->Time(), 0.5f);
    Frames(8);
    EXPECT_FLOAT_EQ(once->Time(), 0.375f);
    // Now 32 frames have passed and both have reached 0. The one without a loop stops there, while
    // the looped one goes on from the end, so 8 more frames bring it to 0.5 - 0.125 = 0.375.
    Frames(24);  // reaches the start
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_TRUE(looped->IsPlaying());
    Frames(8);
    EXPECT_FLOAT_EQ(looped->Time(), 0.375f);
}

TEST_F(Playback, PauseHoldsThePositionAndResumeGoesOn) {
    AudioSource* s = Source("music", Tone("track", 2.0f));
    s->Play();
    Frames(8);
    s->Pause();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(s->IsPaused());
    // Paused frames add nothing: the position stays at the 8/64 reached before.
    Frames(20);
    EXPECT_FLOAT_EQ(s->Time(), 0.125f);
    s->UnPause();
    EXPECT_TRUE(s->IsPlaying());
    Frames(8);
    EXPECT_FLOAT_EQ(s->Time(), 0.25f);
    // Play on a paused voice restarts it rather than resuming.
    s->Pause();
    s->Play();
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
    EXPECT_TRUE(s->IsPlaying());
}

// Resume acts only on a paused voice, so it does nothing on a source that never played or one that
// was stopped.
TEST_F(Playback, ResumeDoesNotStartAStoppedVoice) {
    AudioSource* s = Source("music", Tone("track", 2.0f));
    s->Resume();
    EXPECT_FALSE(s->IsPlaying());
    s->Play();
    s->Stop();
    s->Resume();
    // Frames run before the checks, because a voice started by mistake would still read 0 without
    // them.
    Frames(4);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
}

TEST_F(Playback, PlayRestartsAndStopRewinds) {
    AudioSource* s = Source("music", Tone("track", 2.0f));
    s->Play();
    Frames(16);
    // Play on a voice already running starts it over from 0; there is no need to stop it first.
    s->Play();
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
    Frames(8);
    EXPECT_FLOAT_EQ(s->Time(), 0.125f);
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
}

TEST_F(Playback, TimeSetWhileStoppedIsWherePlayBegins) {
    AudioSource* s = Source("music", Tone("track", 2.0f));
    // The position is remembered while stopped, and Play begins there rather than rewinding: 1.5 +
    // 16/64 = 1.75.
    s->SetTime(1.5f);
    EXPECT_FLOAT_EQ(s->Time(), 1.5f);
    s->Play();
    Frames(16);
    EXPECT_FLOAT_EQ(s->Time(), 1.75f);
    s->SetTime(0.5f);  // a seek while playing
    Frames(16);
    EXPECT_FLOAT_EQ(s->Time(), 0.75f);
    // Seeks are clamped to the clip, here 0 to 2 s, in both directions.
    s->SetTime(9.0f);
    EXPECT_FLOAT_EQ(s->Time(), 2.0f);
    s->SetTime(-1.0f);
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
}

TEST_F(Playback, ANewClipStopsTheOldOne) {
    AudioSource* s = Source("music", Tone("first", 2.0f));
    s->Play();
    Frames(8);
    auto second = Tone("second", 1.0f);
    // Assigning a clip stops the voice and does not start the new one; that takes another Play.
    s->SetClip(second);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Clip(), second);
    s->Play();
    Frames(8);
    auto voices = Audio::Voices();
    // A single entry shows that the first clip's voice is gone and not just silent beside the new
    // one.
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip, "second");
    EXPECT_FLOAT_EQ(voices[0].time, 0.125f);
}

// ---- clip by path and scene data ---------------------------------------------------

TEST_F(Playback, SceneDataFieldsReachTheVoice) {
    AudioClips::Add("Sounds/engine", Tone("engine", 1.0f));
    // Created dormant so that all the fields are in place before activation, which is when
    // playOnCreate takes effect. On an active object it could fire before the clip and pitch were
    // set.
    Engine::Object* o = world.CreateDormant("mower");
    auto* s = o->AddComponent<AudioSource>();
    const Engine::TypeInfo* type = Engine::Registry::Find("AudioSource");
    ASSERT_TRUE(type);
    const Engine::Json fields = {
        {"clip", "Sounds/engine"}, {"volume", 0.25},       {"pitch", 1.5},     {"loop", true},
        {"spatialBlend", 0.5},     {"playOnCreate", true}, {"mixerGroup", ""}, {"priority", 7}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        EXPECT_EQ(type->SetField(*s, it.key(), it.value()), "") << it.key();
    // Setting fields alone, playOnCreate included, opens no voice.
    EXPECT_TRUE(Audio::Voices().empty());
    world.Activate(o);

    ASSERT_TRUE(s->IsPlaying());
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip, "engine");
    EXPECT_EQ(voices[0].object, "mower");
    EXPECT_TRUE(voices[0].loop);
    EXPECT_FLOAT_EQ(voices[0].gain, 0.25f);
    EXPECT_FLOAT_EQ(voices[0].pitch, 1.5f);
    EXPECT_FLOAT_EQ(voices[0].spatialBlend, 0.5f);
    EXPECT_EQ(voices[0].priority, 7);
    // 64 frames at pitch 1.5 move 1.5 s, and the 1 s loop wraps that to 0.5.
    Frames(64);  // 1.5 s into a 1 s loop
    EXPECT_FLOAT_EQ(s->Time(), 0.5f);
}

TEST_F(Playback, AClipThatDoesNotLoadPlaysNothing) {
    // No asset can be found under this root, so loading by path has to fail.
    Engine::Assets::SetRoot("/nonexistent-audio-root");
    Engine::Object* o = world.CreateObject("radio");
    auto* s = o->AddComponent<AudioSource>();
    s->clip = "Sounds/missing";
    // The failure shows as a source that does not play and no voice in the snapshot. Two messages
    // are expected: that the clip did not load, and why.
    s->Play();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(Log::Contains("'Sounds/missing' did not load"));
    EXPECT_TRUE(Log::Contains("no clip asset 'Sounds/missing'"));
    EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(Playback, DirectFieldWritesAreMadeSafe) {
    AudioSource* s = Source("wild", Tone("t", 2.0f));
    s->Play();
    // These writes bypass the setters, so the values have to be corrected on the way to the voice:
    // volume 7 becomes 1, a NaN pitch becomes 1 and blend -3 becomes 0.
    s->volume = 7.0f;
    s->pitch = std::numeric_limits<float>::quiet_NaN();
    s->spatialBlend = -3.0f;
    Frames(16);
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_FLOAT_EQ(voices[0].gain, 1.0f);
    EXPECT_FLOAT_EQ(voices[0].pitch, 1.0f);
    EXPECT_FLOAT_EQ(voices[0].spatialBlend, 0.0f);
    // 16/64 at the replacement pitch of 1. A NaN used for even one frame would have stuck in the
    // position for good.
    EXPECT_FLOAT_EQ(s->Time(), 0.25f);
}

// ---- leaving play ------------------------------------------------------------------

TEST_F(Playback, HidingAnObjectStopsItsVoices) {
    Engine::Object* cart = world.CreateObject("cart");
    AudioSource* own = Source("cart-sound", Tone("rattle", 2.0f));
    // The third argument makes the cart the parent, so this source is only ever hidden through it.
    AudioSource* child = Source("wheel", Tone("squeak", 2.0f), cart);
    own->SetLoop(true);
    own->Play();
    own->PlayOneShot(Tone("bump", 1.0f));
    child->Play();
    Frames(8);

    own->GetObject().SetShown(false);
    cart->SetShown(false);  // a hidden parent hides the child
    EXPECT_FALSE(own->IsPlaying());
    EXPECT_FALSE(child->IsPlaying());
    EXPECT_EQ(own->OneShotCount(), 0);
    // Main voices may stay listed once they have stopped, so the state is checked rather than
    // expecting an empty snapshot.
    for (const auto& v : Audio::Voices()) EXPECT_EQ(v.state, VoiceState::Stopped) << v.object;

    // Shown again, a source without playOnCreate stays quiet.
    own->GetObject().SetShown(true);
    cart->SetShown(true);
    Frames(4);
    EXPECT_FALSE(own->IsPlaying());
    EXPECT_FALSE(child->IsPlaying());
}

TEST_F(Playback, DestroyingAnObjectEndsItsVoices) {
    AudioSource* s = Source("boom", Tone("boom", 2.0f));
    AudioSource* other = Source("keep", Tone("keep", 2.0f));
    s->Play();
    s->PlayOneShot(Tone("crack", 1.0f));
    other->Play();
    // The clip and the one-shot of the first source, plus the other source's clip.
    ASSERT_EQ(Audio::Voices().size(), 3u);
    Engine::Destroy(&s->GetObject());
    Frames(1);  // destruction happens at the end of the frame
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].object, "keep");
    auto* backend = dynamic_cast<Engine::VirtualAudioBackend*>(&Audio::Backend());
    ASSERT_TRUE(backend);
    // Asked of the backend as well, so that a voice missing from the snapshot but still held by
    // the backend would be noticed.
    EXPECT_EQ(backend->VoiceCount(), 1u);
}

TEST_F(Playback, PlayOnCreatePlaysWheneverTheSourceBecomesActive) {
    AudioClips::Add("Sounds/hum", Tone("hum", 2.0f));
    Engine::Object* o = world.CreateDormant("fan");
    auto* s = o->AddComponent<AudioSource>();
    s->clip = "Sounds/hum";
    s->playOnCreate = true;
    world.Activate(o);
    EXPECT_TRUE(s->IsPlaying());
    Frames(8);
    o->SetShown(false);
    EXPECT_FALSE(s->IsPlaying());
    o->SetShown(true);
    EXPECT_TRUE(s->IsPlaying());
    // Showing the object starts the clip from the beginning; it does not pick up at the 8 frames
    // played before hiding.
    EXPECT_FLOAT_EQ(s->Time(), 0.0f);
    // Disabling the component has the same effect as hiding the object, and enabling it plays
    // again.
    s->SetEnabled(false);
    EXPECT_FALSE(s->IsPlaying());
    s->SetEnabled(true);
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(Playback, PlayOnAHiddenOrDisabledSourceIsRefused) {
    AudioSource* hidden = Source("hidden", Tone("t", 1.0f));
    hidden->GetObject().SetShown(false);
    hidden->Play();
    hidden->PlayOneShot(Tone("t", 1.0f));
    AudioSource* off = Source("off", Tone("t", 1.0f));
    off->SetEnabled(false);
    off->Play();
    EXPECT_FALSE(hidden->IsPlaying());
    EXPECT_FALSE(off->IsPlaying());
    EXPECT_EQ(hidden->OneShotCount(), 0);
    // Only a playing voice is ruled out, as a stopped one would do no harm here.
    for (const auto& v : Audio::Voices()) EXPECT_NE(v.state, VoiceState::Playing);
    EXPECT_TRUE(Log::Contains("'hidden': Play on a hidden or disabled source is ignored"));
    EXPECT_TRUE(Log::Contains("'off': Play on a hidden or disabled source is ignored"));
}

// ---- one-shots ---------------------------------------------------------------------

TEST_F(Playback, OneShotsPlayOverTheClipAndEndByThemselves) {
    AudioSource* s = Source("ui", Tone("music", 4.0f));
    s->SetVolume(0.5f);
    s->SetPitch(2.0f);
    s->Play();
    s->PlayOneShot(Tone("click", 0.25f), 0.5f);
    // At pitch 2, 4 frames move each voice by 0.125. The click of 0.25 therefore ends after 8
    // frames, and the pop of 0.5, started 4 frames later, ends at frame 20.
    Frames(4);
    s->PlayOneShot(Tone("pop", 0.5f));
    EXPECT_EQ(s->OneShotCount(), 2);

    auto voices = Audio::Voices();
    // The main clip comes first and the one-shots follow in the order they were started; the
    // indexes below rely on that.
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_FALSE(voices[0].oneShot);
    EXPECT_EQ(voices[1].clip, "click");
    EXPECT_TRUE(voices[1].oneShot);
    EXPECT_FLOAT_EQ(voices[1].gain, 0.25f);  // source volume x scale
    EXPECT_FLOAT_EQ(voices[1].pitch, 2.0f);  // the source's pitch
    EXPECT_FLOAT_EQ(voices[1].time, 0.125f);
    EXPECT_FLOAT_EQ(voices[2].gain, 0.5f);

    Frames(4);  // click reaches its end at pitch 2
    EXPECT_EQ(s->OneShotCount(), 1);
    EXPECT_EQ(Audio::Voices().size(), 2u);
    Frames(12);  // pop reaches its end too
    EXPECT_EQ(s->OneShotCount(), 0);
    EXPECT_TRUE(s->IsPlaying());  // one-shots never touch the main clip
    // 20 frames at pitch 2, untouched by the one-shots coming and going.
    EXPECT_FLOAT_EQ(s->Time(), 0.625f);
}

TEST_F(Playback, OneShotsDoNotCountAsPlayingAndNeverLoop) {
    // Needs no clip of its own to play one-shots. The loop flag belongs to the main clip and must
    // not carry over to them, or the click would never end.
    AudioSource* s = Source("ui", nullptr);
    s->SetLoop(true);
    s->PlayOneShot(Tone("click", 0.25f));
    EXPECT_FALSE(s->IsPlaying());
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_FALSE(voices[0].loop);
    // Exactly the click's 0.25 s. A finished one-shot leaves the snapshot entirely.
    Frames(16);
    EXPECT_TRUE(Audio::Voices().empty());
}

TEST_F(Playback, PauseAndStopReachTheOneShots) {
    AudioSource* s = Source("ui", Tone("music", 4.0f));
    s->Play();
    s->PlayOneShot(Tone("long", 2.0f));
    Frames(4);
    s->Pause();
    Frames(8);
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[1].state, VoiceState::Paused);
    // The 4 frames before the pause; the 8 frames during it do not count. After Resume, 4 more
    // give 0.125.
    EXPECT_FLOAT_EQ(voices[1].time, 0.0625f);
    s->Resume();
    Frames(4);
    EXPECT_FLOAT_EQ(Audio::Voices()[1].time, 0.125f);
    s->Stop();
    EXPECT_EQ(s->OneShotCount(), 0);
    // Stop discards the one-shot, while the main voice is still listed although it no longer
    // plays.
    EXPECT_EQ(Audio::Voices().size(), 1u);
}

TEST_F(Playback, AOneShotWithoutAClipIsRefused) {
    AudioSource* s = Source("ui", nullptr);
    // Refused with a message; no voice is opened.
    s->PlayOneShot(nullptr);
    EXPECT_EQ(s->OneShotCount(), 0);
    EXPECT_TRUE(Audio::Voices().empty());
    EXPECT_TRUE(Log::Contains("PlayOneShot without a clip"));
}

// ---- the voice budget --------------------------------------------------------------

TEST_F(Playback, WhenVoicesRunOutTheLeastImportantGivesWay) {
    // With room for two voices, each further Play must either take a place or stay silent. A lower
    // priority number matters more, so 0 wins over 128 and 200 loses to both.
    Audio::SetMaxVoices(2);
    auto make = [&](const char* name, int priority) {
        AudioSource* s = Source(name, Tone(name, 4.0f));
        s->SetPriority(priority);
        return s;
    };
    AudioSource* a = make("a", 128);
    AudioSource* b = make("b", 128);
    AudioSource* c = make("c", 0);
    AudioSource* d = make("d", 200);
    AudioSource* e = make("e", 0);
    a->Play();
    // Puts a frame between the two starts, which makes a clearly the older of two equal voices.
    Frames(1);
    b->Play();
    c->Play();  // a and b tie: the one started first gives way
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_TRUE(c->IsPlaying());
    d->Play();  // matters less than both: stays silent
    EXPECT_FALSE(d->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    e->Play();  // equal to c, more than b
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_TRUE(c->IsPlaying());
    EXPECT_TRUE(e->IsPlaying());
    // A paused voice still holds its place.
    c->Pause();
    // Both places are held by priority 0, one of them paused, so a with 128 has nobody to displace
    // and is refused.
    a->Play();
    EXPECT_FALSE(a->IsPlaying());
}

TEST_F(Playback, ABackendLimitAppliesWithoutASetting) {
    Audio::SetBackend(std::make_unique<Engine::VirtualAudioBackend>(1));
    // The constructor argument is the backend's own limit, and it counts although no maximum has
    // been set.
    EXPECT_EQ(Audio::MaxVoices(), 1u);
    AudioSource* a = Source("a", Tone("a", 4.0f));
    AudioSource* b = Source("b", Tone("b", 4.0f));
    a->Play();
    b->PlayOneShot(Tone("shot", 1.0f));
    // With equal priorities the newcomer gets the only place, even when it is a one-shot
    // displacing another source's main clip.
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(b->OneShotCount(), 1);
    Audio::SetMaxVoices(5);
    EXPECT_EQ(Audio::MaxVoices(), 1u);  // the device's limit wins
}

// ---- the frame hook and the backend ------------------------------------------------

int& OtherSystemRuns() {
    static int n = 0;
    return n;
}

void OtherSystem() {
    OtherSystemRuns()++;
}
void TenfoldSystem() {
    OtherSystemRuns() += 10;
}

TEST_F(Playback, StepsOnceAFrameBesideOtherFrameStartSystems) {
    OtherSystemRuns() = 0;
    world.frameStartHooks.Clear();  // drops any audio entry that was there
    world.frameStartHooks.Add(&OtherSystem);
    AudioSource* s = Source("hum", Tone("hum", 2.0f));
    s->Play();
    Frames(4);
    EXPECT_EQ(OtherSystemRuns(), 4);
    EXPECT_FLOAT_EQ(s->Time(), 0.0625f);
    // Cleared while a voice plays: the next start adds audio back.
    world.frameStartHooks.Clear();
    Frames(4);
    EXPECT_FLOAT_EQ(s->Time(), 0.0625f);
    s->Play();
    Frames(4);
    EXPECT_FLOAT_EQ(s->Time(), 0.0625f);
    // A system added after audio, and more voices starting, keep audio at once a frame.
    world.frameStartHooks.Add(&TenfoldSystem);
    Source("drone", Tone("drone", 2.0f))->Play();
    OtherSystemRuns() = 0;
    Frames(4);
    EXPECT_EQ(OtherSystemRuns(), 40);
    EXPECT_FLOAT_EQ(s->Time(), 0.125f);
    world.frameStartHooks.Remove(&TenfoldSystem);
}

TEST_F(Playback, BackendsAreChosenByNameAndFallBackToVirtual) {
    EXPECT_EQ(Audio::Backend().Name(), "virtual");
    auto names = Engine::AudioBackends::Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "virtual"), names.end());
    // An unknown name is refused with a message and leaves the current backend in place.
    EXPECT_FALSE(Audio::UseBackend("no-such-device"));
    EXPECT_EQ(Audio::Backend().Name(), "virtual");
    EXPECT_TRUE(Log::Contains("no backend named 'no-such-device'"));

    // Can be created by name but never opens, which brings about the fallback without depending on
    // the machine's sound hardware.
    class Deaf final : public Engine::VirtualAudioBackend {
    public:
        std::string Name() const override { return "deaf"; }
        bool Open(std::string& error) override {
            error = "no sound card";
            return false;
        }
    };
    Engine::AudioBackends::Register("deaf", [] { return std::unique_ptr<Engine::AudioBackend>(new Deaf()); });
    // Set before the switch, so the backend that takes over has to be told about it rather than
    // start at full volume.
    Audio::SetListenerVolume(0.5f);
    EXPECT_FALSE(Audio::UseBackend("deaf"));
    EXPECT_EQ(Audio::Backend().Name(), "virtual");
    EXPECT_TRUE(Log::Contains("the deaf backend could not open (no sound card)"));
    // The replacement hears the listener volume chosen before it.
    auto* v = dynamic_cast<Engine::VirtualAudioBackend*>(&Audio::Backend());
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v->ListenerGain(), 0.5f);
}

TEST_F(Playback, ChangingTheBackendEndsVoicesButSourcesPlayAgain) {
    AudioSource* s = Source("hum", Tone("hum", 2.0f));
    s->Play();
    s->PlayOneShot(Tone("pop", 1.0f));
    // Voices belong to the backend that opened them, so all of them end with it. Passing null
    // still leaves a backend to play on, as the later Play shows.
    Audio::SetBackend(nullptr);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->OneShotCount(), 0);
    EXPECT_TRUE(Audio::Voices().empty());
    // The source survives the change and opens a fresh voice, which moves 8/64 s as usual.
    s->Play();
    Frames(8);
    EXPECT_FLOAT_EQ(s->Time(), 0.125f);
}

TEST_F(Playback, TheListenerFollowsItsObject) {
    Engine::Object* ear = world.CreateObject("ear");
    ear->AddComponent<Engine::AudioListener>();
    ear->GetTransform().SetPosition({3, 0, -2});
    // A quarter turn about the vertical axis points forward along +X, which is the direction
    // expected below.
    ear->GetTransform().SetEulerAngles({0, 90, 0});
    AudioSource* s = Source("hum", Tone("hum", 2.0f));
    s->SetSpatialBlend(1.0f);
    s->GetTransform().SetPosition({1, 2, 3});
    s->Play();
    // Positions of the listener and the voice are read from their transforms during a frame, so
    // one has to pass before the backend is asked.
    Frames(1);
    auto* v = dynamic_cast<Engine::VirtualAudioBackend*>(&Audio::Backend());
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->ListenerPosition() == Engine::Vec3(3, 0, -2));
    EXPECT_TRUE(v->ListenerForward() == Engine::Vec3(1, 0, 0));
    auto voices = Audio::Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].position == Engine::Vec3(1, 2, 3));
    // Moved while playing: the voice follows its object from frame to frame and is not fixed where
    // Play was called.
    s->GetTransform().SetPosition({5, 5, 5});
    Frames(1);
    EXPECT_TRUE(Audio::Voices()[0].position == Engine::Vec3(5, 5, 5));
}

}  // namespace
