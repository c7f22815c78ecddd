// SceneSwitcher performs one action shortly after its scene starts (by default, load the
// next scene) and offers the loads to buttons.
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
