// Standing particles against collision shapes: what counts as a hit, removal at the first hit, the
// reports per step and per object, the grid against a plain scan, and the physics-hook link.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/particles/ParticleCollision.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/World.h"
#include "tests/particles/ParticleFixture.h"

namespace ParticleTests {
namespace {

using Engine::Object;
using Engine::ParticleCollisionShape;
using Engine::ParticleSystem;
using Engine::Vec3;

// A field with a row of particles at x = 0, 1, ..., 9 (z = 0) and a report receiver.
class FieldTest : public ParticleTest {
protected:
    // The base class has to be set up before a system can be made. The spacing of 1 lets each test
    // read off which particles a shape covers. Collision is left for the tests to configure,
    // through AddSphere or by filling the settings themselves.
    void SetUp() override {
        ParticleTest::SetUp();
        field = MakeSystem("field");
        log = field->GetObject().AddComponent<HitLog>();
        for (int i = 0; i < 10; i++) EmitAt(*field, {static_cast<float>(i), 0, 0});
    }
    ParticleSystem* field = nullptr;
    HitLog* log = nullptr;
};

TEST_F(FieldTest, AHitRemovesTheParticleOnceAndReportsItOnce) {
    // With removal on, a particle is reported in the step it is hit and is gone after it.
    field->collision.removeOnHit = true;
    AddSphere(*field, "cutter", {2, 0.5f, 0}, 1.1f);  // covers x = 1, 2, 3; height is not compared

    Step();
    ASSERT_EQ(log->hits.size(), 1u);
    EXPECT_EQ(log->hits[0].other, "cutter");
    EXPECT_EQ(log->hits[0].count, 3);
    std::vector<float> xs;
    for (const auto& e : log->hits[0].events) xs.push_back(e.position.x);
    // The order of the records within a report is not promised, so they are sorted before the
    // comparison.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(field->ParticleCount(), 7);
    // Checks that the right ones were taken, not just the right number: whatever is left lies
    // outside the cutter's circle.
    for (const auto& p : Particles(*field)) EXPECT_GT(std::fabs(p.position.x - 2), 1.1f);

    // Standing still over particles already cut: nothing more to hit, nothing to report.
    Step(5);
    EXPECT_EQ(log->hits.size(), 1u);
    EXPECT_EQ(field->ParticleCount(), 7);

    // One blade grown back into a slot the cut freed is found again where the cut one stood.
    EmitAt(*field, {2, 0, 0});
    Step();
    ASSERT_EQ(log->hits.size(), 2u);
    ASSERT_EQ(log->hits[1].count, 1);
    EXPECT_EQ(log->hits[1].events[0].position.x, 2);
}

TEST_F(FieldTest, WithoutRemovalTheSameParticlesHitEveryStep) {
    AddSphere(*field, "roller", {0, 0, 0}, 1.5f);  // x = 0 and 1
    Step(3);
    ASSERT_EQ(log->hits.size(), 3u);
    for (const auto& h : log->hits) EXPECT_EQ(h.count, 2);
    // Each report carries the time of its own step, which is what tells the repeated hits apart.
    EXPECT_NE(log->hits[0].stepTime, log->hits[1].stepTime);
    EXPECT_EQ(field->ParticleCount(), 10);
}

TEST_F(FieldTest, EachObjectHitIsReportedOncePerStepWithItsOwnRecords) {
    Object* a = AddSphere(*field, "a", {1, 0, 0}, 1.2f);     // 0, 1, 2
    Object* b = AddSphere(*field, "b", {8.5f, 0, 0}, 0.6f);  // 8, 9
    // A second shape on `a` adds to a's records, not to the report count.
    field->collision.shapes.push_back(
        ParticleCollisionShape::Box(*a, {1, 1, 1}, {4, 0, 0}));  // 5 (4.5..5.5 in x)
    field->collision.removeOnHit = true;

    Step();
    // Six particles are hit: 0, 1, 2 and 5 by a, 8 and 9 by b. That leaves 3, 4, 6 and 7. The
    // reports come in the order of the shapes, with a first.
    ASSERT_EQ(log->hits.size(), 2u);
    EXPECT_EQ(log->hits[0].other, "a");
    EXPECT_EQ(log->hits[0].count, 4);
    EXPECT_EQ(log->hits[1].other, "b");
    EXPECT_EQ(log->hits[1].count, 2);
    EXPECT_EQ(log->hits[0].stepTime, log->hits[1].stepTime);
    EXPECT_EQ(field->ParticleCount(), 4);

    std::vector<Object*> hitObjects = field->HitObjects();
    EXPECT_EQ(hitObjects, (std::vector<Object*>{a, b}));
    EXPECT_EQ(field->GetCollisionEvents(*b).size(), 2u);
}

TEST_F(FieldTest, SeveralStepsInOneFrameReportEachStep) {
    AddSphere(*field, "roller", {0, 0, 0}, 0.5f);
    // A step is 0.02 s, so three need 0.06. The little extra keeps rounding from losing the third.
    Engine::World::Get().Frame(0.0601f);  // three steps
    ASSERT_EQ(log->hits.size(), 3u);
    EXPECT_LT(log->hits[0].stepTime, log->hits[1].stepTime);
    EXPECT_LT(log->hits[1].stepTime, log->hits[2].stepTime);
}

TEST_F(FieldTest, NothingTouchedMeansNoReportAndNoRecords) {
    // The nearest particles, at x = 4 and 5, are just over 3 m from its centre and its radius is
    // 1.
    Object* far = AddSphere(*field, "far", {4.5f, 0, 3}, 1);
    Step(3);
    EXPECT_TRUE(log->hits.empty());
    // Filled beforehand, so the test sees that the call empties the list when there is nothing to
    // return and does not leave old entries in it.
    std::vector<Engine::ParticleCollisionEvent> out(5);
    EXPECT_EQ(field->GetCollisionEvents(*far, out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(field->ParticleCount(), 10);
}

TEST_F(FieldTest, RecordsLastOnlyUntilTheNextStep) {
    Object* cutter = AddSphere(*field, "cutter", {0, 0, 0}, 0.5f);
    field->collision.removeOnHit = true;
    Step();
    EXPECT_EQ(field->GetCollisionEvents(*cutter).size(), 1u);
    // The particle was removed in the first step, so this step hits nothing. The records must be
    // dropped even so, or a caller would take the old hit for a new one.
    Step();
    EXPECT_TRUE(field->GetCollisionEvents(*cutter).empty());
    EXPECT_TRUE(field->HitObjects().empty());
}

TEST_F(FieldTest, HiddenCollidersAndHiddenSystemsHitNothing) {
    Object* cutter = AddSphere(*field, "cutter", {5, 0, 0}, 0.5f);
    field->collision.removeOnHit = true;
    // Hiding the object leaves its shape in the list; the shape is passed over for as long as the
    // object is hidden.
    cutter->SetShown(false);
    Step(2);
    EXPECT_TRUE(log->hits.empty());

    cutter->SetShown(true);
    // The cutter is back over the particle at x = 5 but the field is hidden. Its particles are
    // kept and can be hit again once it is shown.
    field->GetObject().SetShown(false);
    Step(2);
    EXPECT_TRUE(log->hits.empty());
    EXPECT_EQ(field->ParticleCount(), 10);

    field->GetObject().SetShown(true);
    Step();
    EXPECT_EQ(log->hits.size(), 1u);
    EXPECT_EQ(field->ParticleCount(), 9);
}

TEST_F(FieldTest, SwitchingCollisionOffStopsTheTests) {
    AddSphere(*field, "cutter", {5, 0, 0}, 0.5f);
    field->collision.enabled = false;
    Step(2);
    EXPECT_TRUE(log->hits.empty());
    field->collision.enabled = true;
    Step();
    EXPECT_EQ(log->hits.size(), 1u);
}

TEST_F(FieldTest, ADisabledReceiverGetsNoReportButOthersDo) {
    AddSphere(*field, "cutter", {5, 0, 0}, 0.5f);
    // A second receiver on the same object shows that disabling one affects that one alone, and
    // that the hit itself still took place.
    HitLog* second = field->GetObject().AddComponent<HitLog>();
    log->SetEnabled(false);
    Step();
    EXPECT_TRUE(log->hits.empty());
    EXPECT_EQ(second->hits.size(), 1u);
}

TEST_F(FieldTest, AMovingCutterCutsAlongItsPath) {
    Object* cutter = AddSphere(*field, "cutter", {-3, 0, 0}, 0.4f);
    field->collision.removeOnHit = true;
    int total = 0;
    for (int i = 0; i < 30; i++) {
        // Goes from -3 to 11.5 in steps of 0.5, so it stops right on each particle once. At the
        // stops between, the nearest particle is 0.5 away, beyond the radius of 0.4. A total of 10
        // therefore also means that none was counted twice.
        cutter->GetTransform().SetPosition({-3.0f + 0.5f * static_cast<float>(i), 0, 0});
        Step();
    }
    for (const auto& h : log->hits) total += h.count;
    EXPECT_EQ(total, 10);
    EXPECT_EQ(field->ParticleCount(), 0);
}

TEST_F(FieldTest, ReplantedParticlesAreFoundInTheirNewPlaces) {
    Object* cutter = AddSphere(*field, "cutter", {20, 0, 20}, 0.5f);
    field->collision.removeOnHit = true;
    // This step runs with the row still at x = 0 to 9, so any lookup built for it covers that area
    // and not the cutter's place at 20.
    Step();
    EXPECT_TRUE(log->hits.empty());
    field->Clear();
    // The new particle lies far outside the old row. It is found only if the lookup is rebuilt
    // after the clear.
    EmitAt(*field, {20, 0, 20});
    Step();
    ASSERT_EQ(log->hits.size(), 1u);
    (void)cutter;
}

TEST_F(FieldTest, AMovedLocalFieldIsTestedWhereItNowIs) {
    // Particles ride with a local-space system, so the grid must follow the transform.
    AddSphere(*field, "cutter", {100, 0, 0}, 0.5f);
    // A first step before the move, so that a lookup built from the old positions exists and would
    // give a wrong answer if it were kept.
    Step();
    EXPECT_TRUE(log->hits.empty());
    field->GetTransform().SetPosition({95, 0, 0});  // the particle at x = 5 is now at 100
    Step();
    ASSERT_EQ(log->hits.size(), 1u);
    EXPECT_NEAR(log->hits[0].events[0].position.x, 100, 1e-4f);
}

TEST_F(FieldTest, FlyingParticlesAreTestedWhereTheyFlew) {
    ParticleSystem* effect = MakeSystem("effect", {0, 0, 0});
    HitLog* effectLog = effect->GetObject().AddComponent<HitLog>();
    // With no size every particle starts at the same point, so the distance flown follows from
    // speed and time alone.
    effect->shape.size = Vec3::Zero();
    effect->startSpeed = 10;
    effect->direction = {1, 0, 0};
    effect->Emit(1);
    AddSphere(*effect, "wall", {3, 0, 0}, 0.5f);
    // At 10 m/s a step covers 0.2 m. The wall begins at x = 2.5, so ten steps end short of it and
    // the next ten, up to about 4 m, pass through it.
    Step(10);  // 2 m out: not there yet
    EXPECT_TRUE(effectLog->hits.empty());
    Step(10);
    EXPECT_FALSE(effectLog->hits.empty());
    // Nothing slows the particle down, so the record must carry the speed of the flight, about 10,
    // and not zero.
    EXPECT_GT(effectLog->hits[0].events[0].velocity.x, 9.9f);
}

// ---- shapes ------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    ParticleCollisionShape::Kind kind;
    Vec3 objectPosition;
    float objectYaw;
    Vec3 objectScale;
    Vec3 size;
    float radius;
    Vec3 center;
    Vec3 particle;
    bool hit;
    float objectPitch = 0;
};

class ShapeTest : public ParticleTest, public ::testing::WithParamInterface<ShapeCase> {};

// The shape is filled in by hand and not through a helper, so that a row can set every part of it,
// including the centre offset. One particle is near the shape, and the result is whether a report
// came at all.
TEST_P(ShapeTest, HitsExactlyInsideTheFootprint) {
    const ShapeCase& c = GetParam();
    ParticleSystem* ps = MakeSystem("field");
    HitLog* log = ps->GetObject().AddComponent<HitLog>();
    EmitAt(*ps, c.particle);
    EmitAt(*ps, {50, 0, 50});  // keeps the grid wider than the shape
    Object* o = Engine::CreateObject("shape");
    o->GetTransform().SetPosition(c.objectPosition);
    o->GetTransform().SetEulerAngles({c.objectPitch, c.objectYaw, 0});
    o->GetTransform().SetLocalScale(c.objectScale);
    ParticleCollisionShape shape;
    shape.object.Reset(o);
    shape.kind = c.kind;
    shape.size = c.size;
    shape.radius = c.radius;
    shape.center = c.center;
    ps->collision.enabled = true;
    ps->collision.shapes.push_back(shape);
    Step();
    EXPECT_EQ(log->hits.size(), c.hit ? 1u : 0u);
}

using K = ParticleCollisionShape::Kind;
INSTANTIATE_TEST_SUITE_P(
    Footprints, ShapeTest,
    ::testing::Values(
        ShapeCase{"SphereInside", K::Sphere, {0, 0, 0}, 0, {1, 1, 1}, {}, 1, {}, {0.7f, 0, 0.7f}, true},
        ShapeCase{"SphereJustOutsideDiagonally",
                  K::Sphere,
                  {0, 0, 0},
                  0,
                  {1, 1, 1},
                  {},
                  1,
                  {},
                  {0.72f, 0, 0.72f},
                  false},
        ShapeCase{"SphereHeightIgnored", K::Sphere, {0, 30, 0}, 0, {1, 1, 1}, {}, 1, {}, {0.5f, 0, 0}, true},
        ShapeCase{"SphereScaledUp", K::Sphere, {0, 0, 0}, 0, {3, 1, 1}, {}, 1, {}, {0, 0, 2.5f}, true},
        ShapeCase{"SphereCentreOffsetTurnsWithObject",
                  K::Sphere,
                  {0, 0, 0},
                  90,
                  {1, 1, 1},
                  {},
                  0.5f,
                  {0, 0, 4},
                  {4, 0, 0},
                  true},
        ShapeCase{"SphereCentreOffsetNotWhereUnturned",
                  K::Sphere,
                  {0, 0, 0},
                  90,
                  {1, 1, 1},
                  {},
                  0.5f,
                  {0, 0, 4},
                  {0, 0, 4},
                  false},
        ShapeCase{"BoxInside", K::Box, {10, 0, 10}, 0, {1, 1, 1}, {4, 1, 2}, 0, {}, {11.9f, 0, 10.9f}, true},
        ShapeCase{"BoxOutsideAlongItsShortSide",
                  K::Box,
                  {10, 0, 10},
                  0,
                  {1, 1, 1},
                  {4, 1, 2},
                  0,
                  {},
                  {10, 0, 11.1f},
                  false},
        ShapeCase{"BoxTurnedCoversWhatWasOutside",
                  K::Box,
                  {10, 0, 10},
                  90,
                  {1, 1, 1},
                  {4, 1, 2},
                  0,
                  {},
                  {10, 0, 11.9f},
                  true},
        ShapeCase{"BoxTurnedMissesWhatWasInside",
                  K::Box,
                  {10, 0, 10},
                  90,
                  {1, 1, 1},
                  {4, 1, 2},
                  0,
                  {},
                  {11.9f, 0, 10},
                  false},
        ShapeCase{"BoxAt45MissesItsOldCorner",
                  K::Box,
                  {0, 0, 0},
                  45,
                  {1, 1, 1},
                  {2, 1, 2},
                  0,
                  {},
                  {0.95f, 0, 0.95f},
                  false},
        ShapeCase{"BoxAt45ReachesFurtherOnTheAxis",
                  K::Box,
                  {0, 0, 0},
                  45,
                  {1, 1, 1},
                  {2, 1, 2},
                  0,
                  {},
                  {1.3f, 0, 0},
                  true},
        ShapeCase{"BoxScaled", K::Box, {0, 0, 0}, 0, {1, 1, 4}, {1, 1, 1}, 0, {}, {0, 0, 1.9f}, true},
        // Facing straight down the heading comes from the right axis, as in the physics layer.
        ShapeCase{"BoxFacingDownAlongItsLength",
                  K::Box,
                  {0, 0, 0},
                  90,
                  {1, 1, 1},
                  {4, 1, 2},
                  0,
                  {},
                  {0, 0, 1.9f},
                  true,
                  90},
        ShapeCase{"BoxFacingDownAcrossItsWidth",
                  K::Box,
                  {0, 0, 0},
                  90,
                  {1, 1, 1},
                  {4, 1, 2},
                  0,
                  {},
                  {1.9f, 0, 0},
                  false,
                  90},
        ShapeCase{
            "SphereScaledByItsHeight", K::Sphere, {0, 0, 0}, 0, {1, 2, 1}, {}, 1, {}, {1.9f, 0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleTest, ParticleRadiusWidensEveryShape) {
    ParticleSystem* ps = MakeSystem("field");
    HitLog* log = ps->GetObject().AddComponent<HitLog>();
    EmitAt(*ps, {1.2f, 0, 0});
    AddSphere(*ps, "cutter", {0, 0, 0}, 1);
    Step();
    EXPECT_TRUE(log->hits.empty());
    // The particle's radius is added to the shape's: 1 + 0.25 = 1.25 reaches the particle at 1.2,
    // which the sphere alone did not.
    ps->collision.radius = 0.25f;
    Step();
    EXPECT_EQ(log->hits.size(), 1u);
}

// Two fields read the same cutter in the same step with different particle widths. A placement
// worked out for one must not carry its width over to the other, nor be kept when the cutter
// moves.
TEST_F(ParticleTest, FieldsSharingACutterEachGetTheirOwnWidthAndItsNewPlace) {
    ParticleSystem* thin = MakeSystem("thin");
    ParticleSystem* wide = MakeSystem("wide");
    HitLog* thinLog = thin->GetObject().AddComponent<HitLog>();
    HitLog* wideLog = wide->GetObject().AddComponent<HitLog>();
    for (ParticleSystem* ps : {thin, wide})
        for (float x : {1.2f, 6.2f}) EmitAt(*ps, {x, 0, 0});
    wide->collision.radius = 0.25f;
    Object* cutter = AddSphere(*thin, "cutter", {0, 0, 0}, 1);
    wide->collision.enabled = true;
    // The copied shape still refers to the same cutter object, so moving that object once moves
    // the shape for both fields.
    wide->collision.shapes = thin->collision.shapes;

    Step();
    EXPECT_TRUE(thinLog->hits.empty());
    ASSERT_EQ(wideLog->hits.size(), 1u);
    // Now 0.7 from the particles at 6.2, within reach of both fields, and 4.3 from those at 1.2. A
    // field still using the old place would report 1.2, or nothing.
    cutter->GetTransform().SetPosition({5.5f, 0, 0});
    Step();
    ASSERT_EQ(thinLog->hits.size(), 1u);
    EXPECT_EQ(thinLog->hits[0].events[0].position.x, 6.2f);
    ASSERT_EQ(wideLog->hits.size(), 2u);
    EXPECT_EQ(wideLog->hits[1].events[0].position.x, 6.2f);
}

// ---- the grid against a plain scan -------------------------------------------------

struct GridCase {
    const char* name;
    float cellSize;
    int particles;
    Vec3 fieldSize;
    float yaw;
};

class GridTest : public ParticleTest, public ::testing::WithParamInterface<GridCase> {};

// Works out the answer the slow way, by testing every particle against both shapes, and compares
// it with what the step reports. The grid may only make the search faster, so the counts have to
// be equal, not close.
TEST_P(GridTest, FindsExactlyWhatAScanOfEveryParticleFinds) {
    const GridCase& c = GetParam();
    ParticleSystem* ps = MakeSystem("field", {3, 0, -2});
    ps->GetTransform().SetEulerAngles({0, c.yaw, 0});
    HitLog* log = ps->GetObject().AddComponent<HitLog>();
    ps->shape.size = c.fieldSize;
    // Set before emitting, so the whole batch fits.
    ps->maxParticles = c.particles;
    ps->collision.enabled = true;
    ps->collision.cellSize = c.cellSize;
    ps->Emit(c.particles);
    Object* cutter = Engine::CreateObject("cutter");
    // Both shapes sit on one object, so their hits come in a single report. The sphere reaches 0.9
    // and the box starts at 2 - 0.75 = 1.25, so they never share a particle.
    ps->collision.shapes = {ParticleCollisionShape::Sphere(*cutter, 0.9f),
                            ParticleCollisionShape::Box(*cutter, {1.5f, 1, 0.6f}, {2, 0, 0})};

    for (int trial = 0; trial < 40; trial++) {
        // Goes up to 0.6 of the field's size from its centre while the field ends at 0.5, so some
        // trials have the cutter partly or wholly past the edge, where cell indexes must be kept
        // in bounds.
        Vec3 at{3 + Engine::Random::Range(-c.fieldSize.x * 0.6f, c.fieldSize.x * 0.6f), 0,
                -2 + Engine::Random::Range(-c.fieldSize.z * 0.6f, c.fieldSize.z * 0.6f)};
        cutter->GetTransform().SetPosition(at);
        cutter->GetTransform().SetEulerAngles({0, Engine::Random::Range(0.0f, 360.0f), 0});
        // The box centre turns with the cutter, so it has to be computed after the position and
        // the angle are set.
        Vec3 boxCentre = cutter->GetTransform().TransformPoint({2, 0, 0});
        Vec3 right = cutter->GetTransform().Right(), fwd = cutter->GetTransform().Forward();
        int expected = 0;
        for (const auto& p : Particles(*ps)) {
            float dx = p.position.x - at.x, dz = p.position.z - at.z;
            // 0.81 is 0.9 squared, which saves the square root. Height is left out here, as it is
            // in the collision test.
            if (dx * dx + dz * dz <= 0.81f) expected++;
            Vec3 d = p.position - boxCentre;
            // The offset is measured along the cutter's own right and forward axes and compared
            // with half the box size, 0.75 and 0.3.
            if (std::fabs(d.x * right.x + d.z * right.z) <= 0.75f &&
                std::fabs(d.x * fwd.x + d.z * fwd.z) <= 0.3f)
                expected++;
        }
        // Cleared for each trial, so that the first report, if there is one, belongs to the step
        // that follows.
        log->hits.clear();
        Step();
        // When nothing is hit there is no report, which stands for a count of 0.
        int found = log->hits.empty() ? 0 : log->hits[0].count;
        ASSERT_EQ(found, expected) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, GridTest,
                         ::testing::Values(GridCase{"ChosenForTheCount", 0, 3000, {12, 0, 8}, 20},
                                           GridCase{"TinyCells", 0.05f, 2000, {10, 0, 10}, 0},
                                           GridCase{"OneBigCell", 100, 1000, {10, 0, 10}, 0},
                                           GridCase{"AStripWithNoWidth", 0, 1000, {20, 0, 0}, 0},
                                           GridCase{"ATurnedStrip", 0, 1000, {20, 0, 0.5f}, 35}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the collider reader -----------------------------------------------------------

class ReaderTest : public FieldTest {
protected:
    // Installs a reader that turns every object tagged "Cutter" into a sphere. The reader is
    // process-wide and the lambda holds this fixture, so the one that was there before is kept and
    // put back in TearDown.
    void SetUp() override {
        FieldTest::SetUp();
        saved = Engine::ParticleCollision::SetColliderReader(
            [this](Object& o, std::vector<ParticleCollisionShape>& out) {
                if (o.CompareTag("Cutter")) out.push_back(ParticleCollisionShape::Sphere(o, radius));
            });
    }
    void TearDown() override {
        Engine::ParticleCollision::SetColliderReader(std::move(saved));
        FieldTest::TearDown();
    }
    Engine::ParticleCollision::ColliderReader saved;
    // Read by the lambda each time it runs, so a test can change the collider's size between
    // steps.
    float radius = 0.5f;
};

TEST_F(ReaderTest, CollidersAreReadThroughTheInstalledReaderEachStep) {
    Object* mower = Engine::CreateObject("mower");
    mower->SetTag("Cutter");
    mower->GetTransform().SetPosition({3, 0, 0});
    // Listed as a collider but without the tag, so the reader returns no shape for it. The
    // particle at x = 6 must stay unhit.
    Object* rock = Engine::CreateObject("rock");
    rock->GetTransform().SetPosition({6, 0, 0});
    field->collision.enabled = true;
    field->collision.colliders = {Engine::Ref<Object>(mower), Engine::Ref<Object>(rock)};
    Step();
    ASSERT_EQ(log->hits.size(), 1u);
    EXPECT_EQ(log->hits[0].other, "mower");
    EXPECT_EQ(log->hits[0].count, 1);

    radius = 2.1f;  // the collider grew: read again, not remembered
    log->hits.clear();
    Step();
    ASSERT_EQ(log->hits.size(), 1u);
    // Reaches from 0.9 to 5.1, which takes in x = 1 to 5.
    EXPECT_EQ(log->hits[0].count, 5);

    // The list still holds the reference to the destroyed mower. The step has to pass over it and
    // not hand it to the reader.
    Engine::DestroyNow(mower);
    log->hits.clear();
    Step();
    EXPECT_TRUE(log->hits.empty());
}

// ---- handlers that change the world ------------------------------------------------

TEST_F(FieldTest, AHandlerDestroyingTheFieldEndsItsReports) {
    AddSphere(*field, "a", {0, 0, 0}, 0.5f);
    AddSphere(*field, "b", {9, 0, 0}, 0.5f);
    HitLog* second = field->GetObject().AddComponent<HitLog>();
    // The logs go with the field, so count outside them.
    int firstCalls = 0, secondCalls = 0;
    log->then = [this, &firstCalls](Object&) {
        firstCalls++;
        Engine::DestroyNow(&field->GetObject());
    };
    second->then = [&secondCalls](Object&) { secondCalls++; };
    Step();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    Step(2);
    EXPECT_EQ(firstCalls, 1);
}

TEST_F(FieldTest, AHandlerDestroyingTheOtherObjectStopsItsReport) {
    Object* a = AddSphere(*field, "a", {0, 0, 0}, 0.5f);
    AddSphere(*field, "b", {9, 0, 0}, 0.5f);
    HitLog* second = field->GetObject().AddComponent<HitLog>();
    // Destroys a while its report is still being handed out. The first receiver already has it and
    // the second must be skipped, since the object to pass along is gone. The report for b still
    // goes to both.
    log->then = [a](Object& other) {
        if (&other == a) Engine::DestroyNow(a);
    };
    Step();
    ASSERT_EQ(log->hits.size(), 2u);
    EXPECT_EQ(log->hits[1].other, "b");
    ASSERT_EQ(second->hits.size(), 1u);  // b only: a was gone before its turn
    EXPECT_EQ(second->hits[0].other, "b");
}

TEST_F(FieldTest, RegrowingInsideTheHandlerKeepsTheRecordsOfThisStep) {
    AddSphere(*field, "a", {0, 0, 0}, 1.5f);
    field->collision.removeOnHit = true;
    HitLog* second = field->GetObject().AddComponent<HitLog>();
    // The first receiver empties and refills the field before the second is called. The second
    // must still get the two records of this step, for x = 0 and 1, so these cannot be read from
    // the live particles.
    log->then = [this](Object&) {
        field->Clear();
        field->Emit(10);
    };
    Step();
    ASSERT_EQ(second->hits.size(), 1u);
    EXPECT_EQ(second->hits[0].count, 2);
    // All ten new particles survive: the removal of the two that were hit must not fall on new
    // ones that took their slots.
    EXPECT_EQ(field->ParticleCount(), 10);
}

TEST_F(ParticleTest, ParticlesOfEveryBatchAreFoundWhereverTheyLie) {
    // A big batch sorts the grid at once; a small one later lands outside that grid's area.
    ParticleSystem* ps = MakeSystem("field");
    HitLog* log = ps->GetObject().AddComponent<HitLog>();
    Object* near = AddSphere(*ps, "near", {0, 0, 0}, 0.5f);
    Object* far = AddSphere(*ps, "far", {40, 0, 40}, 0.5f);
    // The corner of this square is about 0.42 from the middle, inside the radius of 0.5, so all
    // 100 particles are within reach of the near sphere wherever they land.
    ps->shape.size = {0.6f, 0, 0.6f};
    ps->Emit(100);
    EmitAt(*ps, {40, 0, 40});
    Step();
    ASSERT_EQ(log->hits.size(), 2u);
    EXPECT_EQ(static_cast<int>(ps->GetCollisionEvents(*near).size()), 100);
    EXPECT_EQ(ps->GetCollisionEvents(*far).size(), 1u);
}

TEST_F(FieldTest, CollidersWithoutAReaderAreReportedOnceAndHitNothing) {
    // Process-wide, so it is put back at the end. Only EXPECT checks stand in between, and they do
    // not leave the function early.
    auto saved = Engine::ParticleCollision::SetColliderReader(nullptr);
    Object* mower = Engine::CreateObject("mower");
    field->collision.enabled = true;
    field->collision.colliders = {Engine::Ref<Object>(mower)};
    Step(3);
    EXPECT_TRUE(log->hits.empty());
    int reports = 0;
    // Each matching entry adds 1. Three steps ran, so one match means the message is not repeated
    // at every step.
    for (const auto& e : Engine::Log::Entries())
        reports += e.message.find("no collider reader") != std::string::npos;
    EXPECT_EQ(reports, 1);
    Engine::ParticleCollision::SetColliderReader(std::move(saved));
}

// ---- the physics hooks -------------------------------------------------------------

// Other layers add to the same list: each test takes out what it added.
class HookTest : public FieldTest {
protected:
    void TearDown() override {
        world.physicsHooks.Remove(this, &HookTest::Other);
        FieldTest::TearDown();
    }
    void AddOther() { world.physicsHooks.Add(this, &HookTest::Other); }
    // Another layer's step; moves `mover` to `moveTo`, as the physics step moves bodies.
    void Other() {
        others++;
        if (mover) mover->GetTransform().SetPosition(moveTo);
    }
    int others = 0;
    Object* mover = nullptr;
    Vec3 moveTo;
};

TEST_F(HookTest, AnotherPhysicsHookRunsBesideOurs) {
    AddSphere(*field, "roller", {0, 0, 0}, 0.5f);
    Step();
    AddOther();
    Step(3);
    EXPECT_EQ(others, 3);
    EXPECT_EQ(log->hits.size(), 4u);
}

TEST_F(HookTest, AClearedListGetsOurPassBackBeforeTheNextStep) {
    AddSphere(*field, "roller", {0, 0, 0}, 0.5f);
    world.physicsHooks.Clear();
    Step(2);
    EXPECT_EQ(log->hits.size(), 2u);
    AddOther();
    Step(2);
    EXPECT_EQ(others, 2);
    EXPECT_EQ(log->hits.size(), 4u);
}

TEST_F(HookTest, ThePassReadsShapesWhereTheHooksBeforeItLeftThem) {
    Object* roller = AddSphere(*field, "roller", {20, 0, 0}, 0.4f);  // clear of every particle
    world.physicsHooks.Clear();
    AddOther();  // before our pass, as the physics step is
    mover = roller;
    moveTo = {3, 0, 0};
    Step();
    ASSERT_EQ(log->hits.size(), 1u);
    ASSERT_EQ(log->hits[0].count, 1);
    EXPECT_EQ(log->hits[0].events[0].position.x, 3);
}

TEST_F(HookTest, AskingForThePassAgainAddsItOnceAndReportsOncePerStep) {
    AddSphere(*field, "roller", {0, 0, 0}, 0.5f);
    Step();
    const size_t hooks = world.physicsHooks.Count();
    Engine::ParticleCollision::EnsureHooked();
    Engine::ParticleCollision::EnsureHooked();
    EXPECT_EQ(world.physicsHooks.Count(), hooks);
    log->hits.clear();
    Step(2);
    EXPECT_EQ(log->hits.size(), 2u);
}

}  // namespace
}  // namespace ParticleTests
