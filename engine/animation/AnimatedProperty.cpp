/*
 * Maps animated property names to the code that reads and writes them on an object. One shared
 * table holds both the built-in transform channels and the properties registered by component
 * types. A property looks its name up there on first use and keeps the pointer to the entry, so
 * later reads and writes skip the lookup. They then either go straight to the transform or find
 * the component by type name and call its registered functions. Registration has to come before
 * scene data is read, because an unknown name is refused there.
 */
#include "engine/animation/AnimatedProperty.h"

#include <algorithm>
#include <unordered_map>

#include "engine/scene/Object.h"

namespace Engine {

namespace {

// The order matters: values index BuiltInNames, and each X, Y, Z run is consecutive so that
// subtracting its X member gives an axis. Component must stay last, since its value, 10, is also
// the number of built-in channels.
enum class Channel {
    PositionX,
    PositionY,
    PositionZ,
    EulerX,
    EulerY,
    EulerZ,
    Scale,
    ScaleX,
    ScaleY,
    ScaleZ,
    Component,
};

const char* const BuiltInNames[] = {
    "localPosition.x",    "localPosition.y", "localPosition.z", "localEulerAngles.x", "localEulerAngles.y",
    "localEulerAngles.z", "localScale",      "localScale.x",    "localScale.y",       "localScale.z",
};

}  // namespace

// For a built-in channel only the channel is used; the type name and functions stay empty.
struct AnimatedProperty::Entry {
    Channel channel = Channel::Component;
    std::string typeName;
    AnimatedProperties::Setter set;
    AnimatedProperties::Getter get;
};

namespace {

// Node-based: entries never move, so resolved pointers stay valid when names are added.
std::unordered_map<std::string, AnimatedProperty::Entry>& Table() {
    // Built on the first call, so static initialisers in other source files can register whatever
    // order they run in.
    static std::unordered_map<std::string, AnimatedProperty::Entry> table = [] {
        std::unordered_map<std::string, AnimatedProperty::Entry> t;
        for (int i = 0; i < static_cast<int>(Channel::Component); i++)
            t[BuiltInNames[i]].channel = static_cast<Channel>(i);
        return t;
    }();
    return table;
}

float& Axis(Vec3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void SetChannel(Transform& t, Channel c, float value) {
    switch (c) {
        case Channel::PositionX:
        case Channel::PositionY:
        case Channel::PositionZ: {
            Vec3 p = t.LocalPosition();
            // EulerZ minus EulerX, for example, is 5 - 3 = 2, which selects z; the same
            // subtraction works for each group of three.
            Axis(p, static_cast<int>(c) - static_cast<int>(Channel::PositionX)) = value;
            t.SetLocalPosition(p);
            break;
        }
        case Channel::EulerX:
        case Channel::EulerY:
        case Channel::EulerZ: {
            Vec3 e = t.LocalEulerAngles();
            Axis(e, static_cast<int>(c) - static_cast<int>(Channel::EulerX)) = value;
            t.SetLocalEulerAngles(e);
            break;
        }
        case Channel::Scale:
            t.SetLocalScale({value, value, value});
            break;
        case Channel::ScaleX:
        case Channel::ScaleY:
        case Channel::ScaleZ: {
            Vec3 s = t.LocalScale();
            Axis(s, static_cast<int>(c) - static_cast<int>(Channel::ScaleX)) = value;
            t.SetLocalScale(s);
            break;
        }
        case Channel::Component:
            break;
    }
}

float GetChannel(const Transform& t, Channel c) {
    switch (c) {
        case Channel::PositionX:
        case Channel::PositionY:
        case Channel::PositionZ:
            return t.LocalPosition()[static_cast<int>(c) - static_cast<int>(Channel::PositionX)];
        case Channel::EulerX:
        case Channel::EulerY:
        case Channel::EulerZ:
            return t.LocalEulerAngles()[static_cast<int>(c) - static_cast<int>(Channel::EulerX)];
        // A uniform write makes all three axes equal, so x stands for the whole scale; if the axes
        // differ, y and z are ignored.
        case Channel::Scale:
        case Channel::ScaleX:
            return t.LocalScale().x;
        case Channel::ScaleY:
            return t.LocalScale().y;
        case Channel::ScaleZ:
            return t.LocalScale().z;
        case Channel::Component:
            break;
    }
    return 0.0f;
}

}  // namespace

void AnimatedProperties::Register(const std::string& typeName, const std::string& propertyName, Setter setter,
                                  Getter getter) {
    // An entry always has a callable setter, which lets Set call it unchecked; the getter may be
    // empty.
    if (typeName.empty() || propertyName.empty() || !setter) return;
    auto& entry = Table()[typeName + "." + propertyName];
    // Overwritten in place so properties resolved earlier see the new setter.
    entry.channel = Channel::Component;
    entry.typeName = typeName;
    entry.set = std::move(setter);
    entry.get = std::move(getter);
}

bool AnimatedProperties::Known(std::string_view path) {
    return Table().count(std::string(path)) > 0;
}

std::vector<std::string> AnimatedProperties::Names() {
    std::vector<std::string> out(std::begin(BuiltInNames), std::end(BuiltInNames));
    std::vector<std::string> registered;
    for (const auto& [name, entry] : Table())
        if (entry.channel == Channel::Component) registered.push_back(name);
    // The table's iteration order is unspecified, so sorting keeps the list and the error text
    // built from it stable.
    std::sort(registered.begin(), registered.end());
    out.insert(out.end(), registered.begin(), registered.end());
    return out;
}

AnimatedProperty::AnimatedProperty(std::string n) : name(std::move(n)) {}

const AnimatedProperty::Entry* AnimatedProperty::Resolve() const {
    if (!entry) {
        auto& table = Table();
        auto it = table.find(name);
        // A miss is not cached: a property created before its name is registered resolves on a
        // later call.
        if (it != table.end()) entry = &it->second;
    }
    return entry;
}

bool AnimatedProperty::Known() const {
    return Resolve() != nullptr;
}

bool AnimatedProperty::Set(Object& target, float value) const {
    const Entry* e = Resolve();
    if (!e) return false;
    if (e->channel != Channel::Component) {
        SetChannel(target.GetTransform(), e->channel, value);
        return true;
    }
    Component* c = target.GetComponentByTypeName(e->typeName);
    if (!c) return false;
    e->set(*c, value);
    return true;
}

bool AnimatedProperty::Get(const Object& target, float& value) const {
    const Entry* e = Resolve();
    if (!e) return false;
    if (e->channel != Channel::Component) {
        value = GetChannel(target.GetTransform(), e->channel);
        return true;
    }
    Component* c = target.GetComponentByTypeName(e->typeName);
    if (!c) return false;
    // Without a getter this still succeeds, with 0; on failure the caller's value is left
    // untouched.
    value = e->get ? e->get(*c) : 0.0f;
    return true;
}

std::string ValueTraits<AnimatedProperty>::Read(AnimatedProperty& out, const Json& v, const LoadContext&) {
    if (!v.is_string()) return "expected a property name, got " + DescribeJson(v);
    AnimatedProperty p(v.get<std::string>());
    if (!p.Known()) {
        std::string names;
        for (const std::string& n : AnimatedProperties::Names()) names += (names.empty() ? "" : ", ") + n;
        return "unknown animated property " + DescribeJson(v) + " (known: " + names + ")";
    }
    // Reached only for a known name, so a failed read leaves the output as it was. The entry found
    // by Known moves along with the name.
    out = std::move(p);
    return {};
}

}  // namespace Engine
