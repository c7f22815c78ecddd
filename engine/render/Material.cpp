/*
 * Stores material properties in one table per value type, and moves them between memory, JSON and
 * asset files. A reference in a document is either a path, which goes through the cache in
 * Materials::Load, or an inline object, which goes straight to FromJson. The asset path set by
 * Load decides how a material is written back: as that path if it has one, otherwise as a full
 * object. Errors travel as strings, with an empty one meaning success.
 */
#include "engine/render/Material.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/SceneData.h"

namespace Engine {

Material::Material(std::string n, std::string s) : name(std::move(n)), shader(std::move(s)) {}

// The asset path is deliberately not in this list: a copy is a material of its own, so it is
// written out in full and not as a reference to the asset.
Material::Material(const Material& o)
    : name(o.name),
      shader(o.shader),
      colors(o.colors),
      ints(o.ints),
      floats(o.floats),
      vectors(o.vectors),
      textures(o.textures) {}

Material& Material::operator=(const Material& o) {
    // More than a shortcut: without it, assigning a material to itself would clear its asset path.
    if (this == &o) return *this;
    name = o.name;
    CopyPropertiesFrom(o);
    assetPath.clear();
    return *this;
}

// Replaces the shader and every table, so properties that o lacks disappear. The name and asset
// path stay as they are.
void Material::CopyPropertiesFrom(const Material& o) {
    shader = o.shader;
    colors = o.colors;
    ints = o.ints;
    floats = o.floats;
    vectors = o.vectors;
    textures = o.textures;
}

// Like the other getters, uses find so that asking for an unset property returns a zero or empty
// value without adding an entry.
Color Material::GetColor(const std::string& property) const {
    auto it = colors.find(property);
    return it == colors.end() ? Color(0, 0, 0, 0) : it->second;
}

int Material::GetInt(const std::string& property) const {
    auto it = ints.find(property);
    return it == ints.end() ? 0 : it->second;
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats.find(property);
    return it == floats.end() ? 0.0f : it->second;
}

Vec4 Material::GetVector(const std::string& property) const {
    auto it = vectors.find(property);
    return it == vectors.end() ? Vec4() : it->second;
}

std::string Material::GetTexture(const std::string& property) const {
    auto it = textures.find(property);
    return it == textures.end() ? std::string() : it->second;
}

// ---- JSON form ----------------------------------------------------------------------

namespace {

// Reads {"property": value, ...} with `read` for each value; the error names the group and property.
template <typename F>
std::string ReadGroup(const Json& doc, const char* group, F read) {
    // A missing group is no error; its table simply stays empty.
    auto it = doc.find(group);
    if (it == doc.end()) return {};
    if (!it->is_object())
        return std::string("\"") + group + "\" must be an object of properties, got " + DescribeJson(*it);
    // Stops at the first bad value; entries read before it have already been stored by the
    // callback.
    for (auto p = it->begin(); p != it->end(); ++p) {
        std::string err = read(p.key(), p.value());
        if (!err.empty()) return std::string("\"") + group + "\" property '" + p.key() + "': " + err;
    }
    return {};
}

}  // namespace

// Works in two passes: the first takes the name and shader and rejects unknown keys, the second
// reads the groups until one fails. The material being filled is local, so on failure the caller
// gets null and an error, not a half-read material.
std::shared_ptr<Material> Material::FromJson(const Json& doc, const std::string& source, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = source + ": " + what;
        return nullptr;
    };
    if (!doc.is_object()) return fail("expected an object of material fields, got " + DescribeJson(doc));
    auto m = std::make_shared<Material>();
    const LoadContext none;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        if (key == "name" || key == "shader") {
            if (!it->is_string()) return fail("\"" + key + "\" must be a text, got " + DescribeJson(*it));
            (key == "name" ? m->name : m->shader) = it->get<std::string>();
        } else if (key != "colors" && key != "ints" && key != "floats" && key != "vectors" &&
                   key != "textures") {
            // Makes a misspelt group fail loudly: "color" instead of "colors" is an error, not a
            // material without colours.
            return fail("unknown field '" + key + "'");
        }
    }
    std::string err = ReadGroup(doc, "colors", [&](const std::string& p, const Json& v) {
        Color c;
        std::string e = ValueTraits<Color>::Read(c, v, none);
        if (e.empty()) m->colors[p] = c;
        return e;
    });
    if (err.empty())
        err = ReadGroup(doc, "ints", [&](const std::string& p, const Json& v) {
            int i = 0;
            std::string e = ValueTraits<int>::Read(i, v, none);
            if (e.empty()) m->ints[p] = i;
            return e;
        });
    if (err.empty())
        err = ReadGroup(doc, "floats", [&](const std::string& p, const Json& v) {
            float f = 0;
            if (!detail::ReadFinite(v, f).empty()) return "expected a finite number, got " + DescribeJson(v);
            m->floats[p] = f;
            // Spelled out because both returns of the lambda must have the same type, std::string.
            return std::string();
        });
    if (err.empty())
        err = ReadGroup(doc, "vectors", [&](const std::string& p, const Json& v) {
            Vec4 x;
            std::string e = ValueTraits<Vec4>::Read(x, v, none);
            if (e.empty()) m->vectors[p] = x;
            return e;
        });
    if (err.empty())
        err = ReadGroup(doc, "textures", [&](const std::string& p, const Json& v) {
            if (!v.is_string()) return "expected a texture asset path, got " + DescribeJson(v);
            m->textures[p] = v.get<std::string>();
            return std::string();
        });
    if (!err.empty()) return fail(err);
    return m;
}

