// GameController: the process-wide owner of the flow of play — the state of the current
// level, the level number and the coins. Static for the whole run; restores the level
// and coins from the progress file at start-up and writes them back on every change,
// and reports the start and end of every level to the analytics hooks.
#pragma once

#include <cstdint>

#include "engine/core/Event.h"
#include "src/save/SaveRecords.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class GameController {
public:
    using OnGameStateChanged = Engine::Event<GameStates>;
    using ProgressData = GameKit::ProgressData;

    GameController() = delete;

    static GameStates GameState() { return gameState; }
    // A notice goes out only when the value really changes.
    static void SetGameState(GameStates value);
    static int32_t LevelIndex() { return levelIndex; }
    // Stores and saves, without comparing and without a notice.
    static void SetLevelIndex(int32_t value);
    static int32_t Coins() { return coins; }
    static void SetCoins(int32_t value);

    // Start-up entry (after the first scene's objects exist).
    static void Init();
    static void Load();
    static void Save();

    static void StartGame();
    static void GameOver(bool win);
    static void Next();
    static void RestartGame();
    static void CoinsAdd(int32_t toAdd);
    static bool CoinsEnough(int32_t price);
    static bool CoinsSpend(int32_t price);

    static inline OnGameStateChanged onGameStateChanged;
    static inline OnValueChanged onCoinsChanged;

    // Back to launch values, for tests and an in-process restart.
    static void Reset();

private:
    static inline GameStates gameState = GameStates::Pre;
    static inline int32_t levelIndex = 0;
    static inline int32_t coins = 0;
    // The level the save holds. Restarting a won level plays it again with the index in play set back
    // on it, and the level already reached is not given up for that.
    static inline int32_t reachedLevel = 0;
    // The level the last GameOver ended, which Restart plays again.
    static inline int32_t endedLevel = 0;
};

}  // namespace Zorvane::GameKit
