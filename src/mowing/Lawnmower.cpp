// Lawnmower: the player's mower — driving from the joystick, its animation and voices, the move
// on the ground plane, and what it picks up and pays in.
// Sections: registration · the load · a frame (drive, bob, speed, steering, voices) · a physics
// step · deposits and pick-ups · the upgrade.
#include "src/mowing/Lawnmower.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Trig.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/feedback/Haptic.h"
#include "src/mowing/GrassManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Joy.h"
#include "src/shared/IBuyable.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"

namespace Verdalith {

using Engine::Lerp;
using Zorvane::GameKit::GameController;

namespace {
Engine::Registration<Lawnmower> lawnmowerType("Lawnmower", [](auto& t) {
    t.Field("joy", &Lawnmower::joy);
    t.Field("rigid", &Lawnmower::rigid);
    t.Field("hull", &Lawnmower::hull);
    t.Field("animator", &Lawnmower::animator);
    t.Field("meshRenderer", &Lawnmower::meshRenderer);
    t.Field("upgradedMaterial", &Lawnmower::upgradedMaterial);
    t.Field("trail", &Lawnmower::trail);
    t.Field("maxSpeed", &Lawnmower::maxSpeed);
    t.Field("maxSpeedBonus", &Lawnmower::maxSpeedBonus);
    t.Field("acceleration", &Lawnmower::acceleration);
    t.Field("movementDamp", &Lawnmower::movementDamp);
    t.Field("steeringWheel", &Lawnmower::steeringWheel);
    t.Field("wheels", &Lawnmower::wheels);
    t.Field("blades", &Lawnmower::blades);
    t.Field("bladesEffects", &Lawnmower::bladesEffects);
    t.Field("cutter", &Lawnmower::cutter);
    t.Field("engineSound", &Lawnmower::engineSound);
    t.Field("bladesSound", &Lawnmower::bladesSound);
    t.Field("grassSound", &Lawnmower::grassSound);
    t.Field("upgradeSound", &Lawnmower::upgradeSound);
    t.Op("Upgrade", &Lawnmower::Upgrade);
});
}  // namespace

// Listeners are dropped along with the player, so anything that still needs the events must
// subscribe again.
void Lawnmower::ResetShared() {
    player.Reset();
    onResourcesChanged.Clear();
    onCutAmountChanged.Clear();
}

void Lawnmower::OnCreate() {
    player.Reset(this);
    // The bob in OnFrame is added to this rest position, not to the current one, so the hull
    // cannot drift.
    if (Engine::Transform* h = hull.Get()) hullStartPos = h->LocalPosition();
}

void Lawnmower::OnEnabled() {
    // No manager is made while the app quits; a mower enabled then simply bends no grass.
    if (GrassManager* registry = GrassManager::Instance()) registry->Add(&GetTransform());
}

void Lawnmower::OnDisabled() {
    if (GrassManager* registry = GrassManager::InstanceIfAny()) registry->Remove(&GetTransform());
}

// ---- the load ---------------------------------------------------------------------------

void Lawnmower::SetCutAmount(int32_t v) {
    int32_t old = cutAmount;
    cutAmount = v;
    // The grass resource is derived from the cut amount by integer division, so a part unit stays
    // in cutAmount until more grass completes it. Resource listeners run before cut amount
    // listeners, but cutAmount is already new for both.
    SetPlayerResources({v / GrassPerCut, playerResources.y, playerResources.z});
    // Subtracting as unsigned wraps on overflow, where signed subtraction would be undefined.
    onCutAmountChanged.Invoke(cutAmount,
                              static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(old)));
}

void Lawnmower::SetPlayerResources(ResourceTriple v) {
    ResourceTriple old = playerResources;
    playerResources = v;
    onResourcesChanged.Invoke(v, v - old);
}

// ---- a frame ----------------------------------------------------------------------------

