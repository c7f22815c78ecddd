/*
 * Exercises the decibel mixer from the inside out: gain arithmetic first, then parsing and loading
 * of mixer assets, then the gain that playing voices end up with. The arithmetic tests parse a
 * mixer from text, while the loading tests go through AudioMixer::Load, whose cache is shared by
 * the whole process and therefore has to be cleared around them. The mix tests install or look up
 * a mixer through Audio, start a source and read the result back from the Audio::Voices snapshot.
 * A parameter changed on a mixer that Load has handed out is seen by later users of it until the
 * cache is cleared.
 */
#include "engine/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/audio/Audio.h"
#include "engine/audio/VirtualAudioBackend.h"
#include "engine/core/Log.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTesting;
using Engine::Audio;
using Engine::AudioMixer;
using Engine::AudioSource;
using Engine::Log;

// Master (exposed "volume") -> Sounds (-6 dB) -> Ui (-20 dB); Music (exposed "music") under Master.
const char* NestedMixer = R"({
  "name": "Test",
  "groups": [
    {"name": "Master"},
    {"name": "Sounds", "parent": "Master", "volume": -6},
    {"name": "Ui", "parent": "Sounds", "volume": -20},
    {"name": "Music", "parent": "Master", "volume": -3}
  ],
  "exposed": [
    {"name": "volume", "group": "Master", "default": 0},
    {"name": "music", "group": "Music"}
  ]
})";

// The expectation only records a failure and still returns the null pointer, so a test that
// dereferences the result has to follow up with ASSERT_TRUE.
std::shared_ptr<AudioMixer> Parse(const std::string& text) {
    std::string error;
    auto mixer = AudioMixer::FromJson(text, "test.json", error);
    EXPECT_TRUE(mixer) << error;
    return mixer;
}

// Adding decibels multiplies gains, so a chain of -6 and -20 dB can be written as Db(-26), about
// 0.0501. There is no floor or ceiling here, unlike in DbToGain: Db(-80) is 0.0001, not silence,
// and expected values for a silent group are written as 0 instead.
float Db(float dB) {
    return std::pow(10.0f, dB / 20.0f);
}

// ---- decibels ----------------------------------------------------------------------

