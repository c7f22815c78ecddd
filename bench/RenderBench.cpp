// One rendered frame of a level-sized scene at 1280 x 720, offscreen: the ground, the buildings
// and fences of a first level, a tree line, and 20,000 standing grass blades in four fields (a
// first level's count), or up to 160,000 to see how the frame grows with the grass.
// Each iteration draws a frame and waits for the GPU to finish it, so the real time is the whole
// frame; "cpu_ms" is the renderer's own measure (the draw's work before the swap).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameTiming.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "src/feedback/Effects.h"
#include "src/shared/GameMeshes.h"

namespace {

using Engine::Object;
using Engine::Vec3;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kFields = 4;
constexpr int kBladesPerField = 5000;

Object* Prop(const char* mesh, Vec3 position, float yaw = 0, Engine::Color color = Engine::Color::White()) {
    Object* o = Engine::CreateObject(mesh);
    o->GetTransform().SetPosition(position);
    o->GetTransform().SetEulerAngles({0, yaw, 0});
    auto* r = o->AddComponent<Engine::MeshRenderer>();
    r->SetMesh(mesh);
    auto m = std::make_shared<Engine::Material>(mesh);
    m->SetColor("_Color", color);
    r->SetSharedMaterial(m);
    return o;
}

void BuildLevel(int bladesPerField) {
    Engine::World::Get().Reset();
    Verdalith::GameMeshes::Register();
    Engine::Random::Seed(7);
    Object* cam = Engine::CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->GetTransform().SetPosition({0, 14, -10});
    cam->GetTransform().SetEulerAngles({50, 0, 0});
    cam->AddComponent<Engine::Camera>()->fieldOfView = 50;

    Prop("ground", {0, 0, 0})->GetTransform().SetLocalScale({2, 1, 2});
    Prop("home", {-6, 0, 12}, 180, {0.95f, 0.8f, 0.55f, 1});
    Prop("deposit_pad", {-6, 0, 8.5f}, 180, {1, 1, 1, 0.6f});
    Prop("farm_eggs", {6, 0, 13}, 180);
    Prop("farm_meat", {14, 0, 6}, 270);
    Prop("craft_table", {-12, 0, 4});
    Prop("sprinkler_base", {0, 0, 4});
    Prop("sprinkler_head", {0, 0.75f, 4});
    for (int i = -8; i <= 8; i++) {
        Prop("fence", {2.0f * static_cast<float>(i), 0, -9});
        Prop("tree", {2.5f * static_cast<float>(i), 0, 19}, 37.0f * static_cast<float>(i));
    }
    // The mower, parts placed as its template places them.
    Prop("mower_body", {0, 0.45f, -2}, 0, {0.2f, 0.7f, 0.3f, 1});
    Prop("mower_seat", {0, 0.95f, -2.3f});
    Prop("steering_wheel", {0, 1.25f, -1.7f});
    for (float x : {-0.55f, 0.55f}) Prop("wheel_small", {x, 0.3f, -1.4f});
    for (float x : {-0.6f, 0.6f}) Prop("wheel_large", {x, 0.4f, -2.6f});

    for (int f = 0; f < kFields; f++) {
        Object* field = Engine::CreateObject("GrassField");
        field->GetTransform().SetPosition({f % 2 ? 4.0f : -4.0f, 0, f < 2 ? -3.0f : 3.5f});
        auto* ps = field->AddComponent<Engine::ParticleSystem>();
        ps->playOnAwake = false;
        ps->startLifetime = 0;
        ps->shape.size = {7, 0, 6};
        ps->SetMaxParticles(bladesPerField);
        ps->SetStartSize(Engine::ParticleSystem::SizeRange{{0.12f, 1.5f, 0.12f}, {0.18f, 1.7f, 0.18f}});
        ps->SetStartColor(
            Engine::ParticleSystem::ColorChoice::Between({0.35f, 0.75f, 0.25f, 1}, {0.28f, 0.6f, 0.2f, 1}));
        ps->Emit(bladesPerField);
        auto* blades = field->AddComponent<Engine::ParticleRenderer>();
        blades->mesh = "grass_blade";
        blades->grass = true;
    }
    std::vector<Engine::Vec4> affectors(10, Engine::Vec4(0, 0, 0, 0));
    affectors[0] = Engine::Vec4(0, 0, -2, 1);
    Engine::Shader::SetGlobalVectorArray("_GrassAffectors", affectors);
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Draws the world as it stands, once untimed (uploads and the driver's own set-up) and then
// once per iteration, and sets the counters every variant reports. False (the state skipped)
// without a GL context.
//
// Given the grass's renderers, each timed frame is followed by an untimed one with the grass
// switched off: what the grass adds ("grass_ms", "ms_per_1k_blades") is then measured against
// frames drawn right beside it, under the same load, rather than against another run's.
bool TimeFrames(benchmark::State& state, Engine::Renderer& renderer,
                const std::vector<Engine::ParticleRenderer*>& grass = {}) {
    if (!renderer.InitOffscreen(kWidth, kHeight)) {
        state.SkipWithError("no GL context on this machine");
        return false;
    }
    auto showGrass = [&grass](bool on) {
        for (Engine::ParticleRenderer* r : grass) r->SetEnabled(on);
    };
    renderer.DrawFrame();
    renderer.WaitIdle();
    double cpu = 0, with = 0, without = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        renderer.DrawFrame();
        renderer.WaitIdle();
        with += MsSince(start);
        cpu += renderer.CpuFrameMs();
        if (grass.empty()) continue;
        state.PauseTiming();
        showGrass(false);
        const auto bare = Clock::now();
        renderer.DrawFrame();
        renderer.WaitIdle();
        without += MsSince(bare);
        showGrass(true);
        state.ResumeTiming();
    }
    // The stats below are those of a frame with everything in it.
    if (!grass.empty()) {
        renderer.DrawFrame();
        renderer.WaitIdle();
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = cpu / iterations;
    state.counters["frame_ms"] = with / iterations;
    if (!grass.empty()) {
        state.counters["grass_ms"] = (with - without) / iterations;
        state.counters["ms_per_1k_blades"] = (with - without) / iterations * 1000.0 /
                                             static_cast<double>(renderer.LastFrameStats().particleInstances);
    }
    state.counters["draws"] = renderer.LastFrameStats().drawCalls;
    // One more frame, untimed, counting what each pass shaded: the counts wait on the GPU.
    std::string label = renderer.DeviceName();
    if (renderer.SetCountFragments(true)) {
        renderer.DrawFrame();
        renderer.WaitIdle();
        renderer.SetCountFragments(false);
        const Engine::RenderStats& s = renderer.LastFrameStats();
        const double pixels = static_cast<double>(s.outputWidth) * static_cast<double>(s.outputHeight);
        double total = 0;
        for (int i = 0; i < Engine::RenderStats::PassCount; i++) {
            const double perPixel = static_cast<double>(std::max<int64_t>(s.fragments[i], 0)) / pixels;
            total += perPixel;
            state.counters[std::string("px_") + Engine::RenderStats::PassNames[i]] = perPixel;
        }
        state.counters["fragments_per_px"] = total;
        state.counters["fullscreen_passes"] = s.fullScreenPasses;
        state.counters["copies"] = s.fullScreenCopies;
    } else {
        label += ", fragments off";  // GLES and WebGL2 cannot count samples
    }
    state.SetLabel(label);
    return true;
}

void RenderLevelFrame(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Engine::FrameTiming::Reset();
    Engine::FrameTiming::SetShadows(state.range(0) != 0);
    Engine::FrameTiming::SetAntiAliasing(state.range(2) != 0);
    const int bladesPerField = static_cast<int>(state.range(1)) / kFields;
    BuildLevel(bladesPerField);
    std::vector<Engine::ParticleRenderer*> grass;
    if (bladesPerField > 0) grass = Engine::World::Get().FindComponents<Engine::ParticleRenderer>();
    Engine::Renderer renderer;
    if (!TimeFrames(state, renderer, grass)) return;
    const Engine::RenderStats& s = renderer.LastFrameStats();
    if (s.particleInstances != kFields * bladesPerField) state.SkipWithError("the blades were not all drawn");
    state.counters["blades"] = s.particleInstances;
    renderer.Shutdown();
    Engine::World::Get().Reset();
    Engine::Shader::ClearGlobals();
}

// The same level, shadows on, with a burst of the shipped effects in flight: 40 ordinary ones
// (the cap) over the buildings and fields, plus the win celebration. Compare with the plain frame
// of the same run (shadows 1, blades 20000).
void RenderLevelFrameWithEffects(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Engine::FrameTiming::Reset();
    Engine::FrameTiming::SetShadows(true);
    BuildLevel(kBladesPerField);
    Zorvane::GameKit::DataBase::Reset();
    Zorvane::GameKit::EffectSpawner::Reset();
    Zorvane::GameKit::DataBase::Init();
    const char* kinds[] = {"Confetti", "BoxPop", "Sparkle", "Regrow", "Petals"};
    const int ordinary = static_cast<int>(state.range(0));
    for (int i = 0; i < ordinary; i++)
        Zorvane::GameKit::EffectSpawner::Spawn(
            kinds[i % 5],
            {static_cast<float>(i % 8) * 3.0f - 10.5f, 0.5f, static_cast<float>(i / 8) * 3.0f - 4.0f},
            Engine::Quat::Identity());
    Zorvane::GameKit::EffectSpawner::Spawn("WinCelebration", {-6, 0, 12}, Engine::Quat::Identity());
    // A few frames in, so every burst has been emitted and is in the air.
    for (int i = 0; i < 6; i++) Engine::World::Get().Frame(1.0f / 60);
    Engine::World::Get().drawHook = nullptr;
    Engine::Renderer renderer;
    if (!TimeFrames(state, renderer)) return;
    const Engine::RenderStats& s = renderer.LastFrameStats();
    if (Zorvane::GameKit::EffectSpawner::SpawnedCount() != ordinary + 1)
        state.SkipWithError("the effects did not all spawn (assets/Effects missing?)");
    state.counters["particles"] = s.particleInstances;
    state.counters["effectParticles"] = s.particleInstances - kFields * kBladesPerField;
    renderer.Shutdown();
    Engine::World::Get().Reset();
    Zorvane::GameKit::DataBase::Reset();
    Engine::Shader::ClearGlobals();
}

}  // namespace

// The level without grass for the fixed cost, with a first level's 20,000 blades, and denser
// fields up to 160,000, shadows on and off, edges smoothed or not. "grass_ms" is what the grass
// adds to the frame and "ms_per_1k_blades" that per thousand blades: flat while the frame grows
// linearly with the grass. "fragments_per_px" is how often each pixel was shaded, all passes
// together ("px_<pass>" each pass's share); "copies" and "fullscreen_passes" the whole-target
// copies and passes over every pixel.
BENCHMARK(RenderLevelFrame)
    ->ArgNames({"shadows", "blades", "aa"})
    ->ArgsProduct({{1, 0}, {0, kFields* kBladesPerField, 40000, 80000, 160000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RenderLevelFrameWithEffects)
    ->ArgName("ordinary")
    ->Arg(40)
    ->Arg(10)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same level with its animals: four chickens and three pigs standing about the fields,
// drawn in the same run as the frame without them (shadows on, all blades), for comparison.
void RenderLevelFrameWithAnimals(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Engine::FrameTiming::Reset();
    Engine::FrameTiming::SetShadows(true);
    BuildLevel(kBladesPerField);
    Engine::SceneData::ClearTemplates();
    std::string error;
    int placed = 0;
    for (auto [name, at] : {std::pair{"Chicken", Vec3{-8, 0, 1}},
                            {"Chicken", Vec3{-9, 0, 6}},
                            {"Chicken", Vec3{-2, 0, 10}},
                            {"Chicken", Vec3{-10, 0, 9}},
                            {"Pig", Vec3{9, 0, 1}},
                            {"Pig", Vec3{10, 0, 9}},
                            {"Pig", Vec3{2, 0, 10}}})
        if (Object* proto = Engine::SceneData::Template(name, error)) {
            Engine::Clone(proto, at, Engine::Quat::Euler(0, 40.0f * static_cast<float>(placed), 0));
            placed++;
        }
    if (placed != 7) {
        state.SkipWithError(error.c_str());
        return;
    }
    Engine::Renderer renderer;
    if (!TimeFrames(state, renderer)) return;
    const Engine::RenderStats& s = renderer.LastFrameStats();
    state.counters["blades"] = s.particleInstances;
    renderer.Shutdown();
    Engine::World::Get().Reset();
    Engine::Shader::ClearGlobals();
}
BENCHMARK(RenderLevelFrameWithAnimals)->Unit(benchmark::kMillisecond)->UseRealTime();
