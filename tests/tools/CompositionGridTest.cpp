#include "src/tools/CompositionGrid.h"
#include "tests/support/Near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zorvane {
namespace {

using Engine::Color;
using Engine::Vec2;
using TestSupport::Near;

// Records each textured quad as the segment it stands for: where the unit rectangle's
// (0, 0), (1, 0) and (0, 1) corners land.
class RecordingPainter final : public Engine::GuiPainter {
public:
    struct Quad {
        Vec2 a, b, side;
        Color color;
        float Length() const { return Vec2::Distance(a, b); }
        // Measured after the transform, so a line of thickness 3 drawn under a scale of 2 reads as
        // 6.
        float Width() const { return Vec2::Distance(a, side); }
    };
    std::vector<Quad> quads;
    Vec2 Size() const override { return {1000, 600}; }
    // Corners go through the matrix in force at the moment of the call, and the colour is copied
    // with them. Both must be taken here because DrawLine puts the painter's matrix and colour
    // back before it returns.
    void DrawTexture(Engine::GuiRect r) override {
        quads.push_back({matrix.Apply({r.x, r.y}), matrix.Apply({r.x + r.width, r.y}),
                         matrix.Apply({r.x, r.y + r.height}), color});
    }
    void Line(Vec2, Vec2, float, Color) override {}
    void Circle(Vec2, float, Color) override {}
};

struct Segment {
    Vec2 a, b;
};

void ExpectLines(const std::vector<RecordingPainter::Quad>& quads, const std::vector<Segment>& expected) {
    ASSERT_EQ(quads.size(), expected.size());
    for (size_t i = 0; i < quads.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(quads[i].a, expected[i].a, 1e-3f));
        EXPECT_TRUE(Near(quads[i].b, expected[i].b, 1e-3f));
        EXPECT_NEAR(quads[i].Width(), 3.0f, 1e-3f);
    }
}

TEST(CompositionGrid, TheWorkedFramesOfThirdsAndGoldenRatio) {
    const Color red{1, 0, 0, 1};
    RecordingPainter p;
    // Lines stand on whole pixels: a third of 1000 gives 333, and the second line is at 666 rather
    // than 667.
    CompositionGrid::Find("Thirds")->DrawGUI(p, 0, 1000, 0, 600, red);
    ExpectLines(
        p.quads,
        {{{333, 0}, {333, 600}}, {{666, 0}, {666, 600}}, {{0, 200}, {1000, 200}}, {{0, 400}, {1000, 400}}});
    for (const auto& q : p.quads) EXPECT_FLOAT_EQ(q.color.r, 1);

    p.quads.clear();
    // 0.618 x 1000 = 618 and 0.618 x 600 = 370.8, rounded to 371. The second line of each pair is
    // what remains: 1000 - 618 = 382 and 600 - 371 = 229.
    CompositionGrid::Find("GoldenRatio")->DrawGUI(p, 0, 1000, 0, 600, red);
    ExpectLines(
        p.quads,
        {{{618, 0}, {618, 600}}, {{382, 0}, {382, 600}}, {{0, 371}, {1000, 371}}, {{0, 229}, {1000, 229}}});
}

TEST(CompositionGrid, TheOtherGridsOnAnOffsetFrame) {
    RecordingPainter p;
    CompositionGrid::Find("Balance")->DrawGUI(p, 10, 111, 20, 81, Color::White());
    ExpectLines(p.quads, {{{60, 20}, {60, 81}}, {{10, 50}, {111, 50}}});

    p.quads.clear();
    CompositionGrid::Find("Grid")->DrawGUI(p, 0, 10, 0, 7, Color::White());  // 10 / 4 and 7 / 4 truncate
    ExpectLines(p.quads, {{{2, 0}, {2, 7}},
                          {{4, 0}, {4, 7}},
                          {{6, 0}, {6, 7}},
                          {{0, 1}, {10, 1}},
                          {{0, 2}, {10, 2}},
                          {{0, 3}, {10, 3}}});

    p.quads.clear();
    CompositionGrid::Find("KubrickPerspective")->DrawGUI(p, 0, 1000, 0, 600, Color::White());
    ASSERT_EQ(p.quads.size(), 12u);
    EXPECT_TRUE(Near(p.quads[0].a, {0, 0}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[0].b, {1000, 600}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[1].a, {0, 600}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[1].b, {1000, 0}, 1e-3f));
    // Inset 113 x 68 (0.113 of 1000 x 600, 67.8 rounded), drawn top, right, bottom, left.
    EXPECT_TRUE(Near(p.quads[4].a, {113, 68}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[4].b, {887, 68}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[5].a, {887, 68}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[5].b, {887, 532}, 1e-3f));
    // Inset 282 x 169.
    EXPECT_TRUE(Near(p.quads[8].a, {282, 169}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[11].b, {282, 431}, 1e-3f));

    // Halves round to the even neighbour: 0.618 x 250 = 154.5 gives 154.
    p.quads.clear();
    CompositionGrid::Find("GoldenRatio")->DrawGUI(p, 0, 250, 0, 0, Color::White());
    EXPECT_TRUE(Near(p.quads[0].a, {154, 0}, 1e-3f));

    EXPECT_EQ(CompositionGrid::Find("Thirds")->MenuPath(), std::string("Zorvane/Shotframe/Grids/Thirds"));
    EXPECT_EQ(CompositionGrid::Find("nothing"), nullptr);
    for (const std::string& name : CompositionGrid::AssetNames())
        EXPECT_NE(CompositionGrid::Find(name), nullptr);
}

TEST(CompositionGrid, DrawLineLeavesMatrixAndColourAsFound) {
    RecordingPainter p;
    p.matrix = Engine::GuiMatrix::Translate({5, 7}) * Engine::GuiMatrix::Scale({2, 2});
    const Engine::GuiMatrix before = p.matrix;
    p.color = {0.2f, 0.3f, 0.4f, 0.5f};
    CompositionGrid::DrawLine(p, {10, 10}, {10, -20}, 3, {1, 1, 0, 1});
    EXPECT_TRUE(p.matrix == before);
    EXPECT_FLOAT_EQ(p.color.r, 0.2f);
    EXPECT_FLOAT_EQ(p.color.a, 0.5f);
    // Drawn in the given colour, under the transform that was there: an upward bar (d.y < 0).
    ASSERT_EQ(p.quads.size(), 1u);
    EXPECT_FLOAT_EQ(p.quads[0].color.g, 1);
    EXPECT_TRUE(Near(p.quads[0].a, {25, 27}, 1e-3f));
    EXPECT_TRUE(Near(p.quads[0].b, {25, -33}, 1e-3f));
    EXPECT_NEAR(p.quads[0].Width(), 6, 1e-3f);

    // A zero-length line is a quad of no length: nothing shows.
    p.quads.clear();
    CompositionGrid::DrawLine(p, {40, 40}, {40, 40}, 3, Color::White());
    ASSERT_EQ(p.quads.size(), 1u);
    EXPECT_NEAR(p.quads[0].Length(), 0, 1e-6f);
    EXPECT_TRUE(p.matrix == before);
    EXPECT_EQ(CompositionGrid::LineTex().size(), 4u);
}

}  // namespace
}  // namespace Zorvane
