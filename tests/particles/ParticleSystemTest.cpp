// Emission, the pool limits, start values, scene data and the per-frame simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "tests/particles/ParticleFixture.h"

namespace ParticleTests {
namespace {

using Engine::Color;
using Engine::ParticleSystem;
using Engine::Vec3;

// ---- emission ----------------------------------------------------------------------

struct ShapeCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // characters gtest allows there.
    const char* name;
    ParticleSystem::EmitterShape::Kind kind;
    Vec3 center;
    // Full edge lengths, not half extents; the test halves them before it compares.
    Vec3 size;
    ParticleSystem::SimulationSpace space;
    Vec3 objectPosition;
    // Turn about the Y axis, handed to SetEulerAngles.
    float objectYaw;
};

class EmissionShapeTest : public ParticleTest, public ::testing::WithParamInterface<ShapeCase> {};

// Emits a large sample, takes each particle back into the emitter's frame and tracks the smallest
// and largest coordinate per axis. Those extremes must stay inside the shape, which shows nothing
// leaks out, and come close to every edge, which shows no part is left empty.
TEST_P(EmissionShapeTest, FillsTheWholeShapeAndNothingOutsideIt) {
    const ShapeCase& c = GetParam();
    ParticleSystem* ps = MakeSystem("field", c.objectPosition);
    // The object is placed and turned before Emit because particles in world space keep the place
    // they got at emission; a later turn would leave them behind and the inverse transform below
    // would no longer match.
    ps->GetTransform().SetEulerAngles({0, c.objectYaw, 0});
    ps->simulationSpace = c.space;
    ps->shape = {c.kind, c.center, c.size};
    // Raised along with the emission, since Emit stops at the maximum and the edge checks rely on
    // the full 4000 draws.
    ps->maxParticles = 4000;
    ps->Emit(4000);
    ASSERT_EQ(ps->ParticleCount(), 4000);

    // Start values far outside any shape in the list, so the first particle replaces both.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    // GetParticles reports world positions for local systems too, so the same inverse transform
    // serves both simulation spaces.
    for (const auto& p : Particles(*ps)) {
        // Back into the emitter's frame: that is where the shape is defined.
        Vec3 q = ps->GetTransform().InverseTransformPoint(p.position) - c.center;
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    const Vec3 half = c.size * 0.5f;
    const float eps = 1e-3f;
    // The slack covers float rounding from the trip through the object's transform and back. With
    // size {4, 0, 8} the limits are 2 on x and 4 on z, each widened by 0.001.
    EXPECT_GE(lo.x, -half.x - eps);
    EXPECT_LE(hi.x, half.x + eps);
    EXPECT_GE(lo.z, -half.z - eps);
    EXPECT_LE(hi.z, half.z + eps);
    // 4000 uniform draws reach within 2% of every edge.
    EXPECT_LT(lo.x, -half.x * 0.98f);
    // The outer 2% of one half is 1% of the whole width, so the chance that 4000 draws all miss it
    // is 0.99^4000, about 3e-18. For a half width of 2, some particle must lie beyond 1.96.
    EXPECT_GT(hi.x, half.x * 0.98f);
    EXPECT_LT(lo.z, -half.z * 0.98f);
    EXPECT_GT(hi.z, half.z * 0.98f);
    // A rectangle is flat whatever size.y says: the first case passes a height of 1 and still
    // expects every particle at the height of the centre.
    if (c.kind == ParticleSystem::EmitterShape::Kind::Rectangle) {
        EXPECT_NEAR(lo.y, 0, eps);
        EXPECT_NEAR(hi.y, 0, eps);
    } else {
        EXPECT_GE(lo.y, -half.y - eps);
        EXPECT_LE(hi.y, half.y + eps);
        EXPECT_LT(lo.y, -half.y * 0.98f);
        EXPECT_GT(hi.y, half.y * 0.98f);
    }
}

using Kind = ParticleSystem::EmitterShape::Kind;
using Space = ParticleSystem::SimulationSpace;
// The cases mix both kinds and both spaces with an offset centre, a moved object and a turned one,
// so an offset applied twice or a rotation left out shows up in at least one of them.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EmissionShapeTest,
    ::testing::Values(
        ShapeCase{"RectangleAtOrigin", Kind::Rectangle, {}, {10, 1, 6}, Space::Local, {}, 0},
        ShapeCase{"RectangleOffCentreOnAMovedObject",
                  Kind::Rectangle,
                  {2, 0.5f, -3},
                  {4, 0, 8},
                  Space::Local,
                  {20, 0, 5},
                  0},
        ShapeCase{
            "BoxInWorldSpaceOnATurnedObject", Kind::Box, {1, 1, 1}, {2, 3, 4}, Space::World, {-7, 2, 3}, 90},
        ShapeCase{"RectangleInWorldSpaceTurned",
                  Kind::Rectangle,
                  {0, 0, 0},
                  {12, 0, 2},
                  Space::World,
                  {5, 0, 5},
                  30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleTest, EmitStopsAtTheMaximumAndClearEmptiesThePool) {
    ParticleSystem* ps = MakeSystem();
    ps->SetMaxParticles(20);
    ps->Emit(15);
    EXPECT_EQ(ps->ParticleCount(), 15);
    // Only 5 of these 15 fit: a request that is too large is filled up to the maximum, not refused
    // as a whole.
    ps->Emit(15);
    EXPECT_EQ(ps->ParticleCount(), 20);
    ps->Emit(1);
    EXPECT_EQ(ps->ParticleCount(), 20);
    // The counter and the list are checked separately, as they could drift apart if one of them
    // missed a change.
    EXPECT_EQ(static_cast<int>(Particles(*ps).size()), 20);
    // Zero and negative requests must change nothing; a negative one must not be subtracted from
    // the count.
    ps->Emit(0);
    ps->Emit(-5);
    EXPECT_EQ(ps->ParticleCount(), 20);

    ps->Clear();
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(Particles(*ps).empty());
    // Emission after Clear must find the whole pool free again and not hit the old limit of 20.
    ps->Emit(7);
    EXPECT_EQ(ps->ParticleCount(), 7);
    EXPECT_EQ(static_cast<int>(Particles(*ps).size()), 7);
}

TEST_F(ParticleTest, ClearAndRefillManyTimesKeepsTheCountsExact) {
    // The game regrows a whole field this way every few seconds.
    ParticleSystem* ps = MakeSystem();
    ps->SetMaxParticles(500);
    for (int round = 0; round < 5; round++) {
        ps->Clear();
        ps->Emit(500);
        ASSERT_EQ(ps->ParticleCount(), 500);
        // The number of slots must stay at 500 as well. If Clear left dead slots behind and Emit
        // added new ones, this would grow to 1000 in the second round while the particle count
        // still looked right.
        ASSERT_EQ(ps->SlotCount(), 500);
    }
}

TEST_F(ParticleTest, LoweringTheMaximumRemovesParticlesAtOnce) {
    ParticleSystem* ps = MakeSystem();
    ps->SetMaxParticles(50);
    ps->Emit(50);
    // The setter trims the pool itself: the count is read next with neither a frame nor an Emit in
    // between.
    ps->SetMaxParticles(30);
    EXPECT_EQ(ps->ParticleCount(), 30);
    EXPECT_EQ(static_cast<int>(Particles(*ps).size()), 30);
    ps->Emit(10);
    EXPECT_EQ(ps->ParticleCount(), 30);

    // Scene data and clones write the field directly, without the setter.
    ps->maxParticles = 10;
    // Emit has to respect the field as it now stands: it cuts the 30 living particles down to 10
    // and adds none, so the result is 10 and not 30 or 31.
    ps->Emit(1);
    EXPECT_EQ(ps->ParticleCount(), 10);

    // A negative maximum is treated as 0, which empties the pool, and the call is noted in the log
    // with the value it was given.
    ps->SetMaxParticles(-3);
    EXPECT_EQ(ps->MaxParticles(), 0);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(Engine::Log::Contains("SetMaxParticles(-3)"));
}

TEST_F(ParticleTest, CodeAskingForMoreThanTheLimitGetsTheLimitAndStorageFollowsEmission) {
    ParticleSystem* ps = MakeSystem();
    ps->SetMaxParticles(2000000000);
    EXPECT_EQ(ps->MaxParticles(), ParticleSystem::MaxParticleCount);
    EXPECT_TRUE(Engine::Log::Contains("SetMaxParticles(2000000000) is more than a system holds"));
    ps->Emit(50);
    EXPECT_EQ(ps->ParticleCount(), 50);
    EXPECT_LT(ps->Data().alive.size(), 1000u) << "a big limit costs nothing until it is used";

    // The field written directly, as code may: the limit still holds.
    ps->maxParticles = 2000000000;
    ps->Emit(2000000000);
    EXPECT_EQ(ps->ParticleCount(), ParticleSystem::MaxParticleCount);
    EXPECT_EQ(ps->Data().alive.size(), static_cast<size_t>(ParticleSystem::MaxParticleCount));
    EXPECT_EQ(static_cast<int>(Particles(*ps).size()), ParticleSystem::MaxParticleCount);
}

TEST_F(ParticleTest, AnEmissionRateBeyondAnIntFillsThePoolAndNoMore) {
    // Set from code, past the read check: a frame's share is 1.7e36, far beyond an int.
    ParticleSystem* ps = MakeSystem("effect");
    ps->maxParticles = 300;
    ps->startLifetime = 100;
    ps->emissionRate = 1e38f;
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->ParticleCount(), 300);
    Frames(3);
    EXPECT_EQ(ps->ParticleCount(), 300);
    ps->Clear();
    ps->emissionRate = 90;
    Frames(60);
    EXPECT_GE(ps->ParticleCount(), 89) << "no debt from the flood is carried over";
    EXPECT_LE(ps->ParticleCount(), 90);
}

TEST_F(ParticleTest, RaisingTheMaximumAfterEmittingMakesRoom) {
    ParticleSystem* ps = MakeSystem();
    ps->SetMaxParticles(10);
    ps->Emit(10);
    ps->SetMaxParticles(5000);
    ps->Emit(4990);
    EXPECT_EQ(ps->ParticleCount(), 5000);
    // White is the start colour of a system nobody has coloured. Checking every particle shows
    // that the slots added when the pool grew were filled in properly, not just counted.
    for (const auto& p : Particles(*ps)) ASSERT_EQ(p.color, Color::White());
}

// ---- start values ------------------------------------------------------------------

TEST_F(ParticleTest, SingleStartColourGivesEveryParticleThatColour) {
    ParticleSystem* ps = MakeSystem();
    const Color green{0, 1, 0, 1};
    ps->SetStartColor(green);
    ps->Emit(200);
    for (const auto& p : Particles(*ps)) ASSERT_EQ(p.color, green);
}

// Works out from each colour how far it lies between the two ends. Green runs from 1 to 0.8, so a
// green of 0.9 gives t = 0.5, and alpha must then be 0.9 too. Separate draws per channel would
// break that link.
TEST_F(ParticleTest, TwoStartColoursGiveColoursSpreadOnTheLineBetweenThem) {
    ParticleSystem* ps = MakeSystem();
    const Color a{0, 1, 0, 1}, b{0, 0.8f, 0, 0.8f};
    ps->SetStartColor(ParticleSystem::ColorChoice::Between(a, b));
    ps->Emit(1000);
    float lowest = 1, highest = 0;
    for (const auto& p : Particles(*ps)) {
        float t = (p.color.g - a.g) / (b.g - a.g);
        // Dividing by a range of only 0.2 makes the rounding error of green five times larger,
        // hence the small slack at both ends.
        ASSERT_GE(t, -1e-4f);
        ASSERT_LE(t, 1 + 1e-4f);
        // One fraction for all channels: alpha moves with green.
        ASSERT_NEAR(p.color.a, a.a + (b.a - a.a) * t, 1e-4f);
        ASSERT_EQ(p.color.r, 0);
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    // The draws must use the whole line. The chance that 1000 uniform draws all miss the first 5%
    // is 0.95^1000, practically zero.
    EXPECT_LT(lowest, 0.05f);
    EXPECT_GT(highest, 0.95f);
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameFieldAgain) {
    auto emitField = [this](uint64_t seed) {
        // Seeding comes first so that every draw the emission makes starts from the same state.
        Engine::Random::Seed(seed);
        ParticleSystem* ps = MakeSystem();
        ps->shape.size = {10, 0, 10};
        ps->SetStartColor(ParticleSystem::ColorChoice::Between({0, 1, 0, 1}, {0, 0.8f, 0, 0.8f}));
        ps->SetStartSizeAxis(1, 1.5f, 1.7f);
        ps->Emit(50);
        // The particles are copied out before the object goes, because the system is destroyed
        // along with it.
        auto out = Particles(*ps);
        Engine::DestroyNow(&ps->GetObject());
        return out;
    };
    // These run from left to right, one whole field after another. Each run seeds again, so the
    // second does not depend on how many numbers the first used up.
    auto first = emitField(99), again = emitField(99), other = emitField(100);
    ASSERT_EQ(first.size(), again.size());
    bool differs = false;
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(first[i].position, again[i].position);
        EXPECT_EQ(first[i].color, again[i].color);
        EXPECT_EQ(first[i].size, again[i].size);
        // One differing position is enough; a chance match of single particles between seeds would
        // not matter.
        differs = differs || !(first[i].position == other[i].position);
    }
    // Guards the test itself: without it, an emitter that ignores the seed and puts out a fixed
    // pattern would pass.
    EXPECT_TRUE(differs);
}

// The colour is settled when a particle is emitted and kept with it, so the second SetStartColor
// must not repaint the three red ones already there.
TEST_F(ParticleTest, ColourChangesReachOnlyNewParticles) {
    ParticleSystem* ps = MakeSystem();
    ps->SetStartColor(Color{1, 0, 0, 1});
    ps->Emit(3);
    ps->SetStartColor(Color{0, 0, 1, 1});
    ps->Emit(2);
    int red = 0, blue = 0;
    for (const auto& p : Particles(*ps)) {
        // A comparison adds 1 when it holds and 0 otherwise, so these lines count matches.
        red += p.color == Color{1, 0, 0, 1};
        blue += p.color == Color{0, 0, 1, 1};
    }
    EXPECT_EQ(red, 3);
    EXPECT_EQ(blue, 2);
}

TEST_F(ParticleTest, StartSizeDrawsEachAxisInItsOwnRange) {
    ParticleSystem* ps = MakeSystem();
    // A single vector sets the lower and upper end alike, which keeps x and z fixed. The next call
    // widens only axis 1, which is y, and must leave the other two alone.
    ps->SetStartSize(Vec3{0.1f, 1, 0.2f});
    ps->SetStartSizeAxis(1, 1.5f, 1.7f);
    ps->Emit(500);
    float lo = 10, hi = 0;
    for (const auto& p : Particles(*ps)) {
        ASSERT_FLOAT_EQ(p.size.x, 0.1f);
        ASSERT_FLOAT_EQ(p.size.z, 0.2f);
        ASSERT_GE(p.size.y, 1.5f);
        ASSERT_LE(p.size.y, 1.7f);
        lo = std::min(lo, p.size.y);
        hi = std::max(hi, p.size.y);
    }
    // The y range is 0.2 wide, so these bounds ask for a draw in the lowest and in the highest
    // tenth; 500 draws miss a tenth with a chance of 0.9^500.
    EXPECT_LT(lo, 1.52f);
    EXPECT_GT(hi, 1.68f);

    // Valid axes are 0 to 2. Axis 3 is logged and dropped, and the y range set before must come
    // through untouched.
    ps->SetStartSizeAxis(3, 0, 1);
    EXPECT_TRUE(Engine::Log::Contains("axis 3"));
    EXPECT_FLOAT_EQ(ps->StartSize().max.y, 1.7f);
}

// ---- scene data --------------------------------------------------------------------

struct FieldCase {
    const char* field;
    const char* json;
    // Whether SetField should take the value, that is, return an empty error text.
    bool ok;
};

class ParticleDataTest : public ParticleTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ParticleDataTest, FieldsReadFromDataOrAreRefused) {
    const FieldCase& c = GetParam();
    ParticleSystem* ps = MakeSystem();
    const Engine::TypeInfo* type = Engine::Registry::Find("ParticleSystem");
    ASSERT_NE(type, nullptr);
    const Engine::Json before = type->GetField(*ps, c.field);
    std::string error = type->SetField(*ps, c.field, Engine::Json::parse(c.json));
    EXPECT_EQ(error.empty(), c.ok) << c.field << " = " << c.json << ": " << error;
    if (!c.ok && before.is_number()) {
        EXPECT_EQ(type->GetField(*ps, c.field), before) << "a refused value leaves the field as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ParticleDataTest,
    ::testing::Values(
        FieldCase{"startColor", R"([0, 1, 0, 1])", true}, FieldCase{"startColor", R"("#00ff00")", true},
        FieldCase{"startColor", R"({"mode": "TwoColors", "color": [0,1,0], "second": [0,0.8,0]})", true},
        FieldCase{"startColor", R"({"colour": [0,1,0]})", false},
        FieldCase{"startColor", R"({"mode": "Gradient", "color": [0,1,0]})", false},
        FieldCase{"startColor", R"(3)", false}, FieldCase{"startSize", R"([0.1, 1.6, 0.1])", true},
        FieldCase{"startSize", R"({"min": [0.1, 1.5, 0.1], "max": [0.1, 1.7, 0.1]})", true},
        FieldCase{"startSize", R"({"min": [1, 1]})", false},
        FieldCase{"startSize", R"({"low": [1, 1, 1]})", false},
        FieldCase{"shape", R"({"kind": "Box", "center": [0,0,0], "size": [10,1,10]})", true},
        FieldCase{"shape", R"({"kind": "Circle"})", false}, FieldCase{"simulationSpace", R"("World")", true},
        FieldCase{"collision", R"({"enabled": true, "removeOnHit": true, "colliders": []})", true},
        FieldCase{"collision", R"({"enabled": true, "removeOnHits": true})", false},
        // Counts that size the pool, and rates that become counts, stay within what a phone holds.
        FieldCase{"maxParticles", "0", true}, FieldCase{"maxParticles", "100000", true},
        FieldCase{"maxParticles", "100001", false}, FieldCase{"maxParticles", "2000000000", false},
        FieldCase{"maxParticles", "-1", false}, FieldCase{"emissionRate", "0", true},
        FieldCase{"emissionRate", "1000000", true}, FieldCase{"emissionRate", "1.5e6", false},
        FieldCase{"emissionRate", "1e38", false}, FieldCase{"emissionRate", "-3", false}));

TEST_F(ParticleTest, AHugePoolInASceneIsRefusedWithItsPlace) {
    struct Case {
        const char* field;
        const char* value;
        const char* line;
    };
    for (const Case& c : {Case{"maxParticles", "2e9", "field 'maxParticles': expected a whole number"},
                          Case{"maxParticles", "2000000000",
                               "field 'maxParticles': number out of range: 2000000000 (from 0 to 100000)"},
                          Case{"emissionRate", "1e38",
                               "field 'emissionRate': number out of range: 1e+38 (from 0 to 1e+06)"}}) {
        const std::string scene =
            std::string(R"({"objects": [{"id": "fx", "components": [{"type": "ParticleSystem", ")") +
            c.field + "\": " + c.value + "}]}]}";
        Engine::Json doc;
        std::string error;
        ASSERT_TRUE(Engine::SceneData::Parse(scene, "pool.json", doc, error)) << error;
        Engine::BuildResult built = Engine::SceneData::Build(doc, "pool.json");
        EXPECT_FALSE(built.ok) << scene;
        EXPECT_EQ(built.error.rfind("pool.json: object 'fx', component ParticleSystem, ", 0), 0u)
            << built.error;
        EXPECT_NE(built.error.find(c.line), std::string::npos) << built.error;
    }
    EXPECT_TRUE(world.Objects().empty());
}

TEST_F(ParticleTest, StartValuesFromDataMeanWhatTheySay) {
    ParticleSystem* ps = MakeSystem();
    const Engine::TypeInfo* type = Engine::Registry::Find("ParticleSystem");
    // No mode is given here; the presence of a second colour is enough to select TwoColors.
    ASSERT_TRUE(type->SetField(*ps, "startColor",
                               Engine::Json::parse(R"({"color": [0,1,0,1], "second": [0,0.8,0,0.8]})"))
                    .empty());
    EXPECT_EQ(ps->StartColor().mode, ParticleSystem::ColorChoice::Mode::TwoColors);
    EXPECT_EQ(ps->StartColor().second, (Color{0, 0.8f, 0, 0.8f}));
    // The short form replaces the whole choice, so the mode goes back to a single colour and the
    // earlier second colour leaves no trace. The missing fourth number becomes an alpha of 1.
    ASSERT_TRUE(type->SetField(*ps, "startColor", Engine::Json::parse(R"([1, 0, 0])")).empty());
    EXPECT_EQ(ps->StartColor(), ParticleSystem::ColorChoice::Single({1, 0, 0, 1}));
    // With only one end given, the other takes the same value, so the size is fixed instead of
    // ranging from some default up to the maximum.
    ASSERT_TRUE(type->SetField(*ps, "startSize", Engine::Json::parse(R"({"max": [2, 3, 4]})")).empty());
    EXPECT_EQ(ps->StartSize().min, (Vec3{2, 3, 4}));
    EXPECT_EQ(ps->StartSize().max, (Vec3{2, 3, 4}));

    // What is written back reads in as the same value.
    ps->SetStartColor(ParticleSystem::ColorChoice::Between({1, 0, 0, 1}, {0, 0, 1, 0.5f}));
    ps->SetStartSizeAxis(1, 1, 2);
    // The values go through GetField and into a fresh system, so nothing left over in the first
    // one can hide a part that was not written out.
    Engine::Json color = type->GetField(*ps, "startColor"), size = type->GetField(*ps, "startSize");
    ParticleSystem* copy = MakeSystem("copy");
    ASSERT_TRUE(type->SetField(*copy, "startColor", color).empty());
    ASSERT_TRUE(type->SetField(*copy, "startSize", size).empty());
    EXPECT_EQ(copy->StartColor(), ps->StartColor());
    EXPECT_EQ(copy->StartSize().min, ps->StartSize().min);
    EXPECT_EQ(copy->StartSize().max, ps->StartSize().max);
}

TEST_F(ParticleTest, ACloneCollidesWithItsOwnCopyOfAColliderInsideTheTree) {
    ParticleSystem* ps = MakeSystem("field");
    Engine::Object* cutter = AddSphere(*ps, "cutter", {}, 1);
    // The cutter becomes a child of the field and is cloned with it, while the second sphere stays
    // outside the tree. The clone must point at its own cutter but share the outside object with
    // the original.
    cutter->SetParent(&ps->GetObject());
    Engine::Object* outside = AddSphere(*ps, "outside", {50, 0, 0}, 1);
    ps->collision.colliders.emplace_back(cutter);

    Engine::Object* copy = Engine::Clone(&ps->GetObject());
    auto* cps = copy->GetComponent<ParticleSystem>();
    ASSERT_NE(cps, nullptr);
    ASSERT_EQ(cps->collision.shapes.size(), 2u);
    Engine::Object* copiedCutter = copy->FindChild("cutter");
    ASSERT_NE(copiedCutter, nullptr);
    EXPECT_EQ(cps->collision.shapes[0].object.Get(), copiedCutter);
    EXPECT_EQ(cps->collision.shapes[1].object.Get(), outside);
    // The plain collider list needs the same redirection as the shapes; it is a separate list and
    // could be forgotten on its own.
    EXPECT_EQ(cps->collision.colliders[0].Get(), copiedCutter);
    EXPECT_EQ(cps->ParticleCount(), 0);  // settings are copied, particles are not
}

TEST_F(ParticleTest, AFieldBuiltFromSceneDataCutsWithTheColliderItNames) {
    const char* scene = R"({"objects": [
        {"id": "mower", "name": "Mower", "position": [0, 0, 0]},
        {"id": "field", "name": "Field", "components": [{"type": "ParticleSystem",
            "playOnAwake": false, "startLifetime": 0, "maxParticles": 300,
            "shape": {"kind": "Rectangle", "size": [4, 0, 4]},
            "startColor": {"mode": "TwoColors", "color": [0, 1, 0, 1], "second": [0, 0.8, 0, 0.8]},
            "collision": {"enabled": true, "removeOnHit": true,
                          "shapes": [{"object": "@mower", "kind": "Sphere", "radius": 0.5}]}}]}
    ]})";
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(scene, "field.json", doc, error)) << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "field.json");
    ASSERT_TRUE(built.ok) << built.error;
    // Build hands back the root objects, and each is activated before the world is searched for
    // the system and the mower.
    for (Engine::Object* root : built.roots) Engine::World::Get().Activate(root);
    auto* ps = Engine::World::Get().FindComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    ASSERT_EQ(ps->collision.shapes.size(), 1u);
    // The data refers to the mower by its id, "mower", while FindObject looks for its name,
    // "Mower"; both must lead to the same object.
    EXPECT_EQ(ps->collision.shapes[0].object.Get(), Engine::World::Get().FindObject("Mower"));

    // The request is larger than the maximum of 300 from the data, so the count also proves that
    // the field was read.
    ps->Emit(1000);
    EXPECT_EQ(ps->ParticleCount(), 300);
    Step();
    EXPECT_LT(ps->ParticleCount(), 300);  // about 15 of 300 blades lie within 0.5 of the centre
    // The circle covers 0.785 of 16 square units, or 4.9%. Losing 30 or more would be about four
    // standard deviations off, so this bound catches a cut that reaches too far. The seed from
    // SetUp keeps the draw the same on each run.
    EXPECT_GT(ps->ParticleCount(), 270);
}

