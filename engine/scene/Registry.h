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
// Field values: bool, int, float, double, string, enums (a number, or a name when the
// enum has EnumNames), Vec2/Vec3/Vec4/Color (arrays), Quat (Euler degrees), Ref<T>
// ("@id", "@id/Type", "template:Name" or null), std::vector of any of these, and nested
// records that list their own fields with `static void Fields(Engine::RecordFields<S>&)`.
// Registration is lazy (built on first look-up), so a type may inherit from a base
// registered in another file whatever the static initialisation order.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Object.h"

namespace Engine {

using Json = nlohmann::json;

// Resolves "@id" references while a scene or template is built.
struct LoadContext {
    std::function<Object*(const std::string& id)> findObject;
    std::function<Object*(const std::string& name, std::string& error)> findTemplate;
};

// Maps the objects of a cloned tree to their copies.
struct RemapContext {
    std::unordered_map<const Object*, Object*> objects;
    Object* Map(const Object* o) const {
        auto it = objects.find(o);
        return it == objects.end() ? nullptr : it->second;
    }
};

// Optional names for an enum in data: specialise with a static `Get()` returning pairs.
template <typename E>
struct EnumNames;

template <typename T, typename = void>
struct ValueTraits;

std::string DescribeJson(const Json& v);

// What kind of value a field holds, for tools that show and edit fields (the inspector) and
// for the scene writer, which must tell a reference from a text.
enum class FieldKind {
    Bool,
    Int,
    Float,
    Enum,
    Text,
    Vec2,
    Vec3,
    Vec4,
    Color,
    Euler,
    Ref,
    List,
    Record,
    Other
};
struct FieldShape {
    FieldKind kind = FieldKind::Other;
    std::vector<std::pair<int, std::string>> enumNames;  // an enum's names, when it has them
};
template <typename M>
FieldShape ShapeOf();

class FieldCodec {
public:
    virtual ~FieldCodec() = default;
    virtual FieldShape Shape() const { return {}; }
    // Empty on success, else what was wrong with the value.
    virtual std::string Read(void* owner, const Json& value, const LoadContext& ctx) const = 0;
    virtual Json Write(const void* owner) const = 0;
    virtual void Copy(const void* from, void* to, const RemapContext& remap) const = 0;
};

template <typename S, typename M>
class MemberCodec final : public FieldCodec {
public:
    explicit MemberCodec(M S::*m) : member(m) {}
    std::string Read(void* owner, const Json& value, const LoadContext& ctx) const override {
        return ValueTraits<M>::Read(static_cast<S*>(owner)->*member, value, ctx);
    }
    Json Write(const void* owner) const override {
        return ValueTraits<M>::Write(static_cast<const S*>(owner)->*member);
    }
    void Copy(const void* from, void* to, const RemapContext& remap) const override {
        ValueTraits<M>::Copy(static_cast<const S*>(from)->*member, static_cast<S*>(to)->*member, remap);
    }
    FieldShape Shape() const override { return ShapeOf<M>(); }

private:
    M S::*member;
};

template <typename S, typename M>
class BoundedCodec final : public FieldCodec {
public:
    static_assert(std::is_arithmetic_v<M> && !std::is_same_v<M, bool>);
    BoundedCodec(M S::*m, M lowest, M highest) : member(m), lowest(lowest), highest(highest) {}
    std::string Read(void* owner, const Json& value, const LoadContext& ctx) const override {
        M read{};
        std::string err = ValueTraits<M>::Read(read, value, ctx);
        if (!err.empty()) return err;
        if (!(read >= lowest && read <= highest))
            return "number out of range: " + DescribeJson(value) + " (" + Json(lowest).dump() + " to " +
                   Json(highest).dump() + ")";
        static_cast<S*>(owner)->*member = read;
        return {};
    }
    Json Write(const void* owner) const override {
        return ValueTraits<M>::Write(static_cast<const S*>(owner)->*member);
    }
    void Copy(const void* from, void* to, const RemapContext& remap) const override {
        ValueTraits<M>::Copy(static_cast<const S*>(from)->*member, static_cast<S*>(to)->*member, remap);
    }
    FieldShape Shape() const override { return ShapeOf<M>(); }

private:
    M S::*member;
    M lowest, highest;
};

struct FieldInfo {
    std::string name;
    std::shared_ptr<FieldCodec> codec;
    void* (*toOwner)(void*) = nullptr;  // a Component* or record pointer -> declaring type
    const void* (*toOwnerConst)(const void*) = nullptr;
};

// Fields of a nested record type.
template <typename S>
class RecordFields {
public:
    template <typename M>
    RecordFields& Field(std::string name, M S::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.codec = std::make_shared<MemberCodec<S, M>>(member);
        f.toOwner = [](void* p) { return p; };
        f.toOwnerConst = [](const void* p) { return p; };
        fields.push_back(std::move(f));
        return *this;
    }
    std::vector<FieldInfo> fields;
};

enum class ArgKind { None, Bool, Int, Float, String };

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const Json&)> call;
    // The range a number argument must lie in to reach the operation's parameter type unchanged.
    double lowest = 0, highest = 0;
    // Whether `arg` can be passed: the right kind, and a number within the parameter's range.
    bool Fits(const Json& arg) const;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component*)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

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
    static const TypeInfo* Find(std::string_view name);
    static std::vector<std::string> Names();
    template <typename T>
    static const TypeInfo* Of() {
        auto& builders = TypedBuilders();
        auto it = builders.find(std::type_index(typeid(T)));
        return it == builders.end() ? nullptr : Find(it->second);
    }
    static const TypeInfo* OfDynamic(const Component& c) {
        auto& builders = TypedBuilders();
        auto it = builders.find(std::type_index(typeid(c)));
        return it == builders.end() ? nullptr : Find(it->second);
    }
    // Used by Registration.
    static void Add(std::string name, std::type_index type, std::function<void(TypeInfo&)> build);

