// One physics step of a level-sized scene: a mower-like body driving by move requests among 50
// static buildings and 10 deposit zones, with a listener for its notices. The step includes the
// sync of every volume with its transform, the Box2D step, the write-back and the notices.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace {

using Engine::Vec3;

class NoticeCounter : public Engine::Component {
public:
    int64_t notices = 0;
    void OnContactStay(const Engine::Contact&) override { notices++; }
    void OnContactBegin(const Engine::Contact&) override { notices++; }
    void OnOverlapBegin(Engine::Collider&) override { notices++; }
    void OnOverlapStay(Engine::Collider&) override { notices++; }
    void OnOverlapEnd(Engine::Collider&) override { notices++; }
};

Engine::Object* Box(const char* name, Vec3 at, Vec3 size, bool trigger) {
    Engine::Object* o = Engine::CreateObject(name);
    o->GetTransform().SetPosition(at);
    auto* box = o->AddComponent<Engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return o;
}

void BM_PhysicsStepOneBodyAmongBuildings(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    Engine::World& world = Engine::World::Get();
    world.Reset();
    // A 10 x 5 grid of buildings 6 apart, each with a deposit zone in front of every fifth one.
    int zones = 0;
    for (int i = 0; i < 50; i++) {
        Vec3 at{static_cast<float>(i % 10) * 6.0f, 0, static_cast<float>(i / 10) * 6.0f};
        Box("Building", at, {3, 3, 3}, false);
        if (i % 5 == 0 && zones < 10) {
            Box("Zone", at + Vec3{0, 0, -2.5f}, {2, 1, 1.5f}, true);
            zones++;
        }
    }
    Engine::Object* mower = Engine::CreateObject("Mower");
    mower->GetTransform().SetPosition({27, 0, -3});
    auto* rb = mower->AddComponent<Engine::Rigidbody>();
    mower->AddComponent<Engine::BoxCollider>()->size = {1.2f, 1, 1.8f};
    auto* counter = mower->AddComponent<NoticeCounter>();
    Engine::Physics::Step();  // bodies and fixtures are built lazily: out of the way first

    const float dt = Engine::Time::FixedDeltaTime();
    float angle = 0;
    for (auto _ : state) {
        // Round and round a loop that crosses zones and runs into buildings.
        angle += 0.02f;
        Vec3 dir{std::cos(angle), 0, std::sin(angle)};
        rb->MovePosition(rb->Position() + dir * (6.0f * dt));
        rb->SetVelocity(Vec3::Zero());
        rb->SetAngularVelocity(Vec3::Zero());
        Engine::Physics::Step();
    }
    state.counters["notices/step"] =
        benchmark::Counter(static_cast<double>(counter->notices) / static_cast<double>(state.iterations()));
    world.Reset();
}
BENCHMARK(BM_PhysicsStepOneBodyAmongBuildings)->Unit(benchmark::kMicrosecond);

}  // namespace
