// MeshBuilder: the faces and solids that the library's meshes are made of.
#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace Engine {

MeshBuilder::MeshBuilder(std::string name) {
    mesh.name = std::move(name);
}

void MeshBuilder::Face(const std::vector<Vec3>& corners, Vec3 outward, const std::vector<Color>& colors) {
    if (corners.size() < 3) return;
    Vec3 n{};
    for (size_t i = 1; i + 1 < corners.size() && n.SqrMagnitude() < 1e-12f; i++)
        n = Vec3::Cross(corners[i] - corners[0], corners[i + 1] - corners[0]);
    if (n.SqrMagnitude() < 1e-12f) return;  // degenerate: nothing to see
    bool flip = Vec3::Dot(n, outward) < 0;
    n = (flip ? -n : n).Normalized();
    auto base = static_cast<uint32_t>(mesh.vertices.size());
    for (size_t i = 0; i < corners.size(); i++)
        mesh.vertices.push_back({corners[i], n, colors[std::min(i, colors.size() - 1)]});
    for (uint32_t i = 1; i + 1 < corners.size(); i++) {
        Vec3 a = corners[0], b = corners[i], c = corners[i + 1];
        if (Vec3::Cross(b - a, c - a).SqrMagnitude() < 1e-14f) continue;
        mesh.indices.push_back(base);
        mesh.indices.push_back(base + (flip ? i + 1 : i));
        mesh.indices.push_back(base + (flip ? i : i + 1));
    }
}
void MeshBuilder::Face(const std::vector<Vec3>& corners, Vec3 outward, Color color) {
    Face(corners, outward, std::vector<Color>{color});
}

void MeshBuilder::Solid(const std::vector<std::vector<Vec3>>& faces, Vec3 center, Color color) {
    for (const auto& f : faces) {
        Vec3 mid{};
        for (Vec3 p : f) mid += p;
        mid = mid / static_cast<float>(f.size());
        Face(f, mid - center, color);
    }
}

void MeshBuilder::Box(Vec3 center, Vec3 size, Color color, Quat rotation) {
    Vec3 h = size * 0.5f;
    auto P = [&](float sx, float sy, float sz) {
        return center + rotation * Vec3{sx * h.x, sy * h.y, sz * h.z};
    };
    Solid({{P(-1, -1, -1), P(1, -1, -1), P(1, 1, -1), P(-1, 1, -1)},
           {P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)},
           {P(-1, -1, -1), P(-1, 1, -1), P(-1, 1, 1), P(-1, -1, 1)},
           {P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1)},
           {P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)},
           {P(-1, 1, -1), P(1, 1, -1), P(1, 1, 1), P(-1, 1, 1)}},
          center, color);
}

void MeshBuilder::Frustum(Vec3 center, float r0, float r1, float height, int segments, Color color,
                          Quat rotation) {
    std::vector<Vec3> bottom, top;
    for (int i = 0; i < segments; i++) {
        float a = 2 * Pi * static_cast<float>(i) / static_cast<float>(segments);
        bottom.push_back(center + rotation * Vec3{r0 * std::cos(a), -height / 2, r0 * std::sin(a)});
        top.push_back(center + rotation * Vec3{r1 * std::cos(a), height / 2, r1 * std::sin(a)});
    }
    std::vector<std::vector<Vec3>> faces;
    for (int i = 0; i < segments; i++) {
        int j = (i + 1) % segments;
        if (r1 > 0)
            faces.push_back({bottom[i], bottom[j], top[j], top[i]});
        else
            faces.push_back({bottom[i], bottom[j], top[i]});
    }
    faces.push_back(bottom);
    if (r1 > 0) faces.push_back(top);
    Solid(faces, center, color);
}
void MeshBuilder::Cylinder(Vec3 center, float radius, float height, int segments, Color color,
                           Quat rotation) {
    Frustum(center, radius, radius, height, segments, color, rotation);
}
void MeshBuilder::Cone(Vec3 baseCenter, float radius, float height, int segments, Color color) {
    Frustum(baseCenter + Vec3{0, height / 2, 0}, radius, 0, height, segments, color);
}