void Lawnmower::OnFrame() {
    const float dt = Engine::Time::DeltaTime();
    const float time = Engine::Time::TimeSinceStart();
    Zorvane::GameKit::Joy* joy = this->joy.Get();

    // 1. Drive direction, frozen outside play.
    if (GameController::GameState() == GameStates::Game && joy) {
        Vec2 v = joy->Value();
        moveDir = Vec3::Slerp(moveDir, Vec3(v.x, v.y, 0), dt * movementDamp);
    }
    // 2. Hull bob.
    if (Engine::Transform* h = hull.Get())
        h->SetLocalPosition(hullStartPos +
                            Vec3(0, (Engine::Trig::Cos(time * 50.0f) + 1.0f) * 0.5f * 0.03f, 0));
    // 3. Speed.
    float target = 0;
    if (joy && joy->Pressing() && moveDir.SqrMagnitude() >= 1e-10f)
        target = (maxSpeed + (speedUpgraded ? maxSpeedBonus : 0)) * (GrassPlane::Cutting() ? 0.85f : 1.0f);
    speed = Lerp(speed, target, dt * acceleration);
    // 4. Steering.
    steerAngle = Engine::LerpAngle(steerAngle, realSteerAngle, dt * 6);
    float s = Engine::Clamp(steerAngle / 10.0f, -1, 1);
    if (auto* a = animator.Get()) a->SetFloat("Steer", s);
    if (Engine::Transform* w = steeringWheel.Get()) {
        Vec3 e = w->LocalEulerAngles();
        w->SetLocalEulerAngles({e.x, e.y, s * -90.0f});
    }
    // 5. Wheels.
    for (auto& w : wheels)
        if (Engine::Transform* t = w.Get()) t->Rotate(Vec3::Right(), dt * speed / WheelLength * 360.0f);
    // 6. Blades and cutter, open below the grass limit.
    bool open = cutAmount < MaxGrassCount();
    if (open)
        for (auto& b : blades)
            if (Engine::Transform* t = b.Get()) t->Rotate(Vec3::Up(), dt * 720.0f);
    if (Engine::Object* c = cutter.Get()) c->SetShown(open);
    for (auto& e : bladesEffects)
        if (Engine::Object* o = e.Get()) o->SetShown(open);
    // 7. Trail.
    if (auto* tr = trail.Get()) {
        tr->SetEmitting(Vec3::Angle(GetTransform().Forward(), Vec3::Forward()) < 75.0f);
        tr->GetTransform().SetLocalPosition({0, Engine::Trig::Sin(time) * 0.02f + 0.1f, 0});
    }
    // 8-10. Voices. Once the level is over the end screen's celebration and the music have the
    // air to themselves: the engine idles down (lower and softer over EngineIdleDown seconds) and
    // stops, the blades fall silent with it.
    const GameStates state = GameController::GameState();
    const bool over = state == GameStates::Won || state == GameStates::Lost;
    // On the clock that runs while a camera visit holds the game's.
    const float realDt = Engine::Time::UnscaledDeltaTime();
    float r = speed / maxSpeed;
    float cutDrop = GrassPlane::Cutting() ? 0.2f : 0.0f;
    if (auto* e = engineSound.Get()) {
        if (!over) {
            // Back in play on the same scene: the engine starts again at its own volume.
            if (idledDown) {
                idledDown = false;
                e->SetVolume(engineVolume);
                e->Play();
            }
            engineVolume = e->Volume();
            audioLerpAlloc = Lerp(1, speedUpgraded ? 1.4f : 1.2f, r) - cutDrop;
            e->SetPitch(Lerp(e->Pitch(), audioLerpAlloc, dt * 7));
        } else if (e->IsPlaying() || e->Volume() > 0) {
            e->SetPitch(Lerp(e->Pitch(), 0.7f, realDt * 3));
            const float v = std::max(0.0f, e->Volume() - realDt * engineVolume / EngineIdleDown);
            e->SetVolume(v);
            idledDown = true;
            if (v <= 0) e->Stop();
        }
    }
    if (auto* b = bladesSound.Get()) {
        audioLerpAlloc = Lerp(0.9f, 1, r) - cutDrop;
        const bool turning = open && !over;
        b->SetPitch(Lerp(b->Pitch(), turning ? audioLerpAlloc : 0, dt * 6));
        b->SetVolume(over ? std::max(0.0f, b->Volume() - realDt * 0.1f / EngineIdleDown)
                          : Lerp(b->Volume(), turning ? 0.1f : 0, dt * 3));
    }
    if (auto* g = grassSound.Get())
        g->SetVolume(Lerp(g->Volume(), GrassPlane::Cutting() && !over ? 0.25f : 0, dt * 15));
}

