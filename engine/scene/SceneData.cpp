// Sections: parsing · building (pass 1 creates objects and components, pass 2 reads
// fields and references) · templates.
#include "engine/scene/SceneData.h"

#include <map>
#include <set>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/World.h"

namespace Engine {

// ---- parsing -----------------------------------------------------------------------

bool SceneData::Parse(const std::string& text, const std::string& file, Json& out, std::string& error) {
    try {
        out = Json::parse(text);
        return true;
    } catch (const Json::parse_error& e) {
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); i++) {
            if (text[i] == '\n') {
                line++;
                col = 1;
            } else {
                col++;
            }
        }
        std::string what = e.what();
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        error =
            file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": not valid JSON (" + what + ")";
        return false;
    }
}

bool SceneData::ParseFile(const std::string& path, Json& out, std::string& error) {
    std::string readError;
    auto text = Files::ReadText(path, &readError);
    if (!text) {
        error = path + ": " + (Files::Exists(path) ? readError : "no such file");
        return false;
    }
    return Parse(*text, path, out, error);
}

// ---- building ----------------------------------------------------------------------

namespace {

bool SafeTemplateName(const std::string& n) {
    if (n.empty()) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

struct Scope {
    std::unordered_map<std::string, Object*> ids;  // local id -> object
    bool isScene = false;                          // the scene's own scope also sees "placement.inner" ids
};

struct PendingFields {
    Component* component;
    Json fields;
    std::shared_ptr<Scope> scope;
    std::string file;
    std::string objectId;
    std::string typeName;
};

struct PendingParent {
    Object* child;
    std::string ref;
    std::shared_ptr<Scope> scope;
    std::string file;
    std::string objectId;
};

struct BuildError {
    std::string message;
};

std::set<std::string>& TemplatesBeingBuilt() {
    static std::set<std::string> s;
    return s;
}

std::map<std::string, Ref<Object>>& TemplateCache() {
    static std::map<std::string, Ref<Object>> cache;
    return cache;
}

}  // namespace

class SceneDataBuilder {
public:
    explicit SceneDataBuilder(std::string file) : rootFile(std::move(file)) {}

    BuildResult Run(const Json& scene) {
        BuildResult result;
        try {
            if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
                throw BuildError{rootFile + ": expected {\"objects\": [...]}"};
            for (auto it = scene.begin(); it != scene.end(); ++it)
                if (it.key() != "objects") throw BuildError{rootFile + ": unknown key '" + it.key() + "'"};
            auto scope = std::make_shared<Scope>();
            scope->isScene = true;
            const Json& list = scene["objects"];
            for (size_t i = 0; i < list.size(); i++) {
                Object* o =
                    Entry(list[i], nullptr, scope, "", rootFile, "objects[" + std::to_string(i) + "]", 0);
                result.roots.push_back(o);
            }
            ResolveParents();
            ReadFields();
            result.ok = true;
        } catch (const BuildError& e) {
            result.error = e.message;
            for (Object* o : created)
                if (!o->Destroyed() && !o->Parent()) World::Get().DestroyNow(o);
            for (Object* o : created)
                if (!o->Destroyed()) World::Get().DestroyNow(o);
            result.roots.clear();
        }
        return result;
    }

    std::vector<Object*> created;

private:
    static std::string Where(const std::string& file, const std::string& id) {
        return file + ": object '" + id + "'";
    }

