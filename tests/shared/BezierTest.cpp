#include "src/shared/Bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "src/shared/SplineWalker.h"
#include "src/shared/Utils.h"
#include "tests/support/Near.h"
#include "tests/support/Probe.h"

namespace Zorvane::GameKit {
namespace {

using Engine::Vec3;
using M = BezierControlPointMode;
using TestSupport::Near;

class SplineTest : public TestSupport::WorldTest {
protected:
    BezierSpline* MakeSpline(std::vector<Vec3> points, std::vector<M> modes, bool loop = false,
                             Vec3 at = {}) {
        Engine::Object* o = Engine::CreateObject("spline");
        o->GetTransform().SetPosition(at);
        auto* s = o->AddComponent<BezierSpline>();
        s->points = std::move(points);
        s->modes = std::move(modes);
        s->loop = loop;
        return s;
    }
    // Two curves along x, 0..6, handles on the line.
    BezierSpline* TwoCurves(M middle, Vec3 at = {}) {
        return MakeSpline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}},
                          {M::Free, middle, M::Free}, false, at);
    }
    Engine::Object* Load(const std::string& objects) {
        Engine::Json doc;
        std::string error;
        EXPECT_TRUE(Engine::SceneData::Parse(R"({"objects": )" + objects + "}", "splines.json", doc, error))
            << error;
        Engine::BuildResult r = Engine::SceneData::Build(doc, "splines.json");
        EXPECT_TRUE(r.ok) << r.error;
        if (!r.ok) return nullptr;
        for (Engine::Object* o : r.roots) world.Activate(o);
        return r.roots.front();
    }
};

TEST(BezierFormulas, CubicAndQuadraticClampWhereTheyShould) {
    Vec3 p0{0, 0, 0}, p1{0, 3, 0}, p2{3, 3, 0}, p3{3, 0, 0};
    EXPECT_TRUE(Near(Bezier::GetPoint(p0, p1, p2, p3, 0.5f), {1.5f, 2.25f, 0}, 1e-4f));
    EXPECT_TRUE(Near(Bezier::GetPoint(p0, p1, p2, p3, -1), p0, 1e-4f));
    EXPECT_TRUE(Near(Bezier::GetPoint(p0, p1, p2, p3, 7), p3, 1e-4f));
    EXPECT_TRUE(Near(Bezier::GetFirstDerivative(p0, p1, p2, p3, 0), {0, 9, 0}, 1e-4f));
    EXPECT_TRUE(Near(Bezier::GetFirstDerivative(p0, p1, p2, p3, 2), {0, -9, 0}, 1e-4f));  // clamped to t = 1
    EXPECT_TRUE(Near(Bezier::GetPoint(p0, p1, p2, 0.5f), {0.75f, 2.25f, 0}, 1e-4f));
    EXPECT_TRUE(Near(Bezier::GetPoint(p0, p1, p2, 3), p2, 1e-4f));
    // The quadratic derivative is not clamped: at t = 2 it extrapolates.
    EXPECT_TRUE(Near(Bezier::GetFirstDerivative(p0, p1, p2, 2), {12, -6, 0}, 1e-4f));
}

