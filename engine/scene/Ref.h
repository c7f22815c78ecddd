// Ref<T>: a weak handle to an object, its transform or a component. It knows when its
// target has been destroyed, so holding one across frames is always safe.
//   Ref<Vehicle> v = obj->GetComponent<Vehicle>();
//   if (Vehicle* p = v.Get()) p->Steer();   // null once the object is gone
#pragma once

#include <memory>

namespace Engine {

// Every object and component owns one token; destruction resets it.
using LifeToken = std::shared_ptr<const bool>;

class Object;
class Component;
class Transform;

const LifeToken& TokenOf(const Object* o);
const LifeToken& TokenOf(const Component* c);
const LifeToken& TokenOf(const Transform* t);

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) { Reset(other.Get()); }

    void Reset(T* target = nullptr) {
        ptr = target;
        if (target)
            token = TokenOf(target);
        else
            token.reset();
    }
    T* Get() const { return token.expired() ? nullptr : ptr; }
    bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    // True when a target was set, even if it has died since (a "missing" reference).
    bool WasSet() const { return ptr != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }

private:
    T* ptr = nullptr;
    std::weak_ptr<const bool> token;
};

}  // namespace Engine
