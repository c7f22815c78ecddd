// TrailerDisplay: the warning that the trailer is full — a window with one marker per resource
// that has reached its limit on the player's mower, and a sound, each time the trailer fills.
// The window shows for showSeconds of game time and then gives the view back, though the
// trailer stays full: the load pills keep saying what it holds, and the banner must not sit
// over the boards the player is driving to. The limits are read from the player's mower at
// every change of its load.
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
    // Whether a limit was reached after the last update (the window opened when it became so).
    bool windowEnabled = false;
    // How long the window stays up once the trailer fills; 0 or less: as long as it is full.
    float showSeconds = 3.0f;

    float ShownLeft() const { return shownLeft; }

    // Plays the "limit" sound. The screens own the interface sounds, so by default this asks
    // GameUI::Instance() for its LimitSound(), and does nothing while there are no screens or
    // they have no such sound. Replaceable, so that a test can hear the window open.
    static void PlayLimitSoundOnScreens();
    static inline std::function<void()> playLimitSound = PlayLimitSoundOnScreens;

    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;

    // The arguments go unused: the limits are the mower's to judge.
    void OnResourcesChanged(ResourceTriple resources, ResourceTriple diff);

private:
    void ShowWindow();
    float shownLeft = 0;
};

}  // namespace Verdalith