private:
    static std::unordered_map<std::type_index, std::string>& TypedBuilders();
};

template <typename T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info(info) {}

    template <typename M, typename S>
    TypeBuilder& Field(std::string name, M S::*member) {
        static_assert(std::is_base_of_v<S, T>, "the field must belong to the type or a base of it");
        FieldInfo f;
        f.name = std::move(name);
        f.codec = std::make_shared<MemberCodec<S, M>>(member);
        f.toOwner = [](void* p) { return static_cast<void*>(static_cast<S*>(static_cast<Component*>(p))); };
        f.toOwnerConst = [](const void* p) {
            return static_cast<const void*>(static_cast<const S*>(static_cast<const Component*>(p)));
        };
        info.fields.push_back(std::move(f));
        return *this;
    }

    // A number field held to [lowest, highest], for counts that size storage and numbers that
    // become counts: beyond the range is a load error, like a number that does not fit its type.
    template <typename M, typename S>
    TypeBuilder& Field(std::string name, M S::*member, std::type_identity_t<M> lowest,
                       std::type_identity_t<M> highest) {
        Field(std::move(name), member);
        info.fields.back().codec = std::make_shared<BoundedCodec<S, M>>(member, lowest, highest);
        return *this;
    }

    template <typename S>
    TypeBuilder& Op(std::string name, void (S::*fn)()) {
        info.ops.push_back({std::move(name), ArgKind::None,
                            [fn](Component& c, const Json&) { (static_cast<S&>(c).*fn)(); }});
        return *this;
    }
    template <typename S, typename A>
    TypeBuilder& Op(std::string name, void (S::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        ArgKind kind;
        if constexpr (std::is_same_v<Arg, bool>)
            kind = ArgKind::Bool;
        else if constexpr (std::is_integral_v<Arg> || std::is_enum_v<Arg>)
            kind = ArgKind::Int;
        else if constexpr (std::is_floating_point_v<Arg>)
            kind = ArgKind::Float;
        else {
            static_assert(std::is_same_v<Arg, std::string>,
                          "operation arguments: bool, int, float or string");
            kind = ArgKind::String;
        }
        OpInfo op{std::move(name), kind, [fn](Component& c, const Json& a) {
                      if constexpr (std::is_enum_v<Arg>)
                          (static_cast<S&>(c).*fn)(static_cast<Arg>(a.get<std::underlying_type_t<Arg>>()));
                      else
                          (static_cast<S&>(c).*fn)(a.get<Arg>());
                  }};
        if constexpr (std::is_enum_v<Arg>) {
            op.lowest = static_cast<double>(std::numeric_limits<std::underlying_type_t<Arg>>::lowest());
            op.highest = static_cast<double>(std::numeric_limits<std::underlying_type_t<Arg>>::max());
        } else if constexpr (std::is_arithmetic_v<Arg> && !std::is_same_v<Arg, bool>) {
            op.lowest = static_cast<double>(std::numeric_limits<Arg>::lowest());
            op.highest = static_cast<double>(std::numeric_limits<Arg>::max());
        }
        info.ops.push_back(std::move(op));
        return *this;
    }

    // Takes over the fields and operations of a registered base type.
    template <typename Base>
    TypeBuilder& Inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        const TypeInfo* base = Registry::Of<Base>();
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
                info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
            info.isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
            TypeBuilder<T> b(info);
            build(b);
        });
    }
};

