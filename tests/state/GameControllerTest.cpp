#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Services.h"
#include "src/flow/LevelController.h"
#include "src/save/SaveLoad.h"
#include "src/state/AdManager.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Zorvane::GameKit;
namespace fs = std::filesystem;
using OJson = nlohmann::ordered_json;

namespace {

struct Recorder {
    std::vector<GameStates> states;
    std::vector<std::pair<int, int>> coins;
    void OnState(GameStates s) { states.push_back(s); }
    void OnCoins(int v, int d) { coins.emplace_back(v, d); }
};

class GameControllerTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        dir = fs::temp_directory_path() / ("verdalith-gc-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        Engine::DataFolder::SetPath(dir.string());
        SaveLoad::Reset();
        SaveLoad::Init();
        GameController::Reset();
        Engine::AnalyticsClient::Reset();
        Engine::AttributionClient::Reset();
        LevelController::SetLevelTime(0);
        GameController::onGameStateChanged.Add(&rec, &Recorder::OnState);
        GameController::onCoinsChanged.Add(&rec, &Recorder::OnCoins);
    }
    void TearDown() override {
        GameController::Reset();
        SaveLoad::Reset();
        Engine::DataFolder::SetPath(TestSupport::TestDataFolder());
        fs::remove_all(dir);
        WorldTest::TearDown();
    }
    int SavedLevel() {
        SaveLoad::Reset();
        SaveLoad::Init();
        return SaveLoad::ProgressData().Level;
    }
    std::vector<OJson> Lines(const char* file) const {
        std::vector<OJson> out;
        std::ifstream in(Engine::DataFolder::Path() + "/" + file);
        for (std::string line; std::getline(in, line);) out.push_back(OJson::parse(line));
        return out;
    }
    fs::path dir;
    Recorder rec;
};

TEST_F(GameControllerTest, StateNoticesOnlyOnRealChanges) {
    GameController::SetGameState(GameStates::Pre);
    EXPECT_TRUE(rec.states.empty());
    GameController::StartGame();
    GameController::StartGame();
    EXPECT_EQ(rec.states, (std::vector<GameStates>{GameStates::Game}));
    const auto& events = Engine::AnalyticsClient::Buffered();
    ASSERT_EQ(events.size(), 2u) << "level_start goes out every time";
    EXPECT_EQ(events[1].name, "level_start");
    ASSERT_EQ(events[1].params.size(), 1u);
    EXPECT_EQ(events[1].params[0].first, "level_number");
    EXPECT_EQ(std::get<int32_t>(events[1].params[0].second), 0);
    GameController::RestartGame();
    EXPECT_EQ(rec.states.back(), GameStates::Pre);
}

TEST_F(GameControllerTest, WinningReportsTheFinishedLevelThenAdvancesAndSaves) {
    GameController::SetLevelIndex(4);
    LevelController::SetLevelTime(42.5f);
    GameStates seenInListener{};
    int levelSeenInListener = -1;
    struct Early {
        GameStates* s;
        int* l;
        void On(GameStates g) {
            *s = g;
            *l = GameController::LevelIndex();
        }
    } early{&seenInListener, &levelSeenInListener};
    GameController::onGameStateChanged.Add(&early, &Early::On);
    GameController::GameOver(true);
    GameController::onGameStateChanged.Remove(&early, &Early::On);

    EXPECT_EQ(seenInListener, GameStates::Won);
    EXPECT_EQ(levelSeenInListener, 4) << "listeners run before the level advances";
    const auto& events = Engine::AnalyticsClient::Buffered();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "level_finish");
    ASSERT_EQ(events[0].params.size(), 3u);
    EXPECT_EQ(events[0].params[0].first, "level_number");
    EXPECT_EQ(std::get<int32_t>(events[0].params[0].second), 4);
    EXPECT_EQ(std::get<std::string>(events[0].params[1].second), "win");
    EXPECT_FLOAT_EQ(std::get<float>(events[0].params[2].second), 42.5f);
    EXPECT_EQ(Engine::AttributionClient::PendingCount() + Engine::AttributionClient::SentCount(), 1u);
    auto text = Engine::Files::ReadText(Engine::DataFolder::Path() + "/attribution.jsonl");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\"af_level_achieved\""), std::string::npos);
    EXPECT_NE(text->find("\"4\""), std::string::npos);
    EXPECT_EQ(GameController::LevelIndex(), 5);
    EXPECT_EQ(SavedLevel(), 5);
}

TEST_F(GameControllerTest, TheNextLevelIndexNeverWrapsToANegativeOne) {
    for (auto [from, to] : {std::pair{INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX}, {-3, -2}}) {
        GameController::SetLevelIndex(from);
        GameController::GameOver(true);
        EXPECT_EQ(GameController::LevelIndex(), to) << "from " << from;
        EXPECT_EQ(SavedLevel(), to);
    }
}

