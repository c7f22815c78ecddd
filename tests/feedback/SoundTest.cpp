/*
 * Tests the sound bank and the emitter through the voice each one drives. Most tests build a bank
 * from a list of sounds, request them by id, let 1/64 s frames pass, and compare the ids that
 * started with the voice's clip, position, pitch and volume and with the bank's priority and
 * cool-downs. SetUp registers clips of different lengths, so a test chooses whether the voice is
 * still sounding or has run out at the next request. Tests that loop over cases reset the world
 * and empty the heard list before building the next bank. The emitter tests reuse the same clips.
 */
#include "src/feedback/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneData.h"
#include "tests/support/Probe.h"

namespace Zorvane::GameKit {
namespace {

using Sound = SoundContainer::Sound;

// 1/64 s is exact in binary, so cool-downs and play positions after whole frames are exact too.
constexpr float Dt = 1.0f / 64.0f;

// Ids of the sounds that really started on the bank's voice, in order.
struct Heard {
    std::vector<std::string> ids;
    void On(const std::string& id) { ids.push_back(id); }
};

// Volume, pitch and pitch spread keep the defaults of Sound, with which the voice plays at pitch 1
// and volume 1; tests that need other values set them on the result.
Sound MakeSound(std::string id, int32_t priority, std::vector<std::string> clips, float delay = 0) {
    Sound s;
    s.id = std::move(id);
    s.priority = priority;
    s.clips = std::move(clips);
    s.delay = delay;
    return s;
}

class SoundTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Audio state is static and shared by the tests, so it is reset here and again in
        // TearDown.
        Engine::Audio::Reset();
        // Clips findable by asset path, as shipped ones would be.
        AddClip("Test/long", 2.0f);
        AddClip("Test/long2", 2.0f);
        AddClip("Test/short", 0.25f);
        AddClip("Test/a", 1.0f);
        AddClip("Test/b", 1.0f);
        AddClip("Test/c", 1.0f);
    }
    void TearDown() override {
        WorldTest::TearDown();
        Engine::Audio::Reset();
    }
    static void AddClip(const std::string& path, float seconds) {
        // The clip is named by what follows the slash: "Test/long" becomes "long", which is what
        // PlayingClip returns. A path without a slash keeps its whole text, because npos + 1 wraps
        // to 0.
        std::string name = path.substr(path.find('/') + 1);
        Engine::AudioClips::Add(path, Engine::AudioClip::Generate(name, seconds, 1000, [](float t) {
                                    return std::sin(t * 2000.0f);
                                }));
    }
    void Frames(int n) { WorldTest::Frames(n, Dt); }

    // A bank on an object with its own voice, in play.
    SoundContainer* Bank(std::vector<Sound> sounds) {
        // The object stays dormant until sounds and voice are set, so on activation the bank
        // already has a source and need not find one itself.
        Engine::Object* o = world.CreateDormant("Bank");
        voice = o->AddComponent<Engine::AudioSource>();
        bank = o->AddComponent<SoundContainer>();
        bank->sounds = std::move(sounds);
        bank->source = voice;
        world.Activate(o);
        // The listener is added after activation and by address. The fixture owns it, so it
        // outlives the bank and keeps its ids when the world is reset.
        bank->started.Add(&heard, &Heard::On);
        return bank;
    }
    std::string PlayingClip() const {
        auto c = voice->Clip();
        // A silent voice and a voice without a clip both give the empty string.
        return voice->IsPlaying() && c ? c->Name() : std::string();
    }
    // Returns a reference into the bank's own list, so a cool-down read through it is the live
    // value. With duplicate ids it is the first entry; an unknown id throws, which fails the test
    // instead of handing back a dangling reference.
    Sound& Entry(const std::string& id) {
        for (Sound& s : bank->sounds)
            if (s.id == id) return s;
        throw std::runtime_error("no sound " + id);
    }

    // Both pointers belong to the latest call of Bank. After world.Reset they dangle until Bank is
    // called again.
    SoundContainer* bank = nullptr;
    Engine::AudioSource* voice = nullptr;
    Heard heard;
};

