// The float properties an animator can drive, by name: the transform channels built in
// here, and properties of component types that other layers register (the interface's
// opacity group registers "OpacityGroup.alpha", for example).
//
//   Built in: "localPosition.x|y|z", "localEulerAngles.x|y|z", "localScale" (uniform),
//             "localScale.x|y|z".
//   Registered: "Type.property", written on the target object's component of that type.
//     Engine::AnimatedProperties::Register("OpacityGroup", "alpha", &OpacityGroup::SetAlpha,
//                                          &OpacityGroup::Alpha);
//
// Register from a static initialiser or a code-loaded start-up entry, before scenes load:
// scene data naming an unknown property is refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Registry.h"

namespace Engine {

class AnimatedProperties {
public:
    using Setter = std::function<void(Component&, float)>;
    using Getter = std::function<float(const Component&)>;

    // The setter is only ever called with a component of type `typeName` (or derived from it).
    // Without a getter the property reads as 0 (relative bindings then start from 0).
    // Registering a name again replaces it.
    static void Register(const std::string& typeName, const std::string& propertyName, Setter setter,
                         Getter getter = {});
    template <typename T>
    static void Register(const std::string& typeName, const std::string& propertyName,
                         void (T::*setter)(float), float (T::*getter)() const = nullptr) {
        Getter get;
        if (getter)
            get = [getter](const Component& c) {
                auto* t = dynamic_cast<const T*>(&c);
                return t ? (t->*getter)() : 0.0f;
            };
        Register(
            typeName, propertyName,
            [setter](Component& c, float v) {
                if (auto* t = dynamic_cast<T*>(&c)) (t->*setter)(v);
            },
            std::move(get));
    }

    static bool Known(std::string_view path);
    // Every name scene data may use, built-in channels first.
    static std::vector<std::string> Names();
};

// One property by name, resolved once. Converts from text, so code can write
// `binding.property = "localEulerAngles.z";`.
class AnimatedProperty {
public:
    AnimatedProperty() = default;
    AnimatedProperty(std::string name);
    AnimatedProperty(const char* name) : AnimatedProperty(std::string(name)) {}

    const std::string& Name() const { return name; }
    bool Known() const;
    // False when the property is unknown or the target lacks the component it belongs to.
    bool Set(Object& target, float value) const;
    bool Get(const Object& target, float& value) const;

    bool operator==(const AnimatedProperty& o) const { return name == o.name; }

    struct Entry;

private:
    const Entry* Resolve() const;

    std::string name;
    mutable const Entry* entry = nullptr;
};

template <>
struct ValueTraits<AnimatedProperty> {
    static std::string Read(AnimatedProperty& out, const Json& v, const LoadContext&);
    static Json Write(const AnimatedProperty& p) { return p.Name(); }
    static void Copy(const AnimatedProperty& a, AnimatedProperty& b, const RemapContext&) { b = a; }
};

}  // namespace Engine
