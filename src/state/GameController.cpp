#include "src/state/GameController.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/platform/Report.h"
#include "engine/scene/Startup.h"
#include "src/save/SaveLoad.h"
#include "src/state/AdManager.h"
#include "src/state/LevelTime.h"

namespace Zorvane::GameKit {

namespace {
Engine::StartupEntry initEntry(Engine::StartupMoment::AfterFirstSceneLoaded, "GameController.Init",
                               [] { GameController::Init(); });

Engine::ReportProvider report([](nlohmann::json& j) {
    static const char* names[] = {"Pre", "Game", "Won", "Lost"};
    int s = static_cast<int>(GameController::GameState());
    j["gameState"] = s >= 0 && s < 4 ? names[s] : "?";
    j["levelIndex"] = GameController::LevelIndex();
    j["coins"] = GameController::Coins();
});

uint32_t Wrapping(int32_t v) {
    return static_cast<uint32_t>(v);
}
}  // namespace

void GameController::SetGameState(GameStates value) {
    if (value == gameState) return;
    gameState = value;
    onGameStateChanged.Invoke(gameState);
}

void GameController::SetLevelIndex(int32_t value) {
    levelIndex = value;
    reachedLevel = value;
    Save();
}

void GameController::SetCoins(int32_t value) {
    if (value == coins) return;
    int32_t old = coins;
    coins = value;
    onCoinsChanged.Invoke(value, static_cast<int32_t>(Wrapping(value) - Wrapping(old)));
    Save();
}

void GameController::Init() {
    Load();
}

void GameController::Load() {
    const GameKit::ProgressData& p = SaveLoad::ProgressData();
    levelIndex = reachedLevel = p.Level;
    coins = p.Coins;
}

void GameController::Save() {
    SaveLoad::SaveProgress(GameKit::ProgressData(std::max(levelIndex, reachedLevel), coins));
}

void GameController::StartGame() {
    SetGameState(GameStates::Game);
    AdManager::AnalyticsEvent("level_start", {{"level_number", Engine::ServiceValue(int32_t{levelIndex})}});
}

void GameController::GameOver(bool win) {
    endedLevel = levelIndex;
    SetGameState(win ? GameStates::Won : GameStates::Lost);
    // The game only ends levels won; a loss reports itself as one rather than as a win.
    AdManager::AnalyticsEvent("level_finish",
                              {{"level_number", Engine::ServiceValue(int32_t{levelIndex})},
                               {"result", Engine::ServiceValue(std::string(win ? "win" : "lose"))},
                               {"time", Engine::ServiceValue(LevelTime::Get())}});
    AdManager::AttributionEvent("af_level_achieved", {{"af_level", std::to_string(levelIndex)},
                                                      {"af_success", win ? "true" : "false"},
                                                      {"af_content", "normal"}});
    // The largest index stays where it is: wrapping round to a negative one would send the
    // player back to the loader scene.
    if (win) SetLevelIndex(levelIndex == std::numeric_limits<int32_t>::max() ? levelIndex : levelIndex + 1);
}

void GameController::Next() {
    SetGameState(GameStates::Pre);
}
// A won level has already moved the index on to the next one (and saved it): playing the level
// again puts the index back on it, so it is dressed, counted and won as itself once more.
void GameController::RestartGame() {
    if (gameState == GameStates::Won) levelIndex = endedLevel;
    Next();
}
void GameController::CoinsAdd(int32_t toAdd) {
    SetCoins(static_cast<int32_t>(Wrapping(coins) + Wrapping(toAdd)));
}
bool GameController::CoinsEnough(int32_t price) {
    return coins >= price;
}

bool GameController::CoinsSpend(int32_t price) {
    if (!CoinsEnough(price)) return false;
    SetCoins(static_cast<int32_t>(Wrapping(coins) - Wrapping(price)));
    return true;
}

void GameController::Reset() {
    gameState = GameStates::Pre;
    levelIndex = reachedLevel = endedLevel = 0;
    coins = 0;
    onGameStateChanged.Clear();
    onCoinsChanged.Clear();
}

}  // namespace Zorvane::GameKit
