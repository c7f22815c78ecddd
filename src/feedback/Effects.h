// Effects: short-lived visual effects looked up by name and cloned into the world, with a cap on
// how many ordinary effects may live at once.
//
//   - DataBase loads every effect template under the asset folder "Effects" once, at start-up
//     (the code-loaded moment), and answers look-ups by id: the template file's name without its
//     extension, exact and case-sensitive, the first in load order winning. Files load in the
//     order of their paths, sub-folders included. A file that fails to load is logged with its
//     file and place and skipped; a template whose `count` is false is not registered. A file
//     whose root lists no Effect is passed over before anything of it is built, and a template
//     is held to the bounds below (size, objects, components, particles), so a folder of
//     hostile files costs start-up no more than reading them.
//   - Effect, on a template and on each clone: removes its object after `destroyTime` (0: never),
//     keeps EffectSpawner::EffectsCounts while enabled (unless `important`), and runs `onDestroy`
//     when destroyed, except while the application quits. A scene unload is no quit, so an
//     effect that chains a follow-up spawns it during the unload.
//   - EffectSpawner::Spawn refuses ordinary effects while 40 are alive; important ones always
//     spawn. Nothing in game code spawns effects: scene data calls Effect's InstantiateEffect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneEvent.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

// A registry entry: entries whose Count is false stay out of the registry.
class IEntry {
public:
    virtual ~IEntry() = default;
    virtual bool Count() const = 0;
};

class DBEntryMono : public Engine::Component, public IEntry {
public:
    bool count = true;
    bool Count() const override { return count; }
};

// A data asset entry (a JSON file of fields). No registry of the game uses one yet.
class DBEntryScriptable : public IEntry {
public:
    std::string name;  // the asset's file name without extension
    bool count = true;
    bool Count() const override { return count; }
    static void Fields(Engine::RecordFields<DBEntryScriptable>& f) {
        f.Field("count", &DBEntryScriptable::count);
    }
};

class Effect : public DBEntryMono {
public:
    float destroyTime = 0;
    bool important = false;

    Engine::SceneEvent onDestroy;
    bool quitting = false;

    bool Important() const { return important; }
    // Spawns effect `id` at this object's world position, unrotated.
    void InstantiateEffect(const std::string& id);

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnAppQuit() override;
    void OnDestroyed() override;

private:
    bool counted = false;  // this component holds one of EffectsCounts
};

class DataBase {
public:
    DataBase() = delete;

    // Loaded once per run; a second call does nothing.
    static void Init();
    // Templates under `path` (relative to the asset folder) whose root carries a T, registered in
    // load order when their Count is true. Each template's root object is named after its file.
    template <typename T>
    static void LoadDataMono(std::vector<Engine::Ref<T>>& out, const std::string& path);
    template <typename T>
    static void LoadDataScriptable(std::vector<T>& out, const std::string& path);

    // The first registered template named `id`, or null.
    static Effect* GetEffect(const std::string& id);
    static const std::vector<Engine::Ref<Effect>>& Effects() { return effects; }

    // Forgets the templates, so that Init loads again (tests, which reset the world).
    static void Reset();

    // Bounds on what a folder of effect templates may hold.
    static constexpr int MaxFiles = 256;
    static constexpr int MaxDepth = 4;
    // Bounds on one template; the shipped ones are about 1 KiB, one object, three components
    // and at most 160 particles.
    static constexpr uintmax_t MaxFileBytes = 64 << 10;
    static constexpr int MaxObjects = 64;
    static constexpr int MaxComponents = 256;
    // The sum of the maxParticles of a template's systems: forty live effects at this bound
    // keep well under 100 MB.
    static constexpr int MaxParticles = 20000;

private:
    // The .json files under `path`, sorted by path, within the bounds above (the rest logged).
    static std::vector<std::filesystem::path> Files(const std::string& path);
    // Builds the template of one file as a dormant, kept object when its root may carry a
    // component of type `rootType` (or of a kind of it); null when it fails (logged) or cannot
    // carry one (silent).
    static Engine::Object* LoadTemplate(const std::filesystem::path& file, const Engine::TypeInfo& rootType);
    static void Discard(Engine::Object* root);

    static inline std::vector<Engine::Ref<Effect>> effects;
    static inline bool loaded = false;
};

class EffectSpawner {
public:
    EffectSpawner() = delete;
    static constexpr int32_t maxEffects = 40;

    static Effect* Spawn(const std::string& effect, Vec3 pos, Engine::Quat rot);

    static int32_t EffectsCounts() { return effectsCounts; }
    static void SetEffectsCounts(int32_t value) { effectsCounts = value; }
    // Effects spawned since the start of the run (the run report).
    static int64_t SpawnedCount() { return spawned; }
    // True once any effect heard that the application quits.
    static bool ApplicationQuitting() { return applicationQuitting; }
    static void SetApplicationQuitting(bool on) { applicationQuitting = on; }

    // Back to a fresh run (tests).
    static void Reset();

private:
    static inline int32_t effectsCounts = 0;
    static inline int64_t spawned = 0;
    static inline bool applicationQuitting = false;
};

}  // namespace Zorvane::GameKit
