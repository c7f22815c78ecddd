// The component registry: types by name, built on first look-up, and their fields and
// operations reached by name.
#include "engine/scene/Registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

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

}  // namespace Engine