// ---- priority and cool-down ---------------------------------------------------------

TEST_F(SoundTest, PriorityAgainstWhatIsStillAudible) {
    // What happens to the first sound before the second is requested.
    enum class Then { StillAudible, Stopped, Ended };
    struct Case {
        const char* what;
        const char* first;
        Then then;
        const char* second;
        bool secondPlays;
        // Expected after the second request: a refused one leaves the first sound's value, a
        // played one writes its own, even when that is lower.
        int32_t lastPriority;
    };
    const Case cases[] = {
        {"lower under a higher one that still sounds: dropped", "high", Then::StillAudible, "low", false, 5},
        {"lower after StopSound: plays, though lastPriority held 5", "high", Then::Stopped, "low", true, 0},
        {"lower after the higher one ran out: plays", "highShort", Then::Ended, "low", true, 0},
        {"equal priority interrupts", "high", Then::StillAudible, "equal", true, 5},
        {"higher priority interrupts", "high", Then::StillAudible, "higher", true, 9},
        {"lower over a lower one interrupts", "low", Then::StillAudible, "low2", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.Reset();
        // The list lives in the fixture, not in the world, so the reset above does not empty it.
        heard.ids.clear();
        Bank({MakeSound("high", 5, {"Test/long"}), MakeSound("highShort", 5, {"Test/short"}),
              MakeSound("equal", 5, {"Test/long2"}), MakeSound("higher", 9, {"Test/long2"}),
              MakeSound("low", 0, {"Test/long2"}, 0.5f), MakeSound("low2", 0, {"Test/long"})});
        bank->PlaySound(c.first);
        ASSERT_TRUE(bank->IsPlaying());
        if (c.then == Then::Stopped) bank->StopSound();
        if (c.then == Then::Ended) Frames(32);  // half a second: the short clip is over, the cool-downs too
        // Four frames move the voice to 0.0625 s, so the position checks below can tell a voice
        // left alone from one started over at 0.
        if (c.then == Then::StillAudible) Frames(4);
        EXPECT_EQ(bank->IsPlaying(), c.then == Then::StillAudible);

        bank->PlaySound(c.second);
        std::vector<std::string> expected{c.first};
        if (c.secondPlays) expected.push_back(c.second);
        EXPECT_EQ(heard.ids, expected);
        EXPECT_EQ(bank->lastPriority, c.lastPriority);
        EXPECT_TRUE(bank->IsPlaying());
        if (c.secondPlays) {
            EXPECT_EQ(voice->Time(), 0.0f) << "a start plays from the beginning";
        } else {
            EXPECT_GT(voice->Time(), 0.0f) << "a dropped request leaves the voice going";
        }
    }
}

TEST_F(SoundTest, ARequestRefusedByPriorityLeavesItsCoolDownUntouched) {
    Bank({MakeSound("high", 5, {"Test/long"}), MakeSound("low", 0, {"Test/long2"}, 0.5f)});
    bank->PlaySound("high");
    bank->PlaySound("low");
    EXPECT_EQ(Entry("low").cooldown, 0.0f);
    // So it plays the moment the voice is silent, in the same frame.
    bank->StopSound();
    bank->PlaySound("low");
    EXPECT_EQ(heard.ids, (std::vector<std::string>{"high", "low"}));
    EXPECT_EQ(Entry("low").cooldown, 0.5f);
}

TEST_F(SoundTest, TheSameSoundTwiceInOneFrame) {
    struct Case {
        float delay;
        size_t starts;  // of "tap", from the two requests
    };
    // Equal priority interrupts, so in both cases the cool-down alone decides the second request.
    const Case cases[] = {
        {0.5f, 1},  // the second request finds it cooling down
        {0.0f, 2},  // no cool-down: the second starts it over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        world.Reset();
        heard.ids.clear();
        Bank({MakeSound("tap", 0, {"Test/a", "Test/b", "Test/c"}, c.delay)});
        bank->PlaySound("tap");
        bank->PlaySound("tap");
        EXPECT_EQ(heard.ids.size(), c.starts);
        EXPECT_TRUE(bank->IsPlaying());
    }
    // Without a cool-down a request restarts the sound from its beginning.
    Frames(3);
    // The bank is still the one from the last case, which has no cool-down.
    ASSERT_GT(voice->Time(), 0.0f);
    bank->PlaySound("tap");
    EXPECT_EQ(voice->Time(), 0.0f);
    EXPECT_TRUE(bank->IsPlaying());
}

TEST_F(SoundTest, ACoolingDownRequestLeavesTheCurrentSoundAndPriority) {
    Bank({MakeSound("ping", 3, {"Test/short"}, 1.0f), MakeSound("hum", 1, {"Test/long"})});
    bank->PlaySound("ping");
    // 20 frames are 0.31 s: longer than the 0.25 s clip, while about 0.69 s of the one-second
    // cool-down is left.
    Frames(20);  // the ping has ended, its cool-down has not
    ASSERT_FALSE(bank->IsPlaying());
    bank->PlaySound("hum");
    ASSERT_EQ(bank->lastPriority, 1);
    // The ping outranks the hum, 3 to 1, so only its cool-down can refuse it, and the refusal must
    // come before the voice or lastPriority is touched.
    bank->PlaySound("ping");
    EXPECT_EQ(heard.ids, (std::vector<std::string>{"ping", "hum"}));
    EXPECT_EQ(PlayingClip(), "long");
    EXPECT_EQ(bank->lastPriority, 1);
}

TEST_F(SoundTest, CoolDownsCountDownOnlyWhileTheBankIsActive) {
    Bank({MakeSound("ping", 0, {"Test/short"}, 0.5f)});
    bank->PlaySound("ping");
    bank->StopSound();
    // StopSound does not clear the cool-down: 16 frames take 0.5 s down to 0.25 s, and the next
    // request is still refused.
    Frames(16);  // a quarter of a second
    EXPECT_FLOAT_EQ(Entry("ping").cooldown, 0.25f);
    bank->PlaySound("ping");
    EXPECT_EQ(heard.ids.size(), 1u);

    bank->GetObject().SetShown(false);
    // A full second would use up the remaining 0.25 s four times over if a hidden bank kept
    // counting.
    Frames(64);
    EXPECT_FLOAT_EQ(Entry("ping").cooldown, 0.25f) << "a hidden bank holds its cool-downs";
    bank->GetObject().SetShown(true);
    Frames(16);
    EXPECT_LE(Entry("ping").cooldown, 0.0f);
    bank->PlaySound("ping");
    EXPECT_EQ(heard.ids.size(), 2u);
}

// ---- Check --------------------------------------------------------------------------

TEST_F(SoundTest, CheckFindsTheFirstExactIdAndRefusesWhatCannotPlay) {
    // The positions matter to the table below: the two clicks are 0 and 1, mute is 2 and Boom is
    // 3.
    Bank({MakeSound("click", 0, {"Test/a"}), MakeSound("click", 0, {"Test/b"}), MakeSound("mute", 0, {}),
          MakeSound("Boom", 0, {"Test/c"})});
    struct Case {
        const char* id;
        bool passes;
        int32_t index;
    };
    const Case cases[] = {
        {"click", true, 0}, {"Click", false, -1}, {"boom", false, -1},    {"Boom", true, 3},
        {"mute", false, 2}, {"", false, -1},      {"nothing", false, -1},
    };
    for (const Case& c : cases) {
        // Starting from 42 shows that Check writes the index even when it fails: -1 for an id it
        // does not find, but 2 for mute, which is found and refused for having no clips.
        int32_t index = 42;
        EXPECT_EQ(bank->Check(c.id, index), c.passes) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
    // Only the first of the duplicate ids is ever used.
    for (int i = 0; i < 20; i++) bank->PlaySound("click");
    EXPECT_EQ(PlayingClip(), "a");
}

TEST_F(SoundTest, UnknownIdsAndSoundsWithoutClipsChangeNothing) {
    // The mute sound outranks the hum, 9 to 4, so it is its missing clips and not its priority
    // that stop it.
    Bank({MakeSound("hum", 4, {"Test/long"}), MakeSound("mute", 9, {}, 1.0f)});
    bank->PlaySound("hum");
    Frames(2);
    float t = voice->Time();
    size_t logged = Engine::Log::Entries().size();
    for (const char* id : {"nothing", "HUM", "mute"}) {
        bank->PlaySound(id);
        bank->PlaySound(id, 2.0f);
        // The requests carry a pitch of 2 and a volume of 0.1, which would show on the voice if
        // they were applied before the sound was found playable.
        bank->PlaySound(id, 2.0f, 0.1f);
    }
    EXPECT_EQ(heard.ids, (std::vector<std::string>{"hum"}));
    EXPECT_EQ(bank->lastPriority, 4);
    EXPECT_EQ(Entry("mute").cooldown, 0.0f);
    EXPECT_EQ(voice->Time(), t);
    EXPECT_EQ(voice->Pitch(), 1.0f);
    EXPECT_EQ(voice->Volume(), 1.0f);
    EXPECT_EQ(Engine::Log::Entries().size(), logged) << "unknown ids are ignored silently";
}

TEST_F(SoundTest, AnEmptyClipSlotSpendsTheCoolDownButLeavesTheVoice) {
    Bank({MakeSound("hum", 2, {"Test/long"}), MakeSound("hole", 7, {""}, 1.0f)});
    bank->PlaySound("hum");
    // This sound outranks the hum, 7 to 2, and its clip list has an entry, so the request gets far
    // enough to spend the one-second cool-down. Started and lastPriority are updated only for a
    // sound that really starts.
    bank->PlaySound("hole");
    EXPECT_EQ(heard.ids, (std::vector<std::string>{"hum"}));
    EXPECT_EQ(PlayingClip(), "long");
    EXPECT_EQ(bank->lastPriority, 2);
    EXPECT_EQ(Entry("hole").cooldown, 1.0f);
}

TEST_F(SoundTest, OutOfRangeIndexesAndALostVoiceDoNothing) {
    Bank({MakeSound("hum", 2, {"Test/long"}, 1.0f)});
    // With one sound in the bank, -1 and 1 are the nearest indexes on either side of the valid 0.
    bank->Play(-1, 1, 1);
    bank->Play(1, 1, 1);
    EXPECT_TRUE(heard.ids.empty());
    EXPECT_FALSE(bank->IsPlaying());

    // A voice on another object that has gone since.
    Engine::Object* speaker = world.CreateObject("Speaker");
    bank->source = speaker->AddComponent<Engine::AudioSource>();
    // The source is held as a reference that notices the destruction, so the bank finds no voice
    // instead of using a dangling pointer.
    Engine::DestroyNow(speaker);
    bank->PlaySound("hum");
    bank->Play(0, 1, 1);
    EXPECT_TRUE(heard.ids.empty());
    EXPECT_FALSE(bank->IsPlaying());
    EXPECT_EQ(Entry("hum").cooldown, 0.0f) << "nothing was heard, so no cool-down is spent";
    EXPECT_EQ(bank->lastPriority, 0);
}

TEST_F(SoundTest, WithoutAVoiceInDataEachTakesTheOneOnItsOwnObject) {
    struct Case {
        const char* what;
        bool voiceAfter;  // a voice listed after the component on the same object
    };
    for (const Case& c : {Case{"none there: one is added", false}, Case{"the one there", true}}) {
        SCOPED_TRACE(c.what);
        Engine::Object* o = world.CreateDormant("Bank");
        auto* b = o->AddComponent<SoundContainer>();
        auto* e = o->AddComponent<SoundEmitter>();
        // The voice is added after the bank and the emitter, so they have to look for it on
        // activation. Looking when they are added would miss it and leave the object with two.
        Engine::AudioSource* listed = c.voiceAfter ? o->AddComponent<Engine::AudioSource>() : nullptr;
        b->sounds = {MakeSound("hum", 0, {"Test/long"})};
        world.Activate(o);
        // One voice serves both components: when none is listed, whichever wakes first adds it and
        // the other takes that one.
        ASSERT_EQ(o->GetComponents<Engine::AudioSource>().size(), 1u);
        Engine::AudioSource* own = o->GetComponent<Engine::AudioSource>();
        if (listed) {
            EXPECT_EQ(own, listed);
        }
        EXPECT_EQ(b->source.Get(), own);
        EXPECT_EQ(e->source.Get(), own);
        b->PlaySound("hum");
        EXPECT_TRUE(own->IsPlaying());
        Engine::DestroyNow(o);
    }
}

// ---- volume, pitch and the random pick ----------------------------------------------

TEST_F(SoundTest, VolumeAndPitchOfTheThreeRequests) {
    Sound spread = MakeSound("spread", 0, {"Test/long"});
    spread.volume = 0.4f;
    spread.pitch = 1.5f;
    spread.pitchRange = 0.25f;
    Sound plain = MakeSound("plain", 0, {"Test/long"});
    plain.volume = 0.7f;
    plain.pitch = 0.8f;
    Bank({spread, plain});

    bank->PlaySound("plain");
    EXPECT_EQ(voice->Pitch(), 0.8f) << "no spread: exactly the sound's pitch";
    EXPECT_EQ(voice->Volume(), 0.7f);

    bank->PlaySound("spread", 1.1f);
    EXPECT_EQ(voice->Pitch(), 1.1f) << "the given pitch replaces the sound's, with no spread";
    EXPECT_EQ(voice->Volume(), 0.4f);

    // Pitch and volume are both floats, so a call with them swapped would still compile; the
    // different values 0.9 and 0.2 pin down the order.
    bank->PlaySound("spread", 0.9f, 0.2f);
    EXPECT_EQ(voice->Pitch(), 0.9f) << "pitch comes before volume";
    EXPECT_EQ(voice->Volume(), 0.2f);

    std::set<float> pitches;
    for (int i = 0; i < 50; i++) {
        bank->PlaySound("spread");
        // A pitch of 1.5 with a spread of 0.25 either way gives 1.25 to 1.75.
        EXPECT_GE(voice->Pitch(), 1.25f);
        EXPECT_LE(voice->Pitch(), 1.75f);
        EXPECT_EQ(voice->Volume(), 0.4f);
        pitches.insert(voice->Pitch());
    }
    // The bound is far below the 50 draws, so a few equal values do not fail the test.
    EXPECT_GT(pitches.size(), 10u) << "a fresh spread on every request";
}

TEST_F(SoundTest, TheSeededDrawsPickThePitchThenTheClip) {
    Sound s = MakeSound("v", 0, {"Test/a", "Test/b", "Test/c"});
    s.pitch = 1.0f;
    s.pitchRange = 0.5f;
    Bank({s});
    const char* names[] = {"a", "b", "c"};
    std::map<std::string, int> counts;
    for (uint64_t seed = 1; seed <= 60; seed++) {
        // What the shared source gives under this seed: first the pitch spread, then the clip index.
        Engine::Random::Seed(seed);
        float pitch = 1.0f + Engine::Random::Range(-0.5f, 0.5f);
        // The integer range leaves out its upper end, so this gives 0, 1 or 2, the indexes of the
        // three names.
        int clip = Engine::Random::Range(0, 3);
        // Seeding again replays the same two draws inside the bank. An extra draw or the opposite
        // order there would give another pitch or clip, so the sequence is part of what this test
        // holds fixed.
        Engine::Random::Seed(seed);
        bank->PlaySound("v");
        EXPECT_FLOAT_EQ(voice->Pitch(), pitch) << "seed " << seed;
        EXPECT_EQ(PlayingClip(), names[clip]) << "seed " << seed;
        counts[PlayingClip()]++;
    }
    EXPECT_EQ(counts.size(), 3u) << "every variant gets its turn";
}

TEST_F(SoundTest, PitchPropertyDrawsAroundTheBasePitch) {
    Sound s = MakeSound("v", 0, {"Test/a"});
    s.pitch = -1.0f;
    s.pitchRange = 1.0f;
    // Both start outside the possible range of -2 to 0, so the first draw replaces them.
    float low = 9, high = -9;
    for (int i = 0; i < 400; i++) {
        float p = s.Pitch();
        low = std::min(low, p);
        high = std::max(high, p);
    }
    EXPECT_GE(low, -2.0f);
    EXPECT_LE(high, 0.0f);
    // The spread is 2 wide, so each of these limits marks off its outer tenth. Over 400 even
    // draws, missing one of them is practically impossible.
    EXPECT_LT(low, -1.8f);
    EXPECT_GT(high, -0.2f);
    s.pitchRange = 0;
    EXPECT_EQ(s.Pitch(), -1.0f);
}

// ---- scene data ---------------------------------------------------------------------

TEST_F(SoundTest, SceneDataFillsTheBankAndCanRequestSounds) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [
        {"id": "bank", "components": [
            {"type": "AudioSource"},
            {"type": "SoundContainer", "source": "@bank/AudioSource", "sounds": [
                {"id": "click", "priority": 3, "volume": 0.5, "pitch": 1.2, "pitchRange": 0,
                 "delay": 0.1, "clips": ["Test/a", "Test/b"]}]}]}]})",
                                         "bank.json", doc, error))
        << error;
    // Build returns the objects without putting them in play, so each root is activated before the
    // bank is used.
    Engine::BuildResult built = Engine::SceneData::Build(doc, "bank.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    auto* b = world.FindComponent<SoundContainer>();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Sounds().size(), 1u);
    const Sound& s = b->Sounds()[0];
    EXPECT_EQ(s.ID(), "click");
    EXPECT_EQ(s.Priority(), 3);
    EXPECT_EQ(s.Volume(), 0.5f);
    EXPECT_EQ(s.delay, 0.1f);
    EXPECT_EQ(s.Clips(), (std::vector<std::string>{"Test/a", "Test/b"}));

    // Calls the method by name through the type information, so PlaySound and StopSound must stay
    // registered there under these names.
    ASSERT_TRUE(b->Type()->Call(*b, "PlaySound", "click"));
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_EQ(b->source->Pitch(), 1.2f);
    EXPECT_EQ(b->lastPriority, 3);
    ASSERT_TRUE(b->Type()->Call(*b, "StopSound"));
    EXPECT_FALSE(b->IsPlaying());

    // The cool-down is run-time state, not data.
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [{"id": "bank", "components": [
        {"type": "SoundContainer", "sounds": [{"id": "x", "cooldown": 1}]}]}]})",
                                         "bad.json", doc, error));
    // The text parses, so it is Build that refuses the field, and its error has to name it.
    Engine::BuildResult bad = Engine::SceneData::Build(doc, "bad.json");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("cooldown"), std::string::npos) << bad.error;
}

