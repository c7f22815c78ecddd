#include "src/screens/GameStateAnchor.h"

#include "engine/scene/Registry.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<GameStateAnchor> gameStateAnchorType("GameStateAnchor", [](auto& t) {
    t.Field("onPreEvent", &GameStateAnchor::onPreEvent);
    t.Field("onGameEvent", &GameStateAnchor::onGameEvent);
    t.Field("onEndEvent", &GameStateAnchor::onEndEvent);
    t.Field("onLostEvent", &GameStateAnchor::onLostEvent);
    t.Field("onWonEvent", &GameStateAnchor::onWonEvent);
});
}  // namespace

void GameStateAnchor::GameStateChanged(GameStates state) {
    switch (state) {
        case GameStates::Pre:
            onPreEvent.Invoke();
            break;
        case GameStates::Game:
            onGameEvent.Invoke();
            break;
        // The outcome's own list first, so its actions are done when the shared end list runs.
        case GameStates::Won:
            onWonEvent.Invoke();
            onEndEvent.Invoke();
            break;
        case GameStates::Lost:
            onLostEvent.Invoke();
            onEndEvent.Invoke();
            break;
        default:
            break;
    }
}

void GameStateAnchor::OnEnabled() {
    GameController::onGameStateChanged.Add(this, &GameStateAnchor::GameStateChanged);
}

void GameStateAnchor::OnDisabled() {
    GameController::onGameStateChanged.Remove(this, &GameStateAnchor::GameStateChanged);
}

}  // namespace Zorvane::GameKit
