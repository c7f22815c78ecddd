// Whole headless frames of a small level: a mower driven by a held joystick across four
// grass fields of 5000 blades towards a building.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/ui/UIInput.h"
#include "src/feedback/Effects.h"
#include "src/mowing/Lawnmower.h"

namespace {

// state.range(0): a stream of effects on top (one spawned every 5 frames, the cap holding the
// rest back), as a busy level throws them.
void BM_LevelFrame(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    Engine::World& world = Engine::World::Get();
    world.Reset();
    Zorvane::GameKit::DataBase::Reset();
    Zorvane::GameKit::EffectSpawner::Reset();
    Zorvane::GameKit::DataBase::Init();  // the fields' regrowth shimmer looks its effect up
    const bool effects = state.range(0) != 0;
    const char* kinds[] = {"Confetti", "BoxPop", "Sparkle", "Regrow", "Petals"};
    Engine::SceneManager::SetBuildList({std::string(VERDALITH_BENCH_DIR) + "/scenes/FourFields.json"});
    std::string error;
    if (!Engine::SceneManager::LoadNow(0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 90; i++) world.Frame(1.0f / 60);  // fields filled, mower rolling
    Engine::UIInput::PointerDown(0, {270, 250});
    Engine::UIInput::PointerMove(0, {270, 340});
    for (int i = 0; i < 30; i++) world.Frame(1.0f / 60);
    int frames = 0;
    for (auto _ : state) {
        world.Frame(1.0f / 60);
        if (effects && frames % 5 == 0)
            Zorvane::GameKit::EffectSpawner::Spawn(kinds[(frames / 5) % 5],
                                                   {static_cast<float>(frames % 7) - 3.0f, 0.5f, 6.0f},
                                                   Engine::Quat::Identity());
        // Keep the mower in the fields: back to the start every 3 s of driving.
        if (++frames % 180 == 0)
            if (auto* m = Verdalith::Lawnmower::Player()) m->GetTransform().SetPosition({0, 0, 0});
    }
    Engine::UIInput::PointerUp(0, {270, 340});
    state.counters["effectsAlive"] = Zorvane::GameKit::EffectSpawner::EffectsCounts();
    world.Reset();
    Zorvane::GameKit::DataBase::Reset();
}
BENCHMARK(BM_LevelFrame)->ArgName("effects")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
