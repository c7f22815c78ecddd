#include "src/screens/EndCelebration.h"

#include <cmath>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/screens/GameUI.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<EndCelebration> endCelebrationType("EndCelebration", [](auto& t) {
    t.Field("screen", &EndCelebration::screen);
    t.Field("title", &EndCelebration::title);
    t.Field("levelLabel", &EndCelebration::levelLabel);
    t.Field("delay", &EndCelebration::delay);
    t.Field("fadeTime", &EndCelebration::fadeTime);
    t.Field("popTime", &EndCelebration::popTime);
    t.Field("sound", &EndCelebration::sound);
});

void SetScale(const Engine::Ref<Engine::Object>& o, float s) {
    if (Engine::Object* p = o.Get()) p->GetTransform().SetLocalScale({s, s, 1});
}
}  // namespace

void EndCelebration::BeforeFirstFrame() {
    // Winning raises the level index before the end screen shows; the number is the one played.
    levelShown = static_cast<long long>(GameController::LevelIndex()) + 1;
}

void EndCelebration::OnEnabled() {
    GameController::onGameStateChanged.Add(this, &EndCelebration::GameStateChanged);
}

void EndCelebration::OnDisabled() {
    GameController::onGameStateChanged.Remove(this, &EndCelebration::GameStateChanged);
}

void EndCelebration::GameStateChanged(GameStates state) {
    if (state == GameStates::Won || state == GameStates::Lost) {
        if (StringRead* label = levelLabel.Get()) label->Change(label->id, " " + std::to_string(levelShown));
        // Unseen buttons must not take the tap of a finger that was steering as the level ended.
        if (Engine::OpacityGroup* g = screen.Get()) {
            g->SetAlpha(0.0f);
            g->interactable = false;
        }
        SetScale(title, 0.6f);
        revealing = true;
        StartSequence(Reveal());
        return;
    }
    revealing = false;
    if (Engine::OpacityGroup* g = screen.Get()) {
        g->SetAlpha(1.0f);
        g->interactable = true;
    }
    SetScale(title, 1.0f);
}

Engine::Sequence EndCelebration::Reveal() {
    co_await Engine::WaitRealSeconds(delay);
    if (!revealing) co_return;
    if (Engine::OpacityGroup* g = screen.Get()) g->interactable = true;
    if (GameUI* ui = GameUI::Instance())
        if (SoundContainer* bank = ui->SoundContainer()) bank->PlaySound(sound);
    const float start = Engine::Time::RealTimeSinceStart();
    const float total = std::max(fadeTime, popTime);
    for (;;) {
        if (!revealing) break;
        float t = Engine::Time::RealTimeSinceStart() - start;
        float fade = fadeTime > 0 ? std::min(1.0f, t / fadeTime) : 1.0f;
        float pop = popTime > 0 ? std::min(1.0f, t / popTime) : 1.0f;
        if (Engine::OpacityGroup* g = screen.Get()) g->SetAlpha(fade);
        // Overshoots a little and settles: 0.6 up past 1, back to 1.
        SetScale(title, 0.6f + 0.4f * pop + 0.25f * std::sin(pop * 3.14159265f));
        if (t >= total) break;
        co_await Engine::NextFrame();
    }
    if (Engine::OpacityGroup* g = screen.Get()) g->SetAlpha(1.0f);
    SetScale(title, 1.0f);
    revealing = false;
}

}  // namespace Zorvane::GameKit
