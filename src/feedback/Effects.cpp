#include "src/feedback/Effects.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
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

// Whether a component named `typeName` is of type `wanted` or a kind of it. An unknown or base
// type counts as one: the build then names what is wrong with it.
bool MayBeKindOf(const std::string& typeName, const Engine::TypeInfo& wanted) {
    if (typeName == wanted.name) return true;
    const Engine::TypeInfo* t = Engine::Registry::Find(typeName);
    if (!t || !t->create) return true;
    static std::unordered_map<std::string, bool> known;
    auto key = typeName + '\n' + wanted.name;
    if (auto it = known.find(key); it != known.end()) return it->second;
    auto probe = t->create();
    return known[key] = wanted.isInstance(probe.get());
}

// What the parsed entry of a template asks to build, told apart without building it.
struct TemplateShape {
    int objects = 0;
    int components = 0;
    bool rootMayCarry = false;  // the root is a placement or lists a component that may be the type
};

// Objects and components of an entry's tree, a placed template counted with everything it
// brings. Counting stops once past a bound, so a huge tree costs no more than the bound.
class ShapeCounter {
public:
    void Count(const Engine::Json& root, TemplateShape& shape, int depth = 0) {
        std::vector<const Engine::Json*> stack{&root};
        while (!stack.empty() && !Over(shape)) {
            const Engine::Json* e = stack.back();
            stack.pop_back();
            if (!e->is_object()) {
                shape.objects++;
                continue;
            }
            if (auto t = e->find("template"); t != e->end() && t->is_string())
                Placed(t->get<std::string>(), shape, depth);
            else
                shape.objects++;
            if (auto c = e->find("components"); c != e->end() && c->is_array())
                shape.components +=
                    static_cast<int>(std::min<size_t>(c->size(), DataBase::MaxComponents + 1));
            if (auto c = e->find("children"); c != e->end() && c->is_array())
                for (const auto& child : *c) stack.push_back(&child);
        }
    }

private:
    static bool Over(const TemplateShape& s) {
        return s.objects > DataBase::MaxObjects || s.components > DataBase::MaxComponents;
    }
    // Each template read once per effect file; one that cannot be read, or is placed deeper than
    // the build goes, counts as one object, and the build names what is wrong with it.
    void Placed(const std::string& name, TemplateShape& shape, int depth) {
        TemplateShape inner;
        if (auto it = placed.find(name); it != placed.end()) {
            inner = it->second;
        } else {
            // A template placing itself counts once: the build names the loop.
            placed[name] = TemplateShape{1, 0, false};
            Engine::Json doc;
            std::string error;
            const bool safe = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
            });
            if (depth < MaxPlacementDepth && safe &&
                Engine::SceneData::ParseFile(Engine::SceneData::TemplatePath(name), doc, error) &&
                doc.is_object() && doc.contains("object"))
                Count(doc["object"], inner, depth + 1);
            else
                inner.objects = 1;
            placed[name] = inner;
        }
        shape.objects += inner.objects;
        shape.components += inner.components;
    }

    static constexpr int MaxPlacementDepth = 32;
    std::unordered_map<std::string, TemplateShape> placed;
};

TemplateShape ShapeOf(const Engine::Json& root, const Engine::TypeInfo& rootType) {
    TemplateShape shape;
    if (root.contains("template")) shape.rootMayCarry = true;
    if (auto c = root.find("components"); c != root.end() && c->is_array())
        for (const auto& entry : *c)
            if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string() ||
                MayBeKindOf(entry["type"].get<std::string>(), rootType))
                shape.rootMayCarry = true;
    // Nothing more is needed of a file that is no template of the type.
    if (shape.rootMayCarry) ShapeCounter().Count(root, shape);
    return shape;
}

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

Engine::Object* DataBase::LoadTemplate(const std::filesystem::path& file, const Engine::TypeInfo& rootType) {
    const std::string name = file.string();
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > MaxFileBytes) {
        Engine::Log::Error(
            name + ": " + (ec ? ec.message() : "larger than " + std::to_string(MaxFileBytes >> 10) + " KiB") +
            "; effect skipped");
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
    const TemplateShape shape = ShapeOf(doc["object"], rootType);
    // Nothing to register: building it would only be thrown away.
    if (!shape.rootMayCarry) return nullptr;
    if (shape.objects > MaxObjects) {
        Engine::Log::Error(name + ": more than " + std::to_string(MaxObjects) +
                           " objects in one effect template; effect skipped");
        return nullptr;
    }
    if (shape.components > MaxComponents) {
        Engine::Log::Error(name + ": more than " + std::to_string(MaxComponents) +
                           " components in one effect template; effect skipped");
        return nullptr;
    }
    Engine::Json scene = {{"objects", Engine::Json::array({doc["object"]})}};
    Engine::BuildResult built = Engine::SceneData::Build(scene, name);
    if (!built.ok) {
        Engine::Log::Error(built.error + "; effect skipped");
        return nullptr;
    }
    Engine::Object* root = built.roots.front();
    // Placed templates bring objects the file does not show; the built tree is held to the
    // same bounds, and its systems together to MaxParticles.
    int objects = 0;
    long long particles = 0;
    std::vector<Engine::Object*> stack{root};
    while (!stack.empty()) {
        Engine::Object* o = stack.back();
        stack.pop_back();
        objects++;
        for (Engine::ParticleSystem* ps : o->GetComponents<Engine::ParticleSystem>())
            particles += std::max(ps->maxParticles, 0);
        for (Engine::Object* c : o->Children()) stack.push_back(c);
    }
    std::string over;
    if (objects > MaxObjects)
        over = std::to_string(objects) + " objects, more than the " + std::to_string(MaxObjects) +
               " an effect may have";
    else if (particles > MaxParticles)
        over = "its particle systems hold " + std::to_string(particles) +
               " particles together, more than the " + std::to_string(MaxParticles) + " an effect may have";
    if (!over.empty()) {
        Engine::Log::Error(name + ": " + over + "; effect skipped");
        Discard(root);
        return nullptr;
    }
    // Never put in play: only cloned. Kept, so no scene change takes it away.
    root->SetName(file.stem().string());
    root->KeepAcrossLoads();
    return root;
}

void DataBase::Discard(Engine::Object* root) {
    if (root && !root->Destroyed()) Engine::World::Get().DestroyNow(root);
}

template <typename T>
void DataBase::LoadDataMono(std::vector<Engine::Ref<T>>& out, const std::string& path) {
    out.clear();
    const Engine::TypeInfo* type = Engine::Registry::Of<T>();
    if (!type) return;
    for (const auto& file : Files(path)) {
        Engine::Object* root = nullptr;
        try {
            root = LoadTemplate(file, *type);
        } catch (const std::exception& e) {
            // Out of memory while reading one file: that template is lost, start-up goes on.
            Engine::Log::Error(file.string() + ": cannot be loaded (" + e.what() + "); effect skipped");
        }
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