// ---- SoundEmitter -------------------------------------------------------------------

class SoundEmitterTest : public SoundTest {
protected:
    SoundEmitter* Emitter(Vec2 range, std::vector<std::string> clips, bool onAwake = false) {
        Engine::Object* o = world.CreateDormant("Emitter");
        auto* e = o->AddComponent<SoundEmitter>();
        e->pitchRange = range;
        e->clips = std::move(clips);
        // The settings must be in place before activation, because that is when playOnAwake takes
        // effect.
        e->playOnAwake = onAwake;
        world.Activate(o);
        // Read only after activation, since the emitter finds or adds its voice at that point.
        emitterVoice = e->source.Get();
        return e;
    }
    // The voice of the latest emitter built; another call of Emitter replaces it.
    Engine::AudioSource* emitterVoice = nullptr;
};

TEST_F(SoundEmitterTest, EveryPlayRestartsItsOwnVoiceWithinThePitchRange) {
    // Equal ends of the range leave no spread, so the pitch is exactly 1 on every play.
    SoundEmitter* e = Emitter({1, 1}, {"Test/a", "Test/b"});
    ASSERT_NE(emitterVoice, nullptr) << "the emitter takes a voice on its own object";
    EXPECT_EQ(&emitterVoice->GetObject(), &e->GetObject());
    EXPECT_FALSE(emitterVoice->IsPlaying()) << "not on creation unless asked";
    for (int i = 0; i < 10; i++) {
        e->Play();
        EXPECT_EQ(emitterVoice->Pitch(), 1.0f);
    }
    Frames(5);
    ASSERT_GT(emitterVoice->Time(), 0.0f);
    e->Play();
    EXPECT_EQ(emitterVoice->Time(), 0.0f) << "no priority, no cool-down: it starts over";
    EXPECT_TRUE(emitterVoice->IsPlaying());

    e->pitchRange = {0.5f, 1.5f};
    std::set<std::string> clips;
    for (int i = 0; i < 40; i++) {
        e->Play();
        EXPECT_GE(emitterVoice->Pitch(), 0.5f);
        EXPECT_LE(emitterVoice->Pitch(), 1.5f);
        clips.insert(emitterVoice->Clip()->Name());
    }
    // With 40 even draws from two clips, the chance that one never comes up is about 2 in 2^40.
    EXPECT_EQ(clips, (std::set<std::string>{"a", "b"}));
}

