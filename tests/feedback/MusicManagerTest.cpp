// The music manager on the virtual audio backend: the order of tracks, the delayed start, the end
// rule held by Pause, one manager per run, and a manager with nothing to play.
#include "src/feedback/MusicManager.h"

#include "engine/ui/Toggle.h"
#include "src/feedback/MusicSwitch.h"

#include <set>

#include "engine/platform/Report.h"
#include "engine/scene/World.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using Zorvane::GameKit::MusicManager;

// The clip registry is static and outlives the world, so tracks registered by one test would still
// be there in the next; TearDown clears them.
class Music : public AudioTesting::AudioWorldTest {
protected:
    void TearDown() override {
        Engine::AudioClips::Clear();
        AudioWorldTest::TearDown();
    }
    // A manager on a kept object with `count` tracks of `seconds` each.
    MusicManager* Manager(int count, float seconds = 1.0f, float delay = 0.1f) {
        Engine::Object* o = world.CreateObject("Music");
        o->AddComponent<Engine::AudioSource>();
        // Delay and tracks are filled in after the component is added, so the tests rely on the
        // manager reading them no earlier than the first frame.
        auto* m = o->AddComponent<MusicManager>();
        m->delay = delay;
        for (int i = 0; i < count; i++) {
            // Numbering starts at 0 on each call, so a second manager registers and lists the same
            // paths as the first.
            std::string path = "Test/track" + std::to_string(i);
            Engine::AudioClips::Add(path, AudioTesting::Tone(path, seconds));
            m->music.push_back(path);
        }
        return m;
    }
    // The tracks started over `frames` frames, in order.
    std::vector<int> Order(MusicManager* m, int frames) {
        std::vector<int> order;
        int lastPrev = m->prevInd;
        float lastTime = 0;
        for (int i = 0; i < frames; i++) {
            Frames(1);
            float t = m->source->Time();
            // Either sign counts as one start: prevInd changed, or the play position fell back,
            // say from 0.98 to 0, which also catches a restart that leaves prevInd alone. Since
            // lastTime begins at 0, the very first start can only show through prevInd.
            if (m->prevInd != lastPrev || t < lastTime) order.push_back(m->ind);
            lastPrev = m->prevInd;
            lastTime = t;
        }
        return order;
    }
};

TEST_F(Music, TwoTracksAlternateAndThreeNeverRepeatOne) {
    struct Case {
        int tracks;
    } cases[] = {{2}, {3}};
    for (const Case& c : cases) {
        // A manager left from the previous case would make the new one remove itself, so the world
        // is emptied first.
        world.Reset();
        MusicManager* m = Manager(c.tracks);
        // At 64 frames a second this is 30 s of one-second tracks; the bound of 25 starts leaves
        // room for the delay and for early changes.
        std::vector<int> order = Order(m, 64 * 30);
        ASSERT_GE(order.size(), 25u) << "about one track a second";
        std::set<int> seen(order.begin(), order.end());
        EXPECT_EQ(static_cast<int>(seen.size()), c.tracks);
        for (size_t i = 1; i < order.size(); i++) {
            EXPECT_NE(order[i], order[i - 1]) << c.tracks << " tracks, change " << i;
            if (c.tracks == 2 && i >= 2) {
                EXPECT_EQ(order[i], order[i - 2]) << "two tracks alternate strictly";
            }
        }
    }
}

TEST_F(Music, TheFirstTrackStartsDelaySecondsAfterTheFirstFrame) {
    MusicManager* m = Manager(2, 1.0f, 0.5f);
    Frames(30);  // 0.47 s
    EXPECT_FALSE(m->source->IsPlaying());
    EXPECT_FALSE(m->playing);
    // 34 frames make 0.53 s, so the two sets of checks bracket the 0.5 s delay to within four
    // frames.
    Frames(4);
    EXPECT_TRUE(m->source->IsPlaying());
    EXPECT_TRUE(m->playing);
}

TEST_F(Music, PauseInsideTheLastTenthHoldsTheTrackUntilResumed) {
    MusicManager* m = Manager(2);
    Frames(10);
    ASSERT_TRUE(m->playing);
    int first = m->ind;
    // An unpaused manager would move on from here in the next frame, so the pause has to come
    // before any frame runs.
    m->source->SetTime(0.95f);
    MusicManager::Pause();
    // 20 frames are 0.31 s, far more than the 0.05 s left of the track, so a track that was not
    // held would have ended.
    Frames(20);
    EXPECT_EQ(m->ind, first) << "held where it was";
    EXPECT_TRUE(m->source->IsPaused());
    EXPECT_FLOAT_EQ(m->source->Time(), 0.95f);
    EXPECT_TRUE(m->playing) << "Pause leaves playing alone";
    // Pause is a toggle: the second call resumes.
    MusicManager::Pause();
    Frames(1);
    EXPECT_NE(m->ind, first) << "the next frame starts the next track";
    EXPECT_TRUE(m->source->IsPlaying());
}

