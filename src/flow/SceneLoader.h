// SceneLoader: the loader scene's switcher, which opens the scene of the player's saved level.
#pragma once

#include "src/flow/SceneSwitcher.h"

namespace Verdalith {

class SceneLoader : public Zorvane::GameKit::SceneSwitcher {
public:
    void StartAction() override;
};

}  // namespace Verdalith
