// LevelHints: one line and one marker for each new thing a level brings.
// Sections: registration · moments (when a hint starts, when it is done, what it points at) ·
// frames (choosing, showing and fading the hint; the upgrade line; the marker).
#include "src/flow/LevelHints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "src/farm/Buildings.h"
#include "src/farm/Farm.h"
#include "src/language/LanguageManager.h"
#include "src/mowing/Lawnmower.h"
#include "src/save/Settings.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

using Engine::Vec2;
using Engine::Vec3;

namespace {
Engine::Registration<LevelHints> levelHintsType("LevelHints", [](auto& t) {
    t.Field("hints", &LevelHints::hints);
    t.Field("plate", &LevelHints::plate);
    t.Field("label", &LevelHints::label);
    t.Field("group", &LevelHints::group);
    t.Field("marker", &LevelHints::marker);
    t.Field("showTime", &LevelHints::showTime);
    t.Field("seenAfter", &LevelHints::seenAfter);
    t.Field("fadeTime", &LevelHints::fadeTime);
    t.Field("markerHeight", &LevelHints::markerHeight);
    t.Field("edgeInset", &LevelHints::edgeInset);
    t.Field("viewMargin", &LevelHints::viewMargin);
    t.Field("trailerText", &LevelHints::trailerText);
    t.Field("speedText", &LevelHints::speedText);
    t.Field("lineTime", &LevelHints::lineTime);
});

Verdalith::Farm* FarmOf(const LevelHints::Hint& h) {
    return dynamic_cast<Verdalith::Farm*>(h.building.Get());
}

// How many of the farm's boxes the mower holds.
int32_t Held(const Verdalith::Farm& farm) {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return 0;
    const Verdalith::ResourceTriple load = mower->PlayerResources();
    return farm.resourceType == ResourceTypes::Meat ? load.z : load.y;
}

Verdalith::ResourceTriple OnlyBoxesOf(const Verdalith::Farm& farm) {
    return farm.resourceType == ResourceTypes::Meat ? Verdalith::ResourceTriple(0, 0, 1)
                                                    : Verdalith::ResourceTriple(0, 1, 0);
}

Vec3 PadOf(const Verdalith::Buyable& b) {
    Engine::Object* zone = b.depositZone.Get();
    return zone && zone->ShownInScene() ? zone->GetTransform().Position() : b.GetTransform().Position();
}

// The nearest building, not yet bought, that asks for the farm's boxes: where a box goes.
Verdalith::Buyable* TakerOf(const Verdalith::Farm& farm) {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return nullptr;
    const Vec3 at = mower->GetTransform().Position();
    Verdalith::Buyable* best = nullptr;
    float bestDist = std::numeric_limits<float>::max();
    for (Verdalith::Buyable* b : Engine::World::Get().FindComponents<Verdalith::Buyable>()) {
        if (b->Bought() || !b->CanPayWith(OnlyBoxesOf(farm))) continue;
        float d = Vec3::Distance(at, PadOf(*b));
        if (d < bestDist) {
            bestDist = d;
            best = b;
        }
    }
    return best;
}

bool InView(Vec3 world, float margin) {
    Engine::Camera* cam = Utils::MainCamera();
    if (!cam) return false;
    const Vec3 s = cam->WorldToScreenPoint(world);
    const float w = static_cast<float>(Engine::Screen::Width()),
                h = static_cast<float>(Engine::Screen::Height());
    return s.z > 0 && s.x >= w * margin && s.x <= w * (1 - margin) && s.y >= h * margin &&
           s.y <= h * (1 - margin);
}

std::string WithNumber(std::string text, int n) {
    if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(n));
    return text;
}
}  // namespace

void LevelHints::Hint::Fields(Engine::RecordFields<Hint>& f) {
    f.Field("id", &Hint::id);
    f.Field("moment", &Hint::moment);
    f.Field("building", &Hint::building);
}

// ---- moments -----------------------------------------------------------------------

bool LevelHints::Starts(const Hint& h) const {
    Verdalith::Buyable* b = h.building.Get();
    if (!b || !b->GetObject().ShownInScene()) return false;
    Verdalith::Farm* farm = FarmOf(h);
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    switch (h.moment) {
        case Moments::InView:
            return !b->Bought() && InView(b->GetTransform().Position(), viewMargin);
        case Moments::Affordable: {
            if (b->Bought() || !mower) return false;
            const Verdalith::ResourceTriple m = b->Missing(), load = mower->PlayerResources();
            return load.x >= m.x && load.y >= m.y && load.z >= m.z;
        }
        case Moments::Bought: {
            Verdalith::DeliveryZone* zone = farm ? farm->deliveryZone.Get() : nullptr;
            return farm && farm->Bought() && zone && zone->Capacity() == 0;
        }
        case Moments::Boxes: {
            Verdalith::DeliveryZone* zone = farm ? farm->deliveryZone.Get() : nullptr;
            return zone && zone->Capacity() > 0 && Held(*farm) == 0;
        }
        case Moments::Carrying:
            return farm && Held(*farm) > 0 && TakerOf(*farm);
    }
    return false;
}

