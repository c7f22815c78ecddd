#include "tests/play/PlaySupport.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/platform/Files.h"
#include "engine/scene/World.h"
#include "src/farm/Buildings.h"
#include "src/save/SaveLoad.h"
#include "src/state/GameController.h"

using namespace Verdalith;
using Zorvane::GameKit::GameController;

namespace {

class LevelLoop : public PlaySupport::PlayTest {
protected:
    // Every line of an event file of the data folder, as JSON.
    std::vector<nlohmann::json> Events(const std::string& file) {
        std::vector<nlohmann::json> out;
        auto text = Engine::Files::ReadText(Engine::DataFolder::Path() + "/" + file);
        if (!text) return out;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

// From launch to the next level: the loader opens the saved level, a finger drives the mower
// through the grass into the home, the level is won, Next loads the following scene and the
// progress file holds the new level.
TEST_F(LevelLoop, FromLaunchToWinToTheNextLevel) {
    Start({PlaySupport::Fixture("Loader.json"), PlaySupport::Fixture("SmallLevel.json"),
           PlaySupport::Fixture("SmallLevel2.json")},
          PlaySupport::Fixture("WinAndNext.json"));
    ASSERT_TRUE(RunUntil([] { return Engine::SceneManager::ActiveSceneIndex() == 1; }, 2))
        << "the loader opens level 0's scene";
    EXPECT_EQ(GameController::GameState(), GameStates::Game);

    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 12));
    EXPECT_EQ(GameController::LevelIndex(), 1);
    Home* home = world.FindComponent<Home>();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->Bought());
    Frames(1);
    Engine::Object* endScreen = world.FindObject("EndScreen");
    ASSERT_NE(endScreen, nullptr);
    EXPECT_TRUE(endScreen->Shown()) << "the end screen shows once the level is won";

    // The finger presses Next on the end screen: state Pre at once, the next scene 1.2 s later.
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Pre; }, 8))
        << "Next was pressed";
    ASSERT_TRUE(RunUntil([] { return Engine::SceneManager::ActiveSceneIndex() == 2; }, 2));
    EXPECT_EQ(GameController::GameState(), GameStates::Game) << "the new level starts itself";
    Frames(6 * 60);  // past the next analytics flush

    auto analytics = Events("analytics.jsonl");
    auto attribution = Events("attribution.jsonl");
    std::vector<std::string> names;
    for (auto& e : analytics) names.push_back(e["event"]);
    EXPECT_EQ(names, (std::vector<std::string>{"level_start", "level_finish", "level_start"}));
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0]["event"], "af_level_achieved");
    ASSERT_GE(analytics.size(), 2u);
    EXPECT_LE(analytics[1]["time"].get<double>(), attribution[0]["time"].get<double>())
        << "level_finish is reported before af_level_achieved";
    EXPECT_EQ(analytics[1]["params"]["level_number"]["value"], 0);
    EXPECT_EQ(analytics[1]["params"]["result"]["value"], "win");

    auto bytes = Engine::Files::ReadAll(Zorvane::GameKit::SaveLoad::ProgressPath());
    ASSERT_TRUE(bytes.has_value());
    auto decoded = Zorvane::GameKit::SaveLoad::Decode<Zorvane::GameKit::ProgressData>(*bytes);
    EXPECT_EQ(decoded.status, Zorvane::GameKit::SaveLoad::DecodeStatus::Ok);
    EXPECT_EQ(decoded.record.Level, 1);
}

// The progress file's level, or -1 when there is none.
int SavedLevel() {
    auto bytes = Engine::Files::ReadAll(Zorvane::GameKit::SaveLoad::ProgressPath());
    if (!bytes) return -1;
    auto decoded = Zorvane::GameKit::SaveLoad::Decode<Zorvane::GameKit::ProgressData>(*bytes);
    return decoded.status == Zorvane::GameKit::SaveLoad::DecodeStatus::Ok ? decoded.record.Level : -1;
}

// Restart on the end screen plays the won level again from its start: its scene loads afresh (the
// home is for sale again, the grass uncut), it counts as the same level, and the progress already
// saved stays; winning it again leads on to the same next level, not past it.
TEST_F(LevelLoop, RestartPlaysTheWonLevelAgainAndKeepsTheProgress) {
    Start({PlaySupport::Fixture("Loader.json"), PlaySupport::Fixture("SmallLevel.json"),
           PlaySupport::Fixture("SmallLevel2.json")},
          PlaySupport::Fixture("WinAndRestart.json"));
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 12));
    Engine::Ref<Home> wonHome(world.FindComponent<Home>());
    ASSERT_TRUE(wonHome.Alive());
    EXPECT_EQ(SavedLevel(), 1);

    // The finger presses Restart.
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Pre; }, 8));
    EXPECT_EQ(GameController::LevelIndex(), 0) << "the level in play is the won one again";
    ASSERT_TRUE(RunUntil([&] { return !wonHome.Alive(); }, 2)) << "the scene loads afresh";
    Frames(1);
    EXPECT_EQ(Engine::SceneManager::ActiveSceneIndex(), 1);
    EXPECT_EQ(GameController::GameState(), GameStates::Game) << "the level starts itself again";
    Home* home = world.FindComponent<Home>();
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->Bought()) << "nothing of the last round is left";
    EXPECT_EQ(SavedLevel(), 1) << "the progress saved stays";

    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 14))
        << "the level can be won again";
    EXPECT_EQ(GameController::LevelIndex(), 1) << "winning it again leads to the same next level";
    EXPECT_EQ(SavedLevel(), 1);
}

}  // namespace
