#include "src/flow/SceneLoader.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"
#include "src/shared/SceneManagement.h"
#include "src/state/GameController.h"

namespace Verdalith {

namespace {
Engine::Registration<SceneLoader> loaderType("SceneLoader", [](auto& t) {
    t.template Inherit<Zorvane::GameKit::SceneSwitcher>();
});
}  // namespace

void SceneLoader::StartAction() {
    // Levels are scenes 1 onward. Widened and clamped to them, so that no saved index (the
    // largest int32, a negative one) turns the load back onto the loader, which would then
    // load itself again and again.
    const int32_t count = Engine::SceneManager::SceneCount();
    if (count < 2) {
        Engine::Log::Error("SceneLoader: the build list holds no level after the loader");
        return;
    }
    const int64_t scene =
        std::clamp<int64_t>(int64_t{Zorvane::GameKit::GameController::LevelIndex()} + 1, 1, count - 1);
    Zorvane::GameKit::SceneManagement::Load(static_cast<int32_t>(scene));
}

}  // namespace Verdalith
