// MeshBuilder: makes flat-shaded low-poly meshes from code (faces, boxes, frusta, spheres,
// gables, roof slabs), the way every mesh of the library is made, so nothing ships model files.
//
//   - Every face gets its own vertices, which is what makes the shading flat.
//   - Callers say which way a face looks, never its winding: triangles come out wound so that
//     the cross product of their first two edges is their normal.
//   - Tinted colours (alpha 1) take the material's "_Color"; fixed ones (alpha 0) keep their own.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/MeshLibrary.h"

namespace Engine {

class MeshBuilder {
public:
    explicit MeshBuilder(std::string name);

    static Color Tinted(float r, float g, float b) { return {r, g, b, 1}; }
    static Color Fixed(float r, float g, float b) { return {r, g, b, 0}; }

    // A convex planar polygon, corners in order around it, facing `outward`; each corner takes
    // the colour of the same index, the last colour repeating. Degenerate polygons add nothing.
    void Face(const std::vector<Vec3>& corners, Vec3 outward, const std::vector<Color>& colors);
    void Face(const std::vector<Vec3>& corners, Vec3 outward, Color color);
    // Faces of a convex solid: each faces away from the solid's centre.
    void Solid(const std::vector<std::vector<Vec3>>& faces, Vec3 center, Color color);
    void Box(Vec3 center, Vec3 size, Color color, Quat rotation = Quat::Identity());
    // Along the local y axis: radius r0 at the bottom (-h/2), r1 at the top (0 makes a cone).
    void Frustum(Vec3 center, float r0, float r1, float height, int segments, Color color,
                 Quat rotation = Quat::Identity());
    void Cylinder(Vec3 center, float radius, float height, int segments, Color color,
                  Quat rotation = Quat::Identity());
    void Cone(Vec3 baseCenter, float radius, float height, int segments, Color color);
    // A low-poly ellipsoid of `rings` bands and `segments` slices.
    void Sphere(Vec3 center, Vec3 radii, int rings, int segments, Color color);
    // A gable prism standing on y = baseY: `width` across x, `depth` along z, ridge `rise` above
    // the base, running along z when `ridgeAlongZ`, else along x.
    void Gable(Vec3 baseCenter, float width, float depth, float rise, bool ridgeAlongZ, Color color);
    // Two roof slabs over a gable whose ridge runs along z: they reach `overhang` past the eaves
    // (measured across) and both gable ends.
    void RoofSlabs(Vec3 baseCenter, float width, float depth, float rise, float overhang, float thickness,
                   Color color);

    // The mesh with its bounds; the builder is spent afterwards.
    MeshData Finish();

private:
    MeshData mesh;
};

}  // namespace Engine
