// The kit's shared types: resource amounts, the enumerations every subsystem speaks, the
// integer change notice, and the engine's vectors and colours under the kit's names.
// The game's own namespace takes them over in src/shared/GameTypes.h.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneEvent.h"

namespace Zorvane::GameKit {

using Vec2 = Engine::Vec2;
using Vec3 = Engine::Vec3;
using Rgba = Engine::Color;
using SceneEvent = Engine::SceneEvent;

// (grass bundles, eggs, meat). Sums wrap around on overflow like the 32-bit integers
// of the save format instead of being undefined.
struct ResourceTriple {
    // Zero defaults let ResourceTriple{} stand for an empty load as well as for "no change" in a
    // diff.
    int32_t x = 0, y = 0, z = 0;

    constexpr ResourceTriple() = default;
    constexpr ResourceTriple(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}

    // The sum is taken on unsigned values, where overflow is defined as wrapping: 2147483647 + 1
    // gives -2147483648. Adding the signed values directly would be undefined at that point.
    friend constexpr ResourceTriple operator+(ResourceTriple a, ResourceTriple b) {
        return {Wrap(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)),
                Wrap(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y)),
                Wrap(static_cast<uint32_t>(a.z) + static_cast<uint32_t>(b.z))};
    }
    // Wraps the same way downwards: -2147483648 - 1 gives 2147483647. A diff of new minus old is
    // therefore negative when something was spent.
    friend constexpr ResourceTriple operator-(ResourceTriple a, ResourceTriple b) {
        return {Wrap(static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x)),
                Wrap(static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y)),
                Wrap(static_cast<uint32_t>(a.z) - static_cast<uint32_t>(b.z))};
    }
    // Built on operator+, so the wrapping rule is kept in one place.
    ResourceTriple& operator+=(ResourceTriple o) { return *this = *this + o; }
    ResourceTriple& operator-=(ResourceTriple o) { return *this = *this - o; }
    // Compares all three amounts; the language derives != from it.
    friend constexpr bool operator==(ResourceTriple a, ResourceTriple b) = default;

    // Meant for reading, as in "(3, 1, 0)". The data form is the array handled by ValueTraits
    // below, and Read doesn't accept this text.
    std::string ToString() const {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
    }

private:
    // Since C++20, which the defaulted comparison above already requires, this conversion is
    // defined modulo 2^32: 4294967295 becomes -1.
    static constexpr int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
};

// These values are not positions in a ResourceTriple, where eggs come second and meat third, and
// grass has no entry here.
enum class ResourceTypes { Eggs = 0, Meat = 1 };
enum class GameStates { Pre = 0, Game = 1, Won = 2, Lost = 3 };
enum class ImpactStyle { Light = 0, Medium = 1, Heavy = 2 };

// (new value, new minus old)
using OnValueChanged = Engine::Event<int, int>;

}  // namespace Zorvane::GameKit

namespace Engine {

// In data a ResourceTriple is [bundles, eggs, meat].
template <>
struct ValueTraits<Zorvane::GameKit::ResourceTriple> {
    using T = Zorvane::GameKit::ResourceTriple;
    // Returns an empty string on success and the error text otherwise.
    static std::string Read(T& out, const Json& v, const LoadContext&) {
        // Numbers are read into this scratch array first, so a bad third element can't leave `out`
        // half changed.
        int32_t parts[3] = {};
        // The array and size tests must come first: || stops at the first failure, so v[0] to v[2]
        // are touched only when they exist.
        if (!v.is_array() || v.size() != 3 || !detail::ReadWhole(v[0], parts[0]).empty() ||
            !detail::ReadWhole(v[1], parts[1]).empty() || !detail::ReadWhole(v[2], parts[2]).empty())
            return "expected [bundles, eggs, meat] as whole numbers of 32 bits, got " + DescribeJson(v);
        out = {parts[0], parts[1], parts[2]};
        return {};
    }
    // Keeps the order that Read expects, so a written value reads back the same.
    static Json Write(const T& v) { return Json::array({v.x, v.y, v.z}); }
    // Three plain numbers hold no references, so the remap context has nothing to do.
    static void Copy(const T& a, T& b, const RemapContext&) { b = a; }
};

// The pairs are listed by hand, so a new enumerator needs its own entry here as well.
template <>
struct EnumNames<Zorvane::GameKit::ResourceTypes> {
    static const std::vector<std::pair<Zorvane::GameKit::ResourceTypes, std::string>>& Get() {
        // A function-local static is built on the first call. That makes the list usable even from
        // static initialisers in other source files, whose order is not fixed.
        static const std::vector<std::pair<Zorvane::GameKit::ResourceTypes, std::string>> names{
            {Zorvane::GameKit::ResourceTypes::Eggs, "Eggs"}, {Zorvane::GameKit::ResourceTypes::Meat, "Meat"}};
        return names;
    }
};

template <>
struct EnumNames<Zorvane::GameKit::GameStates> {
    static const std::vector<std::pair<Zorvane::GameKit::GameStates, std::string>>& Get() {
        using G = Zorvane::GameKit::GameStates;
        // Built on first use, like the list above, and returned by reference, so later calls share
        // the one vector.
        static const std::vector<std::pair<G, std::string>> names{
            {G::Pre, "Pre"}, {G::Game, "Game"}, {G::Won, "Won"}, {G::Lost, "Lost"}};
        return names;
    }
};

template <>
struct EnumNames<Zorvane::GameKit::ImpactStyle> {
    static const std::vector<std::pair<Zorvane::GameKit::ImpactStyle, std::string>>& Get() {
        using I = Zorvane::GameKit::ImpactStyle;
        // The pairs carry the enumerators themselves, so a lookup need not rely on their position
        // in the list.
        static const std::vector<std::pair<I, std::string>> names{
            {I::Light, "Light"}, {I::Medium, "Medium"}, {I::Heavy, "Heavy"}};
        return names;
    }
};

}  // namespace Engine
