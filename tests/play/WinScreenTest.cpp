// The win as the player sees and hears it, through the game's own screens and mower: the end
// screen counts up what the level took, confetti fills the screen and settles, the titles carry
// their outline, and the mower's engine idles down and stops.
#include "tests/play/PlaySupport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/scene/World.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIText.h"
#include "src/screens/EndCelebration.h"
#include "src/screens/GameUI.h"
#include "src/screens/ScreenConfetti.h"
#include "src/screens/TrailerDisplay.h"
#include "src/state/GameController.h"
#include "src/state/LevelTime.h"

using namespace Verdalith;
using Zorvane::GameKit::EndCelebration;
using Zorvane::GameKit::GameController;

namespace {

// Every bit of grass the blades take, as the mower reports it: what the count must come to.
long long mownUnits = 0;
void CountMown(int /*amount*/, int diff) {
    if (diff > 0 && GameController::GameState() == GameStates::Game) mownUnits += diff;
}

class WinScreen : public PlaySupport::PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        mownUnits = 0;
    }
    void StartSmallLevel() {
        Start({PlaySupport::Fixture("Loader.json"), PlaySupport::Fixture("SmallLevel.json"),
               PlaySupport::Fixture("SmallLevel2.json")},
              PlaySupport::Fixture("WinAndStay.json"));
        ASSERT_TRUE(RunUntil([] { return Engine::SceneManager::ActiveSceneIndex() == 1; }, 2));
        Lawnmower::onCutAmountChanged.Add(&CountMown);
    }
};

TEST_F(WinScreen, TheEndScreenCountsUpTheLevelsTimeAndGrassUnderConfetti) {
    StartSmallLevel();
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 12));
    const float clock = Zorvane::GameKit::LevelTime::Get();
    EndCelebration* celebration = world.FindComponent<EndCelebration>();
    ASSERT_NE(celebration, nullptr);
    // Hidden until the burst.
    ScreenConfetti* confetti = celebration->confetti.Get();
    ASSERT_NE(confetti, nullptr);
    ASSERT_GT(mownUnits, 2000) << "the drive mowed a few bundles";
    EXPECT_EQ(celebration->LevelSeconds(), static_cast<long long>(clock));
    EXPECT_EQ(celebration->GrassMown(), mownUnits / Lawnmower::GrassPerCut);

    // Frame by frame through the reveal and the count: the numbers never fall, end on the level's
    // own, and the labels say them; the confetti reaches over most of the screen on the way.
    std::vector<long long> seconds, grass;
    float covered = 0;
    bool counted = false;
    for (int i = 0; i < 4 * 60; i++) {
        Frames(1);
        seconds.push_back(celebration->ShownSeconds());
        grass.push_back(celebration->ShownGrass());
        covered = std::max(covered, confetti->Coverage());
        counted = counted || celebration->Counting();
        if (counted && !celebration->Counting() && !confetti->Bursting()) break;
    }
    ASSERT_TRUE(counted) << "the count ran";
    EXPECT_FALSE(celebration->Counting()) << "and ended";
    for (size_t i = 1; i < seconds.size(); i++) {
        EXPECT_GE(seconds[i], seconds[i - 1]) << "frame " << i;
        EXPECT_GE(grass[i], grass[i - 1]) << "frame " << i;
    }
    EXPECT_EQ(seconds.front(), 0);
    EXPECT_EQ(grass.front(), 0);
    EXPECT_EQ(seconds.back(), static_cast<long long>(clock));
    EXPECT_EQ(grass.back(), mownUnits / Lawnmower::GrassPerCut);
    std::vector<long long> distinct(grass.begin(), grass.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GT(distinct.size(), 2u) << "it counts up, not jumps to the end";
    EXPECT_EQ(celebration->timeValue->Text(), EndCelebration::FormatTime(static_cast<long long>(clock)));
    EXPECT_EQ(celebration->grassValue->Text(), std::to_string(mownUnits / Lawnmower::GrassPerCut));
    EXPECT_GE(covered, 0.75f) << "the burst reaches across the whole screen";
    EXPECT_FALSE(confetti->Bursting()) << "then settles";
    EXPECT_FALSE(confetti->GetObject().Shown());
}

