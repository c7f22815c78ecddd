#include "src/flow/SceneSwitcher.h"

#include "engine/scene/Registry.h"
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
