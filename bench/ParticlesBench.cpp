// Grass at the size of a level: four fields of 5000 standing blades and one cutter driving
// through the first of them at the mower's top speed. Measures the collision pass of one physics
// step against a brute-force scan of every blade in the same run, and the regrowth of a field
// (clear and emit).
#include <benchmark/benchmark.h>

#include <chrono>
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

// Every blade of every field tested against the cutter with nothing to narrow the search: the
// yardstick of the grid. It works on its own copy of the blades (world x, z and alive) and takes
// out what it hits, as the collision step does.
struct BruteForceField {
    std::vector<float> x, z;
    std::vector<uint8_t> alive;
};

std::vector<BruteForceField> SnapshotBlades(const Level& level) {
    std::vector<BruteForceField> out;
    for (const ParticleSystem* field : level.fields) {
        const Vec3 o = field->GetTransform().Position();  // fields are neither turned nor scaled
        const auto& d = field->Data();
        BruteForceField f;
        for (int i = 0; i < field->SlotCount(); i++) {
            f.x.push_back(o.x + d.px[static_cast<size_t>(i)]);
            f.z.push_back(o.z + d.pz[static_cast<size_t>(i)]);
            f.alive.push_back(d.alive[static_cast<size_t>(i)]);
        }
        out.push_back(std::move(f));
    }
    return out;
}

long long BruteForceStep(std::vector<BruteForceField>& fields, Vec3 cutter, float radius) {
    const float r2 = radius * radius;
    long long hits = 0;
    for (BruteForceField& f : fields) {
        const size_t n = f.x.size();
        for (size_t i = 0; i < n; i++) {
            const float dx = f.x[i] - cutter.x, dz = f.z[i] - cutter.z;
            const bool hit = f.alive[i] && dx * dx + dz * dz <= r2;
            f.alive[i] &= !hit;
            hits += hit;
        }
    }
    return hits;
}

// One pass of the cutter over a freshly grown field, first through the grid's collision step,
// then as a brute-force scan of the same drive over the same blades. The iteration time is the
// grid's; the counters give both per step and how many times faster the grid is. Both must cut
// the same blades.
void BM_CollisionStepVersusBruteForce(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Level level = MakeLevel();
    const int steps = level.PassLength();
    double gridSeconds = 0, bruteSeconds = 0;
    long long gridCut = 0, bruteCut = 0;
    for (auto _ : state) {
        Regrow(*level.fields[0]);
        level.cutter->GetTransform().SetPosition({100, 0, 100});
        Engine::ParticleCollision::Step();  // sorts the new field's grid outside the timing
        std::vector<BruteForceField> blades = SnapshotBlades(level);
        const long long before = level.counter->cut;

        auto t0 = Clock::now();
        for (int i = 0; i < steps; i++) {
            level.cutter->GetTransform().SetPosition(level.CutterAt(i));
            Engine::ParticleCollision::Step();
        }
        auto t1 = Clock::now();
        long long hits = 0;
        for (int i = 0; i < steps; i++) hits += BruteForceStep(blades, level.CutterAt(i), kCutterRadius);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(hits);

        gridCut += level.counter->cut - before;
        bruteCut += hits;
        const double grid = std::chrono::duration<double>(t1 - t0).count();
        gridSeconds += grid;
        bruteSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(grid);
    }
    const double n = static_cast<double>(state.iterations()) * steps;
    state.counters["gridUsPerStep"] = benchmark::Counter(gridSeconds / n * 1e6);
    state.counters["bruteForceUsPerStep"] = benchmark::Counter(bruteSeconds / n * 1e6);
    state.counters["bruteForceOverGrid"] =
        benchmark::Counter(gridSeconds > 0 ? bruteSeconds / gridSeconds : 0);
    state.counters["bladesCutPerStep"] = benchmark::Counter(static_cast<double>(gridCut) / n);
    // Blades cut by one and not the other: the grid must miss and invent nothing.
    state.counters["cutDifference"] = benchmark::Counter(static_cast<double>(gridCut - bruteCut));
    Engine::World::Get().Reset();
}
BENCHMARK(BM_CollisionStepVersusBruteForce)->UseManualTime()->Unit(benchmark::kMillisecond);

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