TEST_F(SplineTest, EvaluationAtTheEndsTheMiddleAndBeyondInWorldSpace) {
    BezierSpline* s = TwoCurves(M::Free, {10, 0, 5});
    struct Case {
        float t;
        Vec3 expected;
    } cases[] = {{-0.5f, {10, 0, 5}}, {0, {10, 0, 5}}, {0.5f, {13, 0, 5}}, {1, {16, 0, 5}}, {3, {16, 0, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(Near(s->GetPoint(c.t), c.expected, 1e-4f));
    }
    // 0.5 on two curves is the second curve at its start: the velocity is that curve's (3 per unit).
    EXPECT_TRUE(Near(s->GetVelocity(0.5f), {3, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(s->GetDirection(0.75f), {1, 0, 0}, 1e-4f));

    // A rotated, scaled object turns and stretches the answers, and velocity carries no position.
    s->GetTransform().SetRotation(Engine::Quat::Euler(0, 90, 0));
    s->GetTransform().SetLocalScale({2, 2, 2});
    EXPECT_TRUE(Near(s->GetPoint(1), Vec3{10, 0, 5} + Vec3{0, 0, -12}, 1e-3f));
    EXPECT_TRUE(Near(s->GetVelocity(0.5f), {0, 0, -6}, 1e-3f));

    Engine::Object* c = Engine::CreateObject("curve");
    c->GetTransform().SetPosition({0, 1, 0});
    auto* curve = c->AddComponent<BezierCurve>();
    EXPECT_TRUE(Near(curve->GetPoint(0), {1, 1, 0}, 1e-4f));
    EXPECT_TRUE(Near(curve->GetPoint(2), {4, 1, 0}, 1e-4f));
    EXPECT_TRUE(Near(curve->GetVelocity(0.3f), {3, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(curve->GetDirection(0.3f), {1, 0, 0}, 1e-4f));
}

TEST_F(SplineTest, MovingAJointOfAnOpenSplineCarriesBothHandles) {
    BezierSpline* s = TwoCurves(M::Free);
    s->SetControlPoint(3, {3, 2, 0});
    EXPECT_TRUE(Near(s->GetControlPoint(2), {2, 2, 0}, 1e-4f));
    EXPECT_TRUE(Near(s->GetControlPoint(4), {4, 2, 0}, 1e-4f));
    EXPECT_TRUE(Near(s->GetControlPoint(1), {1, 0, 0}, 1e-4f));
    // The end joints have one handle each.
    s->SetControlPoint(0, {0, 0, 1});
    EXPECT_TRUE(Near(s->GetControlPoint(1), {1, 0, 1}, 1e-4f));
    s->SetControlPoint(6, {6, 1, 0});
    EXPECT_TRUE(Near(s->GetControlPoint(5), {5, 1, 0}, 1e-4f));
}

TEST_F(SplineTest, EachJointModeCorrectsTheOppositeHandle) {
    struct Case {
        M mode;
        Vec3 opposite;  // handle 4 after moving handle 2 to (2, 1, 0) around the joint at (3, 0, 0)
    } cases[] = {
        {M::Free, {4, 0, 0}},
        {M::Mirrored, {4, -1, 0}},
        // Same direction as the mirror, the handle's own length 1.
        {M::Aligned, Vec3{3, 0, 0} + Vec3{1, -1, 0}.Normalized()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        BezierSpline* s = TwoCurves(c.mode);
        s->SetControlPoint(2, {2, 1, 0});
        EXPECT_TRUE(Near(s->GetControlPoint(2), {2, 1, 0}, 1e-4f));
        EXPECT_TRUE(Near(s->GetControlPoint(4), c.opposite, 1e-4f));
        EXPECT_EQ(s->GetControlPointMode(2), c.mode);
        EXPECT_EQ(s->GetControlPointMode(4), c.mode);
    }
    // Editing the handle after the joint corrects the one before it.
    BezierSpline* s = TwoCurves(M::Mirrored);
    s->SetControlPoint(4, {4, 0, 2});
    EXPECT_TRUE(Near(s->GetControlPoint(2), {2, 0, -2}, 1e-4f));

    // The first and last joints of an open spline are never enforced.
    BezierSpline* open = MakeSpline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {M::Mirrored, M::Mirrored});
    open->SetControlPoint(1, {1, 5, 0});
    open->SetControlPoint(2, {2, 5, 0});
    EXPECT_TRUE(Near(open->GetControlPoint(1), {1, 5, 0}, 1e-4f));
    EXPECT_TRUE(Near(open->GetControlPoint(2), {2, 5, 0}, 1e-4f));
    EXPECT_TRUE(Near(open->GetControlPoint(0), {0, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(open->GetControlPoint(3), {3, 0, 0}, 1e-4f));
    // Setting a mode enforces it at once.
    BezierSpline* later = TwoCurves(M::Free);
    later->SetControlPoint(2, {2, 1, 0});
    later->SetControlPointMode(3, M::Mirrored);
    EXPECT_TRUE(Near(later->GetControlPoint(4), {4, -1, 0}, 1e-4f));
}

TEST_F(SplineTest, ALoopClosesAndWrapsItsFirstJoint) {
    // A square of one-unit sides, handles a third of the way along.
    BezierSpline* s = MakeSpline({{0, 0, 0},
                                  {1, 0, 0},
                                  {2, 0, 0},
                                  {3, 0, 0},
                                  {3, 0, 1},
                                  {3, 0, 2},
                                  {3, 0, 3},
                                  {2, 0, 3},
                                  {1, 0, 3},
                                  {0, 0, 3},
                                  {0, 0, 2},
                                  {0, 0, 1},
                                  {0, 0, 0.5f}},
                                 {M::Mirrored, M::Free, M::Free, M::Free, M::Free});
    s->SetLoop(true);
    EXPECT_TRUE(s->Loop());
    EXPECT_TRUE(Near(s->GetControlPoint(12), {0, 0, 0}, 1e-4f));
    EXPECT_EQ(s->GetControlPointMode(12), M::Mirrored);
    // Closing keeps the handle before the first joint (wrapping to the last handle) and mirrors
    // the one after it.
    EXPECT_TRUE(Near(s->GetControlPoint(11), {0, 0, 1}, 1e-4f));
    EXPECT_TRUE(Near(s->GetControlPoint(1), {0, 0, -1}, 1e-4f));
    // Moving the first joint moves the last one and both handles around it.
    s->SetControlPoint(0, {0, 1, 0});
    EXPECT_TRUE(Near(s->GetControlPoint(12), {0, 1, 0}, 1e-4f));
    EXPECT_TRUE(Near(s->GetControlPoint(1), {0, 1, -1}, 1e-4f));
    EXPECT_TRUE(Near(s->GetControlPoint(11), {0, 1, 1}, 1e-4f));
    // Setting the last joint's mode sets the first's.
    s->SetControlPointMode(12, M::Free);
    EXPECT_EQ(s->GetControlPointMode(0), M::Free);

    // A looped spline grows and stays closed.
    int before = s->ControlPointCount();
    s->AddCurve();
    EXPECT_EQ(s->ControlPointCount(), before + 3);
    EXPECT_EQ(s->modes.size(), 6u);
    EXPECT_TRUE(Near(s->GetControlPoint(s->ControlPointCount() - 1), s->GetControlPoint(0), 1e-4f));
}

TEST_F(SplineTest, AddingAndRemovingCurves) {
    BezierSpline* s =
        MakeSpline({{0, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}, {0.4f, 0, 0}}, {M::Free, M::Aligned});
    // The last joint of an open spline is not enforced, so its handle may point anywhere.
    s->SetControlPoint(2, {0.3f, 0.1f, 0});
    s->AddCurve();
    ASSERT_EQ(s->ControlPointCount(), 7);
    EXPECT_EQ(s->CurveCount(), 2);
    EXPECT_TRUE(Near(s->GetControlPoint(6), {0.7f, 0, 0}, 1e-4f));
    EXPECT_EQ(s->GetControlPointMode(6), M::Aligned);
    // The former last joint is now inside and Aligned: its new handle turns away from the old one
    // and keeps its length of 0.1.
    EXPECT_TRUE(
        Near(s->GetControlPoint(4), Vec3{0.4f, 0, 0} + Vec3{0.1f, -0.1f, 0}.Normalized() * 0.1f, 1e-4f));
    s->RemoveCurve();
    EXPECT_EQ(s->ControlPointCount(), 4);
    EXPECT_EQ(s->modes.size(), 2u);
    // The only curve stays.
    s->RemoveCurve();
    EXPECT_EQ(s->ControlPointCount(), 4);
    EXPECT_TRUE(Engine::Log::Contains("its only curve cannot be removed"));
}

TEST_F(SplineTest, DistanceIsMeasuredOnceByTwentyOneChords) {
    BezierSpline* s = TwoCurves(M::Free);
    EXPECT_NEAR(Utils::GetTotalDistance(*s), 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s->distance, -1);
    float first = s->Distance();
    EXPECT_NEAR(first, 6.0f, 1e-4f);
    s->SetControlPoint(6, {60, 0, 0});
    EXPECT_FLOAT_EQ(s->Distance(), first);
    EXPECT_GT(Utils::GetTotalDistance(*s), 20.0f);

    // A quarter circle of radius 1 by the usual cubic: the chords come just under pi / 2.
    BezierSpline* arc =
        MakeSpline({{1, 0, 0}, {1, 0, 0.5523f}, {0.5523f, 0, 1}, {0, 0, 1}}, {M::Free, M::Free});
    EXPECT_NEAR(arc->Distance(), 1.5708f, 2e-3f);
    EXPECT_LT(arc->Distance(), 1.5710f);
}

TEST_F(SplineTest, StickToCurveFindsTheNearestPointWithinItsMargin) {
    BezierSpline* s = TwoCurves(M::Free);
    float t = -1;
    Vec3 p = s->StickToCurve({2.5f, 3, 0}, t, 0);
    EXPECT_NEAR(t, 2.5f / 6, 2e-3f);
    EXPECT_TRUE(Near(p, {2.5f, 0, 0}, 1e-2f));
    // Near the ends the margin holds t inside [size, 1 - size].
    for (Vec3 pos : {Vec3{-5, 0, 0}, Vec3{0, 0, 0}, Vec3{6, 1, 0}, Vec3{50, 0, 0}}) {
        s->StickToCurve(pos, t, 0.1f);
        EXPECT_GE(t, 0.1f);
        EXPECT_LE(t, 0.9f);
    }
    s->StickToCurve({50, 0, 0}, t, 0.1f);
    EXPECT_FLOAT_EQ(t, 0.9f);
    // Division: the nearest of three, clamped, ties keep the first.
    EXPECT_FLOAT_EQ(s->Division({6, 0, 0}, 0.2f, 0.9f, 1.5f), 1.0f);
    // t = 0.25 and 0.75 land exactly on 1.5 and 4.5, as far from (3, 5, 0) as each other.
    EXPECT_FLOAT_EQ(s->Division({3, 5, 0}, 0.25f, 0.75f, 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(s->Division({3, 5, 0}, 0.75f, 0.25f, 0.0f), 0.75f);
}

TEST_F(SplineTest, APingPongWalkerIsHalfWayBackAfterThreeSeconds) {
    BezierSpline* s = TwoCurves(M::Free, {0, 2, 0});
    Engine::Object* o = Engine::CreateObject("walker");
    auto* w = o->AddComponent<SplineWalker>();
    w->spline.Reset(s);
    w->duration = 2;
    w->mode = SplineWalkerMode::PingPong;
    w->lookForward = true;
    Frames(180);
    EXPECT_NEAR(w->progress, 0.5f, 1e-3f);
    EXPECT_FALSE(w->goingForward);
    EXPECT_TRUE(Near(o->GetTransform().Position(), {3, 2, 0}, 1e-2f));
    EXPECT_TRUE(Near(o->GetTransform().Forward(), {1, 0, 0}, 1e-3f));

    // Loop mode wraps round instead; a zero duration holds still.
    w->mode = SplineWalkerMode::Loop;
    w->progress = 0.9f;
    w->goingForward = true;
    w->Step(0.4f);
    EXPECT_NEAR(w->progress, 0.1f, 1e-5f);
    w->duration = 0;
    w->Step(1);
    EXPECT_NEAR(w->progress, 0.1f, 1e-5f);
    EXPECT_TRUE(std::isfinite(o->GetTransform().Position().x));
}

TEST_F(SplineTest, TheDecoratorLaysFourClonesEvenlyOnAnOpenSpline) {
    Engine::Object* root = Load(R"([
        {"id": "post", "name": "Post"},
        {"id": "stone", "name": "Stone"},
        {"id": "row", "name": "Row", "position": [0, 0, 10], "components": [
            {"type": "BezierSpline", "points": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[4,0,0],[5,0,0],[6,0,0]],
             "modes": ["Free", "Free", "Free"]},
            {"type": "SplineDecorator", "spline": "@row/BezierSpline", "frequency": 2, "lookForward": true,
             "items": ["@post", "@stone"]}]}])");
    ASSERT_NE(root, nullptr);
    Engine::Object* row = world.FindObject("Row");
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Children().size(), 4u);
    const char* names[] = {"Post", "Stone", "Post", "Stone"};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        Engine::Object* c = row->Children()[i];
        EXPECT_EQ(c->Name(), names[i]);
        EXPECT_TRUE(Near(c->GetTransform().Position(), {6.0f * static_cast<float>(i) / 3, 0, 10}, 1e-3f));
        EXPECT_TRUE(Near(c->GetTransform().Forward(), {1, 0, 0}, 1e-3f));
    }
}

TEST_F(SplineTest, BrokenSplineDataIsRepairedAndStaysSafe) {
    struct Case {
        std::vector<Vec3> points;
        std::vector<M> modes;
        bool loop;
        size_t points_after, modes_after;
    } cases[] = {
        {{}, {}, false, 4, 2},
        {{{0, 0, 0}, {1, 0, 0}}, {M::Free}, false, 4, 2},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, {M::Free}, false, 4, 2},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {M::Free, M::Free, M::Free, M::Free}, true, 4, 2},
    };
    for (const Case& c : cases) {
        BezierSpline* s = MakeSpline(c.points, c.modes, c.loop);
        EXPECT_FALSE(s->Repair().empty());
        EXPECT_EQ(s->points.size(), c.points_after);
        EXPECT_EQ(s->modes.size(), c.modes_after);
        EXPECT_TRUE(s->Repair().empty()) << "a repaired spline keeps the rules";
        if (c.loop) {
            EXPECT_TRUE(Near(s->points.back(), s->points.front(), 1e-4f));
        }
        EXPECT_TRUE(std::isfinite(s->GetPoint(0.7f).x));
    }
    // From scene data the repair happens on creation, with a line naming the object.
    Engine::Log::Clear();
    ASSERT_NE(Load(R"([{"id": "bad", "name": "Bad", "components": [
        {"type": "BezierSpline", "points": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[4,0,0]], "modes": ["Free"]}]}])"),
              nullptr);
    EXPECT_TRUE(Engine::Log::Contains("BezierSpline on 'Bad'"));
    // Out-of-range indices neither read nor write outside the lists.
    BezierSpline* s = TwoCurves(M::Free);
    s->SetControlPoint(99, {1, 1, 1});
    s->SetControlPointMode(-4, M::Mirrored);
    EXPECT_TRUE(Near(s->GetControlPoint(-1), {}, 1e-4f));
    EXPECT_EQ(s->GetControlPointMode(50), M::Free);
}

}  // namespace
}  // namespace Zorvane::GameKit
