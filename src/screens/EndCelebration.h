// EndCelebration: a won level is celebrated, not cut off. The end screen stays clear for a short
// moment after the win (the last deposit and its effect play out), then fades in with a sound,
// its title popping in, and names the level just played ("LEVEL 3").
//   - Until it comes in, the end screen's buttons do not react: a finger that was steering as the
//     level ended must not press an unseen Restart.
//   - It only dresses the end screen: which screen shows stays the screens' own business, and
//     its waits are on real time, so a camera visit that stops the game clock does not hold it.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"
#include "engine/ui/Canvas.h"
#include "src/language/LanguageManager.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class EndCelebration : public Engine::Component {
public:
    Engine::Ref<Engine::OpacityGroup> screen;
    Engine::Ref<Engine::Object> title;
    Engine::Ref<StringRead> levelLabel;
    float delay = 0.7f;
    float fadeTime = 0.35f;
    float popTime = 0.45f;
    std::string sound = "celebrate";

    // The level's number as the player counts it, taken as the level opened.
    long long LevelShown() const { return levelShown; }
    bool Revealing() const { return revealing; }

    void GameStateChanged(GameStates state);
    Engine::Sequence Reveal();

    void BeforeFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    long long levelShown = 1;
    bool revealing = false;
};

}  // namespace Zorvane::GameKit
