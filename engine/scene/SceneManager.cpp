#include "engine/scene/SceneManager.h"

#include <atomic>
#include <filesystem>
#include <future>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/platform/Memory.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

// Shared by the manager, the caller's handle and the parsing worker. The worker writes doc and
// parsed; done and failed are set in ApplyAsyncLoad, so parsed is the one flag that must be
// atomic. doc may be read only once the future is ready.
struct SceneLoad::State {
    int index = 0;
    std::future<std::pair<bool, std::string>> parse;  // ok, error
    Json doc;
    std::atomic<bool> parsed{false};
    bool done = false;
    bool failed = false;
    int64_t startFrame = 0;
};

bool SceneLoad::IsDone() const {
    return state && state->done;
}
bool SceneLoad::Failed() const {
    return state && state->failed;
}
// Moves in steps: 0 while parsing, 0.9 once parsed and waiting to be put in play, 1 when done. A
// failed load also ends at 1, so check Failed as well.
float SceneLoad::Progress() const {
    if (!state) return 0;
    if (state->done) return 1;
    return state->parsed ? 0.9f : 0.0f;
}

namespace {
struct ManagerState {
    std::vector<std::string> scenes;
    int active = -1;
    int pendingIndex = -1;
    std::shared_ptr<SceneLoad::State> async;
    BuildResult prepared;
    int preparedIndex = -1;
    Event<int> loaded;
};
// Built on first use, so it is ready for code that runs during static initialisation in any source
// file.
ManagerState& M() {
    static ManagerState m;
    return m;
}

struct InstallHook {
    InstallHook() {
        World::Get().loadHook = [] { SceneManager::ApplyPending(); };
    }
} installHook;

// With parsed given, the file is not read again and its path only names the scene for Build. The
// index is checked against the list as it is now, which may have changed since an asynchronous
// load began.
bool BuildIndex(int index, const Json* parsed, BuildResult& out, std::string& error) {
    ManagerState& m = M();
    if (index < 0 || index >= static_cast<int>(m.scenes.size())) {
        error = "no scene with build index " + std::to_string(index);
        return false;
    }
    const std::string& path = m.scenes[static_cast<size_t>(index)];
    // Declared outside the branch because parsed may point to it until Build returns.
    Json doc;
    if (!parsed) {
        if (!SceneData::ParseFile(path, doc, error)) return false;
        parsed = &doc;
    }
    out = SceneData::Build(*parsed, path);
    if (!out.ok) {
        error = out.error;
        return false;
    }
    return true;
}

// The order matters: the old scene goes first, the index and the clock are updated before any new
// object is activated, and listeners are called last, when ActiveSceneIndex already gives the new
// scene.
void PutInPlay(int index, BuildResult& built) {
    ManagerState& m = M();
    World::Get().UnloadScene();
    m.active = index;
    Time::Driver::SceneLoaded();
    for (Object* o : built.roots) World::Get().Activate(o);
    built.roots.clear();
    m.loaded.Invoke(index);
}
}  // namespace

bool SceneManager::LoadBuildList(std::string& error) {
    std::string path = Assets::Root() + "/scenes/build.json";
    Json doc;
    if (!SceneData::ParseFile(path, doc, error)) return false;
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array() || doc["scenes"].empty()) {
        error = path + ": expected {\"scenes\": [\"Loader\", ...]} with at least one scene";
        return false;
    }
    std::vector<std::string> scenes;
    for (size_t i = 0; i < doc["scenes"].size(); i++) {
        const Json& s = doc["scenes"][i];
        std::string name = s.is_string() ? s.get<std::string>() : "";
        // Names are joined into a path, so "Loader" becomes scenes/Loader.json under the asset
        // root, while "a/b" and "../x" are refused. One bad name rejects the file and keeps the
        // previous list.
        if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
            error = path + ": scenes[" + std::to_string(i) + "]: expected a scene name";
            return false;
        }
        scenes.push_back(Assets::Root() + "/scenes/" + name + ".json");
    }
    SetBuildList(std::move(scenes));
    return true;
}

void SceneManager::UseSingleScene(const std::string& path) {
    SetBuildList({path});
}
void SceneManager::SetBuildList(std::vector<std::string> scenePaths) {
    M().scenes = std::move(scenePaths);
}
int SceneManager::SceneCount() {
    return static_cast<int>(M().scenes.size());
}
std::string SceneManager::ScenePath(int index) {
    if (index < 0 || index >= SceneCount()) return {};
    return M().scenes[static_cast<size_t>(index)];
}
int SceneManager::ActiveSceneIndex() {
    return M().active;
}
// For "scenes/Loader.json" this gives "Loader"; with no active scene the index is -1 and the name
// is empty.
std::string SceneManager::ActiveSceneName() {
    std::string p = ScenePath(M().active);
    return p.empty() ? std::string() : std::filesystem::path(p).stem().string();
}

