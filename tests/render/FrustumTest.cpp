#include "engine/render/Frustum.h"

#include <gtest/gtest.h>

using Engine::Frustum;
using Engine::Mat4;
using Engine::Vec3;

// A camera at (0, 2, 10) looking at the origin, 60° field of view, square, near 0.5, far 50.
static Frustum LookingAtOrigin() {
    const Mat4 view = Mat4::LookAt({0, 2, 10}, {0, 0, 0}, {0, 1, 0});
    return Frustum::FromViewProjection(Mat4::Perspective(60, 1, 0.5f, 50) * view);
}

TEST(FrustumTest, KeepsWhatTouchesTheViewAndDropsWhatIsSurelyOutside) {
    const Frustum f = LookingAtOrigin();
    struct Case {
        const char* what;
        Vec3 center;
        float radius;
        bool visible;
    } cases[] = {
        {"the point looked at", {0, 0, 0}, 0.1f, true},  {"behind the camera", {0, 2, 12}, 1, false},
        {"beyond the far plane", {0, 0, -60}, 1, false}, {"far off to the side", {40, 0, 0}, 1, false},
        {"outside but reaching in", {7, 0, 0}, 4, true}, {"before the near plane", {0, 2, 9.8f}, 0.1f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.SphereVisible(c.center, c.radius), c.visible) << c.what;
        const Vec3 half{c.radius, c.radius, c.radius};
        EXPECT_EQ(f.BoxVisible(c.center, half), c.visible) << c.what;
    }
}

TEST(FrustumTest, AnOrthographicLightBoxCullsByItsSides) {
    const Mat4 view = Mat4::LookAt({0, 20, 0}, {0, 0, 0}, {0, 0, -1});
    const Frustum f = Frustum::FromViewProjection(Mat4::Orthographic(-10, 10, -10, 10, 1, 40) * view);
    EXPECT_TRUE(f.BoxVisible({9, 0, 9}, {2, 2, 2}));
    EXPECT_FALSE(f.BoxVisible({14, 0, 0}, {2, 2, 2}));
    EXPECT_FALSE(f.BoxVisible({0, 30, 0}, {2, 2, 2}));  // above the light
}
