// Start-up moments: game code registers functions for three fixed moments of the
// launch, and the app triggers them in order:
//   CodeLoaded            before any scene (balance data, effect templates)
//   BeforeFirstScene      before the first scene is loaded (save files)
//   AfterFirstSceneLoaded after the first scene's objects exist, before their first frame
//   static Engine::StartupEntry loadSaves(Engine::StartupMoment::BeforeFirstScene, "saves", [] { ... });
#pragma once

#include <functional>
#include <string>

namespace Engine {

enum class StartupMoment { CodeLoaded, BeforeFirstScene, AfterFirstSceneLoaded };

class Startup {
public:
    static void Register(StartupMoment moment, std::string name, std::function<void()> fn);
    // Runs the moment's entries in registration order.
    static void Run(StartupMoment moment);
    static std::vector<std::string> Names(StartupMoment moment);
};

struct StartupEntry {
    StartupEntry(StartupMoment moment, std::string name, std::function<void()> fn) {
        Startup::Register(moment, std::move(name), std::move(fn));
    }
};

}  // namespace Engine
