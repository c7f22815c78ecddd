#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/Camera.h"
#include "engine/ui/Screen.h"
#include "tests/support/Probe.h"

using Engine::Camera;
using Engine::Mat4;
using Engine::Quat;
using Engine::Screen;
using Engine::Vec2;
using Engine::Vec3;
using Engine::Vec4;

namespace {

::testing::AssertionResult Near(Vec3 actual, Vec3 expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
           << expected.y << ", " << expected.z << ") within " << tolerance;
}

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class CameraProjectionTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Screen::SetSize(1080, 1920);
    }
    void TearDown() override {
        Screen::ResetSize();
        WorldTest::TearDown();
    }
    Camera* MakeCamera(Vec3 position, Vec3 euler) {
        Engine::Object* o = world.CreateObject("camera");
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetEulerAngles(euler);
        return o->AddComponent<Camera>();
    }
    static float TanHalfFov(const Camera& c) { return std::tan(c.fieldOfView * Engine::Deg2Rad * 0.5f); }
};

// A camera at the origin looking along +z: the edges of the frustum land on the edges of the screen,
// world +x on the right, world +y at the top, with the origin of pixels at the bottom-left.
TEST_F(CameraProjectionTest, FrustumEdgesLandOnTheScreenEdgesWithTheOriginBottomLeft) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    const float d = 10, W = 1080, H = 1920;
    const float halfH = d * TanHalfFov(*cam), halfW = halfH * W / H;
    struct Case {
        const char* what;
        Vec3 world;
        Vec3 screen;
    } cases[] = {
        {"ahead", {0, 0, d}, {W / 2, H / 2, d}},
        {"top edge", {0, halfH, d}, {W / 2, H, d}},
        {"bottom edge", {0, -halfH, d}, {W / 2, 0, d}},
        {"right edge", {halfW, 0, d}, {W, H / 2, d}},
        {"left edge", {-halfW, 0, d}, {0, H / 2, d}},
        {"top right, twice as far", {2 * halfW, 2 * halfH, 2 * d}, {W, H, 2 * d}},
        {"half way to the right", {halfW / 2, 0, d}, {W * 0.75f, H / 2, d}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(cam->WorldToScreenPoint(c.world), c.screen, 0.05f)) << c.what;
}

// Points come back from their pixels at their depth, through a camera that is moved, pitched and
// turned; the depth is the distance along the camera's forward axis, not the straight distance.
TEST_F(CameraProjectionTest, ScreenPointsTurnBackIntoTheSameWorldPoints) {
    Camera* cam = MakeCamera({3, 12, -9}, {40, 25, 0});
    const Engine::Transform& t = cam->GetTransform();
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{5, 1, 4}, Vec3{-6, 0, 10}, Vec3{3, 12, 20}, Vec3{-20, -3, 30}}) {
        Vec3 s = cam->WorldToScreenPoint(p);
        EXPECT_NEAR(s.z, Vec3::Dot(p - t.Position(), t.Forward()), 1e-3f);
        EXPECT_TRUE(Near(cam->ScreenToWorldPoint(s), p, 2e-3f));
    }
    for (Vec3 s : {Vec3{0, 0, 5}, Vec3{540, 960, 12}, Vec3{1080, 1920, 40}, Vec3{100, 1700, 8}}) {
        Vec3 w = cam->ScreenToWorldPoint(s);
        EXPECT_NEAR(Vec3::Dot(w - t.Position(), t.Forward()), s.z, 1e-3f);
        EXPECT_TRUE(Near(cam->WorldToScreenPoint(w), s, 0.05f));
    }
    // Looking down at 40 degrees, a point ahead on the ground sits below one further away.
    EXPECT_LT(cam->WorldToScreenPoint({3, 0, 5}).y, cam->WorldToScreenPoint({3, 0, 15}).y);
}

// What the renderer gets: view space looks down -z, and clip depth runs -1 at the near plane to +1
// at the far plane after the divide (OpenGL's range), with the screen point agreeing.
TEST_F(CameraProjectionTest, MatricesFollowTheOpenGLConventions) {
    Camera* cam = MakeCamera({1, 2, 3}, {20, -70, 0});
    cam->nearClip = 0.5f;
    cam->farClip = 200;
    const Engine::Transform& t = cam->GetTransform();
    Mat4 view = cam->ViewMatrix();
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position() + t.Forward() * 5), {0, 0, -5}, 1e-4f));
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position() + t.Right() * 2), {2, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position() + t.Up() * 3), {0, 3, 0}, 1e-4f));

    float aspect = Camera::ScreenAspect();
    EXPECT_FLOAT_EQ(aspect, 1080.0f / 1920.0f);
    Mat4 viewProjection = cam->ProjectionMatrix(aspect) * view;
    auto ndc = [&](Vec3 p) {
        Vec4 c = viewProjection * Vec4{p.x, p.y, p.z, 1};
        return Vec3{c.x / c.w, c.y / c.w, c.z / c.w};
    };
    EXPECT_NEAR(ndc(t.Position() + t.Forward() * 0.5f).z, -1, 1e-4f);
    EXPECT_NEAR(ndc(t.Position() + t.Forward() * 200).z, 1, 1e-3f);
    Vec3 p = t.Position() + t.Forward() * 30 + t.Right() * 4 - t.Up() * 6;
    Vec3 n = ndc(p), s = cam->WorldToScreenPoint(p);
    EXPECT_NEAR(s.x, (n.x + 1) * 0.5f * 1080, 0.05f);
    EXPECT_NEAR(s.y, (n.y + 1) * 0.5f * 1920, 0.05f);
}

