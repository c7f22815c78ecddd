#include "src/mowing/GrassPlane.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/feedback/Haptic.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/Utils.h"

namespace Verdalith {

namespace {
Engine::Registration<GrassPlane> grassPlaneType("GrassPlane", [](auto& t) {
    t.Field("grassParticles", &GrassPlane::grassParticles);
    t.Field("sprinklers", &GrassPlane::sprinklers);
    t.Field("height", &GrassPlane::height);
    t.Field("color", &GrassPlane::color);
    t.Field("grassCount", &GrassPlane::grassCount, 0, Engine::ParticleSystem::MaxParticleCount);
    t.Field("cutEffectTemplate", &GrassPlane::cutEffectTemplate);
    t.Field("growEffectTemplate", &GrassPlane::growEffectTemplate);
});
}  // namespace

void GrassPlane::ResetShared() {
    cutting = false;
    lastCutColor = {0, 1, 0, 1};
    vibrating = false;
}

Engine::ParticleSystem::ColorChoice GrassPlane::BladeColors() const {
    // Blades vary between the full colour and 80% of it, alpha included: a green of 1 ranges down
    // to 0.8.
    Rgba dim{color.r * 0.8f, color.g * 0.8f, color.b * 0.8f, color.a * 0.8f};
    return Engine::ParticleSystem::ColorChoice::Between(color, dim);
}

void GrassPlane::SetColor(Rgba value) {
    color = value;
    if (!initialized) return;
    if (auto* p = grassParticles.Get()) p->SetStartColor(BladeColors());
    if (auto* e = cutEffect.Get()) e->SetStartColor(BladeColors());
}

float GrassPlane::GrowTime() const {
    int bought = 0;
    for (const auto& s : sprinklers)
        if (const IBuyable* b = s.Get(); b && b->Bought()) bought++;
    return GrowDelay - SprinklerBonus * static_cast<float>(bought);
}

void GrassPlane::BeforeFirstFrame() {
    StartSequence(StartSequenceBody());
}

Engine::Sequence GrassPlane::StartSequenceBody() {
    Engine::ParticleSystem* blades = grassParticles.Get();
    if (!blades) {
        Engine::Log::Error("GrassPlane '" + Name() + "': no grass particles set");
        co_return;
    }
    blades->SetMaxParticles(grassCount);
    // A height of 1.6 gives blades between 1.5 and 1.7.
    blades->SetStartSizeAxis(1, height - 0.1f, height + 0.1f);
    if (Engine::ParticleSystem* proto = cutEffectTemplate.Get()) {
        Engine::Object* copy = Engine::Clone(&proto->GetObject(), GetTransform().Position(),
                                             Engine::Quat::Identity(), &GetObject());
        if (copy) cutEffect = copy->GetComponent<Engine::ParticleSystem>();
    }
    renderer = blades->GetObject().GetComponent<Engine::ParticleRenderer>();
    blades->SetStartColor(BladeColors());
    if (auto* e = cutEffect.Get()) e->SetStartColor(BladeColors());
    growTimer = 10;
    // References are fetched again on each pass because their objects may be destroyed during the
    // one-second wait.
    for (;;) {
        bool near = false;
        if (Engine::Camera* cam = Zorvane::GameKit::Utils::MainCamera())
            near = Vec3::Distance(GetTransform().Position(), cam->GetTransform().Position()) < MaxDistance;
        Engine::ParticleRenderer* r = renderer.Get();
        if (r) r->SetEnabled(near);
        if (Engine::ParticleSystem* p = grassParticles.Get();
            p && !initialized && r && r->Enabled() && p->ParticleCount() == 0)
            Init();
        co_await Engine::WaitSeconds(1.0f);
    }
}

void GrassPlane::Init() {
    Engine::ParticleSystem* p = grassParticles.Get();
    if (!p) return;
    p->Play();
    p->Emit(grassCount);
    // Keeps the start sequence from refilling a field that was mown bare: its particle count is 0
    // again, but regrowth belongs to the timer.
    initialized = true;
}

void GrassPlane::OnFrame() {
    if (growTimer > 0) {
        growTimer -= Engine::Time::DeltaTime();
        return;
    }
    // The time is read once per cycle, so a sprinkler bought midway shortens the next cycle, not
    // the current one.
    growTimer = GrowTime();
    Engine::ParticleSystem* p = grassParticles.Get();
    if (!p || p->ParticleCount() >= grassCount) return;
    // Surviving blades go too, so the field ends with one full batch rather than survivors plus a
    // batch.
    p->Clear();
    p->Emit(grassCount);
    if (Engine::Transform* grow = growEffectTemplate.Get())
        Engine::Clone(&grow->GetObject(), GetTransform().Position(), Engine::Quat::Identity());
}

void GrassPlane::OnParticleHit(Engine::Object& other) {
    cutting = true;
    int cutCount = 0;
    if (Engine::ParticleSystem* p = grassParticles.Get())
        cutCount = static_cast<int>(p->GetCollisionEvents(other).size());
    lastCutColor = color;
    // SetCutAmount fires events, so the cutting flag and the colour are set before it for
    // listeners to read.
    if (Lawnmower* mower = Lawnmower::Player()) mower->SetCutAmount(mower->CutAmount() + cutCount);
    ProcessCutEffect(cutCount, other.GetTransform().Position());
    ProcessVibration(cutCount);
}

void GrassPlane::ProcessCutEffect(int cutCount, Vec3 pos) {
    if (cutCount <= 0) return;
    Engine::ParticleSystem* e = cutEffect.Get();
    if (!e) return;
    e->GetTransform().SetPosition(pos);
    // At most three particles per hit, however many blades fell: 40 cut blades still emit 3.
    e->Emit(std::min(cutCount, 3));
}

void GrassPlane::ProcessVibration(int cutCount) {
    // The flag is shared by all fields, so one burst runs at a time and hits during it start no
    // other.
    if (cutCount <= 0 || vibrating) return;
    vibrating = true;
    float t = Zorvane::GameKit::Utils::NormalizeValue(height, HeightMin, HeightMax);
    // Taller grass feels stronger and slower: at t = 0.625 the amplitude is 8 + 16 * 0.625 = 18
    // and the delay about 25.6 ms.
    int amplitude = static_cast<int>(Engine::Lerp(8, 24, t));
    int count = std::clamp(cutCount, 1, 3);
    float delay = Engine::Lerp(10, 35, t) / 1000.0f;
    StartSequence(Vibration(amplitude, count, delay));
}

Engine::Sequence GrassPlane::Vibration(int amplitude, int count, float delay) {
    // Whatever ends the burst early (the field hidden or destroyed) must not leave the
    // shared state raised for good.
    struct Lower {
        // A destructor runs both when the loop ends and when the suspended sequence is destroyed;
        // plain statements after the loop would miss the second case.
        ~Lower() {
            GrassPlane::SetCutting(false);
            vibrating = false;
        }
    } lower;
    while (count > 0) {
        Zorvane::GameKit::Haptic::Vibrate(11, amplitude, ImpactStyle::Light);
        count--;
        // The wait follows the last pulse as well, so three pulses at 25.6 ms hold the cutting
        // state for at least 77 ms.
        co_await Engine::WaitSeconds(delay);
    }
}

}  // namespace Verdalith
