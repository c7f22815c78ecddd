// Field values: how scene data reads, writes and copies each type a registered field may
// hold, and the codec a field is reached through (Registry.h registers the fields).
//
// Field values: bool, int, float, double, string, enums (a number, or a name when the
// enum has EnumNames), Vec2/Vec3/Vec4/Color (arrays), Quat (Euler degrees), Ref<T>
// ("@id", "@id/Type", "template:Name" or null), std::vector of any of these, and nested
// records that list their own fields with `static void Fields(Engine::RecordFields<S>&)`.
// Each type has a ValueTraits<T> with Read (empty on success, else what was wrong with the
// value), Write and Copy (references inside a cloned tree point at the copies).
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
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

// ---- value traits ------------------------------------------------------------------

std::string DescribeJson(const Json& v);

// A number field (or each component of a vector field) that data may set only within
// [lowest, highest]: values a reader later turns into cell counts or loop bounds are refused
// on read, with the file and place, instead of reaching code that cannot hold them.
template <typename S, typename M>
class BoundedCodec final : public FieldCodec {
public:
    BoundedCodec(M S::*m, double lowest, double highest) : member(m), lowest(lowest), highest(highest) {}
    std::string Read(void* owner, const Json& value, const LoadContext& ctx) const override {
        M read = static_cast<S*>(owner)->*member;
        if (std::string err = ValueTraits<M>::Read(read, value, ctx); !err.empty()) return err;
        bool inside = true;
        if constexpr (std::is_arithmetic_v<M>) {
            inside = Inside(static_cast<double>(read));
        } else {
            static_assert(sizeof(M) % sizeof(float) == 0, "bounded fields: numbers or float vectors");
            const auto* parts = reinterpret_cast<const float*>(&read);
            for (size_t i = 0; i < sizeof(M) / sizeof(float); i++) inside = inside && Inside(parts[i]);
        }
        if (!inside)
            return "number out of range: " + DescribeJson(value) + " (" +
                   (std::is_arithmetic_v<M> ? "" : "each ") + "from " + Number(lowest) + " to " +
                   Number(highest) + ")";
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
    bool Inside(double v) const { return v >= lowest && v <= highest; }
    static std::string Number(double v) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", v);  // 0.01, not a float's 0.009999999776
        return text;
    }
    M S::*member;
    double lowest, highest;
};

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
// "@id/Type", or "@id" for a component of no registered type.
std::string ComponentRefText(const Component& c);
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
        else
            return detail::ComponentRefText(*t);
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