TEST_F(SoundEmitterTest, PlayOnAwakeAndAnEmptyList) {
    Emitter({1, 1}, {"Test/c"}, true);
    EXPECT_TRUE(emitterVoice->IsPlaying());
    EXPECT_EQ(emitterVoice->Clip()->Name(), "c");

    // The range of 2 to 2 would show as a pitch of 2 on the voice, so the 1 checked below proves
    // that neither the start on awake nor the call to Play set it.
    SoundEmitter* empty = Emitter({2, 2}, {}, true);
    empty->Play();
    EXPECT_FALSE(emitterVoice->IsPlaying());
    EXPECT_EQ(emitterVoice->Pitch(), 1.0f) << "nothing to play: the voice is left alone";
}

// ---- the shipped interface sounds ---------------------------------------------------

TEST_F(SoundTest, TheShippedInterfaceSoundsLoadAndDiffer) {
    // Keeps every loaded clip for the comparison in pairs after the loop.
    std::vector<std::shared_ptr<const Engine::AudioClip>> clips;
    for (const char* name : {"won", "pickUp", "drop", "click", "limit", "zoomOut"}) {
        std::string error;
        auto clip = Engine::AudioClips::Load(std::string("Sounds/") + name, error);
        ASSERT_NE(clip, nullptr) << name << ": " << error;
        EXPECT_EQ(clip->Name(), name);
        // One channel also means one sample per frame, which the comparison at the end relies on.
        EXPECT_EQ(clip->Channels(), 1) << name;
        EXPECT_EQ(clip->SampleRate(), 22050) << name;
        EXPECT_EQ(clip->Format(), Engine::AudioClip::SampleFormat::Int16) << name;
        EXPECT_GT(clip->Length(), 0.02f) << name;
        EXPECT_LT(clip->Length(), 1.5f) << name << ": interface sounds are short";
        float peak = 0;
        for (size_t f = 0; f < clip->Frames(); f++) peak = std::max(peak, std::abs(clip->Sample(f, 0)));
        EXPECT_GT(peak, 0.5f) << name << " is audible";
        // A waveform cut off well away from zero is heard as a click, so the last sample has to be
        // close to silence.
        EXPECT_LT(std::abs(clip->Sample(clip->Frames() - 1, 0)), 0.05f) << name << " ends without a click";
        clips.push_back(clip);
    }
    // Compares each pair once. The frame counts are checked first, because std::equal is given no
    // end for the second clip and would read past it if that clip were shorter.
    for (size_t i = 0; i < clips.size(); i++)
        for (size_t j = i + 1; j < clips.size(); j++)
            EXPECT_FALSE(clips[i]->Frames() == clips[j]->Frames() &&
                         std::equal(clips[i]->Int16Samples().begin(), clips[i]->Int16Samples().end(),
                                    clips[j]->Int16Samples().begin()))
                << clips[i]->Name() << " and " << clips[j]->Name() << " are the same sound";
}

}  // namespace
}  // namespace Zorvane::GameKit