// The key names are all valid here; the mistake is a reference to an id that no object has. Parse
// therefore succeeds, and it is Build that must refuse the scene.
TEST_F(ParticleTest, ASceneWithAMisspelledParticleFieldIsRefused) {
    const char* scene = R"({"objects": [{"id": "field", "components": [{"type": "ParticleSystem",
        "collision": {"enabled": true, "shapes": [{"object": "@nobody", "kind": "Sphere"}]}}]}]})";
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(scene, "broken.json", doc, error)) << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "broken.json");
    EXPECT_FALSE(built.ok);
    // The message must name both the file and the field, so that whoever edits the data can find
    // the place.
    EXPECT_NE(built.error.find("broken.json"), std::string::npos) << built.error;
    EXPECT_NE(built.error.find("collision"), std::string::npos) << built.error;
}

// ---- simulation --------------------------------------------------------------------

TEST_F(ParticleTest, ParticlesDieAtTheirLifetimeAndStandingOnesNever) {
    // The two systems differ only in lifetime: 0.5 s against 0, which stands for no end at all.
    ParticleSystem* effect = MakeSystem("effect");
    effect->startLifetime = 0.5f;
    effect->Emit(10);
    ParticleSystem* blades = MakeSystem("blades");
    blades->startLifetime = 0;
    blades->Emit(10);

    // A default frame is 1/60 s, so the limit falls at frame 30. Checking at 27 and 31 leaves room
    // for rounding in the summed ages.
    Frames(27);  // 0.45 s
    EXPECT_EQ(effect->ParticleCount(), 10);
    Frames(4);  // past 0.5 s
    EXPECT_EQ(effect->ParticleCount(), 0);
    Frames(600);
    EXPECT_EQ(blades->ParticleCount(), 10);
}