TEST_F(CameraProjectionTest, OrthographicCamerasScaleWithoutPerspective) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 5;
    const float halfW = 5 * 1080.0f / 1920.0f;
    for (float depth : {1.0f, 10.0f, 50.0f}) {
        EXPECT_TRUE(Near(cam->WorldToScreenPoint({0, 5, depth - 10}), {540, 1920, depth}, 0.05f));
        EXPECT_TRUE(Near(cam->WorldToScreenPoint({-halfW, -5, depth - 10}), {0, 0, depth}, 0.05f));
        EXPECT_TRUE(Near(cam->ScreenToWorldPoint({1080, 960, depth}), {halfW, 0, depth - 10}, 1e-4f));
    }
}

// A scaled render target of the same shape gives the same place in proportion.
TEST_F(CameraProjectionTest, AnExplicitSizeStandsInForTheScreen) {
    Camera* cam = MakeCamera({0, 4, -6}, {30, 10, 0});
    Vec3 p{2, 0, 3};
    Vec3 full = cam->WorldToScreenPoint(p);
    Vec3 half = cam->WorldToScreenPoint(p, Vec2{540, 960});
    EXPECT_TRUE(Near(half, {full.x / 2, full.y / 2, full.z}, 0.05f));
    EXPECT_TRUE(Near(cam->ScreenToWorldPoint(half, Vec2{540, 960}), p, 2e-3f));
    // Landscape: the same point moves because the frustum is wider.
    Screen::SetSize(1920, 1080);
    EXPECT_TRUE(Near(cam->WorldToScreenPoint(p, Vec2{1920, 1080}), cam->WorldToScreenPoint(p), 1e-3f));
    EXPECT_GT(std::fabs(cam->WorldToScreenPoint(p).x - full.x), 1.0f);
}

TEST_F(CameraProjectionTest, PointsBehindTheCameraHaveANegativeDepth) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 90, 0});  // looking along +x
    EXPECT_NEAR(cam->WorldToScreenPoint({-5, 0, 0}).z, -5, 1e-4f);
    EXPECT_NEAR(cam->WorldToScreenPoint({5, 0, 0}).z, 5, 1e-4f);
    // World +z is on this camera's left.
    EXPECT_LT(cam->WorldToScreenPoint({5, 0, 2}).x, 540);
}

// Lens values come from data; none of these may put a not-a-number into a projected point.
TEST_F(CameraProjectionTest, BrokenLensesStillGiveFinitePoints) {
    struct Case {
        const char* what;
        float fov, nearClip, farClip, size;
        bool ortho;
    } cases[] = {
        {"zero field of view", 0, 0.3f, 1000, 5, false},
        {"near equals far", 60, 10, 10, 5, false},
        {"far before near", 60, 5, 1, 5, false},
        {"not-a-number field of view", NAN, 0.3f, 1000, 5, false},
        {"zero orthographic size", 60, 0.3f, 1000, 0, true},
        {"orthographic near equals far", 60, 1, 1, 5, true},
    };
    for (const Case& c : cases) {
        Camera* cam = MakeCamera({0, 0, 0}, {10, 20, 0});
        cam->fieldOfView = c.fov;
        cam->nearClip = c.nearClip;
        cam->farClip = c.farClip;
        cam->orthographicSize = c.size;
        cam->orthographic = c.ortho;
        EXPECT_TRUE(Finite(cam->WorldToScreenPoint({1, 2, 30}))) << c.what;
        EXPECT_TRUE(Finite(cam->ScreenToWorldPoint({100, 200, 30}))) << c.what;
        EXPECT_TRUE(Finite(cam->WorldToScreenPoint({1, 2, 30}, Vec2{0, 0}))) << c.what << ", empty target";
    }
    // On the camera's own plane there is no screen position, but still no infinity.
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(Finite(cam->WorldToScreenPoint({1, 0, 0})));
}

}  // namespace
