// Sections: parsing · building (pass 1 creates objects and components, pass 2 reads
// fields and references) · templates.
#include "engine/scene/SceneData.h"

#include <map>
#include <set>
#include <unordered_map>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/World.h"

namespace Engine {

// ---- parsing -----------------------------------------------------------------------

bool SceneData::Parse(const std::string& text, const std::string& file, Json& out, std::string& error) {
    // `file` does not affect the parsing here; it is passed along as the name of the text's
    // source.
    return ParseJsonText(text, file, out, error);
}

bool SceneData::ParseFile(const std::string& path, Json& out, std::string& error, size_t cap) {
    std::string readError;
    auto text = Files::ReadText(path, cap, &readError);
    if (!text) {
        error = path + ": " + (Files::Present(path) ? readError : "no such file");
        return false;
    }
    return Parse(*text, path, out, error);
}

// ---- building ----------------------------------------------------------------------

namespace {

// The name becomes part of a file path in TemplatePath, so it is held to letters, digits, '_' and
// '-'. With '/' and '.' shut out, a name such as "../x" cannot lead outside the templates folder.
bool SafeTemplateName(const std::string& n) {
    if (n.empty()) return false;
    // std::isalnum is undefined for negative values, which a plain char can have for bytes above
    // 127; hence the cast.
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// The ids one document can refer to. The scene has one scope and each placed template gets
// another, so two placements of the same template can both hold an object "door".
struct Scope {
    // Keyed by the id as written in the document, without the placement's prefix.
    std::unordered_map<std::string, Object*> ids;  // local id -> object
    bool isScene = false;                          // the scene's own scope also sees "placement.inner" ids
};

// Where an entry is, for error messages. An entry with an id is named by it; one without is
// named by its place under the nearest entry that has one ("objects[3]", "m1.children[0]").
// The names are put together only when an error needs one: storing every entry's whole
// path would grow with the square of the nesting.
struct EntryPlace {
    int parent;        // index into the builder's places, -1 at the top
    std::string text;  // the full id, or the path step below the parent
    bool isId;
};

// A component whose fields are still to be read. Reading waits until all objects exist, so a
// reference may point forwards in the file.
struct PendingFields {
    Component* component;
    const Json* fields;  // lives as long as the build: the scene itself, or a kept template document
    // Shared, because a template's scope would otherwise end with the placement, while its ids are
    // still needed when the fields are read.
    std::shared_ptr<Scope> scope;
    const std::string* file;
    int place;
    // As the data spells it, for error messages.
    std::string typeName;
    bool isComponentEntry;  // its "type" names the component and is no field
};

// A "parent" reference is kept as text until all entries have been created, since it may name an
// object further down.
struct PendingParent {
    Object* child;
    std::string ref;
    std::shared_ptr<Scope> scope;
    const std::string* file;
    int place;
};

// Carries a finished message from any depth of the build up to Run, which turns it into the
// result's error.
struct BuildError {
    std::string message;
};

// Shared by all builders, because building one template can start another builder for a template
// it refers to. A name found here during such a nested call means the references form a circle.
std::set<std::string>& TemplatesBeingBuilt() {
    static std::set<std::string> s;
    return s;
}

// Holds Refs and not bare pointers, so a prototype that has been destroyed shows as null; Template
// then builds it anew.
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
                if (it.key() != "objects")
                    throw BuildError{rootFile + ": unknown key '" + DescribeJsonKey(it.key()) + "'"};
            auto scope = std::make_shared<Scope>();
            scope->isScene = true;
            const Json& list = scene["objects"];
            scope->ids.reserve(list.size());
            places.reserve(list.size());
            created.reserve(list.size());
            for (size_t i = 0; i < list.size(); i++) {
                int place = AddPlace(-1, "objects[" + std::to_string(i) + "]", false);
                Object* o = Entry(list[i], nullptr, scope, "", &rootFile, place, 0, 0, nullptr);
                result.roots.push_back(o);
            }
            ResolveParents();
            CheckNesting(result.roots);
            ReadFields();
            result.ok = true;
        } catch (const BuildError& e) {
            result.error = e.message;
        } catch (const std::exception& e) {
            // A library error on data that passed every check above (allocation, a JSON
            // accessor): still a refusal, never an abort.
            result.error = rootFile + ": cannot be built (" + e.what() + ")";
        }
        if (!result.ok) {
            // Whole trees first, so that each object ends with its tree.
            std::vector<Object*> order;
            order.reserve(created.size());
            for (Object* o : created)
                if (!o->Parent()) order.push_back(o);
            order.insert(order.end(), created.begin(), created.end());
            World::Get().DestroyNow(order);
            result.roots.clear();
        }
        return result;
    }