bool LevelHints::Done(const Hint& h) const {
    Verdalith::Buyable* b = h.building.Get();
    if (!b) return true;
    Verdalith::Farm* farm = FarmOf(h);
    switch (h.moment) {
        case Moments::InView:
        case Moments::Affordable:
            // A craft table is bought once per upgrade and stays on offer while it has more.
            if (auto* table = dynamic_cast<Verdalith::CraftTable*>(b))
                return table->currentUpgrade != upgradeAtStart;
            return b->Bought();
        case Moments::Bought: {
            Verdalith::DeliveryZone* zone = farm ? farm->deliveryZone.Get() : nullptr;
            return !zone || zone->Capacity() > 0;
        }
        case Moments::Boxes:
            return !farm || Held(*farm) > 0;
        case Moments::Carrying:
            return !farm || Held(*farm) == 0;
    }
    return true;
}

std::optional<Vec3> LevelHints::GoalOf(const Hint& h) const {
    Verdalith::Buyable* b = h.building.Get();
    if (!b) return std::nullopt;
    Verdalith::Farm* farm = FarmOf(h);
    switch (h.moment) {
        case Moments::InView:
        case Moments::Affordable:
        case Moments::Bought:
            return PadOf(*b);
        case Moments::Boxes:
            if (Verdalith::DeliveryZone* zone = farm ? farm->deliveryZone.Get() : nullptr) {
                for (const auto& box : zone->boxes)
                    if (Engine::Transform* t = box.Get()) return t->Position();
                return zone->GetTransform().Position();
            }
            return std::nullopt;
        case Moments::Carrying:
            if (Verdalith::Buyable* taker = farm ? TakerOf(*farm) : nullptr) return PadOf(*taker);
            return std::nullopt;
    }
    return std::nullopt;
}

// ---- frames ------------------------------------------------------------------------

LevelHints::Caps LevelHints::CapsNow() {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return {};
    return {mower->MaxGrassCount() / Verdalith::Lawnmower::GrassPerCut, mower->MaxSpeed()};
}

void LevelHints::Remember(const std::string& id) {
    if (playingItself && playingItself()) return;
    Settings::SetHintSeen(id);
}

void LevelHints::BeforeFirstFrame() {
    passed.assign(hints.size(), false);
    caps = CapsNow();
    End();
    Draw();
}

void LevelHints::Begin(int index, bool line) {
    current = index;
    upgradeLine = line;
    fading = false;
    shownTime = 0;
    fadeLeft = 0;
    if (!line)
        if (auto* table =
                dynamic_cast<Verdalith::CraftTable*>(hints[static_cast<size_t>(index)].building.Get()))
            upgradeAtStart = table->currentUpgrade;
}

void LevelHints::End() {
    if (current >= 0 && !upgradeLine) {
        const Hint& h = hints[static_cast<size_t>(current)];
        // Cut short by an upgrade line, a hint still counts once its thing is done.
        if (shownTime >= seenAfter || Done(h)) Remember(h.id);
        passed[static_cast<size_t>(current)] = true;
    }
    current = -1;
    upgradeLine = false;
    fading = false;
    goal.reset();
}

void LevelHints::OnFrame() {
    if (passed.size() != hints.size()) passed.resize(hints.size(), false);
    // The end and pre-game screens cover the level; a hint waits behind them, unspent.
    if (GameController::GameState() != GameStates::Game) {
        goal.reset();
        if (Engine::Object* p = plate.Get(); p && p->Shown()) p->SetShown(false);
        if (Engine::UIRect* m = marker.Get(); m && m->GetObject().Shown()) m->GetObject().SetShown(false);
        return;
    }
    const float dt = Engine::Time::DeltaTime();

    // An upgrade shows what it brought at once, over whatever hint is up.
    const Caps now = CapsNow();
    if (now.bundles > caps.bundles || now.speed > caps.speed + 1e-3f) {
        lineBundles = now.bundles > caps.bundles ? now.bundles : 0;
        linePercent = now.speed > caps.speed + 1e-3f && caps.speed > 0
                          ? static_cast<int>(std::lround((now.speed / caps.speed - 1.0f) * 100.0f))
                          : 0;
        End();
        Begin(0, true);
    }
    caps = now;

    if (current >= 0) {
        shownTime += dt;
        if (!upgradeLine) {
            const Hint& h = hints[static_cast<size_t>(current)];
            const bool done = Done(h);
            if (done || shownTime >= seenAfter) Remember(h.id);
            if (!fading && (done || shownTime >= showTime)) {
                fading = true;
                fadeLeft = fadeTime;
            }
        } else if (!fading && shownTime >= lineTime) {
            fading = true;
            fadeLeft = fadeTime;
        }
        if (fading) {
            fadeLeft -= dt;
            if (fadeLeft <= 0) End();
        }
    }
    if (current < 0)
        for (size_t i = 0; i < hints.size(); i++) {
            if (passed[i]) continue;
            const Hint& h = hints[i];
            if (Settings::HintSeen(h.id)) {
                passed[i] = true;
                continue;
            }
            if (Starts(h)) {
                Begin(static_cast<int>(i), false);
                break;
            }
        }
    Draw();
}

