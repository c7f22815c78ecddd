#include "src/shared/SceneManagement.h"

namespace Zorvane::GameKit {

void SceneManagement::ValidateBuildIndex(int32_t& index) {
    int32_t count = Engine::SceneManager::SceneCount();
    if (index < 0)
        index = 0;
    else if (index >= count)
        index = count - 1;
    // An empty build list leaves nothing to clamp to.
    if (index < 0) index = 0;
}

void SceneManagement::Load(int32_t buildIndex) {
    if (Engine::SceneManager::SceneCount() == 0) return;
    ValidateBuildIndex(buildIndex);
    Engine::SceneManager::Load(buildIndex);
}

SceneManagement::LoadHandle SceneManagement::LoadAsync(int32_t buildIndex) {
    ValidateBuildIndex(buildIndex);
    return Engine::SceneManager::LoadAsync(buildIndex);
}

int32_t SceneManagement::GetActiveSceneIndex() {
    return Engine::SceneManager::ActiveSceneIndex();
}

bool SceneManagement::IsLastScene() {
    return Engine::SceneManager::SceneCount() == GetActiveSceneIndex() + 1;
}

}  // namespace Zorvane::GameKit
