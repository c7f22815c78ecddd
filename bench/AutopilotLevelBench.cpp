// A whole level played headless by the autopilot, from the scene's creation to the win.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/GameMeshes.h"
#include "src/state/GameController.h"
#include "src/tools/Autopilot.h"

namespace {

void BM_AutopilotWinsLevel1(benchmark::State& state) {
    Engine::Log::SetPrinting(false);
    using Zorvane::GameKit::GameController;
    double gameSeconds = 0;
    for (auto _ : state) {
        Engine::World::Get().Reset();
        GameController::Reset();
        Verdalith::Lawnmower::ResetShared();
        Verdalith::GrassPlane::ResetShared();
        Verdalith::GameMeshes::Register();
        Engine::SceneManager::SetBuildList({Engine::Assets::Root() + "/scenes/Level1.json"});
        std::string error;
        if (!Engine::SceneManager::LoadNow(0, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Zorvane::Autopilot::Install();
        int frames = 0;
        while (GameController::GameState() != Zorvane::GameKit::GameStates::Won && frames < 60 * 600) {
            Engine::World::Get().Frame(1.0f / 60);
            frames++;
        }
        gameSeconds = frames / 60.0;
    }
    state.counters["gameSeconds"] = gameSeconds;
    Engine::World::Get().Reset();
}
BENCHMARK(BM_AutopilotWinsLevel1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
