// EndCelebration: a won level is celebrated, not cut off. The end screen stays clear for a short
// moment after the win (the last deposit and its effect play out), then fades in with a sound,
// its title popping in, and names the level just played ("LEVEL 3"). A won level also bursts the
// confetti across the whole screen and counts up what it took — its time and the grass mown —
// from 0 over countTime seconds, a tick sounding as the numbers turn, so the win is seen earned.
//   - The grass mown is every bit of grass the player's mower cut while the level was played
//     (paid in or not), in whole bundles; the time is the level's own clock.
//   - Until it comes in, the end screen's buttons do not react: a finger that was steering as the
//     level ended must not press an unseen Restart.
//   - It only dresses the end screen: which screen shows stays the screens' own business, and
//     its waits are on real time, so a camera visit that stops the game clock does not hold it.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIText.h"
#include "src/feedback/Sound.h"
#include "src/language/LanguageManager.h"
#include "src/screens/ScreenConfetti.h"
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
    // The count of a won level: its numbers, the part of the screen they sit on, the burst.
    Engine::Ref<Engine::Object> stats;
    Engine::Ref<Engine::UIText> timeValue;
    Engine::Ref<Engine::UIText> grassValue;
    Engine::Ref<Verdalith::ScreenConfetti> confetti;
    // Its own voice, so the ticks neither cut the celebration's sound nor wait for it to end.
    Engine::Ref<SoundContainer> tickBank;
    std::string tickSound = "tick";
    float countTime = 1.0f;

    // The level's number as the player counts it, taken as the level opened.
    long long LevelShown() const { return levelShown; }
    bool Revealing() const { return revealing; }
    bool Counting() const { return counting; }
    // What the level took, taken as it was won: whole seconds on its clock, whole bundles mown.
    long long LevelSeconds() const { return levelSeconds; }
    long long GrassMown() const { return grassMown; }
    // The numbers the count shows now.
    long long ShownSeconds() const { return shownSeconds; }
    long long ShownGrass() const { return shownGrass; }
    // "m:ss", or "h:mm:ss" from an hour on.
    static std::string FormatTime(long long seconds);

    void GameStateChanged(GameStates state);
    void OnCutAmountChanged(int amount, int diff);
    Engine::Sequence Reveal();
    Engine::Sequence Count();

    void BeforeFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void ShowCount(long long seconds, long long grass);
    long long levelShown = 1;
    bool revealing = false;
    bool counting = false;
    long long mownUnits = 0;
    long long levelSeconds = 0, grassMown = 0;
    long long shownSeconds = 0, shownGrass = 0;
};

}  // namespace Zorvane::GameKit