    Object* Entry(const Json& e, Object* parent, const std::shared_ptr<Scope>& scope,
                  const std::string& prefix, const std::string& file, const std::string& path, int depth) {
        if (depth > 32)
            throw BuildError{file + ": " + path + ": templates nest too deeply (a template placing itself?)"};
        if (!e.is_object()) throw BuildError{file + ": " + path + ": expected an object entry"};
        std::string localId =
            e.contains("id") ? (e["id"].is_string() ? e["id"].get<std::string>() : "") : path;
        if (e.contains("id") && (!e["id"].is_string() || localId.empty()))
            throw BuildError{file + ": " + path + ": \"id\" must be a non-empty text"};
        std::string fullId = prefix.empty() ? localId : prefix + "." + localId;

        Object* o = nullptr;
        std::shared_ptr<Scope> innerScope;
        if (e.contains("template")) {
            static const std::set<std::string> keys{"template", "id",   "name",    "tag",      "layer",
                                                    "shown",    "keep", "parent",  "position", "rotation",
                                                    "scale",    "set",  "children"};
            CheckKeys(e, keys, file, fullId);
            if (!e["template"].is_string())
                throw BuildError{Where(file, fullId) + ": \"template\" must be a name"};
            std::string name = e["template"].get<std::string>();
            o = Place(name, fullId, file, innerScope, depth);
        } else {
            static const std::set<std::string> keys{"id",       "name",  "tag",        "layer",
                                                    "shown",    "keep",  "parent",     "position",
                                                    "rotation", "scale", "components", "children"};
            CheckKeys(e, keys, file, fullId);
            o = World::Get().CreateDormant(localId);
            created.push_back(o);
            o->id = fullId;
        }
        if (scope->ids.count(localId)) throw BuildError{Where(file, fullId) + ": the id is used twice"};
        scope->ids[localId] = o;
        if (prefix.empty()) allIds[fullId] = o;
        if (parent) o->SetParent(parent, false);

        ReadObjectValues(o, e, file, fullId);
        if (e.contains("parent")) {
            if (parent)
                throw BuildError{Where(file, fullId) + ": a child entry cannot also name a \"parent\""};
            if (!e["parent"].is_string())
                throw BuildError{Where(file, fullId) + ": \"parent\" must be \"@id\""};
            parents.push_back({o, e["parent"].get<std::string>(), scope, file, fullId});
        }
        if (e.contains("components")) {
            const Json& list = e["components"];
            if (!list.is_array()) throw BuildError{Where(file, fullId) + ": \"components\" must be a list"};
            for (size_t i = 0; i < list.size(); i++) AddComponent(o, list[i], scope, file, fullId);
        }
        if (e.contains("set")) {
            const Json& set = e["set"];
            if (!set.is_object()) throw BuildError{Where(file, fullId) + ": \"set\" must be an object"};
            for (auto it = set.begin(); it != set.end(); ++it) {
                std::string key = it.key(), target, typeName = key;
                if (auto p = key.find('/'); p != std::string::npos) {
                    target = key.substr(0, p);
                    typeName = key.substr(p + 1);
                }
                Object* t = o;
                if (!target.empty()) {
                    auto found = innerScope->ids.find(target);
                    if (found == innerScope->ids.end())
                        throw BuildError{Where(file, fullId) + ": set \"" + key +
                                         "\": the template has no object '" + target + "'"};
                    t = found->second;
                }
                Component* c = detail::ComponentOfType(t, typeName);
                if (!c)
                    throw BuildError{Where(file, fullId) + ": set \"" + key + "\": no component " + typeName +
                                     " there"};
                if (!it.value().is_object())
                    throw BuildError{Where(file, fullId) + ": set \"" + key +
                                     "\": expected an object of fields"};
                pending.push_back({c, it.value(), scope, file, t->id, typeName});
            }
        }
        if (e.contains("children")) {
            const Json& list = e["children"];
            if (!list.is_array()) throw BuildError{Where(file, fullId) + ": \"children\" must be a list"};
            for (size_t i = 0; i < list.size(); i++)
                Entry(list[i], o, scope, prefix, file, path + ".children[" + std::to_string(i) + "]", depth);
        }
        return o;
    }