TEST_F(ParticleTest, EffectsMoveWithSpeedDriftAndGravity) {
    ParticleSystem* ps = MakeSystem("effect", {0, 0, 0});
    ps->simulationSpace = ParticleSystem::SimulationSpace::World;
    ps->shape.size = Vec3::Zero();
    ps->startSpeed = 2;
    ps->direction = {0, 0, 1};
    ps->velocity = {1, 0, 0};
    ps->gravityModifier = 1;
    ps->Emit(1);
    const float dt = 0.01f;
    // Calls the world directly to get frames of 0.01 s, so that 100 of them make exactly the one
    // second used in the expected values.
    for (int i = 0; i < 100; i++) Engine::World::Get().Frame(dt);
    auto p = Particles(*ps);
    ASSERT_EQ(p.size(), 1u);
    // Start speed and drift add up: 2 units along z from the speed, 1 along x from the drift.
    EXPECT_NEAR(p[0].position.z, 2.0f, 1e-3f);
    EXPECT_NEAR(p[0].position.x, 1.0f, 1e-3f);
    // Explicit Euler over 1 s: -g * dt² * (1 + 2 + ... + 100).
    EXPECT_NEAR(p[0].position.y, -9.81f * dt * dt * 5050, 1e-2f);
    // Each frame adds gravity to the velocity before it moves the particle, hence a sum from 1 to
    // 100 and a drop of 4.954. Moving first would give 4.856, which the tolerance of 0.01 tells
    // apart.
    EXPECT_NEAR(p[0].velocity.y, -9.81f, 1e-3f);
}

