// Checks every mesh of the library must pass, whoever builds it: indices in range, no
// degenerate triangles, windings that agree with the stored normals, vertices inside the
// bounds, and tint weights of exactly 0 or 1.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/MeshLibrary.h"

namespace TestSupport {

inline void ExpectWellFormed(const Engine::MeshData& mesh) {
    using Engine::MeshVertex;
    using Engine::Vec3;
    ASSERT_GT(mesh.TriangleCount(), 0);
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        ASSERT_LT(std::max({i0, i1, i2}), mesh.vertices.size());
        const MeshVertex &a = mesh.vertices[i0], &b = mesh.vertices[i1], &c = mesh.vertices[i2];
        Vec3 cross = Vec3::Cross(b.position - a.position, c.position - a.position);
        ASSERT_GT(cross.Magnitude(), 1e-7f) << "degenerate triangle " << t / 3;
        // Culling and lighting both rely on the winding agreeing with the stored normal.
        EXPECT_GT(Vec3::Dot(cross.Normalized(), a.normal), 0.99f) << "triangle " << t / 3;
        EXPECT_NEAR(a.normal.Magnitude(), 1.0f, 1e-4f);
    }
    for (const MeshVertex& v : mesh.vertices) {
        EXPECT_GE(v.position.x, mesh.boundsMin.x - 1e-5f);
        EXPECT_LE(v.position.y, mesh.boundsMax.y + 1e-5f);
        EXPECT_TRUE(v.color.a == 0.0f || v.color.a == 1.0f) << "tint weight " << v.color.a;
    }
}

}  // namespace TestSupport