TEST(AudioMixerGain, DecibelsBecomeGain) {
    struct Case {
        float dB;
        float gain;
    };
    // The pairs around the limits matter most: 20 and 35 dB both give 10, and -79.9 dB is still a
    // small gain while -80 dB is exactly none. NaN must come out as silence, as it would otherwise
    // spread through every product it enters.
    const Case cases[] = {{0.0f, 1.0f},         {-6.0f, 0.501187f},
                          {-20.0f, 0.1f},       {6.0f, 1.995262f},
                          {20.0f, 10.0f},       {35.0f, 10.0f},
                          {-79.9f, 1.0116e-4f}, {-80.0f, 0.0f},
                          {-200.0f, 0.0f},      {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    // The tolerance is relative, so the tiny gain at -79.9 dB is checked as strictly as the large
    // ones. The added 1e-9 is all that remains when the expected gain is 0.
    for (const auto& c : cases)
        EXPECT_NEAR(AudioMixer::DbToGain(c.dB), c.gain, c.gain * 1e-4f + 1e-9f) << c.dB;
}

// Walks one nested mixer through a series of parameter changes; each expectation builds on the
// settings made above it, so the order of the steps matters.
TEST(AudioMixerGain, AGroupIsHeardThroughEveryParent) {
    auto mixer = Parse(NestedMixer);
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->Name(), "Test");
    // Groups are listed in the order of the asset, not by name or by tree level.
    EXPECT_EQ(mixer->Groups(), (std::vector<std::string>{"Master", "Sounds", "Ui", "Music"}));
    EXPECT_FLOAT_EQ(*mixer->GroupGain("Master"), 1.0f);
    // Master 0, Sounds -6 and Ui -20 add up to -26 dB.
    EXPECT_FLOAT_EQ(*mixer->GroupGain("Ui"), Db(-26.0f));
    // An exposed parameter without its own default starts at the group's volume.
    float music = 0;
    ASSERT_TRUE(mixer->GetFloat("music", music));
    EXPECT_FLOAT_EQ(music, -3.0f);
    EXPECT_FLOAT_EQ(*mixer->GroupGain("Music"), Db(-3.0f));

    ASSERT_TRUE(mixer->SetFloat("volume", -6.0f));
    // Master now adds its own -6 dB to each branch: -6 - 6 - 20 = -32 for Ui, and -6 - 3 = -9 for
    // Music.
    EXPECT_FLOAT_EQ(*mixer->GroupGain("Ui"), Db(-32.0f));
    EXPECT_FLOAT_EQ(*mixer->GroupGain("Music"), Db(-9.0f));
    // The parameter replaces the group's fader rather than adding to it.
    ASSERT_TRUE(mixer->SetFloat("music", 0.0f));
    // Only Master's -6 dB is left. Had the parameter been added to the group's own -3 dB, this
    // would still be -9.
    EXPECT_FLOAT_EQ(*mixer->GroupGain("Music"), Db(-6.0f));
    ASSERT_TRUE(mixer->SetFloat("volume", -80.0f));
    // Compared exactly, because -80 dB on a parent is true silence for everything below it, not
    // merely a very small gain.
    EXPECT_EQ(*mixer->GroupGain("Ui"), 0.0f);
    // An unknown group gives no value at all, which lets a caller tell it apart from a group that
    // is silent.
    EXPECT_FALSE(mixer->GroupGain("Nope"));
}

TEST(AudioMixerGain, ParametersAreCheckedAndClamped) {
    auto mixer = Parse(NestedMixer);
    ASSERT_TRUE(mixer);
    // The log is shared between tests; clearing it means the message looked for below can only
    // come from this one. Printing is off just while the warning is provoked.
    Log::Clear();
    Log::SetPrinting(false);
    // An unlikely value, so that a failed GetFloat that wrote to its output would show.
    float v = 123.0f;
    EXPECT_FALSE(mixer->SetFloat("Volume", -3.0f));  // names are exact
    EXPECT_FALSE(mixer->GetFloat("Volume", v));
    EXPECT_FLOAT_EQ(v, 123.0f);

    // Differs from the default of 0, so the read after the refused NaN shows that the old value
    // was kept rather than reset.
    ASSERT_TRUE(mixer->SetFloat("volume", -3.0f));
    EXPECT_FALSE(mixer->SetFloat("volume", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(Log::Contains("SetFloat('volume') with a value that is not a number"));
    Log::SetPrinting(true);
    ASSERT_TRUE(mixer->GetFloat("volume", v));
    EXPECT_FLOAT_EQ(v, -3.0f);

    // Out-of-range numbers are clamped to -80..20 instead of being refused like NaN, and GetFloat
    // returns the clamped value, not the one passed in.
    mixer->SetFloat("volume", -200.0f);
    mixer->GetFloat("volume", v);
    EXPECT_FLOAT_EQ(v, -80.0f);
    mixer->SetFloat("volume", 50.0f);
    mixer->GetFloat("volume", v);
    EXPECT_FLOAT_EQ(v, 20.0f);
    // Clearing goes back to the "default" of the exposed entry, here 0, from the 20 left by the
    // clamp.
    ASSERT_TRUE(mixer->ClearFloat("volume"));
    mixer->GetFloat("volume", v);
    EXPECT_FLOAT_EQ(v, 0.0f);
    EXPECT_EQ(mixer->Parameters(), (std::vector<std::string>{"volume", "music"}));
}

// ---- the asset ---------------------------------------------------------------------

TEST(AudioMixerAsset, BrokenMixersAreRefusedSayingWhere) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    // Each text breaks one rule and is paired with a piece of the message that must name the
    // place. The rules on groups hang together: the first one is the root and has no parent, and
    // each later one names a parent listed before it, so a chain of parents can never form a loop.
    // A group can be driven by one parameter at most.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected an object"},
        {R"({"groups": [{"name": "M"}], "sends": []})", "unknown key \"sends\""},
        {R"({"name": 3, "groups": [{"name": "M"}]})", "\"name\" must be a non-empty text"},
        {R"({})", "\"groups\" must be a non-empty list"},
        {R"({"groups": []})", "\"groups\" must be a non-empty list"},
        {R"({"groups": [5]})", "group 0: expected an object"},
        {R"({"groups": [{"volume": 0}]})", "group 0: \"name\" must be a non-empty text"},
        {R"({"groups": [{"name": "M", "gain": 1}]})", "group 0 ('M'): unknown key \"gain\""},
        {R"({"groups": [{"name": "M", "parent": "M"}]})", "group 0 ('M'): the first group is the root"},
        {R"({"groups": [{"name": "M"}, {"name": "A"}]})", "group 1 ('A'): \"parent\" must name"},
        {R"({"groups": [{"name": "M"}, {"name": "A", "parent": "B"}, {"name": "B", "parent": "M"}]})",
         "group 1 ('A'): parent 'B' is not a group listed before it"},
        {R"({"groups": [{"name": "M"}, {"name": "M", "parent": "M"}]})",
         "group 1 ('M'): the name is used twice"},
        {R"({"groups": [{"name": "M", "volume": "loud"}]})", "\"volume\" must be a number of decibels"},
        {R"({"groups": [{"name": "M"}], "exposed": {}})", "\"exposed\" must be a list"},
        {R"({"groups": [{"name": "M"}], "exposed": [{"name": "v", "group": "X"}]})",
         "exposed parameter 0 ('v'): no group 'X'"},
        {R"({"groups": [{"name": "M"}], "exposed": [{"name": "v"}]})", "\"group\" must name a group"},
        {R"({"groups": [{"name": "M"}], "exposed": [{"group": "M"}]})", "\"name\" must be a non-empty text"},
        {R"({"groups": [{"name": "M"}], "exposed": [{"name": "v", "group": "M", "default": "x"}]})",
         "\"default\" must be a number"},
        {R"({"groups": [{"name": "M"}, {"name": "A", "parent": "M"}],
             "exposed": [{"name": "v", "group": "M"}, {"name": "v", "group": "A"}]})",
         "exposed parameter 1 ('v'): the name is used twice"},
        {R"({"groups": [{"name": "M"}], "exposed": [{"name": "v", "group": "M"}, {"name": "w", "group": "M"}]})",
         "group 'M' is already driven by 'v'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AudioMixer::FromJson(c.text, "assets/Mixer.json", error)) << c.text;
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the message begins with the asset's path.
        EXPECT_EQ(error.rfind("assets/Mixer.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST(AudioMixerAsset, TheShippedMixerHasTheGroupsAndTheVolumeParameter) {
    // Makes Load read the asset afresh rather than return a mixer whose volume another test has
    // changed.
    AudioMixer::ClearCache();
    std::string error;
    auto mixer = AudioMixer::Load("Mixer", error);
    ASSERT_TRUE(mixer) << error;
    EXPECT_EQ(mixer->Name(), "Mixer");
    for (const char* group : {"Master", "Music", "Sounds"}) EXPECT_TRUE(mixer->HasGroup(group)) << group;
    float volume = 99;
    ASSERT_TRUE(mixer->GetFloat("volume", volume));
    EXPECT_FLOAT_EQ(volume, 0.0f);
    // "volume" sits on Master, so it reaches both branches.
    mixer->SetFloat("volume", -6.0f);
    // Equals the gain of -6 dB alone, so this also requires Music and Sounds to have faders at 0
    // dB in the asset.
    EXPECT_NEAR(*mixer->GroupGain("Music"), 0.501187f, 1e-5f);
    EXPECT_NEAR(*mixer->GroupGain("Sounds"), 0.501187f, 1e-5f);
    // Loaded once: every caller shares the same mixer and its settings.
    EXPECT_EQ(AudioMixer::Load("Mixer"), mixer);
    // The cached mixer still has its volume at -6 dB; dropping it keeps that from reaching the
    // next test that loads "Mixer".
    AudioMixer::ClearCache();
}

class MixerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Engine::Assets::Root();
        root = fs::temp_directory_path() / ("verdalith-mixer-" + std::to_string(::getpid()));
        fs::create_directories(root);
        Engine::Assets::SetRoot(root.string());
        // Cleared after the root has moved; a mixer cached from the previous root would otherwise
        // be found under the same name.
        AudioMixer::ClearCache();
        Log::Clear();
        Log::SetPrinting(false);
    }
    void TearDown() override {
        // Mixers read from the temporary directory must not outlive it in the cache.
        AudioMixer::ClearCache();
        Engine::Assets::SetRoot(saved);
        fs::remove_all(root);
        Log::SetPrinting(true);
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next Load.
    void Write(const std::string& text) { std::ofstream(root / "Mixer.json") << text; }
    std::string saved;
    fs::path root;
};

TEST_F(MixerFiles, AMissingMixerIsNoneWithoutAMessage) {
    // Without an error argument a missing asset leaves no trace in the log; the overload with one
    // still says what was not found.
    EXPECT_FALSE(AudioMixer::Load("Mixer"));
    EXPECT_TRUE(Log::Entries().empty());
    std::string error;
    EXPECT_FALSE(AudioMixer::Load("Mixer", error));
    EXPECT_NE(error.find("no mixer asset 'Mixer'"), std::string::npos);
    // Not remembered as missing: once the asset is there, it loads.
    Write(R"({"groups": [{"name": "Master"}]})");
    EXPECT_TRUE(AudioMixer::Load("Mixer"));
}

TEST_F(MixerFiles, ABrokenMixerIsNamedOnce) {
    // Music has no parent, which breaks the rule for every group after the first.
    Write(R"({"groups": [{"name": "Master"}, {"name": "Music"}]})");
    EXPECT_FALSE(AudioMixer::Load("Mixer"));
    // The second attempt fails as well but must not log again, hence the count of exactly 1 below.
    EXPECT_FALSE(AudioMixer::Load("Mixer"));
    EXPECT_EQ(Log::CountContaining((root / "Mixer.json").string() + ": group 1 ('Music')"), 1);
}

// ---- the mix -----------------------------------------------------------------------

using Mix = AudioWorldTest;

TEST_F(Mix, AVoiceIsHeardAtVolumeTimesGroupChainTimesListener) {
    Audio::SetMixer(Parse(NestedMixer));
    struct Case {
        float masterDb;
        float listener;
        float volume;
        float expected;  // for a voice routed to Sounds (-6 dB of its own)
    };
    // Two rows worth following: Master at +6 dB cancels the -6 dB of Sounds and gives 1, and -6 dB
    // with listener 0.8 and volume 0.5 gives Db(-12) * 0.4, about 0.1. The last three columns of
    // silence each come from a different factor being zero.
    const Case cases[] = {{0.0f, 1.0f, 1.0f, Db(-6.0f)}, {-80.0f, 1.0f, 1.0f, 0.0f},
                          {6.0f, 1.0f, 1.0f, 1.0f},      {-6.0f, 0.8f, 0.5f, Db(-12.0f) * 0.4f},
                          {0.0f, 0.0f, 1.0f, 0.0f},      {-3.0f, 1.0f, 0.0f, 0.0f}};
    // No frames run in this test, so this one voice stays at its start and serves all the cases.
    AudioSource* s = Source("bank", Tone("click", 4.0f));
    s->SetMixerGroup("Sounds");
    s->Play();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.masterDb) + " dB, listener " + std::to_string(c.listener) +
                     ", volume " + std::to_string(c.volume));
        Audio::Mixer()->SetFloat("volume", c.masterDb);
        Audio::SetListenerVolume(c.listener);
        s->SetVolume(c.volume);
        // No frame needed: the snapshot is what the backend now has.
        auto voices = Audio::Voices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_NEAR(voices[0].gain, c.expected, 1e-6f);
        EXPECT_FLOAT_EQ(voices[0].volume, c.volume);
        // The group gain is reported apart from the total: it holds the Master and Sounds faders
        // but neither the source's volume nor the listener's.
        EXPECT_NEAR(voices[0].groupGain, AudioMixer::DbToGain(c.masterDb) * Db(-6.0f), 1e-6f);
        auto* backend = dynamic_cast<Engine::VirtualAudioBackend*>(&Audio::Backend());
        ASSERT_TRUE(backend);
        EXPECT_FLOAT_EQ(backend->ListenerGain(), c.listener);
    }
}