TEST_F(ParticleTest, SpreadDirectionsStayOnTheSpeed) {
    ParticleSystem* ps = MakeSystem("effect");
    ps->shape.size = Vec3::Zero();
    ps->startSpeed = 3;
    ps->directionSpread = 1;
    ps->Emit(300);
    bool down = false, up = false;
    for (const auto& p : Particles(*ps)) {
        // Spread may turn the direction but must not change its length; a random offset added
        // without normalising would give uneven speeds.
        ASSERT_NEAR(p.velocity.Magnitude(), 3, 1e-3f);
        down = down || p.velocity.y < -1;
        up = up || p.velocity.y > 1;
    }
    // Particles going clearly up and clearly down show that full spread reaches both sides and not
    // just a cone around the direction.
    EXPECT_TRUE(down && up);
}

TEST_F(ParticleTest, LocalParticlesRideWithTheObjectAndWorldOnesStay) {
    ParticleSystem* local = MakeSystem("local", {1, 0, 1});
    local->simulationSpace = ParticleSystem::SimulationSpace::Local;
    // EmitAt shrinks the shape to one point, so the start position is known exactly and can be
    // compared without a tolerance.
    EmitAt(*local, {0, 0, 0});
    ParticleSystem* world = MakeSystem("world", {1, 0, 1});
    world->simulationSpace = ParticleSystem::SimulationSpace::World;
    EmitAt(*world, {0, 0, 0});

    local->GetTransform().SetPosition({5, 0, 5});
    world->GetTransform().SetPosition({5, 0, 5});
    // Both objects have moved by {4, 0, 4}. The frames make sure that a simulation step neither
    // pulls the world particle along nor shifts the local one a second time.
    Frames(2);
    EXPECT_EQ(Particles(*local)[0].position, (Vec3{5, 0, 5}));
    EXPECT_EQ(Particles(*world)[0].position, (Vec3{1, 0, 1}));
}