// ---- value traits ------------------------------------------------------------------

template <>
struct ValueTraits<bool> {
    static std::string Read(bool& out, const Json& v, const LoadContext&) {
        if (!v.is_boolean()) return "expected true or false, got " + DescribeJson(v);
        out = v.get<bool>();
        return {};
    }
    static Json Write(const bool& v) { return v; }
    static void Copy(const bool& a, bool& b, const RemapContext&) { b = a; }
};

namespace detail {
// Numbers read from data reach their field only when they fit it unchanged: a whole number
// within the integer type (nlohmann keeps values above 2^63 unsigned, and a plain get would
// wrap them), a finite number within the floating type (1e39 is finite as a double and
// infinite as a float). Empty on success, else what was wrong.
template <typename T>
std::string ReadWhole(const Json& v, T& out) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    if (!v.is_number()) return "expected a number, got " + DescribeJson(v);
    if (!v.is_number_integer()) return "expected a whole number, got " + DescribeJson(v);
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            return "number out of range: " + DescribeJson(v);
        out = static_cast<T>(u);
        return {};
    }
    auto wide = v.get<long long>();
    if constexpr (std::is_unsigned_v<T>) {
        if (wide < 0) return "number out of range: " + DescribeJson(v);
        if (static_cast<unsigned long long>(wide) >
            static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            return "number out of range: " + DescribeJson(v);
    } else {
        if (wide < static_cast<long long>(std::numeric_limits<T>::min()) ||
            wide > static_cast<long long>(std::numeric_limits<T>::max()))
            return "number out of range: " + DescribeJson(v);
    }
    out = static_cast<T>(wide);
    return {};
}

template <typename T>
std::string ReadFinite(const Json& v, T& out) {
    static_assert(std::is_floating_point_v<T>);
    if (!v.is_number()) return "expected a number, got " + DescribeJson(v);
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
        return "number out of range: " + DescribeJson(v);
    out = static_cast<T>(d);
    return {};
}
}  // namespace detail

template <typename T>
struct ValueTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static std::string Read(T& out, const Json& v, const LoadContext&) {
        if constexpr (std::is_integral_v<T>)
            return detail::ReadWhole(v, out);
        else
            return detail::ReadFinite(v, out);
    }
    static Json Write(const T& v) { return v; }
    static void Copy(const T& a, T& b, const RemapContext&) { b = a; }
};

template <typename E>
concept NamedEnum = requires {
    EnumNames<E>::Get();
};

template <typename E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string Read(E& out, const Json& v, const LoadContext&) {
        if (v.is_number_integer()) {
            std::underlying_type_t<E> n{};
            std::string err = detail::ReadWhole(v, n);
            if (err.empty()) out = static_cast<E>(n);
            return err;
        }
        if constexpr (NamedEnum<E>) {
            if (v.is_string()) {
                for (const auto& [value, name] : EnumNames<E>::Get())
                    if (name == v.get<std::string>()) {
                        out = value;
                        return {};
                    }
                return "unknown name " + DescribeJson(v);
            }
        }
        return "expected an enumeration value, got " + DescribeJson(v);
    }
    static Json Write(const E& v) { return static_cast<int>(v); }
    static void Copy(const E& a, E& b, const RemapContext&) { b = a; }
};

template <>
struct ValueTraits<std::string> {
    static std::string Read(std::string& out, const Json& v, const LoadContext&) {
        if (!v.is_string()) return "expected a text, got " + DescribeJson(v);
        out = v.get<std::string>();
        return {};
    }
    static Json Write(const std::string& v) { return v; }
    static void Copy(const std::string& a, std::string& b, const RemapContext&) { b = a; }
};

namespace detail {
std::string ReadFloats(const Json& v, float* out, size_t n, size_t minimum);
}

