// Object: scene objects — their flags, parents and children, components added by type
// name — and cloning a tree of them.
// Sections: tokens · Object · scene-wide shortcuts · cloning · layers.
#include "engine/scene/Object.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"

namespace Engine {

// ---- tokens ------------------------------------------------------------------------

const LifeToken& TokenOf(const Object* o) {
    return o->token;
}
const LifeToken& TokenOf(const Component* c) {
    return c->token;
}
const LifeToken& TokenOf(const Transform* t) {
    return TokenOf(&t->GetObject());
}

// ---- Object ------------------------------------------------------------------------

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

bool Object::ShownInScene() const {
    for (const Object* o = this; o; o = o->parent)
        if (!o->shown) return false;
    return true;
}

void Object::SetShown(bool on) {
    if (shown == on) return;
    shown = on;
    if (inPlay && !destroyed) World::Get().OnShownChanged(this);
}

void Object::SetParent(Object* newParent, bool worldStays) {
    if (newParent == parent) return;
    for (Object* p = newParent; p; p = p->parent)
        if (p == this) {
            Log::Error("SetParent: '" + name + "' cannot become a child of its own child '" +
                       newParent->name + "'");
            return;
        }
    Vec3 pos = transform.Position();
    Quat rot = transform.Rotation();
    Vec3 scale = transform.LossyScale();
    if (parent) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    parent = newParent;
    if (parent) parent->children.push_back(this);
    if (worldStays) {
        transform.SetPosition(pos);
        transform.SetRotation(rot);
        Vec3 ps = parent ? parent->transform.LossyScale() : Vec3::One();
        auto div = [](float a, float b) { return b == 0.0f ? a : a / b; };
        transform.SetLocalScale({div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)});
    }
    if (inPlay && !destroyed) World::Get().OnShownChanged(this);
}

Object* Object::FindChild(std::string_view childName) const {
    for (Object* c : children)
        if (c->name == childName) return c;
    return nullptr;
}

bool Object::KeptAcrossLoads() const {
    const Object* root = this;
    while (root->parent) root = root->parent;
    return root->keep;
}

void Object::KeepAcrossLoads() {
    Object* root = this;
    while (root->parent) root = root->parent;
    root->keep = true;
}

Component* Object::GetComponentByTypeName(std::string_view typeName) const {
    return detail::ComponentOfType(const_cast<Object*>(this), typeName);
}

Component* Object::AddComponentByTypeName(std::string_view typeName) {
    const TypeInfo* t = Registry::Find(typeName);
    if (!t || !t->create) {
        Log::Error("AddComponent: unknown component type '" + std::string(typeName) + "'");
        return nullptr;
    }
    auto c = t->create();
    c->type = t;
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

void Object::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner = this;
    if (!raw->type) raw->type = Registry::OfDynamic(*raw);
    components.push_back(std::move(c));
    if (inPlay && !destroyed) World::Get().ComponentAttached(this, raw);
}

// ---- scene-wide shortcuts ----------------------------------------------------------

Object* CreateObject(std::string name) {
    return World::Get().CreateObject(std::move(name));
}
void Destroy(Object* object) {
    World::Get().Destroy(object);
}
void Destroy(Object* object, float seconds) {
    World::Get().Destroy(object, seconds);
}
void DestroyNow(Object* object) {
    World::Get().DestroyNow(object);
}
Object* Clone(const Object* original) {
    return World::Get().Clone(original);
}
Object* Clone(const Object* original, Vec3 position, Quat rotation, Object* parent) {
    if (!original) return nullptr;
    Object* copy = World::Get().Clone(original, true);
    if (!copy) return nullptr;
    if (parent) copy->SetParent(parent, false);
    copy->GetTransform().SetPosition(position);
    copy->GetTransform().SetRotation(rotation);
    World::Get().Activate(copy);
    return copy;
}

// ---- cloning -----------------------------------------------------------------------

namespace {
struct ClonePair {
    const Object* from;
    Object* to;
};
}  // namespace

Object* World::Clone(const Object* original, bool dormant) {
    if (!original || original->destroyed) return nullptr;
    RemapContext remap;
    std::vector<ClonePair> pairs;
    std::vector<std::pair<const Object*, Object*>> stack{{original, nullptr}};
    Object* root = nullptr;
    while (!stack.empty()) {
        auto [from, parent] = stack.back();
        stack.pop_back();
        Object* to = CreateDormant(from->name);
        to->tag = from->tag;
        to->layer = from->layer;
        to->shown = from->shown;
        to->id = from->id;
        to->transform.SetLocalPosition(from->transform.LocalPosition());
        to->transform.SetLocalEulerAngles(from->transform.LocalEulerAngles());
        to->transform.SetLocalRotation(from->transform.LocalRotation());
        to->transform.SetLocalScale(from->transform.LocalScale());
        if (parent) {
            to->parent = parent;
            parent->children.push_back(to);
        } else {
            root = to;
        }
        remap.objects[from] = to;
        pairs.push_back({from, to});
        for (auto it = from->children.rbegin(); it != from->children.rend(); ++it) stack.push_back({*it, to});
    }
    // Children were pushed in reverse so that they come out in order; fix sibling order.
    for (auto& p : pairs) {
        auto& kids = p.to->children;
        std::vector<Object*> ordered;
        for (const Object* c : p.from->children) ordered.push_back(remap.Map(c));
        kids = ordered;
    }
    for (auto& p : pairs)
        for (auto& c : p.from->components) {
            if (!c->type || !c->type->create) {
                Log::Error("Clone: a component of '" + p.from->name + "' is not registered and is left out");
                continue;
            }
            auto copy = c->type->create();
            copy->type = c->type;
            copy->enabled = c->enabled;
            copy->owner = p.to;
            p.to->components.push_back(std::move(copy));
        }
    for (auto& p : pairs) {
        size_t j = 0;
        for (auto& c : p.from->components) {
            if (!c->type || !c->type->create) continue;
            c->type->CopyFields(*c, *p.to->components[j++], remap);
        }
    }
    if (!dormant) Activate(root);
    return root;
}

// ---- layers ------------------------------------------------------------------------

namespace {
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> names{"Default"};
    return names;
}
}  // namespace

int World::NameToLayer(std::string_view name) {
    auto& names = LayerNames();
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return static_cast<int>(i);
    if (names.size() >= 32) return -1;
    names.emplace_back(name);
    return static_cast<int>(names.size() - 1);
}

std::string World::LayerToName(int layer) {
    auto& names = LayerNames();
    if (layer < 0 || layer >= static_cast<int>(names.size())) return {};
    return names[static_cast<size_t>(layer)];
}

}  // namespace Engine
