/*
 * Drives an object with a trail through quarter-second frames and checks which points the trail
 * holds. Drive moves the object first and then runs the frame, so the trail sees the new position
 * in that same frame. With a lifetime of 1 s and a spacing of 0.5, it can be worked out by hand
 * when a point is laid and when it has aged out.
 */
#include <gtest/gtest.h>

#include "engine/render/TrailRenderer.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

class TrailRendererTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mower = CreateObject("Mower");
        trail = mower->AddComponent<TrailRenderer>();
        trail->time = 1;
        trail->minVertexDistance = 0.5f;
    }
    // Moves the mower `dx` along x each frame for `n` frames of 0.25 s.
    void Drive(int n, float dx) {
        for (int i = 0; i < n; i++) {
            Vec3 p = mower->GetTransform().Position();
            mower->GetTransform().SetPosition(p + Vec3(dx, 0, 0));
            Frames(1, 0.25f);
        }
    }
    Object* mower = nullptr;
    TrailRenderer* trail = nullptr;
};

TEST_F(TrailRendererTest, LaysPointsAsTheObjectMovesAndAgesThemOut) {
    Drive(1, 0);
    EXPECT_EQ(trail->PositionCount(), 1);
    Drive(2, 0.2f);  // 0.4 from the newest point: below the spacing
    EXPECT_EQ(trail->PositionCount(), 1);
    // The distance is now 0.6 from the point at the origin, past the 0.5 spacing, so a second
    // point is laid.
    Drive(1, 0.2f);
    ASSERT_EQ(trail->PositionCount(), 2);
    EXPECT_EQ(trail->GetPosition(1), Vec3(0.6f, 0, 0));
    EXPECT_EQ(trail->GetPosition(0), Vec3(0, 0, 0)) << "oldest first";

    // Standing still: the points age out after `time`, and no new ones come.
    Drive(5, 0);
    EXPECT_EQ(trail->PositionCount(), 1) << "standing still leaves a single point where the object stands";
    EXPECT_EQ(trail->GetPosition(0), Vec3(0.6f, 0, 0));
}

TEST_F(TrailRendererTest, EmittingOffStopsNewPoints) {
    Drive(3, 1);
    int before = trail->PositionCount();
    EXPECT_EQ(before, 3);
    trail->SetEmitting(false);
    Drive(2, 1);
    EXPECT_LE(trail->PositionCount(), before);
    // With the two frames before, 1.75 s have passed since emitting stopped, longer than the 1 s
    // lifetime.
    Drive(5, 1);
    EXPECT_EQ(trail->PositionCount(), 0) << "every point aged out and none replaced them";
    trail->SetEmitting(true);
    Drive(1, 1);
    EXPECT_EQ(trail->PositionCount(), 1);
    trail->Clear();
    EXPECT_EQ(trail->PositionCount(), 0);
    EXPECT_EQ(trail->GetPosition(3), Vec3());
}

TEST_F(TrailRendererTest, ShownAgainStartsWithoutAStreak) {
    Drive(3, 1);
    mower->SetShown(false);
    // If the old points at x 1 to 3 survived hiding, this jump would draw a streak to x 50.
    mower->GetTransform().SetPosition({50, 0, 0});
    mower->SetShown(true);
    Drive(1, 0);
    ASSERT_EQ(trail->PositionCount(), 1);
    EXPECT_EQ(trail->GetPosition(0), Vec3(50, 0, 0));
}

}  // namespace
