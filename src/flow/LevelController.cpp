#include "src/flow/LevelController.h"

#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/flow/GameController.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<LevelController> levelControllerType("LevelController", [](auto& t) {
    t.Field("infiniteLevel", &LevelController::infiniteLevel);
});
Engine::Registration<LevelAnchor> levelAnchorType("LevelAnchor", [](auto&) {});
}  // namespace

void LevelController::OnCreate() {
    instance.Reset(this);
    GameController::StartGame();
    SetLevelTime(0);
}

void LevelController::OnFrame() {
    if (GameController::GameState() == GameStates::Game) SetLevelTime(LevelTime() + Engine::Time::DeltaTime());
}

void LevelController::OnEnabled() { GameController::onGameStateChanged.Add(this, &LevelController::GameStateChanged); }
void LevelController::OnDisabled() {
    GameController::onGameStateChanged.Remove(this, &LevelController::GameStateChanged);
}

}  // namespace Zorvane::GameKit