void MeshBuilder::Sphere(Vec3 center, Vec3 radii, int rings, int segments, Color color) {
    auto P = [&](int ring, int seg) {
        float phi = Pi * static_cast<float>(ring) / static_cast<float>(rings);
        float theta = 2 * Pi * static_cast<float>(seg) / static_cast<float>(segments);
        return center + Vec3{radii.x * std::sin(phi) * std::cos(theta), radii.y * std::cos(phi),
                             radii.z * std::sin(phi) * std::sin(theta)};
    };
    std::vector<std::vector<Vec3>> faces;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++) {
            if (r == 0)
                faces.push_back({P(0, 0), P(1, s + 1), P(1, s)});
            else if (r == rings - 1)
                faces.push_back({P(r, s), P(r, s + 1), P(rings, 0)});
            else
                faces.push_back({P(r, s), P(r, s + 1), P(r + 1, s + 1), P(r + 1, s)});
        }
    Solid(faces, center, color);
}

void MeshBuilder::Gable(Vec3 baseCenter, float width, float depth, float rise, bool ridgeAlongZ,
                        Color color) {
    float hw = width / 2, hd = depth / 2;
    auto P = [&](float x, float y, float z) { return baseCenter + Vec3{x, y, z}; };
    std::vector<std::vector<Vec3>> faces;
    if (ridgeAlongZ) {
        faces = {{P(-hw, 0, -hd), P(hw, 0, -hd), P(0, rise, -hd)},
                 {P(-hw, 0, hd), P(hw, 0, hd), P(0, rise, hd)},
                 {P(-hw, 0, -hd), P(0, rise, -hd), P(0, rise, hd), P(-hw, 0, hd)},
                 {P(hw, 0, -hd), P(0, rise, -hd), P(0, rise, hd), P(hw, 0, hd)},
                 {P(-hw, 0, -hd), P(hw, 0, -hd), P(hw, 0, hd), P(-hw, 0, hd)}};
    } else {
        faces = {{P(-hw, 0, -hd), P(-hw, 0, hd), P(-hw, rise, 0)},
                 {P(hw, 0, -hd), P(hw, 0, hd), P(hw, rise, 0)},
                 {P(-hw, 0, -hd), P(-hw, rise, 0), P(hw, rise, 0), P(hw, 0, -hd)},
                 {P(-hw, 0, hd), P(-hw, rise, 0), P(hw, rise, 0), P(hw, 0, hd)},
                 {P(-hw, 0, -hd), P(hw, 0, -hd), P(hw, 0, hd), P(-hw, 0, hd)}};
    }
    Solid(faces, baseCenter + Vec3{0, rise / 3, 0}, color);
}

void MeshBuilder::RoofSlabs(Vec3 baseCenter, float width, float depth, float rise, float overhang,
                            float thickness, Color color) {
    float hw = width / 2;
    float angle = std::atan2(rise, hw);
    float slope = std::sqrt(hw * hw + rise * rise) + overhang / std::cos(angle);
    for (int side = -1; side <= 1; side += 2) {
        // The slab's inner face runs from the ridge down through the eave corner.
        Vec3 ridge = baseCenter + Vec3{0, rise, 0};
        Vec3 down = Vec3{static_cast<float>(side) * std::cos(angle), -std::sin(angle), 0};
        Vec3 normal = Vec3{static_cast<float>(side) * std::sin(angle), std::cos(angle), 0};
        Vec3 center = ridge + down * (slope / 2) + normal * (thickness / 2);
        Quat r = Quat::Euler(0, 0, static_cast<float>(-side) * angle * Rad2Deg);
        Box(center, {slope, thickness, depth + 2 * overhang}, color, r);
    }
}

MeshData MeshBuilder::Finish() {
    if (!mesh.vertices.empty()) {
        Vec3 lo = mesh.vertices[0].position, hi = lo;
        for (const MeshVertex& v : mesh.vertices) {
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
        }
        mesh.boundsMin = lo;
        mesh.boundsMax = hi;
    }
    return std::move(mesh);
}

}  // namespace Engine