    // Objects join this list right after creation, including those inside templates, so that an
    // error at any later step can still destroy them. It holds no ownership.
    std::vector<Object*> created;

private:
    std::string Where(const std::string& file, int place) const {
        return file + ": object '" + PlaceName(place) + "'";
    }

    // Returns an index rather than a reference, because the vector moves its items when it grows.
    // Callers keep that index in the pending queues.
    int AddPlace(int parent, std::string text, bool isId) {
        places.push_back({parent, std::move(text), isId});
        return static_cast<int>(places.size() - 1);
    }

    // Walks up from the entry until it meets one with an id or the top, then joins the steps in
    // reverse. For the first child of the third child of "m1" it gathers "children[0]",
    // "children[2]", "m1" and returns "m1.children[2].children[0]".
    std::string PlaceName(int place) const {
        std::vector<const std::string*> steps;
        for (int p = place; p >= 0; p = places[static_cast<size_t>(p)].parent) {
            steps.push_back(&places[static_cast<size_t>(p)].text);
            if (places[static_cast<size_t>(p)].isId) break;
        }
        std::string name;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (!name.empty()) name += '.';
            name += **it;
        }
        return name;
    }

    // `place` is the entry's place as its parent sees it (a path step); once the entry's id is
    // known it becomes the id. `nesting` counts objects above this one in the tree being built.
    Object* Entry(const Json& e, Object* parent, const std::shared_ptr<Scope>& scope,
                  const std::string& prefix, const std::string* file, int place, int depth, int nesting,
                  const std::string* idOverride) {
        // `depth` counts templates placed within templates and grows in Place alone. Without this
        // limit a template that places itself would be loaded again without end; a depth of 32
        // still passes and 33 is refused.
        if (depth > 32)
            throw BuildError{*file + ": " + PlaceName(place) +
                             ": templates nest too deeply (a template placing itself?)"};
        // The top entry has nesting 0, so the tree may be MaxJsonNesting levels deep. Templates
        // pass the count on, which means that depth gathered across several files is limited too.
        if (nesting >= MaxJsonNesting)
            throw BuildError{*file + ": " + PlaceName(place) + ": objects nest deeper than " +
                             std::to_string(MaxJsonNesting) + " levels"};
        if (!e.is_object()) throw BuildError{*file + ": " + PlaceName(place) + ": expected an object entry"};
        // A template's root arrives with its id already decided by Place, so the "id" in its entry
        // is not checked again here.
        const bool hasId = idOverride || e.contains("id");
        if (!idOverride && hasId && (!e["id"].is_string() || e["id"].get_ref<const std::string&>().empty()))
            throw BuildError{*file + ": " + PlaceName(place) + ": \"id\" must be a non-empty text"};
        const std::string localId = idOverride ? *idOverride
                                    : hasId    ? e["id"].get<std::string>()
                                               : std::string();
        std::string fullId;
        if (hasId) {
            // Inside a template placed as "farm1" the entry "door" gets the full id "farm1.door".
            // In the scene itself the prefix is empty and the id stays as written.
            fullId = prefix.empty() ? localId : prefix + "." + localId;
            // From here on errors name the entry by its id, and places of children added later
            // build on it.
            places[static_cast<size_t>(place)] = {places[static_cast<size_t>(place)].parent, fullId, true};
        }

        Object* o = nullptr;
        std::shared_ptr<Scope> innerScope;
        if (e.contains("template")) {
            // A placement takes "set" where a plain entry takes "components": it can change the
            // components a template has but not add any.
            static const std::set<std::string> keys{"template", "id",   "name",    "tag",      "layer",
                                                    "shown",    "keep", "parent",  "position", "rotation",
                                                    "scale",    "set",  "children"};
            CheckKeys(e, keys, *file, place);
            if (!e["template"].is_string())
                throw BuildError{Where(*file, place) + ": \"template\" must be a name"};
            std::string name = e["template"].get<std::string>();
            // A placement without an id lends its place as the prefix, so the objects inside still
            // get distinct ids, such as "objects[3].door".
            o = Place(name, fullId.empty() ? PlaceName(place) : fullId, *file, place, innerScope, depth,
                      nesting);
            // The place served as a prefix only; the placed object itself has no id, just like its
            // entry.
            if (fullId.empty()) o->id.clear();
        } else {
            static const std::set<std::string> keys{"id",       "name",  "tag",        "layer",
                                                    "shown",    "keep",  "parent",     "position",
                                                    "rotation", "scale", "components", "children"};
            CheckKeys(e, keys, *file, place);
            // Listed in `created` at once, before anything below can throw, so a failed build
            // cleans it up too.
            o = World::Get().CreateDormant(localId);
            created.push_back(o);
            o->id = fullId;
        }
        // The scene's own ids live in its scope only; allIds holds the ids inside placed
        // templates ("placement.inner"), which the scene may refer to as well.
        if (hasId && !scope->ids.try_emplace(localId, o).second)
            throw BuildError{Where(*file, place) + ": the id is used twice"};
        if (parent) o->SetParent(parent, false);

        // For a placement, the template's root entry has been read by now. Values given here
        // therefore override the template's, and keys left out keep them.
        ReadObjectValues(o, e, *file, place);
        if (e.contains("parent")) {
            if (parent)
                throw BuildError{Where(*file, place) + ": a child entry cannot also name a \"parent\""};
            if (!e["parent"].is_string())
                throw BuildError{Where(*file, place) + ": \"parent\" must be \"@id\""};
            // `scope` is that of the document the entry stands in, so a template's "parent" is
            // looked up among the template's own ids.
            parents.push_back({o, e["parent"].get<std::string>(), scope, file, place});
        }
        if (e.contains("components")) {
            const Json& list = e["components"];
            if (!list.is_array()) throw BuildError{Where(*file, place) + ": \"components\" must be a list"};
            for (size_t i = 0; i < list.size(); i++) AddComponent(o, list[i], scope, file, place);
        }
        if (e.contains("set")) {
            const Json& set = e["set"];
            if (!set.is_object()) throw BuildError{Where(*file, place) + ": \"set\" must be an object"};
            for (auto it = set.begin(); it != set.end(); ++it) {
                // The key is "Type" for the placed root or "id/Type" for an object inside.
                // "door/Farm" splits into the target "door" and the type "Farm"; plain "Farm"
                // leaves the target empty and means the root.
                std::string key = it.key(), target, typeName = key;
                if (auto p = key.find('/'); p != std::string::npos) {
                    target = key.substr(0, p);
                    typeName = key.substr(p + 1);
                }
                Object* t = o;
                int targetPlace = place;
                if (!target.empty()) {
                    // innerScope is set here because CheckKeys lets "set" through on placements
                    // alone. The ids are the template's local ones, so the key needs no prefix.
                    auto found = innerScope->ids.find(target);
                    if (found == innerScope->ids.end())
                        throw BuildError{Where(*file, place) + ": set \"" + key +
                                         "\": the template has no object '" + target + "'"};
                    t = found->second;
                    // A new place with the inner object's full id, so that a bad field is reported
                    // on that object and not on the placement.
                    targetPlace = AddPlace(-1, t->id, true);
                }
                Component* c = detail::ComponentOfType(t, typeName);
                if (!c)
                    throw BuildError{Where(*file, place) + ": set \"" + key + "\": no component " + typeName +
                                     " there"};
                if (!it.value().is_object())
                    throw BuildError{Where(*file, place) + ": set \"" + key +
                                     "\": expected an object of fields"};
                // Queued after the template's own components, which Place has already added, so
                // these values are read later and win. The scope is the placing document's: a
                // reference in "set" means an object there, not one in the template.
                pending.push_back({c, &it.value(), scope, file, targetPlace, typeName, false});
            }
        }
        if (e.contains("children")) {
            const Json& list = e["children"];
            if (!list.is_array()) throw BuildError{Where(*file, place) + ": \"children\" must be a list"};
            for (size_t i = 0; i < list.size(); i++) {
                int childPlace = AddPlace(place, "children[" + std::to_string(i) + "]", false);
                // Children share the scope and the prefix, so ids have to be unique in the whole
                // document and not just among siblings.
                Entry(list[i], o, scope, prefix, file, childPlace, depth, nesting + 1, nullptr);
            }
        }
        return o;
    }

    // Loads a template's file and builds its tree as part of the current one. The file is read
    // again for each placement, and `innerScope` hands the template's ids back to the caller for
    // "set".
    Object* Place(const std::string& name, const std::string& fullId, const std::string& file, int place,
                  std::shared_ptr<Scope>& innerScope, int depth, int nesting) {
        if (!SafeTemplateName(name))
            throw BuildError{Where(file, place) + ": bad template name '" + name + "'"};
        // The path and the document live on the heap because pending entries keep plain pointers
        // into them. Moving the unique_ptrs into the member lists below leaves those addresses
        // unchanged.
        auto path = std::make_unique<std::string>(SceneData::TemplatePath(name));
        auto doc = std::make_unique<Json>();
        std::string error;
        if (!SceneData::ParseFile(*path, *doc, error))
            throw BuildError{Where(file, place) + ": template '" + name + "': " + error};
        // "object" must be the sole key, so a template has exactly one root.
        if (!doc->is_object() || !doc->contains("object") || doc->size() != 1)
            throw BuildError{*path + ": expected {\"object\": {...}}"};
        innerScope = std::make_shared<Scope>();
        const Json& entry = (*doc)["object"];
        // The template's root takes the placement's id; its inner ids are prefixed with it.
        std::string rootLocal = entry.is_object() && entry.contains("id") && entry["id"].is_string()
                                    ? entry["id"].get<std::string>()
                                    : "root";
        // The root starts as a path step of its own; its text is replaced by the placement's id
        // once the tree is built.
        int rootPlace = AddPlace(-1, "object", false);
        // The root takes the placement's position in the tree, so `nesting` stays the same while
        // `depth` grows by one. It is passed no parent: the caller attaches it afterwards.
        Object* o =
            Entry(entry, nullptr, innerScope, fullId, path.get(), rootPlace, depth + 1, nesting, &rootLocal);
        // Entry gave the root "<placement>.<rootLocal>"; the root is the placement itself.
        o->id = fullId;
        // Names are put together when an error needs them, so places already added below the root
        // pick up this text as well.
        places[static_cast<size_t>(rootPlace)].text = fullId;
        allIds.erase(fullId + "." + rootLocal);
        // Makes inner objects known to the scene by full id: "door" in a template placed as
        // "farm1" is entered as "farm1.door". The root is left out, since it is known by the
        // placement's id.
        for (auto& [local, obj] : innerScope->ids)
            if (obj != o) allIds[obj->id] = obj;
        // Field values are read after every object exists: keep the document until then.
        documents.push_back(std::move(doc));
        // Kept for the same reason as the document: pending entries point at this path for their
        // error messages.
        files.push_back(std::move(path));
        return o;
    }

    void CheckKeys(const Json& e, const std::set<std::string>& keys, const std::string& file, int place) {
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!keys.count(it.key()))
                throw BuildError{Where(file, place) + ": unknown key '" + DescribeJsonKey(it.key()) + "'"};
    }

    // Applies just the keys that are present; the rest keep the object's current values. These are
    // plain values without references, so an empty LoadContext is enough and they can be set
    // before all objects exist.
    void ReadObjectValues(Object* o, const Json& e, const std::string& file, int place) {
        LoadContext none;
        // Throws in all cases, so the code after each check can rely on the value having passed.
        auto fail = [&](const std::string& key, const std::string& err) {
            throw BuildError{Where(file, place) + ", \"" + key + "\": " + err};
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
            int n = -1;
            if (l.is_string()) {
                // A negative answer means the name could not be given a layer.
                n = World::NameToLayer(l.get<std::string>());
                if (n < 0) fail("layer", "too many layer names");
            } else if (!l.is_number_integer() || !detail::ReadWhole(l, n).empty() || n < 0 || n >= 32) {
                fail("layer", "expected a layer name or 0..31");
            }
            // Reached with 0 to 31 when the data gave a number. The range was tested after
            // ReadWhole had refused what does not fit an int, so 4294967296 cannot wrap round to
            // layer 0.
            o->layer = n;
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
            // Read as three plain numbers and handed over as angles, rather than turned into a
            // Quat first.
            o->transform.SetLocalEulerAngles(v);
        }
        if (e.contains("scale")) {
            if (auto err = ValueTraits<Vec3>::Read(v, e["scale"], none); !err.empty()) fail("scale", err);
            o->transform.SetLocalScale(v);
        }
    }

    // Creates and attaches the component but sets none of its fields; they are queued for
    // ReadFields.
    void AddComponent(Object* o, const Json& c, const std::shared_ptr<Scope>& scope, const std::string* file,
                      int place) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            throw BuildError{Where(*file, place) + ": a component entry needs \"type\""};
        std::string typeName = c["type"].get<std::string>();
        const TypeInfo* t = Registry::Find(typeName);
        if (!t) throw BuildError{Where(*file, place) + ": unknown component type '" + typeName + "'"};
        // An abstract type is registered for others to inherit from and has no create function.
        if (!t->create)
            throw BuildError{Where(*file, place) + ": " + typeName +
                             " is a base type; place one of its kinds"};
        auto comp = t->create();
        comp->type = t;
        // Taken before the move, because ownership passes to the object in Attach while the queue
        // still needs the pointer.
        Component* raw = comp.get();
        o->Attach(std::move(comp));
        // `&c` points into the document and not at a copy, so the Json must stay in place until
        // the fields have been read.
        pending.push_back({raw, &c, scope, file, place, typeName, true});
    }

    // The entry's own scope comes first, then, for the scene alone, the ids inside placed
    // templates. The scene can thus name "farm1.door", while a template cannot reach objects
    // outside itself. Null means the id is unknown.
    Object* Lookup(const Scope& scope, const std::string& ref) {
        auto it = scope.ids.find(ref);
        if (it != scope.ids.end()) return it->second;
        if (!scope.isScene) return nullptr;
        auto all = allIds.find(ref);
        return all == allIds.end() ? nullptr : all->second;
    }

    // Links are made one by one, and each is checked against those before it, so the entry that
    // would close a loop is the one reported.
    void ResolveParents() {
        for (auto& p : parents) {
            // A lone "@" has no id after it and is refused by the length test.
            if (p.ref.size() < 2 || p.ref[0] != '@')
                throw BuildError{Where(*p.file, p.place) + ", \"parent\": expected \"@id\""};
            Object* target = Lookup(*p.scope, p.ref.substr(1));
            if (!target)
                throw BuildError{Where(*p.file, p.place) + ", \"parent\": dangling reference \"" + p.ref +
                                 "\""};
            // Bounded walk: a chain longer than the limit is refused here rather than walked
            // again for every link of it.
            int steps = 0;
            // Starts at the target itself, so an entry that names itself as parent is caught in
            // the first step. If A already hangs under B, a later request to put B under A walks
            // from A up to B and is refused.
            for (Object* a = target; a; a = a->Parent()) {
                if (a == p.child)
                    throw BuildError{Where(*p.file, p.place) + ", \"parent\": a loop of parents"};
                if (++steps >= MaxJsonNesting)
                    throw BuildError{Where(*p.file, p.place) + ", \"parent\": objects nest deeper than " +
                                     std::to_string(MaxJsonNesting) + " levels"};
            }
            p.child->SetParent(target, false);
        }
    }

    // "parent" references can stack subtrees into a deeper tree than any one entry shows.
    void CheckNesting(const std::vector<Object*>& roots) {
        // Without "parent" references the count kept by Entry has already covered the depth of all
        // trees.
        if (parents.empty()) return;
        // An explicit stack instead of recursion, so a very deep tree cannot exhaust the call
        // stack before it is refused.
        std::vector<std::pair<Object*, int>> stack;
        // An entry that was moved under another one is reached through its new parent, so it is
        // skipped as a starting point.
        for (Object* r : roots)
            if (!r->Parent()) stack.push_back({r, 0});
        while (!stack.empty()) {
            auto [o, level] = stack.back();
            stack.pop_back();
            if (level >= MaxJsonNesting)
                throw BuildError{rootFile + ": object '" + (o->id.empty() ? o->name : o->id) +
                                 "': objects nest deeper than " + std::to_string(MaxJsonNesting) +
                                 " levels (through \"parent\")"};
            for (Object* c : o->Children()) stack.push_back({c, level + 1});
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
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                if (p.isComponentEntry && it.key() == "type") continue;
                auto place = [&] {
                    return Where(*p.file, p.place) + ", component " + p.typeName + ", field '" + it.key() +
                           "'";
                };
                if (it.key() == "enabled") {
                    if (!it.value().is_boolean()) throw BuildError{place() + ": expected true or false"};
                    p.component->SetEnabled(it.value().get<bool>());
                    continue;
                }
                const FieldInfo* f = t->FindField(it.key());
                if (!f)
                    throw BuildError{Where(*p.file, p.place) + ", component " + p.typeName +
                                     ": unknown field '" + DescribeJsonKey(it.key()) + "'"};
                std::string err = f->codec->Read(f->toOwner(p.component), it.value(), ctx);
                if (!err.empty()) throw BuildError{place() + ": " + err};
            }
        }
    }

    // Entries of the scene keep a pointer to this string, so it must not be replaced during a
    // build.
    std::string rootFile;
    // Objects inside placed templates by full id, over all placements. Ids of the scene itself are
    // in its scope instead.
    std::unordered_map<std::string, Object*> allIds;
    std::vector<PendingFields> pending;
    std::vector<PendingParent> parents;
    std::vector<EntryPlace> places;
    // Keeps template documents alive for as long as `pending` points into them, which is until the
    // builder ends.
    std::vector<std::unique_ptr<Json>> documents;
    std::vector<std::unique_ptr<std::string>> files;
};

