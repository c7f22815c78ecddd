// GameUI: the screens of a level scene. It shows the pre-game, in-game or end screen for the game
// state, handles the Play, Restart and Next buttons and the vibration toggle, plays the interface
// sounds through its sound bank, fades the listener volume in at the start of a level and out before
// the next, and owns the level's joystick (scene data hands the same joystick to the mower).
// Other parts reach it without a reference of their own; Instance is taken before the first
// frame, so readers may rely on it from their first frame on.
#pragma once

#include <string>

#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"
#include "engine/ui/Toggle.h"
#include "src/feedback/Sound.h"
#include "src/mowing/Joy.h"
#include "src/screens/ResourcesDisplay.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class GameUI : public Engine::Component {
public:
    // Listener volume a level fades in to, over FadeTime seconds; Next fades out to 0 as long.
    static constexpr float LevelVolume = 0.8f;
    static constexpr float FadeTime = 1.0f;
    // From pressing Next to loading the next scene, while the screen fades out.
    static constexpr float NextSceneDelay = 1.2f;
    // Toggle notices this soon after the scene loaded are the start's own, not the player's.
    static constexpr float ToggleGuardSeconds = 1.0f;
    static constexpr const char* FadeTrigger = "In";

    Engine::Ref<Engine::Object> preScreen;
    // "On" means vibration off.
    Engine::Ref<Engine::Toggle> vibrationToggle;
    Engine::Ref<Verdalith::ResourcesDisplay> playerResources;
    Engine::Ref<Engine::Object> gameScreen;
    Engine::Ref<GameKit::Joy> joy;
    Engine::Ref<Engine::Object> endScreen;
    // Parts of the end screen for each outcome; scene data switches them, not this component.
    Engine::Ref<Engine::Object> wonGroup;
    Engine::Ref<Engine::Object> loseGroup;
    Engine::Ref<GameKit::SoundContainer> soundContainer;
    Engine::Ref<Engine::Animator> fadeAnimator;

    // Null until a level's screens have started, and again once they are destroyed.
    static GameUI* Instance() { return instance.Get(); }
    static void SetInstance(GameUI* ui) { instance.Reset(ui); }

    GameKit::Joy* Joy() const { return joy.Get(); }
    GameKit::SoundContainer* SoundContainer() const { return soundContainer.Get(); }

    // Buttons and the toggle, bound in scene data.
    void Play();
    void Restart();
    void Next();
    void Click();
    void VibrationChange();
    void PickUpSound();
    void DropSound();
    void LimitSound();

    // Listeners of GameController::onGameStateChanged and Lawnmower::onResourcesChanged.
    void GameStateChanged(GameStates state);
    void OnResourcesChanged(ResourceTriple resources, ResourceTriple diff);

    // Fades the listener volume to `target` over about `time` seconds, one step per frame end; the
    // step is fixed by the frame it starts on.
    Engine::Sequence AudioFade(float target, float time);
    // State Pre, the fade-out trigger, then NextSceneDelay seconds later the next scene, or the
    // level's own scene afresh for a restart.
    Engine::Sequence SceneTransition(bool again);

    void OnEnabled() override;
    void OnDisabled() override;
    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    void PlayInterfaceSound(const std::string& id);

    static inline Engine::Ref<GameUI> instance;
};

}  // namespace Zorvane::GameKit
