/*
 * Turns JSON template files into dormant objects and clones them into the world on request. At the
 * code-loaded moment the loader lists the files, builds one object from each and keeps a reference
 * to its component; a spawn finds the template by name, checks the cap and clones it. The cap
 * relies on a shared counter that the clones themselves raise when enabled and lower when
 * disabled, so the spawner never adjusts it directly. A shared quit flag stops destroyed effects
 * from triggering follow-ups.
 */
#include "src/feedback/Effects.h"

#include <algorithm>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Startup.h"
#include "engine/scene/World.h"

namespace Zorvane::GameKit {

namespace {

Engine::Registration<DBEntryMono> dbEntryMonoType("DBEntryMono",
                                                  [](auto& t) { t.Field("count", &DBEntryMono::count); });

Engine::Registration<Effect> effectType("Effect", [](auto& t) {
    t.template Inherit<DBEntryMono>();
    t.Field("destroyTime", &Effect::destroyTime);
    t.Field("important", &Effect::important);
    t.Field("onDestroy", &Effect::onDestroy);
    t.Op("InstantiateEffect", &Effect::InstantiateEffect);
});

// Loading waits for this moment instead of running during static initialisation, because building
// templates needs the component types registered, and static order across source files is not
// defined.
Engine::StartupEntry dataBaseEntry(Engine::StartupMoment::CodeLoaded, "DataBase.Init",
                                   [] { DataBase::Init(); });

}  // namespace

// ---- Effect --------------------------------------------------------------------------

void Effect::InstantiateEffect(const std::string& id) {
    EffectSpawner::Spawn(id, GetTransform().Position(), Engine::Quat::Identity());
}

void Effect::OnCreate() {
    if (destroyTime != 0) Engine::Destroy(&GetObject(), destroyTime);
}

void Effect::OnEnabled() {
    // Remembering the claim in `counted` keeps the counter balanced: a repeated enable adds
    // nothing, and OnDisabled gives the slot back even if `important` was switched on in between.
    if (important || counted) return;
    counted = true;
    EffectSpawner::SetEffectsCounts(EffectSpawner::EffectsCounts() + 1);
}

void Effect::OnDisabled() {
    if (!counted) return;
    counted = false;
    EffectSpawner::SetEffectsCounts(EffectSpawner::EffectsCounts() - 1);
}

void Effect::OnAppQuit() {
    quitting = true;
    // Hidden effects hear no quit notice; the shared flag keeps them from spawning during teardown.
    EffectSpawner::SetApplicationQuitting(true);
}

void Effect::OnDestroyed() {
    if (quitting || EffectSpawner::ApplicationQuitting()) return;
    onDestroy.Invoke();
}

// ---- DataBase ------------------------------------------------------------------------

void DataBase::Init() {
    if (loaded) return;
    // Set before loading, so a folder that yields nothing is not read again until Reset.
    loaded = true;
    LoadDataMono<Effect>(effects, "Effects");
}

void DataBase::Reset() {
    // A reference may already be empty if the world dropped its object, hence the test before
    // Discard.
    for (auto& e : effects)
        if (Effect* t = e.Get()) Discard(&t->GetObject());
    effects.clear();
    loaded = false;
}

Effect* DataBase::GetEffect(const std::string& id) {
    // Names come from file stems alone, so a template in a sub-folder, fire/Hit.json, is found as
    // "Hit".
    for (const auto& e : effects)
        if (Effect* t = e.Get(); t && t->GetObject().Name() == id) return t;
    return nullptr;
}

std::vector<std::filesystem::path> DataBase::Files(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<fs::path> out;
    const fs::path root = fs::path(Engine::Assets::Root()) / path;
    std::error_code ec;
    // A missing folder gives an empty list without a log entry.
    if (!fs::is_directory(root, ec)) return out;
    bool tooMany = false;
    auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() >= MaxDepth) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".json" || !it->is_regular_file(ec)) continue;
        if (static_cast<int>(out.size()) >= MaxFiles) {
            tooMany = true;
            break;
        }
        out.push_back(it->path());
    }
    if (ec) Engine::Log::Error(root.string() + ": cannot list the effect templates (" + ec.message() + ")");
    if (tooMany)
        Engine::Log::Error(root.string() + ": more than " + std::to_string(MaxFiles) +
                           " effect templates; the rest are skipped");
    // Directory iteration has no specified order. Sorting makes load order repeatable, which
    // decides the winner between templates of the same name: a/Hit.json beats b/Hit.json.
    std::sort(out.begin(), out.end());
    return out;
}

