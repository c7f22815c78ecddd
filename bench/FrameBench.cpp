// One frame of the host with many objects, each with a component whose per-frame hook
// does nothing: the fixed cost of the frame loop itself.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace {

class Idle : public Engine::Component {
public:
    void OnFrame() override { benchmark::DoNotOptimize(this); }
};

void BM_FrameWithIdleObjects(benchmark::State& state) {
    Engine::World& world = Engine::World::Get();
    world.Reset();
    for (int64_t i = 0; i < state.range(0); i++) Engine::CreateObject("idle")->AddComponent<Idle>();
    world.Frame(1.0f / 60);  // first frames out of the way
    for (auto _ : state) world.Frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    world.Reset();
}
BENCHMARK(BM_FrameWithIdleObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