TEST_F(ParticleTest, EmissionRateAddsParticlesWhilePlaying) {
    ParticleSystem* ps = MakeSystem("effect");
    ps->emissionRate = 30;
    // Long enough that no particle dies during the test, so the count equals the number emitted.
    ps->startLifetime = 100;
    Frames(30);
    EXPECT_EQ(ps->ParticleCount(), 0);  // not playing yet

    ps->Play();
    EXPECT_TRUE(ps->IsPlaying());
    Frames(60);  // 1 s
    // 30 per second for one second makes 30, but the summed fractions may end just short of the
    // last one, so 29 is accepted too.
    EXPECT_GE(ps->ParticleCount(), 29);
    EXPECT_LE(ps->ParticleCount(), 30);

    ps->Stop();
    EXPECT_FALSE(ps->IsPlaying());
    int stopped = ps->ParticleCount();
    Frames(60);
    EXPECT_EQ(ps->ParticleCount(), stopped);  // no more emission, and the others live on
}

TEST_F(ParticleTest, AOneShotEffectEmitsForItsDurationThenStops) {
    ParticleSystem* ps = MakeSystem("burst");
    ps->looping = false;
    ps->duration = 0.5f;
    ps->emissionRate = 40;
    ps->startLifetime = 100;
    ps->Play();
    // Twice the duration: 40 per second for 0.5 s gives 20, and a system that failed to stop would
    // be near 40 by now.
    Frames(60);
    EXPECT_GE(ps->ParticleCount(), 19);
    EXPECT_LE(ps->ParticleCount(), 20);
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleTest, PlayOnAwakeStartsTheSystemWhenItComesIntoPlay) {
    Engine::Object* o = Engine::CreateObject("effect");
    auto* ps = o->AddComponent<ParticleSystem>();
    // AddComponent on a shown object starts the system at once, before the caller can change
    // playOnAwake.
    EXPECT_TRUE(ps->IsPlaying());
    Engine::Object* quiet = Engine::CreateObject("quiet");
    // Hiding the object first holds the start back until it is shown, which leaves time to switch
    // playOnAwake off.
    quiet->SetShown(false);
    auto* qs = quiet->AddComponent<ParticleSystem>();
    qs->playOnAwake = false;
    quiet->SetShown(true);
    EXPECT_FALSE(qs->IsPlaying());
}