Engine::Object* DataBase::LoadTemplate(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(file, ec);
    // Checked before parsing, so an oversized file is never read. Exactly 1048576 bytes still
    // passes.
    if (ec || size > MaxFileBytes) {
        Engine::Log::Error(name + ": " + (ec ? ec.message() : "larger than 1 MiB") + "; effect skipped");
        return nullptr;
    }
    Engine::Json doc;
    std::string error;
    if (!Engine::SceneData::ParseFile(name, doc, error)) {
        Engine::Log::Error(error + "; effect skipped");
        return nullptr;
    }
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("object") || !doc["object"].is_object()) {
        Engine::Log::Error(name + ": expected {\"object\": {...}}; effect skipped");
        return nullptr;
    }
    // Wrapped as a scene with a single object so the ordinary scene builder can be used; the one
    // entry is also why roots.front() is the template.
    Engine::Json scene = {{"objects", Engine::Json::array({doc["object"]})}};
    Engine::BuildResult built = Engine::SceneData::Build(scene, name);
    if (!built.ok) {
        Engine::Log::Error(built.error + "; effect skipped");
        return nullptr;
    }
    Engine::Object* root = built.roots.front();
    // Never put in play: only cloned. Kept, so no scene change takes it away.
    root->SetName(file.stem().string());
    root->KeepAcrossLoads();
    return root;
}

void DataBase::Discard(Engine::Object* root) {
    if (root && !root->Destroyed()) Engine::World::Get().DestroyNow(root);
}

// Only the root's own component counts. A rejected template must be destroyed here, since
// LoadTemplate has marked it to survive scene changes and nothing else refers to it.
template <typename T>
void DataBase::LoadDataMono(std::vector<Engine::Ref<T>>& out, const std::string& path) {
    out.clear();
    for (const auto& file : Files(path)) {
        Engine::Object* root = LoadTemplate(file);
        if (!root) continue;
        T* entry = root->GetComponent<T>();
        if (!entry || !entry->Count()) {
            Discard(root);
            continue;
        }
        out.emplace_back(entry);
    }
}

// Entries are plain values, so a rejected one needs no cleanup. The name is set from the file
// before the fields are read.
template <typename T>
void DataBase::LoadDataScriptable(std::vector<T>& out, const std::string& path) {
    out.clear();
    for (const auto& file : Files(path)) {
        Engine::Json doc;
        std::string error;
        if (!Engine::SceneData::ParseFile(file.string(), doc, error)) {
            Engine::Log::Error(error + "; entry skipped");
            continue;
        }
        T entry;
        entry.name = file.stem().string();
        if (std::string err = Engine::ValueTraits<T>::Read(entry, doc, {}); !err.empty()) {
            Engine::Log::Error(file.string() + ": " + err + "; entry skipped");
            continue;
        }
        if (entry.Count()) out.push_back(std::move(entry));
    }
}

// The template bodies live in this source file, so another entry type used from elsewhere needs
// its own instantiation here to link.
template void DataBase::LoadDataMono<Effect>(std::vector<Engine::Ref<Effect>>&, const std::string&);
template void DataBase::LoadDataScriptable<DBEntryScriptable>(std::vector<DBEntryScriptable>&,
                                                              const std::string&);

// ---- EffectSpawner -------------------------------------------------------------------

Effect* EffectSpawner::Spawn(const std::string& effect, Vec3 pos, Engine::Quat rot) {
    if (effect.empty()) return nullptr;
    Effect* prototype = DataBase::GetEffect(effect);
    if (!prototype) {
        Engine::Log::Error("'" + effect + "' effect is not found");
        return nullptr;
    }
    // The look-up comes first because `important` is read from the template; an unknown id is
    // therefore logged even at the cap. With 39 counted, an ordinary effect spawns and its
    // OnEnabled makes it 40; the next is refused silently.
    if (!prototype->important && effectsCounts >= maxEffects) return nullptr;
    Engine::Object* copy = Engine::Clone(&prototype->GetObject(), pos, rot);
    if (!copy) return nullptr;
    spawned++;
    return copy->GetComponent<Effect>();
}

// Call with no counted effect still enabled: each would later subtract its slot from the zeroed
// counter, taking it to -1 and loosening the cap.
void EffectSpawner::Reset() {
    effectsCounts = 0;
    spawned = 0;
    applicationQuitting = false;
}

}  // namespace Zorvane::GameKit
