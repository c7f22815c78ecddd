// One frame of the host with many objects: the fixed cost of the frame loop itself.
//   - BM_FrameWithIdleObjects: each object has a component whose OnFrame does nothing, so
//     every object is visited once a frame.
//   - BM_FrameWithCountingObjects: the same, but each OnFrame counts in its own component, so
//     the frame also reaches every component's memory, as real hooks do.
//   - BM_FrameWithHooklessObjects: each object has a component that overrides no per-frame
//     hook, which the frame should not visit at all.
// All run at 1,000, 10,000 and 100,000 objects; the cost per object (items per second) should
// stay about the same as the count grows.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace {

class Idle : public Engine::Component {
public:
    void OnFrame() override { benchmark::DoNotOptimize(this); }
};

class Counting : public Engine::Component {
public:
    int frames = 0;
    void OnFrame() override { frames++; }
};

class Hookless : public Engine::Component {
public:
    void OnEnabled() override { benchmark::DoNotOptimize(this); }
};

template <typename C>
void RunFrames(benchmark::State& state) {
    Engine::World& world = Engine::World::Get();
    world.Reset();
    for (int64_t i = 0; i < state.range(0); i++) Engine::CreateObject("idle")->AddComponent<C>();
    world.Frame(1.0f / 60);  // first frames out of the way
    for (auto _ : state) world.Frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    world.Reset();
}

void BM_FrameWithIdleObjects(benchmark::State& state) {
    RunFrames<Idle>(state);
}
BENCHMARK(BM_FrameWithIdleObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FrameWithCountingObjects(benchmark::State& state) {
    RunFrames<Counting>(state);
}
BENCHMARK(BM_FrameWithCountingObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FrameWithHooklessObjects(benchmark::State& state) {
    RunFrames<Hookless>(state);
}
BENCHMARK(BM_FrameWithHooklessObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
