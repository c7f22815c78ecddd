#include "src/tools/DevTools.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/desktop/DevDraw.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/ui/Screen.h"
#include "src/shared/Bezier.h"
#include "tests/support/Probe.h"

namespace Zorvane {
namespace {

using Engine::Color;
using Engine::Vec2;

class GizmoPainter final : public Engine::GuiPainter {
public:
    struct Mark {
        Vec2 a, b;
        float size;
        Color color;
    };
    std::vector<Mark> circles, lines;
    Vec2 Size() const override { return {400, 300}; }
    void DrawTexture(Engine::GuiRect) override {}
    void Line(Vec2 a, Vec2 b, float thickness, Color c) override { lines.push_back({a, b, thickness, c}); }
    // The centre fills both ends, so field a gives the position of a circle as well as the start
    // of a line.
    void Circle(Vec2 center, float radius, Color c) override {
        circles.push_back({center, center, radius, c});
    }
};

class DevToolsTest : public TestSupport::WorldTest {};

TEST_F(DevToolsTest, SplinesDrawAsBlueJointsJoinedByLines) {
    GizmoPainter painter;
    DevTools::DrawSplines(painter);
    EXPECT_TRUE(painter.circles.empty()) << "no camera, nothing to project with";

    // Straight down on the origin, 10 m wide across the 400 pixels: 40 pixels a metre.
    Engine::Object* cam = Engine::CreateObject("Camera");
    cam->SetTag("MainCamera");
    cam->GetTransform().SetPosition({0, 10, 0});
    cam->GetTransform().SetEulerAngles({90, 0, 0});
    auto* camera = cam->AddComponent<Engine::Camera>();
    camera->orthographic = true;
    // Half the view's height in metres: 7.5 m over 300 pixels gives the 40 pixels a metre.
    camera->orthographicSize = 3.75f;

    Engine::Object* o = Engine::CreateObject("Path");
    o->GetTransform().SetPosition({-2, 0, 0});
    auto* spline = o->AddComponent<GameKit::BezierSpline>();
    // Joints are every third point, here 0, 3 and 6; the others are handles and get no circle.
    spline->points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 1}, {3, 0, 2}, {3, 0, 3}};
    spline->modes.assign(3, GameKit::BezierControlPointMode::Free);
    DevTools::DrawSplines(painter);

    // The object's position, then the three joints; lines from each joint to the next.
    ASSERT_EQ(painter.circles.size(), 4u);
    ASSERT_EQ(painter.lines.size(), 2u);
    // The origin falls on (200, 150). The first joint is at world x = -2, so 200 - 80 = 120, and
    // it coincides with the object's own position. The last is at (1, 0, 3): 200 + 40 = 240 and
    // 150 - 120 = 30.
    const Vec2 expected[] = {{120, 150}, {120, 150}, {240, 150}, {240, 30}};  // +z is up the screen
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(painter.circles[i].a.x, expected[i].x, 0.5f);
        EXPECT_NEAR(painter.circles[i].a.y, expected[i].y, 0.5f);
        EXPECT_NEAR(painter.circles[i].size, 0.05f * 40, 0.05f) << "a sphere of 0.05 m";
        EXPECT_FLOAT_EQ(painter.circles[i].color.b, 1);
        EXPECT_FLOAT_EQ(painter.circles[i].color.r + painter.circles[i].color.g, 0);
    }
    EXPECT_NEAR(painter.lines[0].a.x, 120, 0.5f);
    EXPECT_NEAR(painter.lines[0].b.x, 240, 0.5f);
    EXPECT_NEAR(painter.lines[1].b.y, 30, 0.5f);
    EXPECT_FLOAT_EQ(painter.lines[1].color.b, 1);
}

}  // namespace
}  // namespace Zorvane
