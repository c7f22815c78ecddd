// The scene manager: the build list (assets/scenes/build.json, scene 0 is the loader),
// the current scene's index, and loading a scene by index at the end of this frame or
// in the background (parsed off the main thread, put in play on a later frame).
// Objects kept across loads survive; every other object ends with its scene. A scene
// that fails to build is refused whole: the error is logged and the current scene stays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/SceneData.h"

namespace Engine {

class SceneLoad {
public:
    bool IsDone() const;
    bool Failed() const;
    float Progress() const;  // 0 while parsing, 0.9 parsed, 1 in play

    struct State;
    std::shared_ptr<State> state;
};

class SceneManager {
public:
    // Reads assets/scenes/build.json; false with an error naming the file and place.
    static bool LoadBuildList(std::string& error);
    // Runs a single scene file instead of the build list (the --scene flag).
    static void UseSingleScene(const std::string& path);
    static void SetBuildList(std::vector<std::string> scenePaths);
    static int SceneCount();
    static std::string ScenePath(int index);
    static int ActiveSceneIndex();
    static std::string ActiveSceneName();

    // Builds scene `index` now and puts it in play; false with an error (nothing changed).
    static bool LoadNow(int index, std::string& error);
    // Builds scene `index` dormant, to check it and put it in play later with Commit.
    static bool Prepare(int index, std::string& error);
    static void CommitPrepared();
    // At the end of this frame.
    static void Load(int index);
    // Parsed in the background; in play on a later frame.
    static SceneLoad LoadAsync(int index);
    static bool LoadPending();

    // Raised after a scene is in play, before its first frame: the new index.
    static Event<int>& SceneLoaded();
    // Applies a pending load; the frame loop calls it at the end of each frame.
    static void ApplyPending();
    static void Reset();
};

}  // namespace Engine