template <>
struct ValueTraits<Vec2> {
    static std::string Read(Vec2& out, const Json& v, const LoadContext&) {
        return detail::ReadFloats(v, &out.x, 2, 2);
    }
    static Json Write(const Vec2& v) { return Json::array({v.x, v.y}); }
    static void Copy(const Vec2& a, Vec2& b, const RemapContext&) { b = a; }
};
template <>
struct ValueTraits<Vec3> {
    static std::string Read(Vec3& out, const Json& v, const LoadContext&) {
        return detail::ReadFloats(v, &out.x, 3, 3);
    }
    static Json Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
    static void Copy(const Vec3& a, Vec3& b, const RemapContext&) { b = a; }
};
template <>
struct ValueTraits<Vec4> {
    static std::string Read(Vec4& out, const Json& v, const LoadContext&) {
        return detail::ReadFloats(v, &out.x, 4, 4);
    }
    static Json Write(const Vec4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
    static void Copy(const Vec4& a, Vec4& b, const RemapContext&) { b = a; }
};
template <>
struct ValueTraits<Color> {
    // [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
    static std::string Read(Color& out, const Json& v, const LoadContext&);
    static Json Write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
    static void Copy(const Color& a, Color& b, const RemapContext&) { b = a; }
};
template <>
struct ValueTraits<Quat> {
    static std::string Read(Quat& out, const Json& v, const LoadContext&) {
        Vec3 e;
        std::string err = detail::ReadFloats(v, &e.x, 3, 3);
        if (err.empty()) out = Quat::Euler(e);
        return err;
    }
    static Json Write(const Quat& v) {
        Vec3 e = v.EulerAngles();
        return Json::array({e.x, e.y, e.z});
    }
    static void Copy(const Quat& a, Quat& b, const RemapContext&) { b = a; }
};

namespace detail {
// Splits "@id/Type" (or "template:Name") and finds the object. Empty error on success.
std::string ResolveRef(const Json& v, const LoadContext& ctx, Object*& object, std::string& typeName);
Component* ComponentOfType(Object* o, std::string_view typeName);
int ComponentIndex(const Component* c);
}  // namespace detail

template <typename T>
struct ValueTraits<Ref<T>> {
    static std::string Read(Ref<T>& out, const Json& v, const LoadContext& ctx) {
        Object* obj = nullptr;
        std::string typeName;
        std::string err = detail::ResolveRef(v, ctx, obj, typeName);
        if (!err.empty()) return err;
        if (!obj) {
            out.Reset();
            return {};
        }
        if constexpr (std::is_same_v<T, Object>) {
            out.Reset(obj);
        } else if constexpr (std::is_same_v<T, Transform>) {
            out.Reset(&obj->GetTransform());
        } else {
            T* target = nullptr;
            if (!typeName.empty()) {
                Component* c = detail::ComponentOfType(obj, typeName);
                if (!c) return "object '" + obj->Id() + "' has no component " + typeName;
                target = dynamic_cast<T*>(c);
                if (!target) return "component " + typeName + " is not of the field's type";
            } else {
                target = obj->GetComponent<T>();
                if (!target) return "object '" + obj->Id() + "' has no component of the field's type";
            }
            out.Reset(target);
        }
        return {};
    }
    static Json Write(const Ref<T>& r) {
        T* t = r.Get();
        if (!t) return nullptr;
        if constexpr (std::is_same_v<T, Object>)
            return "@" + t->Id();
        else if constexpr (std::is_same_v<T, Transform>)
            return "@" + t->GetObject().Id();
        else {
            const TypeInfo* ti = t->Type();
            return "@" + t->GetObject().Id() + (ti ? "/" + ti->name : std::string());
        }
    }
    static void Copy(const Ref<T>& a, Ref<T>& b, const RemapContext& remap) {
        T* t = a.Get();
        if (!t) {
            b = a;
            return;
        }
        if constexpr (std::is_same_v<T, Object>) {
            Object* m = remap.Map(t);
            b.Reset(m ? m : t);
        } else if constexpr (std::is_same_v<T, Transform>) {
            Object* m = remap.Map(&t->GetObject());
            b.Reset(m ? &m->GetTransform() : t);
        } else {
            Object* m = remap.Map(&t->GetObject());
            if (!m) {
                b = a;
                return;
            }
            int index = detail::ComponentIndex(t);
            T* copy = index >= 0 && index < static_cast<int>(m->Components().size())
                          ? dynamic_cast<T*>(m->Components()[static_cast<size_t>(index)].get())
                          : nullptr;
            b.Reset(copy ? copy : t);
        }
    }
};

template <typename T>
struct ValueTraits<std::vector<T>> {
    static std::string Read(std::vector<T>& out, const Json& v, const LoadContext& ctx) {
        if (!v.is_array()) return "expected a list, got " + DescribeJson(v);
        std::vector<T> items(v.size());
        for (size_t i = 0; i < v.size(); i++) {
            std::string err = ValueTraits<T>::Read(items[i], v[i], ctx);
            if (!err.empty()) return "item " + std::to_string(i) + ": " + err;
        }
        out = std::move(items);
        return {};
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const T& x : v) a.push_back(ValueTraits<T>::Write(x));
        return a;
    }
    static void Copy(const std::vector<T>& a, std::vector<T>& b, const RemapContext& remap) {
        b.resize(a.size());
        for (size_t i = 0; i < a.size(); i++) ValueTraits<T>::Copy(a[i], b[i], remap);
    }
};

