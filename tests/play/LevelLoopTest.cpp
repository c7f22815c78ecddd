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

}  // namespace