// The level's titles are drawn with their outline: more glyph quads in the outline's colour than
// the text has glyphs, under the text's own.
TEST_F(WinScreen, TheTitlesOverTheSceneDrawTheirOutline) {
    StartSmallLevel();
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 12));
    Frames(90);
    Engine::UIText* title = world.FindObject("wonTitle")->GetComponent<Engine::UIText>();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->HasOutline());
    const Engine::UIDrawList list = Engine::UIDrawListBuilder::Shared().Build();
    int rims = 0, fills = 0;
    size_t firstFill = list.quads.size(), lastRim = 0;
    for (size_t i = 0; i < list.quads.size(); i++) {
        const Engine::UIQuad& q = list.quads[i];
        if (q.kind != Engine::UIQuadKind::Glyph) continue;
        const Engine::ScreenArea b = q.Bounds();
        const Engine::ScreenArea box = title->Rect()->ScreenRect();
        if (b.Center().y < box.min.y - 10 || b.Center().y > box.max.y + 10) continue;
        if (q.color.r == title->outlineColor.r && q.color.g == title->outlineColor.g) {
            rims++;
            lastRim = i;
        } else if (q.color.r == title->color.r && q.color.g == title->color.g &&
                   q.color.b == title->color.b) {
            fills++;
            firstFill = std::min(firstFill, i);
        }
    }
    ASSERT_GT(fills, 5) << "the title's letters are drawn";
    EXPECT_EQ(rims, 8 * fills) << "eight outline copies of every letter";
    EXPECT_LT(lastRim, firstFill) << "the outline lies under the letters";
}

// On the end screen only the celebration and the music sound: the engine, running while the
// level was played, idles down to silence and stops within a couple of seconds of the win.
TEST_F(WinScreen, TheEngineIdlesDownAndStopsAfterTheWin) {
    StartSmallLevel();
    Lawnmower* mower = Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    Engine::AudioSource* engine = mower->engineSound.Get();
    ASSERT_NE(engine, nullptr);
    Frames(60);
    EXPECT_TRUE(engine->IsPlaying());
    const float playing = engine->Volume();
    EXPECT_GT(playing, 0.0f);
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 12));
    std::vector<float> volumes;
    for (int i = 0; i < static_cast<int>((Lawnmower::EngineIdleDown + 0.5f) * 60); i++) {
        Frames(1);
        volumes.push_back(engine->Volume());
    }
    for (size_t i = 1; i < volumes.size(); i++) EXPECT_LE(volumes[i], volumes[i - 1]) << "frame " << i;
    EXPECT_GT(volumes[20], 0.0f) << "it idles down, not cut off";
    EXPECT_EQ(volumes.back(), 0.0f);
    EXPECT_FALSE(engine->IsPlaying()) << "and stops";
    Engine::AudioSource* blades = mower->bladesSound.Get();
    ASSERT_NE(blades, nullptr);
    EXPECT_EQ(blades->Volume(), 0.0f) << "the blades fall silent with it";

    // Played again on the same scene, the engine starts up at its own volume.
    GameController::RestartGame();
    GameController::StartGame();
    Frames(2);
    EXPECT_TRUE(engine->IsPlaying());
    EXPECT_FLOAT_EQ(engine->Volume(), playing);
}

// The trailer-full banner shows for its seconds as the trailer fills and then hides, the trailer
// still full, while the load pill keeps showing the load.
TEST_F(WinScreen, TheFullBannerHidesAfterItsSecondsAndTheLoadPillStays) {
    StartSmallLevel();
    Lawnmower* mower = Lawnmower::Player();
    TrailerDisplay* warning = world.FindComponent<TrailerDisplay>();
    ASSERT_TRUE(mower && warning);
    mower->SetCutAmount(mower->MaxGrassCount());
    Frames(1);
    ASSERT_TRUE(warning->window->Shown());
    Zorvane::GameKit::GameUI* screens = Zorvane::GameKit::GameUI::Instance();
    ASSERT_TRUE(screens && screens->playerResources.Get());
    Engine::Object* load = &screens->playerResources->GetObject();
    Engine::Object* grassRow = screens->playerResources->grassHolder.Get();
    ASSERT_NE(grassRow, nullptr);
    Frames(static_cast<int>((warning->showSeconds + 0.2f) * 60));
    EXPECT_FALSE(warning->window->Shown());
    EXPECT_TRUE(mower->GrassLimit());
    EXPECT_TRUE(load->ShownInScene() && grassRow->ShownInScene())
        << "the load pill says what the trailer holds";
}

}  // namespace
