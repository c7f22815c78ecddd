// Scene loading by build number for the game: every number is clamped into the build
// list (never wrapped), with next / previous / restart shortcuts and background variants.
// Reached as Utils::SceneManagement.
#pragma once

#include <cstdint>

#include "engine/scene/SceneManager.h"

namespace Zorvane::GameKit {

class SceneManagement {
public:
    SceneManagement() = delete;
    using LoadHandle = Engine::SceneLoad;

    static void ValidateBuildIndex(int32_t& index);
    static void Load(int32_t buildIndex);
    static LoadHandle LoadAsync(int32_t buildIndex);
    static int32_t GetActiveSceneIndex();
    static bool IsLastScene();
    static void LoadSceneNext() { Load(GetActiveSceneIndex() + 1); }
    static void LoadScenePrev() { Load(GetActiveSceneIndex() - 1); }
    static void LoadScene(int32_t buildIndex) { Load(buildIndex); }
    static void RestartScene() { Load(GetActiveSceneIndex()); }
    static LoadHandle LoadSceneNextAsync() { return LoadAsync(GetActiveSceneIndex() + 1); }
    static LoadHandle LoadScenePrevAsync() { return LoadAsync(GetActiveSceneIndex() - 1); }
    static LoadHandle LoadSceneAsync(int32_t buildIndex) { return LoadAsync(buildIndex); }
    static LoadHandle RestartSceneAsync() { return LoadAsync(GetActiveSceneIndex()); }
};

}  // namespace Zorvane::GameKit
