// Whole headless frames of a small level: a mower steered by a finger on the joystick round a
// loop through four grass fields of 5000 blades, cutting as it goes (bench/LevelDrive.h).
// "metresDriven" and "bladesCut" are totals over the timed frames; with the iterations they
// show the frames timed were frames of driving and cutting.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/LevelDrive.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "src/feedback/Effects.h"
#include "src/shared/GameMeshes.h"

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
    Verdalith::GameMeshes::Register();
    Engine::SceneManager::SetBuildList({std::string(VERDALITH_BENCH_DIR) + "/scenes/FourFields.json"});
    std::string error;
    if (!Engine::SceneManager::LoadNow(0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (const std::string why = LevelDrive::Start(world); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        world.Frame(1.0f / 60);
        if (effects && frames % 5 == 0)
            Zorvane::GameKit::EffectSpawner::Spawn(kinds[(frames / 5) % 5],
                                                   {static_cast<float>(frames % 7) - 3.0f, 0.5f, 6.0f},
                                                   Engine::Quat::Identity());
        LevelDrive::KeepInTheFields(++frames);
    }
    LevelDrive::Stop();
    state.counters["metresDriven"] = LevelDrive::MetresDriven();
    state.counters["bladesCut"] = LevelDrive::BladesCut();
    state.counters["cornersReached"] = LevelDrive::CornersReached();
    if (const std::string why = LevelDrive::Finish(frames); !why.empty()) state.SkipWithError(why.c_str());
    state.counters["effectsAlive"] = Zorvane::GameKit::EffectSpawner::EffectsCounts();
    world.Reset();
    Zorvane::GameKit::DataBase::Reset();
}
BENCHMARK(BM_LevelFrame)->ArgName("effects")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
