// MeshLibrary: the meshes drawn by name: the built-in shapes (Cube, Sphere, Cylinder, Plane,
// Quad) and those a game adds when its code loads, all flat-shaded low-poly shapes made with
// MeshBuilder, so nothing ships model files. Plain data on the CPU; the GL renderer uploads a
// mesh the first time it draws it.
//
//   - Units are metres, +y up, +z forward.
//   - A vertex colour's alpha is how much the material's "_Color" tints that vertex: 1 for
//     the parts a material colours, 0 for trims that keep their own colour.
//   - Triangles wind so that the cross product of their first two edges is their normal.
//   - A mesh once added stays as it is: a second mesh of the same name is refused.
//   - An unknown name gives a small magenta box, logged once per name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Color color;  // rgb, and in alpha the material tint weight
};

struct MeshData {
    std::string name;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // triangles
    Vec3 boundsMin, boundsMax;

    int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
};

class MeshLibrary {
public:
    // The named mesh; null when the library has none of that name.
    static const MeshData* Find(const std::string& name);
    // The named mesh, or the placeholder (logged the first time a name is missing).
    static const MeshData& Get(const std::string& name);
    static const MeshData& Placeholder();
    static bool Has(const std::string& name) { return Find(name) != nullptr; }
    // Adds a mesh under its name; false, logged, when the name is empty or taken.
    static bool Add(MeshData mesh);
    // Every name in the library, sorted.
    static std::vector<std::string> Names();
};

}  // namespace Engine
