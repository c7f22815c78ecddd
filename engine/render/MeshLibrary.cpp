// MeshLibrary: the built-in shapes and the meshes games add by name.
// Sections: the built-in shapes · the library.
#include "engine/render/MeshLibrary.h"

#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/render/MeshBuilder.h"

namespace Engine {

namespace {

const Color White = MeshBuilder::Tinted(1, 1, 1);

// ---- built-in shapes ----------------------------------------------------------------

MeshData Cube() {
    MeshBuilder b("Cube");
    b.Box({0, 0, 0}, {1, 1, 1}, White);
    return b.Finish();
}

MeshData SphereShape() {
    MeshBuilder b("Sphere");
    b.Sphere({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 6, 10, White);
    return b.Finish();
}

MeshData CylinderShape() {
    MeshBuilder b("Cylinder");
    b.Cylinder({0, 0, 0}, 0.5f, 2.0f, 12, White);
    return b.Finish();
}

MeshData PlaneShape() {
    MeshBuilder b("Plane");
    b.Face({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, Vec3::Up(), White);
    return b.Finish();
}

MeshData QuadShape() {
    // Faces -z, towards a camera looking along +z.
    MeshBuilder b("Quad");
    b.Face({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}, {0, 0, -1}, White);
    return b.Finish();
}

MeshData PlaceholderShape() {
    MeshBuilder b("placeholder");
    b.Box({0, 0.25f, 0}, {0.5f, 0.5f, 0.5f}, MeshBuilder::Fixed(1, 0, 1));
    return b.Finish();
}

// ---- the library --------------------------------------------------------------------

// A map's nodes never move, so a mesh handed out stays where it is while others are added.
std::map<std::string, MeshData>& Library() {
    static std::map<std::string, MeshData> meshes = [] {
        std::map<std::string, MeshData> m;
        for (MeshData d : {Cube(), SphereShape(), CylinderShape(), PlaneShape(), QuadShape()}) {
            std::string name = d.name;
            m.emplace(std::move(name), std::move(d));
        }
        return m;
    }();
    return meshes;
}

}  // namespace

bool MeshLibrary::Add(MeshData mesh) {
    auto& lib = Library();
    if (mesh.name.empty() || lib.count(mesh.name)) {
        Log::Error("Render: a mesh named \"" + mesh.name + "\" " +
                   (mesh.name.empty() ? "cannot be added" : "is there already; the new one is dropped"));
        return false;
    }
    std::string name = mesh.name;
    lib.emplace(std::move(name), std::move(mesh));
    return true;
}

const MeshData* MeshLibrary::Find(const std::string& name) {
    const auto& lib = Library();
    auto it = lib.find(name);
    return it == lib.end() ? nullptr : &it->second;
}

const MeshData& MeshLibrary::Placeholder() {
    static const MeshData placeholder = PlaceholderShape();
    return placeholder;
}

const MeshData& MeshLibrary::Get(const std::string& name) {
    if (const MeshData* m = Find(name)) return *m;
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        Log::Error("Render: no mesh named \"" + name + "\"; drawing a magenta box in its place");
    return Placeholder();
}

std::vector<std::string> MeshLibrary::Names() {
    std::vector<std::string> names;
    for (const auto& [name, mesh] : Library()) names.push_back(name);
    return names;
}

}  // namespace Engine
