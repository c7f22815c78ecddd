// Field values: the parts of reading field values that need no template — describing a
// wrong value, number lists, colours, and finding the object a reference names.
#include "engine/scene/FieldValues.h"

#include <cmath>
#include <cstdio>

#include "engine/core/JsonText.h"
#include "engine/scene/Registry.h"

namespace Engine {

std::string DescribeJson(const Json& v) {
    return DescribeJsonValue(v, 40);
}

namespace detail {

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

std::string ResolveRef(const Json& v, const LoadContext& ctx, Object*& object, std::string& typeName) {
    object = nullptr;
    typeName.clear();
    if (v.is_null()) return {};
    if (!v.is_string())
        return "expected a reference (\"@id\", \"@id/Type\" or \"template:Name\"), got " + DescribeJson(v);
    std::string s = v.get<std::string>();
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
    object = ctx.findObject ? ctx.findObject(id) : nullptr;
    if (!object) return "dangling reference \"" + s + "\": no object has the id '" + id + "'";
    return {};
}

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

int ComponentIndex(const Component* c) {
    const auto& list = c->GetObject().Components();
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].get() == c) return static_cast<int>(i);
    return -1;
}

std::string ComponentRefText(const Component& c) {
    const TypeInfo* t = c.Type();
    return "@" + c.GetObject().Id() + (t ? "/" + t->name : std::string());
}

}  // namespace detail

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
    float c[4] = {0, 0, 0, 1};
    std::string err = detail::ReadFloats(v, c, 4, 3);
    if (!err.empty())
        return "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], got " + DescribeJson(v);
    out = {c[0], c[1], c[2], c[3]};
    return {};
}

}  // namespace Engine