TEST_F(GameControllerTest, TheLevelEventsReachTheServiceFilesInTheirWireFormatWithoutAnAdManager) {
    ASSERT_EQ(AdManager::Instance(), nullptr);
    GameController::SetLevelIndex(2);
    GameController::StartGame();
    LevelController::SetLevelTime(12.3f);
    GameController::GameOver(true);

    // Attribution goes out at once; by then "level_finish" already waits in the buffer.
    auto attribution = Lines(Engine::AttributionClient::FileName);
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0]["event"], "af_level_achieved");
    EXPECT_EQ(attribution[0]["params"], OJson::parse(R"({"af_level": {"type": "string", "value": "2"},
                               "af_success": {"type": "string", "value": "true"},
                               "af_content": {"type": "string", "value": "normal"}})"));
    ASSERT_EQ(Engine::AnalyticsClient::Buffered().size(), 2u);

    ASSERT_TRUE(Engine::AnalyticsClient::SendBuffered());
    auto analytics = Lines(Engine::AnalyticsClient::FileName);
    ASSERT_EQ(analytics.size(), 2u);
    EXPECT_EQ(analytics[0]["event"], "level_start");
    EXPECT_EQ(analytics[0]["params"], OJson::parse(R"({"level_number": {"type": "int", "value": 2}})"));
    EXPECT_EQ(analytics[1]["event"], "level_finish");
    EXPECT_EQ(analytics[1]["params"], OJson::parse(R"({"level_number": {"type": "int", "value": 2},
                                                      "result": {"type": "string", "value": "win"},
                                                      "time": {"type": "float", "value": 12.3}})"));
}

TEST_F(GameControllerTest, LosingKeepsTheLevel) {
    GameController::SetLevelIndex(2);
    GameController::GameOver(false);
    EXPECT_EQ(GameController::GameState(), GameStates::Lost);
    EXPECT_EQ(GameController::LevelIndex(), 2);
    EXPECT_EQ(SavedLevel(), 2);
}

TEST_F(GameControllerTest, CoinsNoticeAndSaveOnChangeOnly) {
    GameController::SetCoins(10);
    auto stamp = fs::last_write_time(SaveLoad::ProgressPath());
    GameController::SetCoins(10);
    EXPECT_EQ(fs::last_write_time(SaveLoad::ProgressPath()), stamp) << "same value: no save";
    GameController::CoinsAdd(5);
    EXPECT_TRUE(GameController::CoinsSpend(3));
    EXPECT_FALSE(GameController::CoinsSpend(13));
    EXPECT_EQ(GameController::Coins(), 12);
    EXPECT_TRUE(GameController::CoinsSpend(12));
    EXPECT_EQ(GameController::Coins(), 0);
    EXPECT_EQ(rec.coins, (std::vector<std::pair<int, int>>{{10, 10}, {15, 5}, {12, -3}, {0, -12}}));
}

TEST_F(GameControllerTest, LoadTakesTheSavedValuesWithoutNotices) {
    SaveLoad::SaveProgress(ProgressData(7, 30));
    SaveLoad::Reset();
    SaveLoad::Init();
    GameController::Load();
    EXPECT_EQ(GameController::LevelIndex(), 7);
    EXPECT_EQ(GameController::Coins(), 30);
    EXPECT_TRUE(rec.coins.empty());
    EXPECT_TRUE(rec.states.empty());
}

TEST_F(GameControllerTest, ListenerThatWritesTheStateAgainNests) {
    struct Bouncer {
        std::vector<std::string>* log;
        void On(GameStates s) {
            log->push_back("bouncer " + std::to_string(static_cast<int>(s)));
            if (s == GameStates::Won) GameController::Next();
        }
    };
    std::vector<std::string> log;
    struct Tail {
        std::vector<std::string>* log;
        void On(GameStates s) { log->push_back("tail " + std::to_string(static_cast<int>(s))); }
    };
    Bouncer b{&log};
    Tail t{&log};
    GameController::onGameStateChanged.Add(&b, &Bouncer::On);
    GameController::onGameStateChanged.Add(&t, &Tail::On);
    GameController::SetGameState(GameStates::Won);
    EXPECT_EQ(log, (std::vector<std::string>{"bouncer 2", "bouncer 0", "tail 0", "tail 2"}))
        << "the nested notice runs to its end, then the outer one goes on with the state it stored";
    GameController::onGameStateChanged.Remove(&t, &Tail::On);
    GameController::onGameStateChanged.Remove(&b, &Bouncer::On);
}

}  // namespace
