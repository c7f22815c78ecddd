// Object: a scene object — name, tag, layer, shown flag, transform, components,
// parent and children, and whether it is kept across scene loads. The world owns every
// object; code holds Ref<Object> across frames and raw pointers only within a call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace Engine {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    const std::string& Name() const { return name; }
    void SetName(std::string n) { name = std::move(n); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string t) { tag = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag == t; }
    int Layer() const { return layer; }
    void SetLayer(int l) { layer = l; }
    // The scene-data id this object was loaded or cloned under; empty when made in code.
    const std::string& Id() const { return id; }

    Transform& GetTransform() { return transform; }
    const Transform& GetTransform() const { return transform; }

    // Own flag; an object also counts as hidden when any parent is hidden.
    bool Shown() const { return shown; }
    bool ShownInScene() const;
    void SetShown(bool on);

    Object* Parent() const { return parent; }
    const std::vector<Object*>& Children() const { return children; }
    void SetParent(Object* newParent, bool worldStays = true);
    Object* FindChild(std::string_view childName) const;

    bool KeptAcrossLoads() const;
    void KeepAcrossLoads();
    // Destroyed (or being destroyed): Ref<Object> to it is no longer alive.
    bool Destroyed() const { return destroyed; }
    // Loaded as a template prototype: never shown, only cloned.
    bool IsPrototype() const { return prototype; }

    template <typename T>
    T* GetComponent() const {
        for (auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then its children depth first.
    template <typename T>
    T* GetComponentInChildren(bool includeHidden = false) const {
        if (!includeHidden && !ShownInScene()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Object* c : children)
            if (auto* t = c->GetComponentInChildren<T>(includeHidden)) return t;
        return nullptr;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeHidden = false) const {
        if (!includeHidden && !ShownInScene()) return;
        for (auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Object* c : children) c->GetComponentsInChildren<T>(out, includeHidden);
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (const Object* o = this; o; o = o->parent)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
    Component* GetComponentByTypeName(std::string_view typeName) const;

    // Adds a component; on an object already in play its OnCreate and OnEnabled run now.
    template <typename T, typename... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        raw->hookCalls = detail::FrameHookCallsOf<T>();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponentByTypeName(std::string_view typeName);

private:
    friend class World;
    friend class SceneDataBuilder;
    friend class SceneData;
    friend class SceneWriter;  // gives objects their written ids while it writes
    friend class Component;
    friend const LifeToken& TokenOf(const Object*);
    explicit Object(std::string name);
    void Attach(std::unique_ptr<Component> c);

    std::string name;
    std::string tag = "Untagged";
    std::string id;
    int layer = 0;
    bool shown = true;
    bool keep = false;
    bool destroyed = false;
    bool prototype = false;
    bool inPlay = false;  // activated at least once (loaded scenes start dormant)
    Object* parent = nullptr;
    std::vector<Object*> children;
    std::vector<std::unique_ptr<Component>> components;
    Transform transform{*this};
    std::shared_ptr<const bool> token = std::make_shared<const bool>(true);
};

template <typename T>
T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}

// Scene-wide operations, for brevity in game code.
Object* CreateObject(std::string name);
void Destroy(Object* object);
void Destroy(Object* object, float seconds);
void DestroyNow(Object* object);
// A copy of `original` and its children with the current field values, references
// inside the copied tree pointing at the copies. Shown and in play at once.
Object* Clone(const Object* original);
Object* Clone(const Object* original, Vec3 position, Quat rotation, Object* parent = nullptr);
template <typename T>
T* FindComponent();

}  // namespace Engine