std::string LevelHints::Line() const {
    if (current < 0) return {};
    if (upgradeLine) {
        // Composed on every call, so a language chosen meanwhile shows the same figures.
        std::string text;
        if (lineBundles > 0) text = WithNumber(LanguageManager::GetString(trailerText), lineBundles);
        if (linePercent > 0)
            text +=
                (text.empty() ? "" : " · ") + WithNumber(LanguageManager::GetString(speedText), linePercent);
        return text;
    }
    return LanguageManager::GetString(hints[static_cast<size_t>(current)].id);
}

void LevelHints::Draw() {
    const bool up = current >= 0;
    if (Engine::Object* p = plate.Get(); p && p->Shown() != up) p->SetShown(up);
    if (Engine::UIText* l = label.Get(); l && up) {
        std::string text = Line();
        if (l->text != text) l->text = std::move(text);
    }
    if (Engine::OpacityGroup* g = group.Get()) {
        const float in = Engine::Clamp01(shownTime / (fadeTime > 0 ? fadeTime : 1.0f));
        const float out = fading ? Engine::Clamp01(fadeLeft / (fadeTime > 0 ? fadeTime : 1.0f)) : 1.0f;
        g->SetAlpha(up ? std::min(in, out) : 0.0f);
    }

    goal = up && !upgradeLine ? GoalOf(hints[static_cast<size_t>(current)]) : std::nullopt;
    Engine::UIRect* arrow = marker.Get();
    if (!arrow) return;
    Engine::Camera* cam = Utils::MainCamera();
    const bool show = goal && cam;
    if (arrow->GetObject().Shown() != show) arrow->GetObject().SetShown(show);
    if (!show) return;

    const Vec2 screen{static_cast<float>(Engine::Screen::Width()),
                      static_cast<float>(Engine::Screen::Height())};
    Vec3 s = cam->WorldToScreenPoint(*goal + Vec3(0, markerHeight, 0));
    const float bob = 10.0f * std::sin(shownTime * 6.0f);
    const bool inside = s.z > 0 && s.x >= edgeInset && s.x <= screen.x - edgeInset && s.y >= edgeInset &&
                        s.y <= screen.y - edgeInset;
    if (inside) {
        // Its tip on the thing, pointing down and bobbing up from it so it reads as "here";
        // low enough that the building itself (behind its pad) stays in sight.
        const float half = arrow->Size().y * 0.5f;
        arrow->SetScreenPosition({s.x, s.y + half + 4.0f + (bob + 10.0f) * 0.5f});
        arrow->GetTransform().SetLocalEulerAngles({0, 0, 180.0f});
        return;
    }
    // Out of view: at the edge, pointing the way from the middle of the screen.
    const Vec2 mid = screen * 0.5f;
    Vec2 d{s.x - mid.x, s.y - mid.y};
    // A point behind the camera projects mirrored; its direction on the ground still tells the way.
    if (s.z <= 0) d = Vec2{-d.x, -d.y};
    if (d.Magnitude() < 1.0f) d = {0, 1};
    const float halfW = std::max(1.0f, mid.x - edgeInset), halfH = std::max(1.0f, mid.y - edgeInset);
    const float k = std::min(halfW / std::max(std::abs(d.x), 1e-3f), halfH / std::max(std::abs(d.y), 1e-3f));
    const Vec2 dir = d * (1.0f / d.Magnitude());
    arrow->SetScreenPosition({mid.x + d.x * k - dir.x * bob, mid.y + d.y * k - dir.y * bob});
    arrow->GetTransform().SetLocalEulerAngles({0, 0, std::atan2(-dir.x, dir.y) * 180.0f / 3.14159265f});
}

}  // namespace Zorvane::GameKit
