#include "src/screens/GameUI.h"

#include "engine/audio/Audio.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/feedback/Haptic.h"
#include "src/mowing/Lawnmower.h"
#include "src/save/Settings.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

namespace {

Engine::Registration<GameUI> gameUIType("GameUI", [](auto& t) {
    t.Field("preScreen", &GameUI::preScreen);
    t.Field("vibrationToggle", &GameUI::vibrationToggle);
    t.Field("playerResources", &GameUI::playerResources);
    t.Field("gameScreen", &GameUI::gameScreen);
    t.Field("joy", &GameUI::joy);
    t.Field("endScreen", &GameUI::endScreen);
    t.Field("wonGroup", &GameUI::wonGroup);
    t.Field("loseGroup", &GameUI::loseGroup);
    t.Field("soundContainer", &GameUI::soundContainer);
    t.Field("fadeAnimator", &GameUI::fadeAnimator);
    t.Op("Play", &GameUI::Play);
    t.Op("Restart", &GameUI::Restart);
    t.Op("Next", &GameUI::Next);
    t.Op("Click", &GameUI::Click);
    t.Op("VibrationChange", &GameUI::VibrationChange);
    t.Op("PickUpSound", &GameUI::PickUpSound);
    t.Op("DropSound", &GameUI::DropSound);
    t.Op("LimitSound", &GameUI::LimitSound);
    t.Op("GameStateChanged", &GameUI::GameStateChanged);
});

void Show(const Engine::Ref<Engine::Object>& screen, bool on) {
    if (Engine::Object* o = screen.Get()) o->SetShown(on);
}

// The volume a level fades in to. Without a mixer the sound setting lives in the listener volume
// itself, so fading in to the level volume there would unmute a player who switched sounds off.
float LevelStartVolume() {
    if (!Utils::Mixer() && !Settings::Sounds()) return 0.0f;
    return GameUI::LevelVolume;
}

}  // namespace

// ---- buttons and sounds ------------------------------------------------------------

void GameUI::Play() {
    Click();
    GameController::StartGame();
}

// The level is played again from its start: its scene loads afresh after the same fade as Next, so
// nothing bought or mown is left of the last round. The progress saved stays.
void GameUI::Restart() {
    Click();
    StartSequence(AudioFade(0.0f, FadeTime));
    StartSequence(SceneTransition(true));
}

void GameUI::Next() {
    Click();
    StartSequence(AudioFade(0.0f, FadeTime));
    StartSequence(SceneTransition(false));
}

void GameUI::Click() {
    PlayInterfaceSound("click");
    Haptic::Vibrate(10, 10, ImpactStyle::Light);
}

void GameUI::VibrationChange() {
    // The start itself sets the toggle, which raises this notice too.
    if (Engine::Time::TimeSinceSceneLoad() < ToggleGuardSeconds) return;
    Engine::Toggle* toggle = vibrationToggle.Get();
    if (!toggle) return;
    Settings::SetVibration(!toggle->IsOn());
    // After the switch, so that the click's pulse follows the new setting.
    Click();
}

void GameUI::PickUpSound() {
    PlayInterfaceSound("pickUp");
}
void GameUI::DropSound() {
    PlayInterfaceSound("drop");
}
void GameUI::LimitSound() {
    PlayInterfaceSound("limit");
}

void GameUI::PlayInterfaceSound(const std::string& id) {
    if (GameKit::SoundContainer* bank = soundContainer.Get()) bank->PlaySound(id);
}

// ---- listeners ---------------------------------------------------------------------

void GameUI::GameStateChanged(GameStates state) {
    if (state != GameStates::Won && state != GameStates::Lost) return;
    // The mower must not keep steering with a finger that was down when the level ended.
    if (GameKit::Joy* stick = joy.Get()) stick->ResetInput();
    // One sound and one pulse for either outcome.
    PlayInterfaceSound("won");
    Haptic::Vibrate(25, 25, ImpactStyle::Medium);
}

void GameUI::OnResourcesChanged(ResourceTriple resources, ResourceTriple diff) {
    // A growth anywhere counts as a pick-up, even when something else went out at the same time.
    if (diff.x > 0 || diff.y > 0 || diff.z > 0)
        PickUpSound();
    else if (diff.x < 0 || diff.y < 0 || diff.z < 0)
        DropSound();
    // Grass short of a bundle (the rest after a part-payment, the first blades of a field) lies in
    // the trailer for the player to see, so the load display stays up for it.
    const Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    const bool looseGrass = mower && mower->CutAmount() > 0;
    if (Verdalith::ResourcesDisplay* display = playerResources.Get())
        display->SetLoad(resources, diff, looseGrass);
}

// ---- sequences ---------------------------------------------------------------------

Engine::Sequence GameUI::AudioFade(float target, float time) {
    // A frame without game time (the time scale at 0) would give no step and a fade that never
    // ends, holding the volume where it started; such a frame steps by its real length instead,
    // and a fade with no length to run over ends on the next frame end.
    float frame = Engine::Time::DeltaTime();
    if (!(frame > 0)) frame = Engine::Time::UnscaledDeltaTime();
    float step = time > 0 ? frame / time : 1.0f;
    if (!(step > 0)) step = 1.0f;
    float t = 0;
    const float start = Engine::Audio::ListenerVolume();
    while (t < 1) {
        Engine::Audio::SetListenerVolume(start + (target - start) * t);
        t += step;
        co_await Engine::WaitFrameEnd();
    }
    Engine::Audio::SetListenerVolume(target);
}

Engine::Sequence GameUI::SceneTransition(bool again) {
    if (again)
        GameController::RestartGame();
    else
        GameController::Next();
    if (Engine::Animator* fade = fadeAnimator.Get()) fade->SetTrigger(FadeTrigger);
    co_await Engine::WaitSeconds(NextSceneDelay);
    if (again)
        Utils::SceneManagement::RestartScene();
    else
        Utils::SceneManagement::LoadSceneNext();
}

// ---- lifecycle ---------------------------------------------------------------------

void GameUI::OnEnabled() {
    GameController::onGameStateChanged.Add(this, &GameUI::GameStateChanged);
    Verdalith::Lawnmower::onResourcesChanged.Add(this, &GameUI::OnResourcesChanged);
}

void GameUI::OnDisabled() {
    GameController::onGameStateChanged.Remove(this, &GameUI::GameStateChanged);
    Verdalith::Lawnmower::onResourcesChanged.Remove(this, &GameUI::OnResourcesChanged);
}

void GameUI::BeforeFirstFrame() {
    // First: the mower asks for the joystick from its first frame on.
    SetInstance(this);
    if (Engine::Toggle* toggle = vibrationToggle.Get()) toggle->SetIsOn(!Settings::Vibration());
    GameStateChanged(GameController::GameState());
    // The player's current load, shown without a sound; no mower means nothing loaded.
    Verdalith::Lawnmower* player = Verdalith::Lawnmower::Player();
    OnResourcesChanged(player ? player->PlayerResources() : ResourceTriple{}, ResourceTriple{});
    Engine::Audio::SetListenerVolume(0);
    StartSequence(AudioFade(LevelStartVolume(), FadeTime));
}

void GameUI::OnFrame() {
    const GameStates state = GameController::GameState();
    Show(preScreen, state == GameStates::Pre);
    Show(gameScreen, state == GameStates::Game);
    Show(endScreen, state == GameStates::Won || state == GameStates::Lost);
}

}  // namespace Zorvane::GameKit