TEST_F(ParticleTest, AHiddenSystemStandsStillAndCarriesOnWhenShown) {
    ParticleSystem* ps = MakeSystem("effect");
    ps->simulationSpace = ParticleSystem::SimulationSpace::World;
    ps->shape.size = Vec3::Zero();
    ps->startSpeed = 1;
    ps->direction = {1, 0, 0};
    ps->startLifetime = 1;
    ps->emissionRate = 10;
    ps->Emit(1);
    ps->Play();
    Frames(6);
    const int before = ps->ParticleCount();
    const float x = Particles(*ps)[0].position.x;

    ps->GetObject().SetShown(false);
    // A hidden system reports that it is not playing, yet it has to remember that it was, as it
    // resumes below without another call to Play.
    EXPECT_FALSE(ps->IsPlaying());
    Frames(120);  // longer than the lifetime
    EXPECT_EQ(ps->ParticleCount(), before);
    EXPECT_FLOAT_EQ(Particles(*ps)[0].position.x, x);

    ps->GetObject().SetShown(true);
    EXPECT_TRUE(ps->IsPlaying());
    // The first particle is now about 0.2 s old, well within its lifetime of 1 s, so index 0 still
    // means the same one. If hidden time had counted, it would be gone.
    Frames(6);
    EXPECT_GT(Particles(*ps)[0].position.x, x);
    // At 10 per second a new particle comes about every six frames, so these six are enough to see
    // emission going on again.
    EXPECT_GT(ps->ParticleCount(), before);
}

