/*
 * Maps component type names to descriptions of their fields and operations, and uses these to
 * read, write, copy and call components by name. Add only stores a build function; the first Find
 * runs it and keeps the resulting TypeInfo for later lookups. TypeInfo then finds a field or
 * operation by name and hands the work to that field's codec or that operation's call. The helpers
 * at the end turn JSON into floats, colours and object references, reporting failure as a text
 * that is empty on success.
 */
#include "engine/scene/Registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

namespace Engine {

namespace {
struct Entry {
    std::function<void(TypeInfo&)> build;
    std::unique_ptr<TypeInfo> info;
    // True only while build runs, so a nested Find of the same name can be recognised.
    bool building = false;
};
std::map<std::string, Entry, std::less<>>& Entries() {
    // Local to the function so the map exists by the first Add, whichever file's static
    // registrations are initialised first.
    static std::map<std::string, Entry, std::less<>> entries;
    return entries;
}
}  // namespace

std::unordered_map<std::type_index, std::string>& Registry::TypedBuilders() {
    static std::unordered_map<std::type_index, std::string> m;
    return m;
}

void Registry::Add(std::string name, std::type_index type, std::function<void(TypeInfo&)> build) {
    auto& e = Entries()[name];
    if (e.build) {
        std::fprintf(stderr, "component type '%s' is registered twice\n", name.c_str());
        std::abort();
    }
    e.build = std::move(build);
    // Comes last because it moves name away. A type already present keeps its first name, as
    // emplace does not overwrite.
    TypedBuilders().emplace(type, std::move(name));
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& entries = Entries();
    auto it = entries.find(name);
    if (it == entries.end()) return nullptr;
    Entry& e = it->second;
    if (!e.info) {
        if (e.building) return nullptr;  // a type inheriting from itself
        e.building = true;
        // Built on first lookup rather than in Add, so a build function can look up a type that
        // was registered after its own.
        auto info = std::make_unique<TypeInfo>();
        info->name = it->first;
        e.build(*info);
        e.info = std::move(info);
        e.building = false;
    }
    // The pointer stays valid for later callers: entries are never erased, and the info sits on
    // the heap behind its own pointer.
    return e.info.get();
}

std::vector<std::string> Registry::Names() {
    std::vector<std::string> out;
    // The map is ordered, so the names come out sorted.
    for (auto& [n, e] : Entries()) out.push_back(n);
    return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

std::string TypeInfo::SetField(Component& c, std::string_view field, const Json& value,
                               const LoadContext& ctx) const {
    const FieldInfo* f = FindField(field);
    if (!f) return "unknown field '" + std::string(field) + "' of " + name;
    return f->codec->Read(f->toOwner(&c), value, ctx);
}

Json TypeInfo::GetField(const Component& c, std::string_view field) const {
    const FieldInfo* f = FindField(field);
    // Gives JSON null for an unknown field, where SetField gives an error text.
    if (!f) return nullptr;
    return f->codec->Write(f->toOwnerConst(&c));
}

bool OpInfo::Fits(const Json& a) const {
    switch (arg) {
        case ArgKind::None:
            return a.is_null();
        case ArgKind::Bool:
            return a.is_boolean();
        case ArgKind::Int:
            // Tested first because is_number_integer is true for unsigned values too, and one
            // above the signed 64-bit maximum would turn negative when read as long long.
            if (a.is_number_unsigned()) return static_cast<double>(a.get<unsigned long long>()) <= highest;
            return a.is_number_integer() && static_cast<double>(a.get<long long>()) >= lowest &&
                   static_cast<double>(a.get<long long>()) <= highest;
        case ArgKind::Float:
            // Whole numbers fit as well, so 3 is accepted where 3.0 is.
            return a.is_number() && std::isfinite(a.get<double>()) && a.get<double>() >= lowest &&
                   a.get<double>() <= highest;
        case ArgKind::String:
            return a.is_string();
    }
    return false;
}

// False means nothing ran: either the name is unknown or the argument does not fit.
bool TypeInfo::Call(Component& c, std::string_view op, const Json& arg) const {
    const OpInfo* o = FindOp(op);
    if (!o) return false;
    // Code may call an operation without an argument with anything (its argument is unused).
    if (o->arg != ArgKind::None && !o->Fits(arg)) return false;
    o->call(c, arg);
    return true;
}

// Both components must be of the type described here, since one field list is used to address the
// two.
void TypeInfo::CopyFields(const Component& from, Component& to, const RemapContext& remap) const {
    for (auto& f : fields) f.codec->Copy(f.toOwnerConst(&from), f.toOwner(&to), remap);
}

std::string DescribeJson(const Json& v) {
    return DescribeJsonValue(v, 40);
}

namespace detail {

// Accepts from minimum to n items and leaves the rest of out untouched, so callers preset their
// defaults. An error at a later item leaves the earlier ones already written.
std::string ReadFloats(const Json& v, float* out, size_t n, size_t minimum) {
    if (!v.is_array() || v.size() < minimum || v.size() > n)
        return "expected a list of " + std::to_string(n) + " numbers, got " + DescribeJson(v);
    for (size_t i = 0; i < v.size(); i++) {
        if (!v[i].is_number()) return "expected a list of numbers, got " + DescribeJson(v);
        if (std::string err = ReadFinite(v[i], out[i]); !err.empty())
            return "item " + std::to_string(i) + ": " + err;
    }
    return {};
}

// Null is a valid reference to nothing: no error, and object stays null. A type after the slash is
// only split off here, not checked, so "@7/Mower" gives the object with id "7" and typeName
// "Mower".
std::string ResolveRef(const Json& v, const LoadContext& ctx, Object*& object, std::string& typeName) {
    object = nullptr;
    typeName.clear();
    if (v.is_null()) return {};
    if (!v.is_string())
        return "expected a reference (\"@id\", \"@id/Type\" or \"template:Name\"), got " + DescribeJson(v);
    std::string s = v.get<std::string>();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; 9 is the length of "template:".
    if (s.rfind("template:", 0) == 0) {
        std::string name = s.substr(9);
        std::string slash;
        if (auto p = name.find('/'); p != std::string::npos) {
            typeName = name.substr(p + 1);
            name = name.substr(0, p);
        }
        if (!ctx.findTemplate) return "templates cannot be referenced here";
        std::string error;
        object = ctx.findTemplate(name, error);
        if (!object) return error.empty() ? "unknown template '" + name + "'" : error;
        return {};
    }
    if (s.empty() || s[0] != '@')
        return "expected a reference (\"@id\", \"@id/Type\" or \"template:Name\"), got " + DescribeJson(v);
    std::string id = s.substr(1);
    if (auto p = id.find('/'); p != std::string::npos) {
        typeName = id.substr(p + 1);
        id = id.substr(0, p);
    }
    // Without a findObject callback every id ends as a dangling reference.
    object = ctx.findObject ? ctx.findObject(id) : nullptr;
    if (!object) return "dangling reference \"" + s + "\": no object has the id '" + id + "'";
    return {};
}

// Looks for the exact type name through the whole list before trying derived types, so an exact
// match wins even when a derived component sits earlier. An unregistered name skips the second
// pass.
Component* ComponentOfType(Object* o, std::string_view typeName) {
    const TypeInfo* t = Registry::Find(typeName);
    for (auto& c : o->Components()) {
        if (c->Type() && c->Type()->name == typeName) return c.get();
    }
    // A derived type placed where its base is named.
    if (t)
        for (auto& c : o->Components())
            if (t->isInstance(c.get())) return c.get();
    return nullptr;
}

// Compares addresses, so two components of the same type get different indices. The component must
// already have an owner.
int ComponentIndex(const Component* c) {
    const auto& list = c->GetObject().Components();
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].get() == c) return static_cast<int>(i);
    return -1;
}

}  // namespace detail

// Writes out only on success, so a bad value leaves the old colour. "#ff8000" becomes (1, 0.502,
// 0, 1), with alpha from the preset 255.
std::string ValueTraits<Color>::Read(Color& out, const Json& v, const LoadContext&) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        bool ok = false;
        if (s.size() == 7 && s[0] == '#')
            ok = std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3;
        else if (s.size() == 9 && s[0] == '#')
            ok = std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) == 4;
        if (!ok)
            return "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], got " + DescribeJson(v);
        out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return {};
    }
    // A list of three numbers passes the minimum and keeps this alpha of 1.
    float c[4] = {0, 0, 0, 1};
    std::string err = detail::ReadFloats(v, c, 4, 3);
    if (!err.empty())
        return "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], got " + DescribeJson(v);
    out = {c[0], c[1], c[2], c[3]};
    return {};
}

}  // namespace Engine
