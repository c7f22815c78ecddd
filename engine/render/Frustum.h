// The six planes of a view-projection (a camera's, or the shadow light's box) and the tests the
// passes use to skip what lies wholly outside it. Conservative: a box or sphere that touches the
// volume, or straddles a corner, counts as inside; only what is surely outside is dropped.
#pragma once

#include <cmath>

#include "engine/core/Math.h"

namespace Engine {

struct Frustum {
    // Each plane is (a, b, c, d) with a*x + b*y + c*z + d >= 0 inside; normals are unit length.
    Vec4 planes[6];

    // Planes of clip space -w <= x,y,z <= w for the given view-projection (OpenGL depth range).
    static Frustum FromViewProjection(const Mat4& vp) {
        Frustum f;
        auto row = [&](int r) { return Vec4{vp.At(r, 0), vp.At(r, 1), vp.At(r, 2), vp.At(r, 3)}; };
        const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        const Vec4 raw[6] = {
            {r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w},
            {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
            {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w},
            {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
            {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w},
            {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w},
        };
        for (int i = 0; i < 6; ++i) {
            const float len = std::sqrt(raw[i].x * raw[i].x + raw[i].y * raw[i].y + raw[i].z * raw[i].z);
            const float inv = len > 0 ? 1.0f / len : 0.0f;
            f.planes[i] = {raw[i].x * inv, raw[i].y * inv, raw[i].z * inv, raw[i].w * inv};
        }
        return f;
    }

    bool SphereVisible(Vec3 center, float radius) const {
        for (const Vec4& p : planes)
            if (p.x * center.x + p.y * center.y + p.z * center.z + p.w < -radius) return false;
        return true;
    }

    // An axis-aligned box given by its centre and half extents.
    bool BoxVisible(Vec3 center, Vec3 half) const {
        for (const Vec4& p : planes) {
            const float reach = std::fabs(p.x) * half.x + std::fabs(p.y) * half.y + std::fabs(p.z) * half.z;
            if (p.x * center.x + p.y * center.y + p.z * center.z + p.w < -reach) return false;
        }
        return true;
    }
};

}  // namespace Engine
