// The component registry: each component type registers once, in its own source file,
// its name, the fields scene data may set (name -> member) and the operations data may
// call (name -> method taking at most one argument).
//
//   static Engine::Registration<Farm> farmType("Farm", [](auto& t) {
//       t.template Inherit<Buyable>();
//       t.Field("processTime", &Farm::processTime);
//       t.Op("Produce", &Farm::Produce);
//   });
//
// Registration is lazy (built on first look-up), so a type may inherit from a base
// registered in another file whatever the static initialisation order. The values a field
// may hold, and how each is read from data, are in FieldValues.h.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/scene/FieldValues.h"
#include "engine/scene/Object.h"

namespace Engine {

// An enum parameter counts as Int, so data passes it as a number, not by name.
enum class ArgKind { None, Bool, Int, Float, String };

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    // Does not check its argument. The lambdas behind it use Json::get, which throws on a wrong
    // kind and narrows a number that is too large, so Fits has to be asked first.
    std::function<void(Component&, const Json&)> call;
    // The range a number argument must lie in to reach the operation's parameter type unchanged.
    double lowest = 0, highest = 0;
    // Whether `arg` can be passed: the right kind, and a number within the parameter's range.
    bool Fits(const Json& arg) const;
};

// Everything known about one registered component type. Registration fills in create and
// isInstance, then the type's own lambda adds the fields and operations through TypeBuilder.
struct TypeInfo {
    std::string name;
    // Empty for an abstract type, so test it before calling. The scene builder reports such a type
    // as a base that cannot be placed.
    std::function<std::unique_ptr<Component>()> create;
    // Also true for objects of classes derived from the registered type, as it rests on
    // dynamic_cast.
    std::function<bool(const Component*)> isInstance;
    // Holds inherited fields as well, copied in at the point where Inherit was called.
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    // Returns null for an unknown name; the scene builder relies on that to report the field.
    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
    // Sets a field from data; returns the error, empty on success.
    std::string SetField(Component& c, std::string_view field, const Json& value,
                         const LoadContext& ctx = {}) const;
    // The field's current value, or null when there is no such field.
    Json GetField(const Component& c, std::string_view field) const;
    // Calls an operation by name; false when there is none or the argument does not fit.
    bool Call(Component& c, std::string_view op, const Json& arg = nullptr) const;
    void CopyFields(const Component& from, Component& to, const RemapContext& remap) const;
};

class Registry {
public:
    // Null when no type has this name. Of and OfDynamic end here too, so a look-up by C++ type
    // goes through the same lazy building as a look-up by name.
    static const TypeInfo* Find(std::string_view name);
    static std::vector<std::string> Names();
    // Finds the entry registered for exactly T. A derived class that was not registered itself
    // gives null even when its base was.
    template <typename T>
    static const TypeInfo* Of() {
        auto& builders = TypedBuilders();
        auto it = builders.find(std::type_index(typeid(T)));
        return it == builders.end() ? nullptr : Find(it->second);
    }
    // typeid of a reference to a polymorphic object gives its run-time class, so this finds the
    // most derived type's own entry, or null when that class is not registered.
    static const TypeInfo* OfDynamic(const Component& c) {
        auto& builders = TypedBuilders();
        auto it = builders.find(std::type_index(typeid(c)));
        return it == builders.end() ? nullptr : Find(it->second);
    }
    // Used by Registration.
    static void Add(std::string name, std::type_index type, std::function<void(TypeInfo&)> build);

private:
    // Maps to the name and not to the TypeInfo, so a type can be entered here before its
    // description has been built.
    static std::unordered_map<std::type_index, std::string>& TypedBuilders();
};

