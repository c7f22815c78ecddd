// Grass at the size of a level: four fields of 5000 standing blades and one cutter driving
// through the first of them at the mower's top speed. Measures the collision pass of one physics
// step and the regrowth of a field (clear and emit).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/particles/ParticleCollision.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace {

using Engine::Object;
using Engine::ParticleCollisionShape;
using Engine::ParticleSystem;
using Engine::Vec3;

constexpr int kBlades = 5000;
constexpr float kFieldSize = 20;                                 // metres along each side
constexpr float kStepLength = 6.0f * Engine::Time::PhysicsStep;  // top speed 6 m/s
constexpr float kLaneWidth = 1.6f;
constexpr float kCutterRadius = 0.8f;

// Counts the blades reported, the way a field's hit handler reads them.
class CutCounter : public Engine::Component {
public:
    long long cut = 0;
    void OnParticleHit(Object& other) override {
        cut += GetComponent<ParticleSystem>()->GetCollisionEvents(other, events);
    }

private:
    std::vector<Engine::ParticleCollisionEvent> events;
};

struct Level {
    std::vector<ParticleSystem*> fields;
    Object* cutter = nullptr;
    CutCounter* counter = nullptr;
    int step = 0;

    // Back and forth in lanes over the first field; a full pass mows it bare.
    Vec3 CutterAt(int i) const {
        const int perLane = static_cast<int>(kFieldSize / kStepLength);
        const int lanes = static_cast<int>(kFieldSize / kLaneWidth);
        int lane = (i / perLane) % lanes;
        float along = static_cast<float>(i % perLane) * kStepLength;
        if (lane % 2) along = kFieldSize - along;
        return {-kFieldSize / 2 + along, 0, -kFieldSize / 2 + (static_cast<float>(lane) + 0.5f) * kLaneWidth};
    }
    int PassLength() const {
        return static_cast<int>(kFieldSize / kStepLength) * static_cast<int>(kFieldSize / kLaneWidth);
    }
};

Level MakeLevel() {
    Engine::Log::SetPrinting(false);
    Engine::World::Get().Reset();
    Engine::Random::Seed(7);
    Level level;
    level.cutter = Engine::CreateObject("cutter");
    for (int i = 0; i < 4; i++) {
        Object* o = Engine::CreateObject("field");
        o->GetTransform().SetPosition(
            {static_cast<float>(i % 2) * 30.0f, 0, static_cast<float>(i / 2) * 30.0f});
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        ps->startLifetime = 0;
        ps->shape.size = {kFieldSize, 0, kFieldSize};
        ps->SetMaxParticles(kBlades);
        ps->SetStartColor(ParticleSystem::ColorChoice::Between({0, 1, 0, 1}, {0, 0.8f, 0, 0.8f}));
        ps->SetStartSizeAxis(1, 1.5f, 1.7f);
        ps->collision.enabled = true;
        ps->collision.removeOnHit = true;
        ps->collision.shapes = {ParticleCollisionShape::Sphere(*level.cutter, kCutterRadius)};
        ps->Emit(kBlades);
        level.fields.push_back(ps);
    }
    level.counter = level.fields[0]->GetObject().AddComponent<CutCounter>();
    level.cutter->GetTransform().SetPosition(level.CutterAt(0));
    Engine::World::Get().Frame(Engine::Time::PhysicsStep);  // grids built, first step done
    return level;
}

void Regrow(ParticleSystem& field) {
    field.Clear();
    field.Emit(kBlades);
}

// The collision work of one physics step: every field tested, one of them being cut, and the
// hit report read by a handler.
void BM_CollisionStep(benchmark::State& state) {
    Level level = MakeLevel();
    for (auto _ : state) {
        if (++level.step % level.PassLength() == 0) {
            state.PauseTiming();
            Regrow(*level.fields[0]);
            state.ResumeTiming();
        }
        level.cutter->GetTransform().SetPosition(level.CutterAt(level.step));
        Engine::ParticleCollision::Step();
    }
    state.counters["bladesCutPerStep"] =
        benchmark::Counter(static_cast<double>(level.counter->cut) / static_cast<double>(state.iterations()));
    Engine::World::Get().Reset();
}
BENCHMARK(BM_CollisionStep)->Unit(benchmark::kMicrosecond);

// The same through the frame loop: a 0.02 s frame with its one physics step, so the systems'
// own physics-step and frame hooks and the hook link are counted too.
void BM_FrameWithOneStep(benchmark::State& state) {
    Level level = MakeLevel();
    for (auto _ : state) {
        if (++level.step % level.PassLength() == 0) {
            state.PauseTiming();
            Regrow(*level.fields[0]);
            Engine::World::Get().Frame(Engine::Time::PhysicsStep);
            state.ResumeTiming();
        }
        level.cutter->GetTransform().SetPosition(level.CutterAt(level.step));
        Engine::World::Get().Frame(Engine::Time::PhysicsStep);
    }
    Engine::World::Get().Reset();
}
BENCHMARK(BM_FrameWithOneStep)->Unit(benchmark::kMicrosecond);

// Regrowth of a whole field: clear every blade and emit a fresh 5000 (which also sorts the
// field's collision grid).
void BM_RegrowField(benchmark::State& state) {
    Level level = MakeLevel();
    for (auto _ : state) {
        Regrow(*level.fields[0]);
        benchmark::DoNotOptimize(level.fields[0]->Data().px.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlades);
    Engine::World::Get().Reset();
}
BENCHMARK(BM_RegrowField)->Unit(benchmark::kMicrosecond);

// Regrowth as the game meets it: clear, emit, and the next collision step over all four fields.
void BM_RegrowFieldThenStep(benchmark::State& state) {
    Level level = MakeLevel();
    level.cutter->GetTransform().SetPosition({100, 0, 100});  // away from every field
    for (auto _ : state) {
        Regrow(*level.fields[0]);
        Engine::ParticleCollision::Step();
    }
    Engine::World::Get().Reset();
}
BENCHMARK(BM_RegrowFieldThenStep)->Unit(benchmark::kMicrosecond);

}  // namespace
