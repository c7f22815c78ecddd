#include "src/flow/GameUI.h"

#include "engine/scene/Registry.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<GameUI> gameUIType("GameUI", [](auto& t) { t.Field("joy", &GameUI::joy); });
}  // namespace

void GameUI::BeforeFirstFrame() {
    // The first step of the start: the mower asks for the joystick from its first frame on.
    SetInstance(this);
}

}  // namespace Zorvane::GameKit