template <typename T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info(info) {}

    // S is deduced apart from T because naming an inherited member through the derived class still
    // yields a pointer to a member of the base: &Farm::price has type `M Buyable::*` if Buyable
    // declares price.
    template <typename M, typename S>
    TypeBuilder& Field(std::string name, M S::*member) {
        static_assert(std::is_base_of_v<S, T>, "the field must belong to the type or a base of it");
        FieldInfo f;
        f.name = std::move(name);
        f.codec = std::make_shared<MemberCodec<S, M>>(member);
        // The void pointer must have been made from a Component*, as the first cast assumes
        // exactly that. The step from Component* to S* then shifts the address when the Component
        // part does not lie at the start of S. Casting void* straight to S* would skip that shift
        // and reach the wrong memory.
        f.toOwner = [](void* p) { return static_cast<void*>(static_cast<S*>(static_cast<Component*>(p))); };
        f.toOwnerConst = [](const void* p) {
            return static_cast<const void*>(static_cast<const S*>(static_cast<const Component*>(p)));
        };
        info.fields.push_back(std::move(f));
        return *this;
    }

    // A field data may set only within [lowest, highest] (a vector: each component): numbers a
    // reader later turns into counts, cell sizes or loop bounds are refused on read with the file
    // and place, like a number that does not fit its type.
    template <typename M, typename S>
    TypeBuilder& Field(std::string name, M S::*member, double lowest, double highest) {
        Field(std::move(name), member);
        info.fields.back().codec = std::make_shared<BoundedCodec<S, M>>(member, lowest, highest);
        return *this;
    }

    // An operation without an argument: the Json passed in is ignored and the number range stays 0
    // to 0.
    template <typename S>
    TypeBuilder& Op(std::string name, void (S::*fn)()) {
        // The lambda downcasts without a check, so the component must really be an S. Calling
        // through the TypeInfo of the component's own type ensures that.
        info.ops.push_back({std::move(name), ArgKind::None,
                            [fn](Component& c, const Json&) { (static_cast<S&>(c).*fn)(); }});
        return *this;
    }
    // Accepts A by value or by const reference; stripping the reference and const makes `const
    // std::string&` count as std::string.
    template <typename S, typename A>
    TypeBuilder& Op(std::string name, void (S::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        // bool must be tested before the integral types, because std::is_integral_v<bool> is true
        // and it would otherwise be taken for a number. Enums join the integers here.
        ArgKind kind;
        if constexpr (std::is_same_v<Arg, bool>)
            kind = ArgKind::Bool;
        else if constexpr (std::is_integral_v<Arg> || std::is_enum_v<Arg>)
            kind = ArgKind::Int;
        else if constexpr (std::is_floating_point_v<Arg>)
            kind = ArgKind::Float;
        else {
            // Refuses other parameter types, such as Vec3 or Ref, at compile time.
            static_assert(std::is_same_v<Arg, std::string>,
                          "operation arguments: bool, int, float or string");
            kind = ArgKind::String;
        }
        // An enum is fetched as its underlying integer and then cast, which keeps the argument a
        // plain number whether or not the enum has EnumNames.
        OpInfo op{std::move(name), kind, [fn](Component& c, const Json& a) {
                      if constexpr (std::is_enum_v<Arg>)
                          (static_cast<S&>(c).*fn)(static_cast<Arg>(a.get<std::underlying_type_t<Arg>>()));
                      else
                          (static_cast<S&>(c).*fn)(a.get<Arg>());
                  }};
        // std::numeric_limits is not specialised for enums and would report 0 for both ends, so
        // the limits come from the underlying type. An enum stored in an unsigned 8-bit type gets
        // 0 to 255.
        if constexpr (std::is_enum_v<Arg>) {
            op.lowest = static_cast<double>(std::numeric_limits<std::underlying_type_t<Arg>>::lowest());
            op.highest = static_cast<double>(std::numeric_limits<std::underlying_type_t<Arg>>::max());
        } else if constexpr (std::is_arithmetic_v<Arg> && !std::is_same_v<Arg, bool>) {
            // lowest() and not min(), because min() of a floating type is its smallest positive
            // value and would shut out zero and negatives. For a 32-bit int the range is
            // -2147483648 to 2147483647.
            op.lowest = static_cast<double>(std::numeric_limits<Arg>::lowest());
            op.highest = static_cast<double>(std::numeric_limits<Arg>::max());
        }
        // Bool and string operations arrive here with the range still 0 to 0, since no number
        // limits apply to them.
        info.ops.push_back(std::move(op));
        return *this;
    }

    // Takes over the fields and operations of a registered base type.
    template <typename Base>
    TypeBuilder& Inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        const TypeInfo* base = Registry::Of<Base>();
        VERDALITH_ASSERT(base, "Inherit takes a base type registered with Engine::Registration");
        if (!base) return *this;
        for (const FieldInfo& f : base->fields) {
            // The base's casts start from Component*, so they hold for T as well.
            info.fields.push_back(f);
        }
        for (const OpInfo& o : base->ops) info.ops.push_back(o);
        return *this;
    }

private:
    TypeInfo& info;
};

template <typename T>
class Registration {
public:
    template <typename F>
    Registration(std::string name, F build) {
        static_assert(std::is_base_of_v<Component, T>);
        Registry::Add(std::move(name), std::type_index(typeid(T)), [build](TypeInfo& info) {
            // An abstract base registers its fields and operations for its kinds to inherit.
            if constexpr (!std::is_abstract_v<T>)
                info.create = [] {
                    auto c = std::make_unique<T>();
                    c->hookCalls = detail::FrameHookCallsOf<T>();
                    return std::unique_ptr<Component>(std::move(c));
                };
            info.isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
            TypeBuilder<T> b(info);
            build(b);
        });
    }
};

}  // namespace Engine
