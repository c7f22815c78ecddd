#include "src/tools/Autopilot.h"

#include <limits>

#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/UIInput.h"
#include "src/farm/Buildings.h"
#include "src/farm/Buyable.h"
#include "src/farm/Farm.h"
#include "src/farm/Utils.h"
#include "src/flow/GameController.h"
#include "src/flow/GameUI.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"

namespace Zorvane {

using Engine::Vec2;
using Engine::Vec3;
using GameKit::GameController;
using GameKit::GameStates;

namespace {
Engine::Registration<Autopilot> autopilotType("Autopilot", [](auto& t) {
    t.Field("fingerReach", &Autopilot::fingerReach);
    t.Field("nextDelay", &Autopilot::nextDelay);
});

Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// What `load` would still pay towards `b`'s price.
bool CanPay(const Verdalith::Buyable& b, Verdalith::ResourceTriple load) {
    Verdalith::ResourceTriple missing = b.Price() - b.Stored();
    return (missing.x > 0 && load.x > 0) || (missing.y > 0 && load.y > 0) || (missing.z > 0 && load.z > 0);
}
}  // namespace

void Autopilot::Install() {
    if (Engine::World::Get().FindComponent<Autopilot>()) return;
    Engine::Object* o = Engine::CreateObject("Autopilot");
    o->KeepAcrossLoads();
    o->AddComponent<Autopilot>();
}

std::optional<Vec3> Autopilot::ChooseGoal() const {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return std::nullopt;
    Vec3 at = Flat(mower->GetTransform().Position());
    Verdalith::ResourceTriple load = mower->PlayerResources();
    Engine::World& world = Engine::World::Get();
    auto nearest = [&](Vec3 p, std::optional<Vec3>& best, float& bestDist) {
        float d = Vec3::Distance(at, Flat(p));
        if (d < bestDist) {
            bestDist = d;
            best = Flat(p);
        }
    };

    // Pay first whatever the load can pay into, the home last so the farms and the table
    // get their share while it is still cheap to wait.
    std::optional<Vec3> pay;
    float payDist = std::numeric_limits<float>::max();
    Verdalith::Buyable* home = nullptr;
    for (Verdalith::Buyable* b : world.FindComponents<Verdalith::Buyable>()) {
        Engine::Object* zone = b->depositZone.Get();
        // A bought farm is a grass store: a shown deposit zone is what says it still takes a load.
        if (!zone || !zone->ShownInScene() || !CanPay(*b, load)) continue;
        if (dynamic_cast<Verdalith::Home*>(b)) {
            home = b;
            continue;
        }
        nearest(zone->GetTransform().Position(), pay, payDist);
    }
    bool carrying = load.x > 0 || load.y > 0 || load.z > 0;
    bool full = mower->GrassLimit();
    if (pay && (full || load.y > 0 || load.z > 0)) return pay;
    if (home && full) return Flat(home->depositZone->GetTransform().Position());

    // Boxes waiting on delivery zones.
    std::optional<Vec3> box;
    float boxDist = std::numeric_limits<float>::max();
    for (Engine::Object* o : world.Objects()) {
        if (!o->ShownInScene()) continue;
        if ((o->CompareTag("Eggs") && !mower->EggsLimit()) || (o->CompareTag("Meat") && !mower->MeatLimit()))
            nearest(o->GetTransform().Position(), box, boxDist);
    }
    if (box) return box;

    // Standing grass while the trailer has room.
    if (!full) {
        std::optional<Vec3> blade;
        float bladeDist = std::numeric_limits<float>::max();
        for (Verdalith::GrassPlane* f : world.FindComponents<Verdalith::GrassPlane>()) {
            Engine::ParticleSystem* p = f->grassParticles.Get();
            if (!p || p->ParticleCount() == 0) continue;
            const auto& alive = p->Data().alive;
            // A sample of the field's blades is enough to find where grass still stands.
            int n = p->SlotCount();
            int step = n > 400 ? n / 400 : 1;
            for (int i = 0; i < n; i += step)
                if (alive[static_cast<size_t>(i)]) nearest(p->WorldPosition(i), blade, bladeDist);
        }
        if (blade) return blade;
    }
    if (pay) return pay;
    if (home && carrying) return Flat(home->depositZone->GetTransform().Position());
    return std::nullopt;
}

void Autopilot::Steer(Vec3 towards) {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    Engine::Camera* cam = GameKit::Utils::MainCamera();
    if (!mower || !cam) return;
    Vec3 d = Flat(towards - mower->GetTransform().Position());
    if (d.Magnitude() < 0.3f) {
        Release();
        return;
    }
    float distance = d.Magnitude();
    d = d.Normalized();
    // Walls stop the mower; when the goal has not come nearer for a while, go round sideways.
    float now = Engine::Time::TimeSinceStart();
    if (distance < bestDistance - 0.3f) {
        bestDistance = distance;
        bestTime = now;
    } else if (now - bestTime > 1.0f && detourUntil < now) {
        detourUntil = now + 1.2f;
        detourSide = -detourSide;
        bestDistance = distance;
        bestTime = now + 1.2f;
    }
    if (now < detourUntil) d = Vec3(-d.z * detourSide, 0, d.x * detourSide);
    // The joystick's axes turn through the camera's right and up, flattened onto the ground:
    // solve for the stick deflection that drives along d.
    Vec3 r = Flat(cam->GetTransform().Right()), u = Flat(cam->GetTransform().Up());
    float det = r.x * u.z - r.z * u.x;
    if (std::fabs(det) < 1e-6f) return;
    Vec2 stick{(d.x * u.z - d.z * u.x) / det, (r.x * d.z - r.z * d.x) / det};
    stick = stick.Normalized();
    if (!pressed) {
        // Down just below the press point, then onto it: the drag begins there, so a stick that
        // centres where a drag begins centres on the press point.
        Engine::UIInput::PointerDown(pointerId, pressPoint - Vec2(0, 12));
        Engine::UIInput::PointerMove(pointerId, pressPoint);
        pressed = true;
    }
    Engine::UIInput::PointerMove(pointerId, pressPoint + stick * fingerReach);
}

void Autopilot::Release() {
    if (!pressed) return;
    Engine::UIInput::PointerUp(pointerId, pressPoint);
    pressed = false;
}

void Autopilot::OnFrame() {
    GameStates state = GameController::GameState();
    if (state == GameStates::Won || state == GameStates::Lost) {
        Release();
        goal.reset();
        float now = Engine::Time::TimeSinceStart();
        if (endTime < 0) endTime = now;
        if (now - endTime >= nextDelay) {
            endTime = -1;
            if (auto* ui = GameKit::GameUI::Instance()) ui->Next();
        }
        return;
    }
    endTime = -1;
    if (state == GameStates::Pre) {
        Release();
        return;
    }
    std::optional<Vec3> next = ChooseGoal();
    if (!next || !goal || Vec3::Distance(*next, *goal) > 1.0f) {
        bestDistance = 1e9f;
        bestTime = Engine::Time::TimeSinceStart();
    }
    goal = next;
    if (goal)
        Steer(*goal);
    else
        Release();
}

void Autopilot::OnDisabled() {
    Release();
}

}  // namespace Zorvane
