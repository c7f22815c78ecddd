// Navigation: the bake of a shipped level's surface, a crowd of 30 walking agents stepped
// once per frame, and the headless level frame of LevelFrameBench with a level's animals
// (a ground, its surface and seven animals) beside the same frame without them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/LevelDrive.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/navigation/Navigation.h"
#include "engine/platform/Assets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "src/shared/GameMeshes.h"

namespace {

using Engine::Vec3;

bool LoadScene(benchmark::State& state, const std::string& path) {
    Engine::Log::SetPrinting(false);
    Engine::World::Get().Reset();
    Engine::SceneData::ClearTemplates();
    Verdalith::GameMeshes::Register();
    Engine::SceneManager::SetBuildList({path});
    std::string error;
    if (!Engine::SceneManager::LoadNow(0, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_NavBakeLevel1(benchmark::State& state) {
    if (!LoadScene(state, Engine::Assets::Root() + "/scenes/Level1.json")) return;
    Engine::World::Get().Frame(1.0f / 60);
    Engine::NavSurface* surface = Engine::NavSurface::Current();
    if (!surface) {
        state.SkipWithError("Level1 baked no surface");
        return;
    }
    // Bakes the same loaded surface again each time, so loading the scene stays out of the
    // measurement.
    for (auto _ : state) benchmark::DoNotOptimize(surface->Bake());
    state.counters["polygons"] = surface->Mesh() ? surface->Mesh()->PolygonCount() : 0;
    // Gathers the input once more just to count obstacles, after the loop so that it costs no
    // measured time.
    state.counters["obstacles"] = static_cast<double>(surface->GatherInput().obstacles.size());
    Engine::World::Get().Reset();
}
BENCHMARK(BM_NavBakeLevel1)->Unit(benchmark::kMillisecond);

// Thirty agents on Level1's surface, each sent to a new random point whenever it stands,
// with the mower and trailer as obstacles: only the crowd step is timed.
void BM_NavCrowd30(benchmark::State& state) {
    if (!LoadScene(state, Engine::Assets::Root() + "/scenes/Level1.json")) return;
    Engine::World& world = Engine::World::Get();
    // Removes the level's own agents, so the crowd is just the thirty created below.
    for (auto* a : world.FindComponents<Engine::NavAgent>()) Engine::DestroyNow(&a->GetObject());
    // Seeded after the load, so random draws made while loading cannot shift the start points and
    // destinations.
    Engine::Random::Seed(3);
    std::vector<Engine::NavAgent*> agents;
    auto randomPoint = [] {
        return Vec3{Engine::Random::Range(-16.0f, 16.0f), 0, Engine::Random::Range(-8.0f, 38.0f)};
    };
    for (int i = 0; i < 30; i++) {
        Engine::Object* o = Engine::CreateObject("Agent");
        o->GetTransform().SetPosition(randomPoint());
        auto* a = o->AddComponent<Engine::NavAgent>();
        a->speed = 1.8f;
        a->radius = 0.35f;
        agents.push_back(a);
    }
    world.Frame(1.0f / 60);
    Engine::NavSurface* surface = Engine::NavSurface::Current();
    if (!surface) {
        state.SkipWithError("Level1 baked no surface");
        return;
    }
    for (auto* a : agents) a->SetDestination(randomPoint());
    // One second of untimed steps lets the agents get moving before the measurement starts.
    for (int i = 0; i < 60; i++) surface->Step(1.0f / 60);
    int frames = 0, walking = 0;
    for (auto _ : state) {
        surface->Step(1.0f / 60);
        // Agents are looked at on every tenth step only, with the clock stopped, so choosing new
        // destinations is not measured as crowd work.
        if (++frames % 10 == 0) {
            state.PauseTiming();
            // Counted afresh at each look, so the counter reports the last sample and not a sum.
            // It stays 0 if fewer than ten steps were run.
            walking = 0;
            for (auto* a : agents) {
                // Against a speed of 1.8, anything up to 0.1 counts as standing.
                if (a->Velocity().Magnitude() > 0.1f)
                    walking++;
                else  // arrived, or as near as it gets
                    a->SetDestination(randomPoint());
            }
            state.ResumeTiming();
        }
    }
    state.counters["walking"] = walking;
    world.Reset();
}
BENCHMARK(BM_NavCrowd30)->Unit(benchmark::kMicrosecond);

// LevelFrameBench's frame (a held joystick across four fields), with or without animals.
void BM_LevelFrameAnimals(benchmark::State& state) {
    if (!LoadScene(state, std::string(VERDALITH_BENCH_DIR) + "/scenes/FourFields.json")) return;
    Engine::World& world = Engine::World::Get();
    const bool animals = state.range(0) != 0;
    if (animals) {
        Engine::Object* ground = Engine::CreateObject("Ground");
        ground->GetTransform().SetPosition({0, -0.01f, 14});
        ground->GetTransform().SetLocalScale({2, 1, 2});
        ground->AddComponent<Engine::MeshRenderer>()->mesh = "ground";
        std::string error;
        auto place = [&](const char* name, Vec3 at) {
            if (Engine::Object* proto = Engine::SceneData::Template(name, error))
                Engine::Clone(proto, at, Engine::Quat::Identity());
        };
        place("NavSurface", {0, 0, 14});
        for (Vec3 at : {Vec3{-8, 0, 20}, Vec3{-9, 0, 6}, Vec3{-7, 0, 12}, Vec3{-10, 0, 17}})
            place("Chicken", at);
        for (Vec3 at : {Vec3{10, 0, 20}, Vec3{11, 0, 6}, Vec3{10, 0, 12}}) place("Pig", at);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    if (const std::string why = LevelDrive::Start(world); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        world.Frame(1.0f / 60);
        LevelDrive::KeepInTheFields(++frames);
    }
    LevelDrive::Stop();
    if (const std::string why = LevelDrive::Finish(frames); !why.empty()) state.SkipWithError(why.c_str());
    state.counters["metresDriven"] = LevelDrive::MetresDriven();
    state.counters["bladesCut"] = LevelDrive::BladesCut();
    state.counters["agents"] = static_cast<double>(world.FindComponents<Engine::NavAgent>().size());
    world.Reset();
}
BENCHMARK(BM_LevelFrameAnimals)->ArgName("animals")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
