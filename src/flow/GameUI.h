// GameUI: the screens of a level scene, and the way other parts reach them and the level's
// joystick without a reference of their own (the mower reads GameUI::Instance()->Joy()).
// Instance is taken before the first frame, so readers may rely on it from their first frame on.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "src/mowing/Joy.h"

namespace Zorvane::GameKit {

class GameUI : public Engine::Component {
public:
    Engine::Ref<GameKit::Joy> joy;

    // Null until a level's screens have started, and again once they are destroyed.
    static GameUI* Instance() { return instance.Get(); }
    static void SetInstance(GameUI* ui) { instance.Reset(ui); }

    GameKit::Joy* Joy() const { return joy.Get(); }

    void BeforeFirstFrame() override;

private:
    static inline Engine::Ref<GameUI> instance;
};

}  // namespace Zorvane::GameKit
