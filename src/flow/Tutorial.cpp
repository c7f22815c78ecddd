// Tutorial: the first level's drag hint and guide arrow.
// Sections: registration · steps (the operations scene data calls) · frames (the hint, the
// arrow and where it points).
#include "src/flow/Tutorial.h"

#include <cmath>
#include <limits>

#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "src/farm/Buyable.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/screens/GameUI.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

using Engine::Vec2;
using Engine::Vec3;

namespace {
Engine::Registration<Tutorial> tutorialType("Tutorial", [](auto& t) {
    t.Field("hint", &Tutorial::hint);
    t.Field("hand", &Tutorial::hand);
    t.Field("guide", &Tutorial::guide);
    t.Field("guideGroup", &Tutorial::guideGroup);
    t.Field("handTravel", &Tutorial::handTravel);
    t.Field("handPeriod", &Tutorial::handPeriod);
    t.Field("guideRadius", &Tutorial::guideRadius);
    t.Field("fadeTime", &Tutorial::fadeTime);
    t.Field("autoAdvance", &Tutorial::autoAdvance);
    t.Field("firstLevelOnly", &Tutorial::firstLevelOnly);
    t.Op("ShowDragHint", &Tutorial::ShowDragHint);
    t.Op("DragDone", &Tutorial::DragDone);
    t.Op("PointAuto", &Tutorial::PointAuto);
    t.Op("PointAtField", &Tutorial::PointAtField);
    t.Op("PointAtBuilding", &Tutorial::PointAtBuilding);
    t.Op("Finish", &Tutorial::Finish);
    t.Op("Skip", &Tutorial::Skip);
});

// Drops the height, so that distances compare ground positions only.
Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

bool Covers(const Verdalith::Buyable& b, Verdalith::ResourceTriple load) {
    Verdalith::ResourceTriple m = b.Missing();
    return load.x >= m.x && load.y >= m.y && load.z >= m.z;
}

// Accepts an unset reference, and touches the object only on a change because Apply repeats the
// call each frame.
void Show(const Engine::Ref<Engine::Object>& o, bool on) {
    if (Engine::Object* p = o.Get(); p && p->Shown() != on) p->SetShown(on);
}
}  // namespace

// ---- steps -------------------------------------------------------------------------

void Tutorial::ShowDragHint() {
    step = Steps::DragHint;
    stepTime = 0;
    Apply();
}

// Off is accepted too, so the guide can start without the drag hint. From Fading or Done nothing
// happens, which keeps a finished tutorial from starting again.
void Tutorial::DragDone() {
    if (step != Steps::DragHint && step != Steps::Off) return;
    step = Steps::Guide;
    stepTime = 0;
    Apply();
}

// The target is set before DragDone so that its Apply already chooses by it. When the guide is
// running, the next frame's Apply picks the change up.
void Tutorial::PointAuto() {
    target = Targets::Auto;
    if (step != Steps::Guide) DragDone();
}

void Tutorial::PointAtField() {
    target = Targets::Field;
    if (step != Steps::Guide) DragDone();
}

void Tutorial::PointAtBuilding() {
    target = Targets::Building;
    if (step != Steps::Guide) DragDone();
}

// A second call must not reset stepTime, or the fade would start over.
void Tutorial::Finish() {
    if (step == Steps::Fading || step == Steps::Done) return;
    step = Steps::Fading;
    stepTime = 0;
    Apply();
}

void Tutorial::Skip() {
    step = Steps::Done;
    Apply();
}

// ---- frames ------------------------------------------------------------------------

int Tutorial::BoughtCount() {
    int n = 0;
    for (Verdalith::Buyable* b : Engine::World::Get().FindComponents<Verdalith::Buyable>())
        if (b->Bought()) n++;
    return n;
}

void Tutorial::BeforeFirstFrame() {
    // Buildings already bought when the scene starts form the baseline; only a purchase beyond it
    // finishes the tutorial.
    boughtAtStart = BoughtCount();
    if (firstLevelOnly && GameController::LevelIndex() != 0) {
        Skip();
        return;
    }
    if (autoAdvance)
        ShowDragHint();
    else
        Apply();
}

void Tutorial::OnFrame() {
    stepTime += Engine::Time::DeltaTime();
    const bool playing = GameController::GameState() == GameStates::Game;
    if (autoAdvance) {
        if (playing && step == Steps::DragHint) {
            GameUI* ui = GameUI::Instance();
            if (Joy* joy = ui ? ui->Joy() : nullptr; joy && (joy->Dragging() || joy->Pressing())) DragDone();
        }
        // Also when that purchase ended the level (the first level's only building is the home).
        if ((step == Steps::DragHint || step == Steps::Guide) && BoughtCount() > boughtAtStart) Finish();
    }
    // Checked before Apply, so the arrow is hidden on the same frame the fade ends.
    if (step == Steps::Fading && stepTime >= fadeTime) step = Steps::Done;
    // Must come before the hiding below, since Apply looks only at the step and would show the
    // hint again.
    Apply();
    // The screens of the end or the pre-game cover everything; the hint waits behind them.
    if (!playing) {
        Show(hint, false);
        if (Engine::UIRect* g = guide.Get()) g->GetObject().SetShown(false);
    }
}

