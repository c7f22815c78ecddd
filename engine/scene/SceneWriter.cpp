/*
 * Turns live objects into the JSON of a scene file and saves it. Write builds a Writer, whose
 * constructor gives the objects and the template prototypes temporary ids; Entry then walks each
 * tree and has the registered codecs write the fields, and the Writer's destructor puts the old
 * ids back. The codecs read whatever id an object has at that moment, so the Writer has to outlive
 * the last Entry call.
 */
#include "engine/scene/SceneWriter.h"

#include <functional>
#include <set>

#include "engine/platform/Files.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"

namespace Engine {

namespace {

// Judges the object alone, not its parents. The tree walks stop at an object that fails, so its
// children are left out with it.
bool Written(const Object* o) {
    return o && !o->Destroyed() && !o->IsPrototype() && o->Tag() != SceneWriter::EditorOnlyTag;
}

// Marks a template's prototype while a scene is written, so that a reference to it can be told
// from one to a scene object of the same id.
constexpr const char* PrototypeMark = "\x1ftemplate:";

}  // namespace

// While it lives, every written object carries the id it is written with and every template
// prototype a marked one, so that the registry's own writing of references names them so.
class SceneWriter::Writer {
public:
    // Ids are handed out parent first and in root order, so the first object to claim an id keeps
    // it: three objects "crate" become "crate", "crate~2" and "crate~3".
    explicit Writer(const std::vector<Object*>& roots) {
        std::set<std::string> taken;
        std::function<void(Object*)> assign = [&](Object* o) {
            if (!Written(o)) return;
            std::string base = o->Id().empty() ? (o->Name().empty() ? "object" : o->Name()) : o->Id();
            std::string id = base;
            for (int n = 2; taken.count(id); n++) id = base + "~" + std::to_string(n);
            taken.insert(id);
            Rename(o, id);
            for (Object* c : o->Children()) assign(c);
        };
        for (Object* r : roots) assign(r);
        for (const auto& [name, prototype] : SceneData::Templates()) Rename(prototype, PrototypeMark + name);
    }
    ~Writer() {
        // Undone in reverse, so an object renamed twice ends with the id it had before the first
        // renaming.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->first->id = it->second;
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Json Entry(const Object& o) {
        Json e = Json::object();
        e["id"] = o.Id();
        if (!o.Name().empty()) e["name"] = o.Name();
        if (!o.Tag().empty()) e["tag"] = o.Tag();
        if (o.Layer() != 0) e["layer"] = o.Layer();
        if (!o.Shown()) e["shown"] = false;
        // The keep flag counts for a whole tree and is read from its root, so a child's entry does
        // not repeat it.
        if (o.KeptAcrossLoads() && !o.Parent()) e["keep"] = true;
        const Transform& t = o.GetTransform();
        e["position"] = ValueTraits<Vec3>::Write(t.LocalPosition());
        e["rotation"] = ValueTraits<Vec3>::Write(t.LocalEulerAngles());
        e["scale"] = ValueTraits<Vec3>::Write(t.LocalScale());
        Json components = Json::array();
        for (const auto& c : o.Components()) {
            const TypeInfo* type = c->Type();
            if (!type) type = Registry::OfDynamic(*c);
            if (!type || !type->create) continue;  // nothing data could place
            Json entry = {{"type", type->name}};
            if (!c->Enabled()) entry["enabled"] = false;
            for (const FieldInfo& f : type->fields) {
                Json value = f.codec->Write(f.toOwnerConst(c.get()));
                FieldKind kind = f.codec->Shape().kind;
                // References can sit only in these kinds. A plain text field is left alone, even
                // if its text happens to start like a marked reference.
                if (kind == FieldKind::Ref || kind == FieldKind::List || kind == FieldKind::Record ||
                    kind == FieldKind::Other)
                    Unmark(value);
                entry[f.name] = std::move(value);
            }
            components.push_back(std::move(entry));
        }
        if (!components.empty()) e["components"] = std::move(components);
        Json children = Json::array();
        for (const Object* c : o.Children())
            if (Written(c)) children.push_back(Entry(*c));
        if (!children.empty()) e["children"] = std::move(children);
        return e;
    }

private:
    void Rename(Object* o, std::string id) {
        saved.emplace_back(o, o->id);
        o->id = std::move(id);
    }
    // "@<mark>Name" (a prototype, perhaps with "/Type") to "template:Name".
    static void Unmark(Json& v) {
        if (v.is_array() || v.is_object()) {
            for (auto& x : v) Unmark(x);
            return;
        }
        if (!v.is_string()) return;
        const std::string& s = v.get_ref<const std::string&>();
        const std::string mark = std::string("@") + PrototypeMark;
        if (s.rfind(mark, 0) != 0) return;
        // A copy, because s points into v, which the assignment below overwrites.
        std::string name = s.substr(mark.size());
        // A reference to a component of a prototype loses its type: "Crate/Body" after the mark
        // ends as "template:Crate".
        if (auto slash = name.find('/'); slash != std::string::npos) name = name.substr(0, slash);
        v = "template:" + name;
    }

    std::vector<std::pair<Object*, std::string>> saved;
};

std::vector<Object*> SceneWriter::SceneRoots(bool includeKept) {
    std::vector<Object*> roots;
    for (Object* o : World::Get().RootObjects())
        if (Written(o) && (includeKept || !o->KeptAcrossLoads())) roots.push_back(o);
    return roots;
}

Json SceneWriter::Write(const std::vector<Object*>& roots) {
    // Built before the first Entry, so a reference to an object later in the file already gets
    // that object's final id.
    Writer w(roots);
    Json objects = Json::array();
    for (const Object* r : roots)
        if (Written(r)) objects.push_back(w.Entry(*r));
    return {{"objects", std::move(objects)}};
}

bool SceneWriter::Save(const std::vector<Object*>& roots, const std::string& path, std::string& error) {
    return Files::WriteText(path, Write(roots).dump(2) + "\n", &error);
}

}  // namespace Engine