template <typename S>
concept Record = requires(RecordFields<S>& f) {
    S::Fields(f);
};

template <typename S>
const std::vector<FieldInfo>& RecordFieldList() {
    static const std::vector<FieldInfo> list = [] {
        RecordFields<S> f;
        S::Fields(f);
        return f.fields;
    }();
    return list;
}

template <typename S>
struct ValueTraits<S, std::enable_if_t<Record<S>>> {
    static std::string Read(S& out, const Json& v, const LoadContext& ctx) {
        if (!v.is_object()) return "expected an object of fields, got " + DescribeJson(v);
        const auto& fields = RecordFieldList<S>();
        for (auto it = v.begin(); it != v.end(); ++it) {
            const FieldInfo* f = nullptr;
            for (const auto& x : fields)
                if (x.name == it.key()) f = &x;
            if (!f) return "unknown field '" + it.key() + "'";
            std::string err = f->codec->Read(&out, it.value(), ctx);
            if (!err.empty()) return "field '" + it.key() + "': " + err;
        }
        return {};
    }
    static Json Write(const S& s) {
        Json o = Json::object();
        for (const auto& f : RecordFieldList<S>()) o[f.name] = f.codec->Write(&s);
        return o;
    }
    static void Copy(const S& a, S& b, const RemapContext& remap) {
        if constexpr (std::is_copy_assignable_v<S>) b = a;
        for (const auto& f : RecordFieldList<S>()) f.codec->Copy(&a, &b, remap);
    }
};

namespace detail {
template <typename T>
struct IsRefType : std::false_type {};
template <typename T>
struct IsRefType<Ref<T>> : std::true_type {};
template <typename T>
struct IsListType : std::false_type {};
template <typename T>
struct IsListType<std::vector<T>> : std::true_type {};
}  // namespace detail

template <typename M>
FieldShape ShapeOf() {
    FieldShape s;
    if constexpr (std::is_same_v<M, bool>) {
        s.kind = FieldKind::Bool;
    } else if constexpr (std::is_enum_v<M>) {
        s.kind = FieldKind::Enum;
        if constexpr (NamedEnum<M>)
            for (const auto& [value, name] : EnumNames<M>::Get())
                s.enumNames.emplace_back(static_cast<int>(value), std::string(name));
    } else if constexpr (std::is_integral_v<M>) {
        s.kind = FieldKind::Int;
    } else if constexpr (std::is_floating_point_v<M>) {
        s.kind = FieldKind::Float;
    } else if constexpr (std::is_same_v<M, std::string>) {
        s.kind = FieldKind::Text;
    } else if constexpr (std::is_same_v<M, Vec2>) {
        s.kind = FieldKind::Vec2;
    } else if constexpr (std::is_same_v<M, Vec3>) {
        s.kind = FieldKind::Vec3;
    } else if constexpr (std::is_same_v<M, Vec4>) {
        s.kind = FieldKind::Vec4;
    } else if constexpr (std::is_same_v<M, Color>) {
        s.kind = FieldKind::Color;
    } else if constexpr (std::is_same_v<M, Quat>) {
        s.kind = FieldKind::Euler;
    } else if constexpr (detail::IsRefType<M>::value) {
        s.kind = FieldKind::Ref;
    } else if constexpr (detail::IsListType<M>::value) {
        s.kind = FieldKind::List;
    } else if constexpr (Record<M>) {
        s.kind = FieldKind::Record;
    }
    return s;
}

}  // namespace Engine
