#include "tests/play/PlaySupport.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/SceneManager.h"
#include "src/save/Nrbf.h"
#include "src/save/SaveLoad.h"
#include "src/state/GameController.h"
#include "src/tools/Autopilot.h"

using Zorvane::Autopilot;
using Zorvane::GameKit::GameController;
using Zorvane::GameKit::GameStates;

namespace {

class AutopilotPlay : public PlaySupport::PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        Autopilot::ResetRuns();
    }
    void TearDown() override {
        Autopilot::ResetRuns();
        PlayTest::TearDown();
    }
};

// The shipped first level, played by the autopilot alone: mowing its field and buying the
// home with the grass; its record counts the trip.
TEST_F(AutopilotPlay, WinsTheFirstLevelByItself) {
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Autopilot::Install();
    EXPECT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 120))
        << "load "
        << (Verdalith::Lawnmower::Player() ? Verdalith::Lawnmower::Player()->PlayerResources().ToString()
                                           : "-");
    EXPECT_EQ(GameController::LevelIndex(), 1);
    ASSERT_EQ(Autopilot::Runs().size(), 1u);
    const Autopilot::LevelRun& run = Autopilot::Runs()[0];
    EXPECT_TRUE(run.won);
    EXPECT_EQ(run.level, 0);
    EXPECT_EQ(run.scene, "Level1");
    EXPECT_GE(run.trips, 1);
    EXPECT_GE(run.deposits, run.trips);
    EXPECT_GE(run.bundles, 6.0) << "the home costs six bundles";
    EXPECT_GT(run.seconds, 0.0f);
}

// The home stands in a cup of walls open only at the back: driving straight at it from the
// field ends against the front wall, so the autopilot has to find the way round the outside
// and in from behind.
TEST_F(AutopilotPlay, FindsTheWayRoundWallsToTheHome) {
    Start({PlaySupport::Fixture("WalledHome.json")});
    Autopilot::Install();
    float furthest = 0;
    EXPECT_TRUE(RunUntil(
        [&] {
            if (auto* m = Verdalith::Lawnmower::Player())
                furthest = std::max(furthest, m->GetTransform().Position().z);
            return GameController::GameState() == GameStates::Won;
        },
        90))
        << "load "
        << (Verdalith::Lawnmower::Player() ? Verdalith::Lawnmower::Player()->PlayerResources().ToString()
                                           : "-");
    EXPECT_GT(furthest, 28.0f) << "it came in from behind the cup";
}

// A fresh install played from the loader through every hand-made level, the autopilot pressing
// Next on each end screen, until the endless level opens. Every level is won in turn, and the
// progress file, read back with the save format's own reader, holds the level after the last
// hand-made one.
TEST_F(AutopilotPlay, WinsEveryHandMadeLevelFromAFreshInstall) {
    std::filesystem::remove_all(Engine::DataFolder::Path());
    std::string error;
    ASSERT_TRUE(Engine::SceneManager::LoadBuildList(error)) << error;
    std::vector<std::string> scenes;
    for (int i = 0; i < Engine::SceneManager::SceneCount(); i++)
        scenes.push_back(Engine::SceneManager::ScenePath(i));
    const int handMade = static_cast<int>(scenes.size()) - 2;  // less the loader and the endless level
    ASSERT_GE(handMade, 8);
    Start(scenes);
    Autopilot::Install();
    const int endless = static_cast<int>(scenes.size()) - 1;
    ASSERT_TRUE(RunUntil(
        [endless] {
            return Engine::SceneManager::ActiveSceneIndex() == endless &&
                   GameController::GameState() == GameStates::Game;
        },
        300.0f * handMade))
        << "reached scene " << Engine::SceneManager::ActiveSceneIndex() << " at level "
        << GameController::LevelIndex();

    const auto& runs = Autopilot::Runs();
    ASSERT_GE(runs.size(), static_cast<size_t>(handMade));
    for (int i = 0; i < handMade; i++) {
        SCOPED_TRACE("level index " + std::to_string(i));
        EXPECT_EQ(runs[size_t(i)].level, i);
        EXPECT_EQ(runs[size_t(i)].scene, "Level" + std::to_string(i + 1));
        EXPECT_TRUE(runs[size_t(i)].won);
        EXPECT_GE(runs[size_t(i)].trips, 1);
    }
    EXPECT_EQ(GameController::LevelIndex(), handMade);
    // Nothing on the way went wrong: an animal placed off its walkable surface, say, stands
    // still for the whole level and says so once.
    for (const Engine::LogEntry& e : Engine::Log::Entries())
        EXPECT_NE(e.level, Engine::LogLevel::Error) << e.message;

    auto bytes = Engine::Files::ReadAll(Zorvane::GameKit::SaveLoad::ProgressPath());
    ASSERT_TRUE(bytes.has_value()) << "the progress file is written";
    auto read = Zorvane::GameKit::Nrbf::Read(*bytes);
    ASSERT_TRUE(read.ok) << read.error;
    const Zorvane::GameKit::Nrbf::Member* level = read.record.Find("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->value.AsInt32(), handMade);
}

}  // namespace
