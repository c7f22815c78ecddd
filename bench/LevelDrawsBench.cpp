// The shipped levels drawn as the game draws them (portrait 540 x 960 or a 1280 x 720 window, the
// interface on, shadows on), offscreen: what a frame costs and how many draw calls it takes. Each level
// settles for a second, then the autopilot plays it for a few seconds while every tenth frame is drawn, so
// "max_draws" covers a moving camera and not just the opening view. The timed frames are then
// drawn where the autopilot left the level.
//
// Counters: "draws" (every call of the last frame, all passes), "max_draws" over the drive,
// "mesh_calls" and "shadow_draws" (the meshes' calls in the view and into the shadow map),
// "interface_draws", "mesh_draws" (renderers drawn), "culled" (renderers outside the view),
// "renderers" (mesh renderers shown in the scene) and "frame_ms" (the frame until the GPU
// finished it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Services.h"
#include "engine/render/FrameTiming.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIInput.h"
#include "src/feedback/Effects.h"
#include "src/language/LanguageManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/save/SaveLoad.h"
#include "src/save/Settings.h"
#include "src/shared/GameMeshes.h"
#include "src/state/GameController.h"
#include "src/tools/Autopilot.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLevels[] = {"Level1", "Level2", "Level3", "Level4", "Level5",
                                   "Level6", "Level7", "Level8", "Endless"};

void ResetGame() {
    Zorvane::GameKit::GameController::Reset();
    Zorvane::GameKit::Settings::Reset();
    Zorvane::GameKit::SaveLoad::Reset();
    Zorvane::GameKit::LanguageManager::Reset();
    Verdalith::Lawnmower::ResetShared();
    Verdalith::GrassPlane::ResetShared();
    Zorvane::GameKit::DataBase::Reset();
    Zorvane::GameKit::EffectSpawner::Reset();
    Engine::ResetServices();
    Engine::Audio::Reset();
    Engine::UIInput::Reset();
    Engine::World::Get().Reset();
    Engine::Shader::ClearGlobals();
}

void LevelDraws(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string level = kLevels[state.range(0)];
    const bool landscape = state.range(1) != 0;
    const int width = landscape ? 1280 : 540, height = landscape ? 720 : 960;
    state.SetLabel(level);
    ResetGame();
    Engine::FrameTiming::Reset();
    Engine::FrameTiming::SetShadows(true);
    Engine::Screen::SetSize(width, height);
    Engine::Renderer renderer;
    if (!renderer.InitOffscreen(width, height)) {
        state.SkipWithError("no GL context on this machine");
        return;
    }
    renderer.UseCanvasInterface();
    Engine::SceneManager::SetBuildList({Engine::Assets::Root() + "/scenes/" + level + ".json"});
    Verdalith::GameMeshes::Register();
    Zorvane::GameKit::DataBase::Init();
    Zorvane::GameKit::SaveLoad::Init();
    std::string error;
    if (!Engine::SceneManager::LoadNow(0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Zorvane::GameKit::GameController::Init();
    Zorvane::GameKit::LanguageManager::Init();
    Engine::World& world = Engine::World::Get();
    for (int i = 0; i < 60; i++) world.Frame(1.0f / 60);
    Zorvane::Autopilot::Install();
    int maxDraws = 0;
    for (int i = 0; i < 360; i++) {
        world.Frame(1.0f / 60);
        if (i % 10) continue;
        renderer.DrawFrame();
        maxDraws = std::max(maxDraws, renderer.LastFrameStats().drawCalls);
    }
    renderer.DrawFrame();
    renderer.WaitIdle();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        renderer.DrawFrame();
        renderer.WaitIdle();
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const Engine::RenderStats& s = renderer.LastFrameStats();
    int shown = 0;
    for (Engine::MeshRenderer* r : world.FindComponents<Engine::MeshRenderer>()) shown += r->Active() ? 1 : 0;
    state.counters["draws"] = s.drawCalls;
    state.counters["max_draws"] = std::max(maxDraws, s.drawCalls);
    state.counters["mesh_calls"] =
        s.drawCalls - s.shadowDraws - s.particleDraws - s.trailDraws - s.terrainDraws - s.interfaceDraws;
    state.counters["shadow_draws"] = s.shadowDraws;
    state.counters["interface_draws"] = s.interfaceDraws;
    state.counters["mesh_draws"] = s.meshDraws;
    state.counters["culled"] = s.meshCulled;
    state.counters["renderers"] = shown;
    state.counters["frame_ms"] =
        total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    renderer.Shutdown();
    ResetGame();
    Engine::Screen::ResetSize();
}

}  // namespace

BENCHMARK(LevelDraws)
    ->ArgNames({"level", "landscape"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
