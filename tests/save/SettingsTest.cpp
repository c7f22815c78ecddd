#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioMixer.h"
#include "engine/platform/Files.h"
#include "src/save/SaveLoad.h"
#include "src/save/Settings.h"
#include "tests/support/Probe.h"

using namespace Zorvane::GameKit;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Audio::Reset();
        SaveLoad::Reset();
        SaveLoad::Init();
        Settings::Reset();
    }
    void TearDown() override {
        Settings::Reset();
        SaveLoad::Reset();
        Engine::Audio::Reset();
        WorldTest::TearDown();
    }
    std::shared_ptr<Engine::AudioMixer> UseMixer() {
        std::string error;
        auto mixer = Engine::AudioMixer::FromJson(
            R"({"name": "Mixer", "groups": [{"name": "Master"}], "exposed": [{"name": "volume", "group": "Master", "default": 0}]})",
            "test mixer", error);
        EXPECT_TRUE(mixer) << error;
        Engine::Audio::SetMixer(mixer);
        return mixer;
    }
    float MixerDb(const std::shared_ptr<Engine::AudioMixer>& m) {
        float v = 99;
        m->GetFloat("volume", v);
        return v;
    }
    SettingsData Saved() {
        auto bytes = Engine::Files::ReadAll(SaveLoad::SettingsPath());
        EXPECT_TRUE(bytes.has_value());
        return SaveLoad::Decode<SettingsData>(*bytes).record;
    }
};

TEST_F(SettingsTest, FreshInstallReadsDefaultsAndTheMixerFollowsTwoFrameEndsLater) {
    auto mixer = UseMixer();
    EXPECT_TRUE(Settings::Sounds());
    EXPECT_TRUE(Settings::Vibration());
    EXPECT_EQ(Settings::LangCode(), "en");
    EXPECT_FLOAT_EQ(MixerDb(mixer), 0);
    Frames(1);
    EXPECT_FLOAT_EQ(MixerDb(mixer), 0) << "one frame end is not enough";
    Frames(1);
    EXPECT_FLOAT_EQ(MixerDb(mixer), Settings::MixerVolume);
}

TEST_F(SettingsTest, SoundsOffSavesAtOnceAndSilencesTheMixerWithTheValueCurrentThen) {
    auto mixer = UseMixer();
    Settings::Sounds();
    Frames(3);
    Settings::SetSounds(false);
    EXPECT_FALSE(Saved().Sounds) << "the file is rewritten at once";
    Frames(1);
    EXPECT_FLOAT_EQ(MixerDb(mixer), Settings::MixerVolume);
    Frames(1);
    EXPECT_FLOAT_EQ(MixerDb(mixer), -80);
    // Two sequences under way: each applies the value current at its own end.
    Settings::SetSounds(true);
    Frames(1);
    Settings::SetSounds(false);
    Frames(1);
    EXPECT_FLOAT_EQ(MixerDb(mixer), -80);
}

TEST_F(SettingsTest, WithoutAMixerTheListenerVolumeChangesAtOnce) {
    Engine::Audio::SetMixer(nullptr);
    Settings::SetSounds(false);
    EXPECT_FLOAT_EQ(Engine::Audio::ListenerVolume(), 0);
    Settings::SetSounds(true);
    EXPECT_FLOAT_EQ(Engine::Audio::ListenerVolume(), Settings::GameVolume);
}

TEST_F(SettingsTest, EveryWriteSavesAndAWriteBeforeAnyReadKeepsTheOtherPreferences) {
    SaveLoad::SaveSettings(SettingsData(false, true, std::string("de")));
    SaveLoad::Reset();
    SaveLoad::Init();
    Settings::Reset();
    Engine::Audio::SetMixer(nullptr);

    Settings::SetVibration(false);  // before any read
    SettingsData saved = Saved();
    EXPECT_FALSE(saved.Sounds);
    EXPECT_EQ(saved.LangCode, std::optional<std::string>("de")) << "the saved language is not wiped";
    EXPECT_FALSE(Settings::Vibration()) << "the value written is the value read";

    auto stamp = fs::last_write_time(SaveLoad::SettingsPath());
    fs::last_write_time(SaveLoad::SettingsPath(), stamp - std::chrono::seconds(10));
    Settings::SetVibration(false);
    EXPECT_NE(fs::last_write_time(SaveLoad::SettingsPath()), stamp - std::chrono::seconds(10))
        << "writing the same value still saves";
}

TEST_F(SettingsTest, HintsSeenAreRememberedOnceByWholeIdAndSurviveARestart) {
    Settings::SetLangCode("fr");
    EXPECT_FALSE(Settings::HintSeen("hint_boxes"));
    Settings::SetHintSeen("hint_boxes");
    Settings::SetHintSeen("hint_sprinkler");
    Settings::SetHintSeen("hint_boxes");
    Settings::SetHintSeen("");
    Settings::SetHintSeen("a,b");
    EXPECT_EQ(Saved().SeenHints, "hint_boxes,hint_sprinkler") << "each once; no empty or splitting ids";
    for (const char* id : {"hint_box", "hint", "boxes", "hint_boxes,hint_sprinkler", "", "a"}) {
        EXPECT_FALSE(Settings::HintSeen(id)) << id;
    }

    // A restart: the file is read afresh, the other preferences beside the hints intact.
    Settings::Reset();
    SaveLoad::Reset();
    SaveLoad::Init();
    EXPECT_TRUE(Settings::HintSeen("hint_boxes"));
    EXPECT_TRUE(Settings::HintSeen("hint_sprinkler"));
    EXPECT_EQ(Settings::LangCode(), "fr");
    Settings::SetSounds(false);
    EXPECT_EQ(Saved().SeenHints, "hint_boxes,hint_sprinkler") << "another preference's save keeps them";

    // A fresh install (the file gone) sees them again.
    Settings::Reset();
    SaveLoad::Reset();
    fs::remove(SaveLoad::SettingsPath());
    SaveLoad::Init();
    EXPECT_FALSE(Settings::HintSeen("hint_boxes"));
}

TEST_F(SettingsTest, TheHeldRecordIsReadOnce) {
    Engine::Audio::SetMixer(nullptr);
    EXPECT_TRUE(Settings::Sounds());
    SaveLoad::SaveSettings(SettingsData(false, false, std::string("fr")));
    SaveLoad::Reset();
    SaveLoad::Init();
    EXPECT_TRUE(Settings::Sounds());
    EXPECT_EQ(Settings::LangCode(), "en");
}

}  // namespace
