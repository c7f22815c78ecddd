// SceneSwitcher performs one action shortly after its scene starts (by default, load the
// next scene) and offers the loads to buttons; SceneLoader, the loader scene's switcher,
// opens the scene of the player's saved level.
#pragma once

#include "engine/scene/Component.h"

namespace Zorvane::GameKit {

class SceneSwitcher : public Engine::Component {
public:
    bool onStart = true;
    float delay = 0;

    virtual void StartAction();
    void LoadSceneNext();
    void LoadScenePrev();
    void LoadScene(int index);

    void BeforeFirstFrame() override;

private:
    Engine::Sequence StartSequenceBody();
};

}  // namespace Zorvane::GameKit

namespace Verdalith {

class SceneLoader : public Zorvane::GameKit::SceneSwitcher {
public:
    void StartAction() override;
};

}  // namespace Verdalith