// ---- a physics step ---------------------------------------------------------------------

void Lawnmower::OnPhysicsStep() {
    Engine::Rigidbody* body = rigid.Get();
    if (!body) return;
    const float fdt = Engine::Time::FixedDeltaTime();
    Vec3 p = body->Position();
    Vec3 d = moveDir;
    // The stick is read relative to the camera. Dropping the vertical part shortens the vector, so
    // it is normalized again; otherwise the camera's tilt would change the driving speed.
    if (Engine::Camera* cam = Zorvane::GameKit::Utils::MainCamera())
        d = cam->GetTransform().TransformDirection(d);
    d.y = 0;
    d = d.Normalized();
    // Height is pinned to 0, and speed alone sets the step length, since d is a unit vector or
    // zero.
    Vec3 q{p.x + d.x * fdt * speed, 0, p.z + d.z * fdt * speed};
    body->MovePosition(q);
    // Movement comes only from MovePosition; velocity left over from contacts would push or spin
    // the mower off its path.
    body->SetVelocity(Vec3::Zero());
    body->SetAngularVelocity(Vec3::Zero());
    Vec3 delta = q - p;
    delta.y = 0;
    Vec3 forward = GetTransform().Forward();
    // When the step is too short to give a direction, the current heading is kept, so a standing
    // mower does not turn.
    Vec3 h = delta.Magnitude() >= 0.0001f ? delta.Normalized() : forward;
    // Measured before SetForward below; afterwards the forward axis would equal h and the angle
    // would be 0.
    realSteerAngle = Vec3::SignedAngle(forward, h, Vec3::Up());
    GetTransform().SetForward(h);
    body->MoveRotation(GetTransform().Rotation());
}

// ---- deposits and pick-ups --------------------------------------------------------------

void Lawnmower::OnOverlapBegin(Engine::Collider& other) {
    if (colliding) return;
    Engine::Object& box = other.GetObject();
    const std::string& tag = box.Tag();
    if (tag == "Buyable") {
        Engine::Object* parent = box.Parent();
        IBuyable* building = parent ? parent->GetComponent<IBuyable>() : nullptr;
        if (!building) return;
        colliding = true;
        ResourceTriple left = building->Deposit(playerResources);
        int32_t taken = playerResources.x - left.x;
        SetCutAmount(cutAmount - taken * GrassPerCut);
        left.x = playerResources.x;
        SetPlayerResources(left);
        if (building->Bought()) colliding = false;
        return;
    }
    if (tag != "Eggs" && tag != "Meat") return;
    std::erase_if(takenBoxes, [](const Engine::Ref<Engine::Object>& b) { return !b.Alive(); });
    for (const auto& b : takenBoxes)
        if (b.Get() == &box) return;
    if (tag == "Eggs") {
        if (EggsLimit()) return;
        SetPlayerResources(playerResources + ResourceTriple(0, 1, 0));
    } else if (tag == "Meat") {
        if (MeatLimit()) return;
        SetPlayerResources(playerResources + ResourceTriple(0, 0, 1));
    } else {
        return;
    }
    Zorvane::GameKit::Haptic::Vibrate(15, 15, ImpactStyle::Light);
    takenBoxes.emplace_back(&box);
    Engine::Destroy(&box);
}

void Lawnmower::OnOverlapEnd(Engine::Collider&) {
    colliding = false;
}

// ---- the upgrade ------------------------------------------------------------------------

void Lawnmower::Upgrade() {
    if (!upgradeSound.empty())
        Zorvane::GameKit::Utils::PlayAudio(Engine::AudioClips::Load(upgradeSound), 0.2f, 1.0f);
    if (auto* m = meshRenderer.Get(); m && upgradedMaterial) m->SetSharedMaterial(upgradedMaterial);
    trailerUpgraded = true;
    speedUpgraded = true;
    // The amounts have not changed, hence the zero difference; the event lets listeners refresh
    // once the upgrade flags are set.
    onResourcesChanged.Invoke(playerResources, ResourceTriple{});
}

}  // namespace Verdalith
