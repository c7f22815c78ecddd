// GameStateAnchor: lets scene data act on the game states. Each change of state invokes the event
// lists bound for it (a win or a loss also the end list); the state that holds when the anchor is
// enabled is not acted on, only later changes.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/SceneEvent.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class GameStateAnchor : public Engine::Component {
public:
    SceneEvent onPreEvent;
    SceneEvent onGameEvent;
    SceneEvent onEndEvent;
    SceneEvent onLostEvent;
    SceneEvent onWonEvent;

    // The listener of GameController::onGameStateChanged.
    void GameStateChanged(GameStates state);

    void OnEnabled() override;
    void OnDisabled() override;
};

}  // namespace Zorvane::GameKit
