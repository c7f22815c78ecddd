// TrailerDisplay: the warning that the trailer is full — a window with one marker per resource,
// shown while the player's mower has reached that resource's limit, and a sound each time the
// window opens anew. The limits are read from the player's mower at every change of its load.
#pragma once

#include <functional>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "src/shared/GameTypes.h"

namespace Verdalith {

class TrailerDisplay : public Engine::Component {
public:
    Engine::Ref<Engine::Object> window;
    Engine::Ref<Engine::Object> grassLimit;
    Engine::Ref<Engine::Object> eggsLimit;
    Engine::Ref<Engine::Object> meatLimit;
    bool windowEnabled = false;  // whether the window was shown after the last update

    // Plays the "limit" sound. The screens own the interface sounds, so by default this asks
    // GameUI::Instance() for its LimitSound(), and does nothing while there are no screens or
    // they have no such sound. Replaceable, so that a test can hear the window open.
    static void PlayLimitSoundOnScreens();
    static inline std::function<void()> playLimitSound = PlayLimitSoundOnScreens;

    void OnEnabled() override;
    void OnDisabled() override;

    // The arguments go unused: the limits are the mower's to judge.
    void OnResourcesChanged(ResourceTriple resources, ResourceTriple diff);
};

}  // namespace Verdalith
