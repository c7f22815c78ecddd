#include "src/screens/EndCelebration.h"

#include <cmath>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/mowing/Lawnmower.h"
#include "src/screens/GameUI.h"
#include "src/state/GameController.h"
#include "src/state/LevelTime.h"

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
    t.Field("stats", &EndCelebration::stats);
    t.Field("timeValue", &EndCelebration::timeValue);
    t.Field("grassValue", &EndCelebration::grassValue);
    t.Field("confetti", &EndCelebration::confetti);
    t.Field("tickBank", &EndCelebration::tickBank);
    t.Field("tickSound", &EndCelebration::tickSound);
    t.Field("countTime", &EndCelebration::countTime);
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
    Verdalith::Lawnmower::onCutAmountChanged.Add(this, &EndCelebration::OnCutAmountChanged);
}

void EndCelebration::OnDisabled() {
    GameController::onGameStateChanged.Remove(this, &EndCelebration::GameStateChanged);
    Verdalith::Lawnmower::onCutAmountChanged.Remove(this, &EndCelebration::OnCutAmountChanged);
}

void EndCelebration::OnCutAmountChanged(int /*amount*/, int diff) {
    // Only what the blades take counts as mown; a payment lowers the load, not the work done.
    if (diff > 0 && GameController::GameState() == GameStates::Game) mownUnits += diff;
}

std::string EndCelebration::FormatTime(long long seconds) {
    if (seconds < 0) seconds = 0;
    auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    if (seconds >= 3600)
        return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
    return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}

void EndCelebration::ShowCount(long long seconds, long long grass) {
    shownSeconds = seconds;
    shownGrass = grass;
    if (Engine::UIText* t = timeValue.Get()) t->SetText(FormatTime(seconds));
    if (Engine::UIText* g = grassValue.Get()) g->SetText(std::to_string(grass));
}

void EndCelebration::GameStateChanged(GameStates state) {
    if (state == GameStates::Won || state == GameStates::Lost) {
        const float clock = LevelTime::Get();
        levelSeconds = clock > 0 && std::isfinite(clock) ? static_cast<long long>(clock) : 0;
        grassMown = mownUnits / Verdalith::Lawnmower::GrassPerCut;
        ShowCount(0, 0);
        if (Engine::Object* s = stats.Get()) s->SetShown(state == GameStates::Won);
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
    counting = false;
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
    const bool won = GameController::GameState() == GameStates::Won;
    if (won) {
        if (Verdalith::ScreenConfetti* c = confetti.Get()) c->Burst();
        counting = true;
        StartSequence(Count());
    }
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

// The numbers run up quickly and slow into their end (an ease-out), so the last steps are read;
// each step of either number ticks, a little higher as the count goes on.
Engine::Sequence EndCelebration::Count() {
    const float start = Engine::Time::RealTimeSinceStart();
    for (;;) {
        if (!counting) co_return;
        const float t = Engine::Time::RealTimeSinceStart() - start;
        const float p = countTime > 0 ? std::min(1.0f, t / countTime) : 1.0f;
        const double eased = 1.0 - (1.0 - p) * (1.0 - p);
        const auto part = [eased](long long total) {
            return std::min(total, static_cast<long long>(static_cast<double>(total) * eased));
        };
        const long long seconds = p >= 1.0f ? levelSeconds : part(levelSeconds);
        const long long grass = p >= 1.0f ? grassMown : part(grassMown);
        if (seconds != shownSeconds || grass != shownGrass) {
            ShowCount(std::max(seconds, shownSeconds), std::max(grass, shownGrass));
            if (SoundContainer* bank = tickBank.Get()) bank->PlaySound(tickSound, 0.9f + 0.5f * p);
        }
        if (p >= 1.0f) break;
        co_await Engine::NextFrame();
    }
    counting = false;
}

}  // namespace Zorvane::GameKit
