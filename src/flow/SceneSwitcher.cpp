#include "src/flow/SceneSwitcher.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"
#include "src/state/GameController.h"
#include "src/shared/SceneManagement.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<SceneSwitcher> switcherType("SceneSwitcher", [](auto& t) {
    t.Field("onStart", &SceneSwitcher::onStart);
    t.Field("delay", &SceneSwitcher::delay);
    t.Op("StartAction", &SceneSwitcher::StartAction);
    t.Op("LoadSceneNext", &SceneSwitcher::LoadSceneNext);
    t.Op("LoadScenePrev", &SceneSwitcher::LoadScenePrev);
    t.Op("LoadScene", &SceneSwitcher::LoadScene);
});
}  // namespace

void SceneSwitcher::StartAction() {
    SceneManagement::LoadSceneNext();
}
void SceneSwitcher::LoadSceneNext() {
    SceneManagement::LoadSceneNext();
}
void SceneSwitcher::LoadScenePrev() {
    SceneManagement::LoadScenePrev();
}
void SceneSwitcher::LoadScene(int index) {
    SceneManagement::LoadScene(index);
}

void SceneSwitcher::BeforeFirstFrame() {
    StartSequence(StartSequenceBody());
}

Engine::Sequence SceneSwitcher::StartSequenceBody() {
    if (!onStart) co_return;
    // Even a zero delay puts the action on a later frame.
    co_await Engine::WaitSeconds(delay);
    StartAction();
}

}  // namespace Zorvane::GameKit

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