TEST_F(ParticleTest, TimeScaleZeroFreezesEffects) {
    ParticleSystem* ps = MakeSystem("effect");
    ps->simulationSpace = ParticleSystem::SimulationSpace::World;
    ps->shape.size = Vec3::Zero();
    ps->startSpeed = 1;
    ps->gravityModifier = 1;
    ps->startLifetime = 0.5f;
    ps->emissionRate = 20;
    ps->Play();
    ps->Emit(1);
    Frames(3);
    auto before = Particles(*ps);

    Engine::Time::SetTimeScale(0);
    // Two seconds of frames are four times the lifetime, so any game time leaking through would
    // move, speed up or remove particles. Position, velocity and age are compared apart, as each
    // is advanced separately.
    Frames(120);
    auto frozen = Particles(*ps);
    ASSERT_EQ(frozen.size(), before.size());
    for (size_t i = 0; i < frozen.size(); i++) {
        EXPECT_EQ(frozen[i].position, before[i].position);
        EXPECT_EQ(frozen[i].velocity, before[i].velocity);
        EXPECT_FLOAT_EQ(frozen[i].age, before[i].age);
    }

    Engine::Time::SetTimeScale(1);
    Frames(3);
    // Time must run again after the freeze; otherwise a system that had stopped for good would
    // pass the checks above.
    EXPECT_FALSE(Particles(*ps)[0].position == before[0].position);
}

}  // namespace
}  // namespace ParticleTests
