// Material: how a surface is drawn — a shader name and named properties (colours such as
// "_Color", integers such as "_StencilComp", floats, vectors and texture asset paths).
// A plain value: copying makes an independent material. Renderers share a material by
// shared_ptr, so a change to a shared material shows on every renderer that uses it.
//
//   - Unknown properties read as their type's empty value (transparent black, 0, no
//     texture); Has* tells whether one is set.
//   - JSON asset (assets/<path>.json) and inline scene-data form:
//       {"name": "Paint", "shader": "Lit", "colors": {"_Color": [1, 0.5, 0, 1]},
//        "ints": {"_StencilComp": 8}, "floats": {"_Glossiness": 0.3},
//        "vectors": {"_Wind": [1, 0, 0, 0]}, "textures": {"_MainTex": "Textures/paint"}}
//   - A scene field of type std::shared_ptr<Material> takes an asset path (loaded once and
//     shared by everything that names it), an inline object, or null.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Registry.h"

namespace Engine {

class Material {
public:
    Material() = default;
    explicit Material(std::string name, std::string shader = {});
    // A copy is a material of its own: it does not claim its source's asset path.
    Material(const Material& o);
    Material& operator=(const Material& o);

    std::string name;
    std::string shader;

    void SetColor(const std::string& property, Color value) { colors[property] = value; }
    Color GetColor(const std::string& property) const;
    bool HasColor(const std::string& property) const { return colors.count(property) > 0; }
    void SetInt(const std::string& property, int value) { ints[property] = value; }
    int GetInt(const std::string& property) const;
    bool HasInt(const std::string& property) const { return ints.count(property) > 0; }
    void SetFloat(const std::string& property, float value) { floats[property] = value; }
    float GetFloat(const std::string& property) const;
    bool HasFloat(const std::string& property) const { return floats.count(property) > 0; }
    void SetVector(const std::string& property, Vec4 value) { vectors[property] = value; }
    Vec4 GetVector(const std::string& property) const;
    bool HasVector(const std::string& property) const { return vectors.count(property) > 0; }
    void SetTexture(const std::string& property, std::string assetPath) {
        textures[property] = std::move(assetPath);
    }
    std::string GetTexture(const std::string& property) const;
    bool HasTexture(const std::string& property) const { return textures.count(property) > 0; }

    const std::map<std::string, Color>& Colors() const { return colors; }
    const std::map<std::string, int>& Ints() const { return ints; }
    const std::map<std::string, float>& Floats() const { return floats; }
    const std::map<std::string, Vec4>& Vectors() const { return vectors; }
    const std::map<std::string, std::string>& Textures() const { return textures; }

    // A new material with the same name, shader and properties.
    std::shared_ptr<Material> Copy() const { return std::make_shared<Material>(*this); }
    // Takes the properties of another material (a per-renderer copy following its source).
    void CopyPropertiesFrom(const Material& other);

    // The asset path this material was loaded from; empty for materials made in code and copies.
    const std::string& AssetPath() const { return assetPath; }

    static std::shared_ptr<Material> FromJson(const Json& doc, const std::string& source, std::string& error);
    Json ToJson() const;

    bool operator==(const Material& o) const {
        return name == o.name && shader == o.shader && colors == o.colors && ints == o.ints &&
               floats == o.floats && vectors == o.vectors && textures == o.textures;
    }

private:
    friend class Materials;

    std::map<std::string, Color> colors;
    std::map<std::string, int> ints;
    std::map<std::string, float> floats;
    std::map<std::string, Vec4> vectors;
    std::map<std::string, std::string> textures;
    std::string assetPath;
};

// Shipped materials by asset path, loaded once and shared.
class Materials {
public:
    // Null (and the error set) when the asset is missing or broken. Failures are not kept.
    static std::shared_ptr<Material> Load(const std::string& path, std::string& error);
    static std::shared_ptr<Material> Load(const std::string& path);
    static void Clear();
};

template <>
struct ValueTraits<std::shared_ptr<Material>> {
    static std::string Read(std::shared_ptr<Material>& out, const Json& v, const LoadContext&);
    static Json Write(const std::shared_ptr<Material>& m);
    // Copies share the material, as objects placed from one template do.
    static void Copy(const std::shared_ptr<Material>& a, std::shared_ptr<Material>& b, const RemapContext&) {
        b = a;
    }
};

}  // namespace Engine