TEST_F(Mix, UnroutedVoicesIgnoreTheMixer) {
    Audio::SetMixer(Parse(NestedMixer));
    AudioSource* routed = Source("routed", Tone("a", 4.0f));
    AudioSource* plain = Source("plain", Tone("b", 4.0f));
    routed->SetMixerGroup("Ui");
    routed->Play();
    plain->Play();
    Audio::Mixer()->SetFloat("volume", -80.0f);
    Audio::SetListenerVolume(0.5f);
    auto voices = Audio::Voices();
    EXPECT_FLOAT_EQ(VoiceOf(voices, "routed")->gain, 0.0f);
    // The plain voice keeps its full volume despite Master being silent, but the listener's 0.5
    // still applies to it.
    EXPECT_FLOAT_EQ(VoiceOf(voices, "plain")->gain, 0.5f);
    // Moving a voice to another group takes effect at once.
    routed->SetMixerGroup("");
    // Off the Ui chain, the voice is left with volume 1 times listener 0.5.
    EXPECT_FLOAT_EQ(VoiceOf(Audio::Voices(), "routed")->gain, 0.5f);
}

TEST_F(Mix, TheRoutingMixerIsTheShippedAssetUnlessAnotherIsChosen) {
    auto shipped = Audio::Mixer();
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped, AudioMixer::Load(Audio::MixerPath));
    AudioSource* s = Source("music", Tone("track", 4.0f));
    s->SetMixerGroup("Music");
    s->Play();
    // What game code sets on the mixer it loads is what the voices hear.
    AudioMixer::Load("Mixer")->SetFloat("volume", -3.0f);
    // Changing the mixer obtained from Load works only because Audio routes through the same
    // cached object. The Music fader is at 0 dB, which leaves just Master's -3.
    EXPECT_NEAR(Audio::Voices()[0].gain, Db(-3.0f), 1e-6f);

    // A null mixer means no mixer at all, not a return to the default asset. The routed voice then
    // plays at full gain and the lost group is logged.
    Audio::SetMixer(nullptr);
    EXPECT_FALSE(Audio::Mixer());
    EXPECT_FLOAT_EQ(Audio::Voices()[0].gain, 1.0f);
    EXPECT_TRUE(Log::Contains("there is no mixer for the group 'Music'"));
}

