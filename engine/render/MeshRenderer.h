// MeshFilter holds the mesh an object shows; MeshRenderer says how it is drawn (material,
// shadows). Both are data for the renderer and do nothing headless.
//
//   - A mesh is named: a built-in shape ("Cube", "Plane", ...) or a mesh asset path.
//     SetMesh swaps it (a cart growing a larger body). An object without a MeshFilter may
//     name its mesh on the renderer itself; with one, the filter's mesh counts.
//   - SharedMaterial() is the material as assigned, possibly shared with other renderers.
//     GetMaterial() gives this renderer a copy of its own the first time it is called
//     (named "<name> (Instance)") and returns that copy from then on, so tinting one
//     renderer never tints the others. Assigning a material (SetMaterial or
//     SetSharedMaterial) drops the copy; the next GetMaterial copies the new one.
//   - The component's enabled switch is the renderer's: a disabled renderer is not drawn.
#pragma once

#include <memory>
#include <string>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace Engine {

class MeshFilter : public Component {
public:
    std::string mesh;

    const std::string& Mesh() const { return mesh; }
    void SetMesh(std::string name) { mesh = std::move(name); }
};

class MeshRenderer : public Component {
public:
    std::string mesh;  // used when the object has no MeshFilter
    std::shared_ptr<Material> material;
    bool castShadows = true;
    bool receiveShadows = true;
    float fade = 1.0f;  // 1 drawn whole; lower dissolves it (screen-door) so what is behind shows through

    // The MeshFilter's mesh when the object has one, else `mesh`.
    const std::string& Mesh() const;
    // Sets the MeshFilter's mesh when the object has one, else `mesh`.
    void SetMesh(std::string name);

    const std::shared_ptr<Material>& SharedMaterial() const { return material; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy of its material, made on first use; null when it has none.
    const std::shared_ptr<Material>& GetMaterial();
    void SetMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(std::move(m)); }
    // True once GetMaterial made the current material a copy of this renderer's own.
    bool HasOwnMaterial() const { return own && own == material; }

private:
    std::shared_ptr<Material> own;
};

}  // namespace Engine
