// The shipped loader and levels with their effects and music: a purchase throws its effect, the
// autopilot's play never has more than 40 ordinary effects alive, and one music track plays on
// from the loader into the first level and on into the second without a restart.
#include "tests/play/PlaySupport.h"

#include "engine/audio/AudioClip.h"
#include "engine/platform/Assets.h"
#include "engine/scene/World.h"
#include "src/farm/Buildings.h"
#include "src/feedback/Effects.h"
#include "src/feedback/MusicManager.h"
#include "src/state/GameController.h"
#include "src/tools/Autopilot.h"

namespace {

using Zorvane::GameKit::EffectSpawner;
using Zorvane::GameKit::MusicManager;

class LivingWorld : public PlaySupport::PlayTest {
protected:
    // Watches the music voice frame by frame: its position only ever falls back where a track
    // ended by the 0.1 s rule, and the manager stays the same one.
    struct MusicWatch {
        MusicManager* manager = nullptr;
        float lastTime = 0;
        float lastLength = 0;
        int changes = 0;
        int restarts = 0;
        void Step() {
            MusicManager* m = MusicManager::Instance();
            if (!m || !m->playing) return;
            if (!manager) manager = m;
            if (m != manager) restarts++;
            Engine::AudioSource* s = m->source.Get();
            float t = s->Time();
            if (t < lastTime) {
                if (lastTime < lastLength - MusicManager::EndMargin - 0.05f) restarts++;
                changes++;
            }
            lastTime = t;
            auto clip = s->Clip();
            lastLength = clip ? clip->Length() : 0;
        }
    };
    template <typename F>
    bool Watch(F done, float seconds, MusicWatch& music) {
        for (int i = 0; i < static_cast<int>(seconds * 60); i++) {
            if (done()) return true;
            Frames(1);
            music.Step();
            maxEffects = std::max(maxEffects, EffectSpawner::EffectsCounts());
        }
        return done();
    }
    int maxEffects = 0;
};

TEST_F(LivingWorld, EffectsStayCappedAndTheMusicPlaysOnAcrossLevels) {
    const std::string scenes = Engine::Assets::Root() + "/scenes/";
    // The egg farm's level: a sprinkler to buy, fields to mow, boxes to carry, a home to win.
    Start({scenes + "Loader.json", scenes + "Level3.json", scenes + "Level4.json"});
    MusicWatch music;
    ASSERT_TRUE(Watch([] { return Engine::SceneManager::ActiveSceneIndex() == 1; }, 3, music));
    ASSERT_NE(MusicManager::Instance(), nullptr);
    EXPECT_TRUE(MusicManager::Instance()->source->IsPlaying()) << "the loader's music plays into the level";
    EXPECT_EQ(MusicManager::Instance()->source->MixerGroup(), "Music") << "the sound setting reaches it";

    // A purchase throws its effect over the building.
    auto* sprinkler = world.FindComponent<Verdalith::Sprinkler>();
    ASSERT_NE(sprinkler, nullptr);
    int64_t spawned = EffectSpawner::SpawnedCount();
    sprinkler->Buy();
    EXPECT_EQ(EffectSpawner::SpawnedCount(), spawned + 1);
    Engine::Object* confetti = world.FindObject("Confetti");
    ASSERT_NE(confetti, nullptr);
    EXPECT_LT((confetti->GetTransform().Position() - sprinkler->GetTransform().Position()).Magnitude(), 3.0f);

    // The autopilot mows, pays and carries boxes (clippings, pops and regrowth) and buys the
    // home, which spawns the important celebration; its Next takes the music into the next level.
    Zorvane::Autopilot::Install();
    ASSERT_TRUE(Watch(
        [] { return Zorvane::GameKit::GameController::GameState() == Zorvane::GameKit::GameStates::Won; },
        150, music));
    EXPECT_GT(EffectSpawner::SpawnedCount(), spawned + 3);
    EXPECT_LE(maxEffects, EffectSpawner::maxEffects);
    EXPECT_NE(world.FindObject("WinCelebration"), nullptr);
    ASSERT_TRUE(Watch([] { return Engine::SceneManager::ActiveSceneIndex() == 2; }, 20, music));
    // The tracks last over a minute each: play on until two have ended by themselves.
    Watch([&] { return music.changes >= 2; }, 200, music);
    EXPECT_EQ(MusicManager::Instance(), music.manager) << "one manager for the run";
    EXPECT_TRUE(MusicManager::Instance()->source->IsPlaying());
    EXPECT_EQ(music.restarts, 0) << "no track was cut short or restarted by a scene load";
    EXPECT_GE(music.changes, 2) << "tracks follow one another";
    EXPECT_LE(maxEffects, EffectSpawner::maxEffects);

    // The player's sound setting silences the music through its mixer group.
    EXPECT_GT(Engine::Audio::GroupGain(MusicManager::Instance()->source->MixerGroup()), 0.5f);
    Zorvane::GameKit::Settings::SetSounds(false);
    Frames(3);
    EXPECT_EQ(Engine::Audio::GroupGain(MusicManager::Instance()->source->MixerGroup()), 0.0f);
}

}  // namespace
