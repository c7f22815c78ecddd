/*
 * Registers both component types by name with their fields and operations, and sends mesh reads
 * and writes to one place: the object's MeshFilter when it has one, else the renderer's own field.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<MeshFilter> meshFilterType("MeshFilter", [](auto& t) {
    t.Field("mesh", &MeshFilter::mesh);
    t.Op("SetMesh", &MeshFilter::SetMesh);
});

static Registration<MeshRenderer> meshRendererType("MeshRenderer", [](auto& t) {
    t.Field("mesh", &MeshRenderer::mesh);
    t.Field("material", &MeshRenderer::material);
    t.Field("castShadows", &MeshRenderer::castShadows);
    t.Field("receiveShadows", &MeshRenderer::receiveShadows);
    t.Op("SetMesh", &MeshRenderer::SetMesh);
});

const std::string& MeshRenderer::Mesh() const {
    if (const MeshFilter* f = GetComponent<MeshFilter>()) return f->mesh;
    return mesh;
}

void MeshRenderer::SetMesh(std::string name) {
    if (MeshFilter* f = GetComponent<MeshFilter>())
        f->SetMesh(std::move(name));
    else
        mesh = std::move(name);
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    material = std::move(m);
    // Needed even when m is the copy made by GetMaterial: left in place, own would still equal
    // material, and a material now shared by the caller would pass as private.
    own.reset();
}

const std::shared_ptr<Material>& MeshRenderer::GetMaterial() {
    // Compared with `material` rather than flagged, so a direct write of the field also counts
    // as a new assignment.
    if (!material || (own && own == material)) return material;
    // Copies from the shared material, so other renderers holding it keep their look.
    own = material->Copy();
    own->name += " (Instance)";
    material = own;
    return material;
}

}  // namespace Engine