// Empty groups and an empty shader are left out, which FromJson reads back as the same empty
// values. The name is always written.
Json Material::ToJson() const {
    Json doc = Json::object();
    doc["name"] = name;
    if (!shader.empty()) doc["shader"] = shader;
    if (!colors.empty()) {
        Json& g = doc["colors"] = Json::object();
        for (const auto& [p, c] : colors) g[p] = ValueTraits<Color>::Write(c);
    }
    // Tables of plain numbers and strings convert to JSON directly; colours and vectors need
    // ValueTraits for each entry.
    if (!ints.empty()) doc["ints"] = ints;
    if (!floats.empty()) doc["floats"] = floats;
    if (!vectors.empty()) {
        Json& g = doc["vectors"] = Json::object();
        for (const auto& [p, v] : vectors) g[p] = ValueTraits<Vec4>::Write(v);
    }
    if (!textures.empty()) doc["textures"] = textures;
    return doc;
}

// ---- shipped assets -----------------------------------------------------------------

namespace {

std::unordered_map<std::string, std::shared_ptr<Material>>& Cache() {
    // Built on first use, so it is ready even if called during the start-up of other static
    // objects.
    static std::unordered_map<std::string, std::shared_ptr<Material>> cache;
    return cache;
}

}  // namespace

// The cache is keyed by the path as given, before it is resolved. A hit returns the same shared
// instance, so a change made through one holder shows for all of them. Failures are not cached,
// and the next call tries the file again.
std::shared_ptr<Material> Materials::Load(const std::string& path, std::string& error) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string file = Assets::Resolve(path);
    if (file.empty()) {
        error = "no material asset '" + path + "' under " + Assets::Root();
        return nullptr;
    }
    Json doc;
    if (!SceneData::ParseFile(file, doc, error)) return nullptr;
    auto m = Material::FromJson(doc, file, error);
    if (!m) return nullptr;
    if (m->name.empty()) {
        auto slash = path.find_last_of('/');
        // A nameless material takes the last part of its path: "a/b" becomes "b".
        m->name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    m->assetPath = path;
    cache[path] = m;
    return m;
}

std::shared_ptr<Material> Materials::Load(const std::string& path) {
    std::string error;
    auto m = Load(path, error);
    if (!m) Log::Error(error);
    return m;
}

// Drops only the cache's own references. Materials still held elsewhere live on, while the next
// Load of their path creates a separate instance.
void Materials::Clear() {
    Cache().clear();
}

// Null clears the reference. On an error the previous material stays in out, since it is replaced
// only after a successful load.
std::string ValueTraits<std::shared_ptr<Material>>::Read(std::shared_ptr<Material>& out, const Json& v,
                                                         const LoadContext&) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    std::string error;
    std::shared_ptr<Material> m;
    if (v.is_string())
        m = Materials::Load(v.get<std::string>(), error);
    else if (v.is_object())
        m = Material::FromJson(v, "inline material", error);
    else
        return "expected a material asset path, an object or null, got " + DescribeJson(v);
    if (!m) return error;
    out = std::move(m);
    return {};
}

// Mirrors Read: null for no material, the path for an asset, and the whole object for inline
// materials and copies.
Json ValueTraits<std::shared_ptr<Material>>::Write(const std::shared_ptr<Material>& m) {
    if (!m) return nullptr;
    if (!m->AssetPath().empty()) return m->AssetPath();
    return m->ToJson();
}

}  // namespace Engine