bool SceneManager::LoadNow(int index, std::string& error) {
    BuildResult built;
    if (!BuildIndex(index, nullptr, built, error)) return false;
    PutInPlay(index, built);
    return true;
}

bool SceneManager::Prepare(int index, std::string& error) {
    ManagerState& m = M();
    if (!BuildIndex(index, nullptr, m.prepared, error)) return false;
    m.preparedIndex = index;
    return true;
}

void SceneManager::CommitPrepared() {
    ManagerState& m = M();
    if (m.preparedIndex < 0) return;
    int index = m.preparedIndex;
    // Cleared before activation, so a second commit without a new Prepare does nothing.
    m.preparedIndex = -1;
    PutInPlay(index, m.prepared);
}

// Holds one request: after Load(1) and Load(2) before the next ApplyPending, only scene 2 is
// loaded.
void SceneManager::Load(int index) {
    M().pendingIndex = index;
}

SceneLoad SceneManager::LoadAsync(int index) {
    ManagerState& m = M();
    auto state = std::make_shared<SceneLoad::State>();
    state->index = index;
    state->startFrame = Time::FrameCount();
    std::string path = ScenePath(index);
    SceneLoad::State* raw = state.get();
    auto parse = [raw, path]() -> std::pair<bool, std::string> {
        std::string error;
        bool ok = !path.empty() && SceneData::ParseFile(path, raw->doc, error);
        if (path.empty()) error = "no scene with that build index";
        raw->parsed = true;
        return {ok, error};
    };
#if defined(__EMSCRIPTEN__)
    // The web build has no threads: the parse runs in place, and the load is still put in play
    // no earlier than the next frame.
    std::promise<std::pair<bool, std::string>> done;
    done.set_value(parse());
    state->parse = done.get_future();
#else
    state->parse = std::async(std::launch::async, parse);
#endif
    m.async = state;
    SceneLoad handle;
    handle.state = state;
    return handle;
}

bool SceneManager::LoadPending() {
    return M().pendingIndex >= 0 || M().async != nullptr;
}

Event<int>& SceneManager::SceneLoaded() {
    return M().loaded;
}

namespace {

// True when the load finished (put in play or failed) this frame.
bool ApplyAsyncLoad() {
    ManagerState& m = M();
    if (auto s = m.async) {
        if (Time::FrameCount() <= s->startFrame) return false;  // never in the frame that asked
        // A zero wait only polls, so the frame does not stall on a long parse.
        if (s->parse.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        // The slot is emptied before the scene is put in play, so a LoadAsync made by a listener
        // is kept for a later frame.
        m.async.reset();
        auto [ok, error] = s->parse.get();
        BuildResult built;
        if (ok) ok = BuildIndex(s->index, &s->doc, built, error);
        if (!ok) {
            s->failed = true;
            s->done = true;
            Log::Error("cannot load scene " + std::to_string(s->index) + ": " + error);
            return true;
        }
        PutInPlay(s->index, built);
        // Set after PutInPlay, so listeners of the loaded event still see IsDone as false.
        s->done = true;
        s->doc = Json();  // a handle may keep the state alive; the document is of no more use
        return true;
    }
    return false;
}

}  // namespace

void SceneManager::ApplyPending() {
    ManagerState& m = M();
    if (m.pendingIndex >= 0) {
        int index = m.pendingIndex;
        // Cleared first, so a Load requested while this scene starts up stays pending for the next
        // call.
        m.pendingIndex = -1;
        std::string error;
        if (!LoadNow(index, error)) Log::Error("cannot load scene " + std::to_string(index) + ": " + error);
        Memory::ReleaseFreePages();
    }
    if (m.async && ApplyAsyncLoad()) Memory::ReleaseFreePages();  // the parsed document is gone by now
}

void SceneManager::Reset() {
    ManagerState& m = M();
    // The worker writes into the state through a raw pointer, so it must finish before the state
    // is let go.
    if (m.async && m.async->parse.valid()) m.async->parse.wait();
    m.async.reset();
    m.pendingIndex = -1;
    m.preparedIndex = -1;
    m.prepared = {};
    m.active = -1;
    // Listeners are dropped too and must be added again; the list of scenes is kept.
    m.loaded.Clear();
}

}  // namespace Engine