TEST_F(Music, ASecondManagerLeavesTheMusicPlaying) {
    MusicManager* first = Manager(3);
    Frames(20);
    ASSERT_TRUE(first->source->IsPlaying());
    int track = first->ind;
    float before = first->source->Time();
    // The first manager's object is kept across loads, so the pointer to it stays valid after the
    // unload.
    world.UnloadScene();
    MusicManager* second = Manager(3);
    // The newcomer is destroyed within the next frames, after which the raw pointer must not be
    // used; the Ref can still be asked.
    Engine::Ref<MusicManager> secondRef(second);
    Frames(5);
    EXPECT_FALSE(secondRef.Alive()) << "the newcomer removes its own object";
    EXPECT_EQ(MusicManager::Instance(), first);
    EXPECT_EQ(first->ind, track);
    EXPECT_GT(first->source->Time(), before) << "no restart";
}

TEST_F(Music, AManagerWithoutTracksPlaysNothingAndReportsNoTrack) {
    MusicManager* m = Manager(0);
    Frames(30);
    MusicManager::Play();
    MusicManager::Play(2);
    // The two calls cancel out, so the silence checked below does not come from a pause.
    MusicManager::Pause();
    MusicManager::Pause();
    Frames(30);
    EXPECT_FALSE(m->playing);
    EXPECT_FALSE(m->source->IsPlaying());
    EXPECT_EQ(Engine::Report::Collect()["musicTrack"], -1);

    world.Reset();
    m = Manager(1);
    // Three seconds outlast the one-second track, so it can only still be playing because it was
    // started again.
    Frames(64 * 3);
    EXPECT_TRUE(m->source->IsPlaying()) << "a single track repeats";
    EXPECT_EQ(Engine::Report::Collect()["musicTrack"], 0);
    MusicManager::Play(5);
    EXPECT_TRUE(m->playing) << "a track that is not there leaves the music running";
    Frames(64 * 2);
    EXPECT_TRUE(m->source->IsPlaying());
}

// The app going to the background pauses the music and coming back resumes it, but music the
// player paused stays paused.
TEST_F(Music, TheAppPausingHoldsTheMusicUnlessThePlayerHeldItAlready) {
    // Four-second tracks cannot end within this test, so a track change is never mistaken for a
    // resume.
    MusicManager* m = Manager(2, 4.0f);
    Frames(20);
    ASSERT_TRUE(m->source->IsPlaying());
    world.SendAppPause(true);
    EXPECT_TRUE(m->source->IsPaused());
    world.SendAppPause(false);
    EXPECT_TRUE(m->source->IsPlaying());

    MusicManager::Pause();
    world.SendAppPause(true);
    world.SendAppPause(false);
    EXPECT_TRUE(m->source->IsPaused()) << "the player's pause outlasts the app's";
}

// The level's music button reaches the kept manager: a tap pauses, a second resumes, and the
// next level's button shows the music as the player left it.
TEST_F(Music, TheLevelsMusicSwitchPausesTheKeptMusicAndShowsItsState) {
    MusicManager* m = Manager(2, 4.0f);
    Frames(20);
    ASSERT_TRUE(m->source->IsPlaying());
    // Each call builds a new switch on its own object, as a newly loaded level would, and runs one
    // frame so that the toggle takes up the music's state. The toggle being on means paused.
    auto button = [&] {
        Engine::Object* o = world.CreateObject("MusicToggle");
        auto* sw = o->AddComponent<Zorvane::GameKit::MusicSwitch>();
        sw->toggle = o->AddComponent<Engine::Toggle>();
        Frames(1);
        return sw;
    };
    Zorvane::GameKit::MusicSwitch* sw = button();
    EXPECT_FALSE(sw->toggle->IsOn()) << "no cross while the music plays";
    sw->Pause();
    EXPECT_TRUE(m->source->IsPaused());
    EXPECT_TRUE(sw->toggle->IsOn());
    Frames(30);
    EXPECT_TRUE(m->source->IsPaused()) << "held, not replaced by the next track";
    EXPECT_TRUE(button()->toggle->IsOn()) << "the next level's button shows it paused";
    sw->Pause();
    EXPECT_TRUE(m->source->IsPlaying());
    EXPECT_FALSE(sw->toggle->IsOn());
}

}  // namespace
