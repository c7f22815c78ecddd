#include "src/mowing/Trailer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/core/Trig.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "src/mowing/GrassManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/Utils.h"

namespace Verdalith {

namespace {

Engine::Registration<Trailer> trailerType("Trailer", [](auto& t) {
    t.Field("target", &Trailer::target);
    t.Field("damp", &Trailer::damp);
    t.Field("wheels", &Trailer::wheels);
    t.Field("deformPos", &Trailer::deformPos);
    t.Field("shadow", &Trailer::shadow);
    t.Field("trailerMeshFilter", &Trailer::trailerMeshFilter);
    t.Field("upgradedMesh", &Trailer::upgradedMesh);
    t.Field("grass", &Trailer::grass);
    t.Field("grassPile", &Trailer::grassPile);
    t.Field("grassPileYRange", &Trailer::grassPileYRange);
    t.Field("heightUpgradeMultiplier", &Trailer::heightUpgradeMultiplier);
    t.Field("eggBoxes", &Trailer::eggBoxes);
    t.Field("meatBoxes", &Trailer::meatBoxes);
    t.Field("jumpCurve", &Trailer::jumpCurve);
    t.Field("jumpTime", &Trailer::jumpTime);
    t.Field("jumpDelay", &Trailer::jumpDelay);
    t.Field("jumpAngle", &Trailer::jumpAngle);
    t.Field("jumpNoiseFrequency", &Trailer::jumpNoiseFrequency);
    t.Field("jumpNoiseAmplitude", &Trailer::jumpNoiseAmplitude);
    t.Field("targetAngle", &Trailer::targetAngle);
    t.Field("jumpCooldown", &Trailer::jumpCooldown);
    t.Field("jumpT", &Trailer::jumpT);
    t.Field("upgraded", &Trailer::upgraded);
    t.Op("Jump", &Trailer::Jump);
    t.Op("Upgrade", &Trailer::Upgrade);
});

// Shows model i exactly while fewer than `count` boxes come before it; spare boxes have no model.
void ShowFirst(const std::vector<Engine::Ref<Engine::Object>>& models, int32_t count) {
    // A count of 2 shows models 0 and 1 and hides the rest. The index is cast to a signed type so
    // that a negative count shows none; compared as unsigned, it would turn huge and show them
    // all.
    for (size_t i = 0; i < models.size(); i++)
        if (Engine::Object* model = models[i].Get()) model->SetShown(static_cast<int64_t>(i) < count);
}

}  // namespace

void Trailer::BeforeFirstFrame() {
    Lawnmower* mower = target.Get();
    if (!mower) return;
    // Starting on the mower's yaw keeps the trailer from sweeping round from a stale angle once
    // the mower moves.
    targetAngle = mower->GetTransform().EulerAngles().y;
    // Under the mower the shadow stays flat whatever the trailer's tilt.
    if (Engine::Transform* s = shadow.Get()) s->SetParent(&mower->GetTransform(), true);
}

void Trailer::OnEnabled() {
    if (GrassManager* registry = GrassManager::Instance()) registry->Add(deformPos.Get());
    // Both events are static and shared, so each Add here needs its matching Remove in OnDisabled.
    Lawnmower::onCutAmountChanged.Add(this, &Trailer::OnCutAmountChanged);
    Lawnmower::onResourcesChanged.Add(this, &Trailer::OnResourcesChanged);
}

void Trailer::OnDisabled() {
    // Asking for the registry here could build a new one while the app shuts down.
    if (GrassManager* registry = GrassManager::InstanceIfAny()) registry->Remove(deformPos.Get());
    Lawnmower::onCutAmountChanged.Remove(this, &Trailer::OnCutAmountChanged);
    Lawnmower::onResourcesChanged.Remove(this, &Trailer::OnResourcesChanged);
}

void Trailer::OnFrame() {
    Lawnmower* mower = target.Get();
    if (!mower) return;
    const float dt = Engine::Time::DeltaTime();
    const float time = Engine::Time::TimeSinceStart();
    Engine::Transform& self = GetTransform();

    // 2 at the mower's base top speed: the faster it goes, the harder the trailer follows and shakes.
    const float a = mower->Speed() / 3.0f;
    if (a > 0.1f) {
        targetAngle = Engine::LerpAngle(targetAngle, mower->GetTransform().EulerAngles().y, a * dt * damp);
        if (jumpCooldown <= 0) Jump();
    }

    float jolt = 0;
    if (jumpT < 1) {
        // A jolt of no length is over at once rather than turning its progress into not-a-number.
        jumpT += jumpTime > 0 ? dt / jumpTime : 1.0f;
        jolt = a * jumpCurve.Evaluate(jumpT) * jumpAngle;
    }
    const float rattle =
        a * jumpNoiseAmplitude * (Engine::Trig::Sin(time * jumpNoiseFrequency) + 1.0f) * 0.5f;
    if (jumpCooldown > 0) jumpCooldown -= dt;

    self.SetEulerAngles({jolt + rattle, targetAngle, 0});

    if (Engine::Transform* s = shadow.Get()) {
        Vec3 p = self.Position();
        Vec3 e = self.EulerAngles();
        s->SetPosition({p.x, 0.249f, p.z});
        s->SetEulerAngles({0, e.y, e.z});
    }

    if (Engine::Transform* w = wheels.Get())
        w->Rotate(Vec3::Right(), dt * mower->Speed() / WheelLength * 360.0f);
}

void Trailer::Jump() {
    jumpT = 0;
    // The wait counts from the start of the jolt, not from its end.
    jumpCooldown = Zorvane::GameKit::Utils::RandomRange(jumpDelay);
}

void Trailer::Upgrade() {
    // Set even when there is no mesh to swap, because the heap height depends on it and
    // OnResourcesChanged uses it to upgrade only once.
    upgraded = true;
    // Without a mesh to show, keeping the old body beats showing none.
    if (Engine::MeshFilter* body = trailerMeshFilter.Get(); body && !upgradedMesh.empty())
        body->SetMesh(upgradedMesh);
}

void Trailer::OnCutAmountChanged(int value, int diff) {
    if (Engine::ParticleSystem* clippings = grass.Get()) {
        if (clippings->ParticleCount() < value) {
            // A diff of 25 emits 12 clippings; a diff of 1, or a loss, emits none.
            int more = diff / 2;
            if (more > 0) clippings->Emit(more);
        } else {
            // Reached once there are at least as many clippings as cut units, which includes
            // emptying the load to 0.
            clippings->Clear();
        }
    }

    const Rgba tint = GrassPlane::LastCutColor();
    if (Engine::MeshRenderer* pile = grassPile.Get()) {
        if (Lawnmower* mower = target.Get()) {
            float full = grassPileYRange.y * (upgraded ? heightUpgradeMultiplier : 1.0f);
            // The casts keep the fraction that integer division would lose. With a range of 0 to 1
            // and the upgraded trailer, `full` is 1.5, so 6000 of 12000 units puts the heap at
            // 0.75.
            float fill = static_cast<float>(value) / static_cast<float>(mower->MaxGrassCount());
            Engine::Transform& heap = pile->GetTransform();
            Vec3 p = heap.LocalPosition();
            heap.SetLocalPosition({p.x, Engine::Lerp(grassPileYRange.x, full, fill), p.z});
        }
        // The renderer's own copy: tinting the shared heap material would tint every trailer.
        if (const auto& material = pile->GetMaterial()) material->SetColor("_Color", tint);
    }
    if (Engine::ParticleSystem* clippings = grass.Get()) clippings->SetStartColor(tint);
}

void Trailer::OnResourcesChanged(ResourceTriple resources, ResourceTriple /*diff*/) {
    // The trailer learns of the mower's upgrade only through this event, so its body changes with
    // the next notice about the load.
    if (Lawnmower* mower = target.Get(); mower && !upgraded && mower->TrailerUpgraded()) Upgrade();
    ShowFirst(eggBoxes, resources.y);
    ShowFirst(meatBoxes, resources.z);
}

}  // namespace Verdalith