    Object* Place(const std::string& name, const std::string& fullId, const std::string& file,
                  std::shared_ptr<Scope>& innerScope, int depth) {
        if (!SafeTemplateName(name))
            throw BuildError{Where(file, fullId) + ": bad template name '" + name + "'"};
        std::string path = SceneData::TemplatePath(name);
        Json doc;
        std::string error;
        if (!SceneData::ParseFile(path, doc, error))
            throw BuildError{Where(file, fullId) + ": template '" + name + "': " + error};
        if (!doc.is_object() || !doc.contains("object") || doc.size() != 1)
            throw BuildError{path + ": expected {\"object\": {...}}"};
        innerScope = std::make_shared<Scope>();
        const Json& entry = doc["object"];
        // The template's root takes the placement's id; its inner ids are prefixed with it.
        Json rootEntry = entry;
        std::string rootLocal =
            entry.contains("id") && entry["id"].is_string() ? entry["id"].get<std::string>() : "root";
        rootEntry.erase("id");
        rootEntry["id"] = rootLocal;
        Object* o = Entry(rootEntry, nullptr, innerScope, fullId, path, "object", depth + 1);
        // Entry gave the root "<placement>.<rootLocal>"; the root is the placement itself.
        o->id = fullId;
        allIds.erase(fullId + "." + rootLocal);
        for (auto& [local, obj] : innerScope->ids)
            if (obj != o) allIds[obj->id] = obj;
        return o;
    }

    void CheckKeys(const Json& e, const std::set<std::string>& keys, const std::string& file,
                   const std::string& id) {
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!keys.count(it.key())) throw BuildError{Where(file, id) + ": unknown key '" + it.key() + "'"};
    }

    void ReadObjectValues(Object* o, const Json& e, const std::string& file, const std::string& id) {
        LoadContext none;
        auto fail = [&](const std::string& key, const std::string& err) {
            throw BuildError{Where(file, id) + ", \"" + key + "\": " + err};
        };
        if (e.contains("name")) {
            if (!e["name"].is_string()) fail("name", "expected a text");
            o->name = e["name"].get<std::string>();
        }
        if (e.contains("tag")) {
            if (!e["tag"].is_string()) fail("tag", "expected a text");
            o->tag = e["tag"].get<std::string>();
        }
        if (e.contains("layer")) {
            const Json& l = e["layer"];
            if (l.is_string()) {
                int n = World::NameToLayer(l.get<std::string>());
                if (n < 0) fail("layer", "too many layer names");
                o->layer = n;
            } else if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < 32) {
                o->layer = l.get<int>();
            } else {
                fail("layer", "expected a layer name or 0..31");
            }
        }
        if (e.contains("shown")) {
            if (!e["shown"].is_boolean()) fail("shown", "expected true or false");
            o->shown = e["shown"].get<bool>();
        }
        if (e.contains("keep")) {
            if (!e["keep"].is_boolean()) fail("keep", "expected true or false");
            o->keep = e["keep"].get<bool>();
        }
        Vec3 v;
        if (e.contains("position")) {
            if (auto err = ValueTraits<Vec3>::Read(v, e["position"], none); !err.empty())
                fail("position", err);
            o->transform.SetLocalPosition(v);
        }
        if (e.contains("rotation")) {
            if (auto err = ValueTraits<Vec3>::Read(v, e["rotation"], none); !err.empty())
                fail("rotation", err);
            o->transform.SetLocalEulerAngles(v);
        }
        if (e.contains("scale")) {
            if (auto err = ValueTraits<Vec3>::Read(v, e["scale"], none); !err.empty()) fail("scale", err);
            o->transform.SetLocalScale(v);
        }
    }

    void AddComponent(Object* o, const Json& c, const std::shared_ptr<Scope>& scope, const std::string& file,
                      const std::string& id) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            throw BuildError{Where(file, id) + ": a component entry needs \"type\""};
        std::string typeName = c["type"].get<std::string>();
        const TypeInfo* t = Registry::Find(typeName);
        if (!t) throw BuildError{Where(file, id) + ": unknown component type '" + typeName + "'"};
        if (!t->create)
            throw BuildError{Where(file, id) + ": " + typeName + " is a base type; place one of its kinds"};
        auto comp = t->create();
        comp->type = t;
        Component* raw = comp.get();
        o->Attach(std::move(comp));
        Json fields = c;
        fields.erase("type");
        pending.push_back({raw, fields, scope, file, id, typeName});
    }

    Object* Lookup(const Scope& scope, const std::string& ref) {
        auto it = scope.ids.find(ref);
        if (it != scope.ids.end()) return it->second;
        if (!scope.isScene) return nullptr;
        auto all = allIds.find(ref);
        return all == allIds.end() ? nullptr : all->second;
    }

    void ResolveParents() {
        for (auto& p : parents) {
            if (p.ref.size() < 2 || p.ref[0] != '@')
                throw BuildError{Where(p.file, p.objectId) + ", \"parent\": expected \"@id\""};
            Object* target = Lookup(*p.scope, p.ref.substr(1));
            if (!target)
                throw BuildError{Where(p.file, p.objectId) + ", \"parent\": dangling reference \"" + p.ref +
                                 "\""};
            for (Object* a = target; a; a = a->Parent())
                if (a == p.child)
                    throw BuildError{Where(p.file, p.objectId) + ", \"parent\": a loop of parents"};
            p.child->SetParent(target, false);
        }
    }

    void ReadFields() {
        for (auto& p : pending) {
            LoadContext ctx;
            const Scope* scope = p.scope.get();
            ctx.findObject = [this, scope](const std::string& ref) { return Lookup(*scope, ref); };
            ctx.findTemplate = [](const std::string& name, std::string& error) {
                return SceneData::Template(name, error);
            };
            const TypeInfo* t = p.component->Type();
            for (auto it = p.fields.begin(); it != p.fields.end(); ++it) {
                std::string place =
                    Where(p.file, p.objectId) + ", component " + p.typeName + ", field '" + it.key() + "'";
                if (it.key() == "enabled") {
                    if (!it.value().is_boolean()) throw BuildError{place + ": expected true or false"};
                    p.component->SetEnabled(it.value().get<bool>());
                    continue;
                }
                const FieldInfo* f = t->FindField(it.key());
                if (!f)
                    throw BuildError{Where(p.file, p.objectId) + ", component " + p.typeName +
                                     ": unknown field '" + it.key() + "'"};
                std::string err = f->codec->Read(f->toOwner(p.component), it.value(), ctx);
                if (!err.empty()) throw BuildError{place + ": " + err};
            }
        }
    }

    std::string rootFile;
    std::unordered_map<std::string, Object*> allIds;
    std::vector<PendingFields> pending;
    std::vector<PendingParent> parents;
};