// The builder, its queues and the template documents end with this call; what remains is the
// objects in the World and the result. The caller's Json is not needed afterwards.
BuildResult SceneData::Build(const Json& scene, const std::string& file) {
    SceneDataBuilder b(file);
    return b.Run(scene);
}

// ---- templates ---------------------------------------------------------------------

std::string SceneData::TemplatePath(const std::string& name) {
    // Puts the name into the path as it stands, so callers check it with SafeTemplateName
    // beforehand.
    return Assets::Root() + "/templates/" + name + ".json";
}

// Returns the shared prototype of a template, building it on first use. A null result goes with a
// message in `error`. Unlike a placement in a scene, repeated calls give the same object.
Object* SceneData::Template(const std::string& name, std::string& error) {
    if (!SafeTemplateName(name)) {
        error = "bad template name '" + name + "'";
        return nullptr;
    }
    auto& cache = TemplateCache();
    // An entry whose object has been destroyed does not count as a hit; the code below then builds
    // the template again and overwrites the entry.
    if (auto it = cache.find(name); it != cache.end())
        if (Object* o = it->second.Get()) return o;
    // The cache is filled after the build, so a template whose fields name itself, directly or
    // through another template, comes back here while still in the set. Without this test it would
    // recurse without end.
    if (TemplatesBeingBuilt().count(name)) {
        error = "template '" + name + "' refers to itself";
        return nullptr;
    }
    TemplatesBeingBuilt().insert(name);
    // The template is built as a scene with one placement of it, using the template's name as the
    // id. For "Crate" that is {"objects": [{"template": "Crate", "id": "Crate"}]}, and an inner
    // "lid" gets the id "Crate.lid".
    Json scene = {{"objects", Json::array({{{"template", name}, {"id", name}}})}};
    BuildResult r = Build(scene, TemplatePath(name));
    // Run catches both its own errors and standard exceptions, so a failed build gets here too and
    // the name does not stay blocked.
    TemplatesBeingBuilt().erase(name);
    if (!r.ok) {
        error = r.error;
        return nullptr;
    }
    // The scene above has one entry, so a successful build has exactly one root.
    Object* proto = r.roots.front();
    std::vector<Object*> stack{proto};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // The mark goes on each object of the tree, not just on its root, so a child can be
        // recognised as part of a prototype without walking up.
        o->prototype = true;
        for (Object* c : o->Children()) stack.push_back(c);
    }
    proto->keep = true;
    // Entered once the whole tree has been marked, and not at all after a failure, so the next
    // call for a failed template tries again.
    cache[name] = Ref<Object>(proto);
    return proto;
}

// Lists the prototypes built so far that still exist, sorted by name because the cache is a
// std::map. Templates not asked for yet are missing. The pointers are not owned and end with
// ClearTemplates.
std::vector<std::pair<std::string, Object*>> SceneData::Templates() {
    std::vector<std::pair<std::string, Object*>> out;
    for (auto& [name, ref] : TemplateCache())
        if (Object* o = ref.Get()) out.emplace_back(name, o);
    return out;
}

void SceneData::ClearTemplates() {
    // Going through the Ref skips prototypes that were already destroyed elsewhere. The entries
    // are dropped after the loop, as erasing them inside it would disturb the iteration.
    for (auto& [name, ref] : TemplateCache())
        if (Object* o = ref.Get()) World::Get().DestroyNow(o);
    TemplateCache().clear();
}

}  // namespace Engine