TEST_F(Mix, AGroupTheMixerLacksIsReportedOnceAndHeardUnrouted) {
    AudioSource* s = Source("typo", Tone("t", 4.0f));
    s->SetMixerGroup("Sound");
    s->SetVolume(0.5f);
    s->Play();
    // Ten frames give the unknown group many chances to be reported again; the count below allows
    // one message.
    Frames(10);
    EXPECT_FLOAT_EQ(Audio::Voices()[0].gain, 0.5f);
    EXPECT_EQ(Log::CountContaining("the mixer 'Mixer' has no group 'Sound'"), 1);
}

TEST_F(Mix, ListenerVolumeStaysBetweenSilenceAndFull) {
    Audio::SetListenerVolume(1.5f);
    EXPECT_FLOAT_EQ(Audio::ListenerVolume(), 1.0f);
    Audio::SetListenerVolume(-0.5f);
    EXPECT_FLOAT_EQ(Audio::ListenerVolume(), 0.0f);
    Audio::SetListenerVolume(0.8f);
    // NaN is ignored and 0.8 stays, whereas the out-of-range values above are clamped to 0..1.
    Audio::SetListenerVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(Audio::ListenerVolume(), 0.8f);
    AudioSource* s = Source("s", Tone("t", 4.0f));
    s->Play();
    EXPECT_FLOAT_EQ(Audio::Voices()[0].gain, 0.8f);
    // Listener volume is global state, and Reset brings it back to full.
    Audio::Reset();
    EXPECT_FLOAT_EQ(Audio::ListenerVolume(), 1.0f);
}

}  // namespace