void Tutorial::Apply() {
    Show(hint, step == Steps::DragHint);
    if (step == Steps::DragHint)
        if (Engine::UIRect* h = hand.Get()) {
            // Left and right as a finger steers, easing at the ends.
            float period = handPeriod > 0 ? handPeriod : 1.0f;
            // One full swing takes one period: with a period of 2, the hand is at +handTravel
            // after 0.5 seconds, centred after 1 and at -handTravel after 1.5.
            float x = std::sin(stepTime / period * 6.2831853f) * handTravel;
            Vec2 p = h->anchoredPosition;
            h->anchoredPosition = {x, p.y};
        }

    Engine::UIRect* arrow = guide.Get();
    const bool guiding = step == Steps::Guide || step == Steps::Fading;
    // Chosen afresh on each call, so the arrow moves on as the load, the grass or the mower's
    // position changes.
    goal = guiding ? ChooseGoal() : std::nullopt;
    if (!arrow) return;
    Engine::Camera* cam = Utils::MainCamera();
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    const bool show = guiding && goal && cam && mower;
    if (arrow->GetObject().Shown() != show) arrow->GetObject().SetShown(show);
    // With a fadeTime of 0.5, the opacity is 0.6 after 0.2 seconds. Outside the fade it returns to
    // full, and a fadeTime of zero never becomes a divisor.
    if (Engine::OpacityGroup* g = guideGroup.Get())
        g->SetAlpha(step == Steps::Fading
                        ? 1.0f - Engine::Clamp01(stepTime / (fadeTime > 0 ? fadeTime : 1.0f))
                        : 1.0f);
    if (!show) return;
    Vec3 from = cam->WorldToScreenPoint(mower->GetTransform().Position());
    Vec3 to = cam->WorldToScreenPoint(*goal);
    Vec2 d{to.x - from.x, to.y - from.y};
    // A goal behind the camera projects mirrored; its ground direction still tells the way.
    if (to.z <= 0) d = Vec2{-d.x, -d.y};
    float len = d.Magnitude();
    // Too short to give a direction, and a zero length would divide by zero, so the arrow points
    // straight along +y.
    if (len < 1.0f)
        d = {0, 1};
    else
        d = d * (1.0f / len);
    // It bobs towards the goal so that it reads as "go there", not as a marker.
    float bob = 10.0f * std::sin(stepTime * 6.0f);
    Vec2 at{from.x + d.x * (guideRadius + bob), from.y + d.y * (guideRadius + bob)};
    arrow->SetScreenPosition(at);
    // Angle 0 points along +y: a goal at (1, 0) gives -90 degrees and one at (-1, 0) gives 90.
    float angle = std::atan2(-d.x, d.y) * 180.0f / 3.14159265f;
    arrow->GetTransform().SetLocalEulerAngles({0, 0, angle});
}

std::optional<Vec3> Tutorial::ChooseGoal() const {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return std::nullopt;
    const Vec3 at = Flat(mower->GetTransform().Position());
    const Verdalith::ResourceTriple load = mower->PlayerResources();
    Engine::World& world = Engine::World::Get();

    // A building the load pays into: the nearest whose price it completes, else the nearest it
    // pays towards at all.
    std::optional<Vec3> complete, partial;
    float completeDist = std::numeric_limits<float>::max(), partialDist = completeDist;
    for (Verdalith::Buyable* b : world.FindComponents<Verdalith::Buyable>()) {
        Engine::Object* zone = b->depositZone.Get();
        if (b->Bought() || !zone || !zone->ShownInScene() || !b->CanPayWith(load)) continue;
        Vec3 p = Flat(zone->GetTransform().Position());
        float d = Vec3::Distance(at, p);
        if (Covers(*b, load) && d < completeDist) {
            completeDist = d;
            complete = p;
        }
        if (d < partialDist) {
            partialDist = d;
            partial = p;
        }
    }
    auto field = [&]() -> std::optional<Vec3> {
        std::optional<Vec3> best;
        float bestDist = std::numeric_limits<float>::max();
        for (Verdalith::GrassPlane* f : world.FindComponents<Verdalith::GrassPlane>()) {
            Engine::ParticleSystem* p = f->grassParticles.Get();
            if (!p || p->ParticleCount() == 0) continue;
            const auto& alive = p->Data().alive;
            int n = p->SlotCount();
            int stride = n > 300 ? n / 300 : 1;
            for (int i = 0; i < n; i += stride)
                if (alive[static_cast<size_t>(i)]) {
                    Vec3 q = Flat(p->WorldPosition(i));
                    float d = Vec3::Distance(at, q);
                    if (d < bestDist) {
                        bestDist = d;
                        best = q;
                    }
                }
        }
        return best;
    };
    const bool room = !mower->GrassLimit();
    switch (target) {
        case Targets::Field:
            if (auto f = field()) return f;
            return complete ? complete : partial;
        case Targets::Building:
            return complete ? complete : partial;
        case Targets::Auto:
            break;
    }
    if (complete) return complete;
    if (room)
        if (auto f = field()) return f;
    return partial;
}

}  // namespace Zorvane::GameKit