BuildResult SceneData::Build(const Json& scene, const std::string& file) {
    SceneDataBuilder b(file);
    return b.Run(scene);
}

// ---- templates ---------------------------------------------------------------------

std::string SceneData::TemplatePath(const std::string& name) {
    return Assets::Root() + "/templates/" + name + ".json";
}

Object* SceneData::Template(const std::string& name, std::string& error) {
    if (!SafeTemplateName(name)) {
        error = "bad template name '" + name + "'";
        return nullptr;
    }
    auto& cache = TemplateCache();
    if (auto it = cache.find(name); it != cache.end())
        if (Object* o = it->second.Get()) return o;
    if (TemplatesBeingBuilt().count(name)) {
        error = "template '" + name + "' refers to itself";
        return nullptr;
    }
    TemplatesBeingBuilt().insert(name);
    Json scene = {{"objects", Json::array({{{"template", name}, {"id", name}}})}};
    BuildResult r = Build(scene, TemplatePath(name));
    TemplatesBeingBuilt().erase(name);
    if (!r.ok) {
        error = r.error;
        return nullptr;
    }
    Object* proto = r.roots.front();
    std::vector<Object*> stack{proto};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->prototype = true;
        for (Object* c : o->Children()) stack.push_back(c);
    }
    proto->keep = true;
    cache[name] = Ref<Object>(proto);
    return proto;
}

std::vector<std::pair<std::string, Object*>> SceneData::Templates() {
    std::vector<std::pair<std::string, Object*>> out;
    for (auto& [name, ref] : TemplateCache())
        if (Object* o = ref.Get()) out.emplace_back(name, o);
    return out;
}

void SceneData::ClearTemplates() {
    for (auto& [name, ref] : TemplateCache())
        if (Object* o = ref.Get()) World::Get().DestroyNow(o);
    TemplateCache().clear();
}

}  // namespace Engine
