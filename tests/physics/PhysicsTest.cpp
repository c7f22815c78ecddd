// The physics world as a whole: the layer collision matrix (in code and from data), queries, and
// how the step links into the frame loop's hook.
#include "tests/physics/PhysicsTestSupport.h"

#include <unistd.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace PhysicsTests {
namespace {

using Engine::Physics;
using Engine::World;

// Builds small scenes, steps them and compares the recorder's notices, positions and query results
// with worked numbers. A step is 0.02 s, so speed times steps gives the distance to expect. The
// layer matrix is set through static calls on Physics and has a reset of its own beside the
// world's, which the fixture makes around every test. The matrix file tests turn the asset root to
// a temporary folder, and the fixture turns it back. The query tests need no movement and ask
// about footprints on the ground plane.
class PhysicsTest : public PhysicsFixture {};

// A ball rolls through a zone on layer "Grass" and then into a wall on "Default".
TEST_F(PhysicsTest, IgnoredLayerPairsNeitherTouchNorReport) {
    struct Case {
        const char* name;
        const char* ignoreA;
        const char* ignoreB;
        bool zoneHeard;
        bool wallStops;
    };
    // The last row is the control: the ball is on Player, so ignoring Grass with Default must
    // leave both of its notices in place.
    const Case cases[] = {
        {"nothing ignored", nullptr, nullptr, true, true},
        {"player and grass", "Player", "Grass", false, true},
        {"player and default", "Player", "Default", true, false},
        {"grass and default", "Grass", "Default", true, true},
    };
    int player = World::NameToLayer("Player");
    int grass = World::NameToLayer("Grass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Physics::ResetCollisionMatrix();
        if (c.ignoreA)
            Physics::IgnoreLayerCollision(World::NameToLayer(c.ignoreA), World::NameToLayer(c.ignoreB));
        Object* ball = Ball("Ball", {0, 0, 0});
        ball->SetLayer(player);
        Recorder* seen = Record(ball);
        Object* zone = Zone("Zone", {2, 0, 0}, {1, 1, 1});
        zone->SetLayer(grass);
        Wall("Wall", {5, 0, 0}, {1, 1, 4});
        Body(ball)->SetVelocity({5, 0, 0});
        // At speed 5 a free ball gets to x = 6. The zone spans 1.5 to 2.5 on the way and the
        // wall's near face is at 4.5, so a ball of radius 0.5 that is stopped has its centre near
        // 4.0.
        Steps(60);
        EXPECT_EQ(seen->Count("OverlapBegin Zone"), c.zoneHeard ? 1 : 0);
        EXPECT_EQ(seen->Count("ContactBegin Wall"), c.wallStops ? 1 : 0);
        float x = ball->GetTransform().Position().x;
        if (c.wallStops) {
            EXPECT_LT(x, 4.0f + 0.02f);
        } else {
            EXPECT_GT(x, 5.5f);
        }
    }
}

// Sets the pair in one order and clears it in the other, since a pair has no first or second
// layer. Numbers outside 0 to 31 are refused with a message and read back as not ignored.
TEST_F(PhysicsTest, TheMatrixIsSymmetricAndChecksItsInput) {
    int a = World::NameToLayer("Player"), b = World::NameToLayer("Grass");
    Physics::IgnoreLayerCollision(a, b);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(a, b));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(b, a));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(a, a));
    Physics::IgnoreLayerCollision(b, a, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(a, b));
    Physics::IgnoreLayerCollision(-1, 40);
    EXPECT_TRUE(Engine::Log::Contains("layers are 0 to 31"));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(-1, 40));
}

// Nothing moves here: the ball sits in the middle of the zone throughout, so the notices can come
// from the changed matrix or layer alone. A later begin or stay would displace the expected entry
// at the end of the log.
TEST_F(PhysicsTest, ChangingTheMatrixOrALayerMidTouchTakesEffectAtTheNextStep) {
    int player = World::NameToLayer("Player"), grass = World::NameToLayer("Grass");
    Object* ball = Ball("Ball", {0, 0, 0});
    Recorder* seen = Record(ball);
    Object* zone = Zone("Zone", {0, 0, 0}, {4, 1, 4});
    ball->SetLayer(player);
    zone->SetLayer(grass);
    Steps(2);
    Physics::IgnoreLayerCollision(player, grass);
    Steps(2);
    EXPECT_EQ(seen->log->back(), "OverlapEnd Zone");
    // Player with Grass is still ignored; leaving Grass takes the zone out of that pair, and the
    // overlap begins a second time.
    zone->SetLayer(World::NameToLayer("Default"));
    Steps(1);
    EXPECT_EQ(seen->log->back(), "OverlapBegin Zone");
    EXPECT_EQ(seen->CountKind("OverlapBegin"), 2);
}

class CollisionMatrixFileTest : public PhysicsFixture {
protected:
    void SetUp() override {
        // The base goes first because it saves the current asset root. After SetRoot it would save
        // the temporary folder, and TearDown would restore that one.
        PhysicsFixture::SetUp();
        folder =
            (std::filesystem::temp_directory_path() / ("verdalith-physics-" + std::to_string(::getpid())))
                .string();
        std::filesystem::create_directories(folder);
        Engine::Assets::SetRoot(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        PhysicsFixture::TearDown();
    }
    std::string folder;
};

TEST_F(CollisionMatrixFileTest, ReadsTheIgnoreListAndRefusesAMalformedFileWhole) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        bool accepted;
        bool ignoresPlayerGrass;
        const char* message;
    };
    // An empty list and an absent file are both accepted and leave the pair colliding. In "a pair
    // of one" the first pair is sound, yet it must not be applied, because ignore[1], counted from
    // zero, is broken.
    const Case cases[] = {
        {"a pair", R"({"ignore": [["Player", "Grass"]]})", true, true, nullptr},
        {"an empty list", R"({"ignore": []})", true, false, nullptr},
        {"no file", nullptr, true, false, nullptr},
        {"not JSON", R"({"ignore": [)", false, false, "not valid JSON"},
        {"a pair of one", R"({"ignore": [["Player", "Grass"], ["Player"]]})", false, false, "ignore[1]"},
        {"a name that is no text", R"({"ignore": [["Player", 3]]})", false, false, "ignore[0]"},
        {"a misspelt key", R"({"ignores": []})", false, false, "unknown key \"ignores\""},
        {"a list that is no list", R"({"ignore": {"Player": "Grass"}})", false, false, "must be a list"},
        {"no list", R"({})", false, false, "missing the \"ignore\" list"},
    };
    int player = World::NameToLayer("Player"), grass = World::NameToLayer("Grass");
    std::string file = folder + "/physics.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Log::Clear();
        Physics::IgnoreLayerCollision(player, grass);  // a stale matrix must not survive a load
        // Without this the "no file" row would find the text written for the row before it.
        std::filesystem::remove(file);
        if (c.text) {
            ASSERT_TRUE(Engine::Files::WriteText(file, c.text));
        }
        EXPECT_EQ(Physics::LoadCollisionMatrix(), c.accepted);
        // The pair was ignored just before the load, so false here shows that the matrix was
        // cleared, on refusal as well as on success.
        EXPECT_EQ(Physics::GetIgnoreLayerCollision(player, grass), c.ignoresPlayerGrass);
        if (c.message) {
            EXPECT_TRUE(Engine::Log::Contains(c.message));
            EXPECT_TRUE(Engine::Log::Contains(file));
        } else {
            EXPECT_EQ(Engine::Log::ErrorCount(), 0);
        }
    }
}

TEST_F(CollisionMatrixFileTest, TheShippedFileLoads) {
    Engine::Assets::SetRoot(assetRoot);
    EXPECT_TRUE(Physics::LoadCollisionMatrix());
    EXPECT_EQ(Engine::Log::ErrorCount(), 0);
}

class PhysicsQueryTest : public PhysicsFixture {};

// Box2D pads polygons with a thin skin; the footprint a query meets must still be the size the
// scene gave, to within float noise.
TEST_F(PhysicsQueryTest, OverlapSphereMeetsFootprintsAtTheirEdges) {
    struct Case {
        const char* name;
        bool sphere;
        float yaw;
        Vec3 scale;
        Vec3 probe;
        float reaches;  // the probe radius that just touches
    };
    // The box is 2 wide, so its face is at 1 and a probe at 1.1 needs radius 0.1. Turned by 45
    // degrees it has a corner at about 1.414, which leaves 0.106 to a probe at 1.52. Scaled by 3
    // in depth the face is at 3, and the height scale of 9 changes nothing. The scaled sphere has
    // radius 2 along x too.
    const Case cases[] = {
        {"box face", false, 0, {1, 1, 1}, {1.1f, 0, 0}, 0.1f},
        {"turned box corner", false, 45, {1, 1, 1}, {1.52f, 0, 0}, 1.52f - std::sqrt(2.0f)},
        {"scaled box face", false, 0, {1, 9, 3}, {0, 0, 3.2f}, 0.2f},
        {"sphere", true, 0, {1, 1, 1}, {0, 0, -1.1f}, 0.1f},
        {"sphere scaled by its largest axis", true, 0, {1, 1, 2}, {2.1f, 0, 0}, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* o = Place("Shape", {0, 0, 0}, c.yaw);
        o->GetTransform().SetLocalScale(c.scale);
        Collider* shape =
            c.sphere ? static_cast<Collider*>(AddSphere(o, 1, false)) : AddBox(o, {2, 2, 2}, false);
        // The two probes bracket the edge: a footprint off by more than 0.005 either way fails one
        // of them.
        EXPECT_TRUE(Finds(c.probe, c.reaches + 0.005f, shape));
        EXPECT_FALSE(Finds(c.probe, c.reaches - 0.005f, shape));
    }
}

TEST_F(PhysicsQueryTest, OverlapSphereFiltersByLayerAndTriggers) {
    int grass = World::NameToLayer("Grass");
    Object* zone = Zone("Zone", {0, 0, 0}, {2, 1, 2});
    zone->SetLayer(grass);
    Collider* zoneVolume = zone->GetComponent<Collider>();
    Collider* wallVolume = Wall("Wall", {0, 0, 0}, {2, 1, 2})->GetComponent<Collider>();
    int defaultMask = 1 << 0, grassMask = 1 << grass;
    using T = Physics::Triggers;
    struct Case {
        const char* name;
        int mask;
        T triggers;
        std::vector<Collider*> expected;
    };
    // The probe lies inside both volumes, so the filters alone decide. Vectors compare in order,
    // so the zone, made first, must come first. In the last row the zone fails by kind and the
    // wall by layer, which leaves an empty list.
    const Case cases[] = {
        {"everything", Physics::AllLayers, T::Include, {zoneVolume, wallVolume}},
        {"default only", defaultMask, T::Include, {wallVolume}},
        {"grass only", grassMask, T::Include, {zoneVolume}},
        {"no zones", Physics::AllLayers, T::Ignore, {wallVolume}},
        {"grass without zones", grassMask, T::Ignore, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Physics::OverlapSphere({0.5f, 0, 0}, 0.1f, c.mask, c.triggers), c.expected);
    }
}

// Queries between steps must see what code just did: a volume added, a transform moved, a
// volume switched off.
TEST_F(PhysicsQueryTest, QueriesSeeChangesMadeSinceTheLastStep) {
    // The steps between changes bring the simulation up to date, so that a query has just the
    // newest changes to take in.
    Steps(1);
    Object* crate = Wall("Crate", {0, 0, 0}, {3, 1, 0.5f});
    auto* volume = static_cast<Engine::BoxCollider*>(crate->GetComponent<Collider>());
    EXPECT_TRUE(Finds({0, 0, 0}, 0.1f, volume));
    Steps(1);
    crate->GetTransform().SetPosition({10, 0, 0});
    EXPECT_FALSE(Finds({0, 0, 0}, 0.1f, volume));
    EXPECT_TRUE(Finds({11.2f, 0, 0}, 0.1f, volume));
    Steps(1);
    // The quarter turn lays the long side along z: 1.2 is within its half length of 1.5, while
    // 11.2 on x is now beyond the half depth of 0.25.
    crate->GetTransform().SetEulerAngles({0, 90, 0});
    EXPECT_FALSE(Finds({11.2f, 0, 0}, 0.1f, volume));
    EXPECT_TRUE(Finds({10, 0, 1.2f}, 0.1f, volume));
    Steps(1);
    volume->center = {0, 0, 5};  // local +z, now world +x
    EXPECT_TRUE(Finds({15, 0, 1.2f}, 0.1f, volume));
    Steps(1);
    Object* shelf = Place("Shelf", {0, 0, 0});
    crate->SetParent(shelf);
    // The shelf stands at the origin, so doubling it moves the volume's centre from 15 to 30. The
    // probe's offset of 2.4 lies beyond the unscaled half length of 1.5.
    shelf->GetTransform().SetLocalScale({2, 1, 2});
    EXPECT_TRUE(Finds({30, 0, 2.4f}, 0.1f, volume));  // a parent's scale stretches it too
    volume->SetEnabled(false);
    EXPECT_FALSE(Finds({30, 0, 2.4f}, 0.1f, volume));

    Object* post = Wall("Post", {-10, 0, 0}, {1, 1, 1});
    Steps(1);
    post->GetTransform().SetLocalScale({3, 1, 1});
    EXPECT_TRUE(Finds({-8.6f, 0, 0}, 0.1f, post->GetComponent<Collider>()));
}

TEST_F(PhysicsQueryTest, RaycastFindsTheNearestFootprintOnThePlane) {
    Collider* wall = Wall("Wall", {0, 0, 0}, {2, 1, 2})->GetComponent<Collider>();
    Object* zone = Zone("Zone", {-3, 0, 0}, {1, 1, 4});
    zone->SetLayer(World::NameToLayer("Grass"));
    Collider* zoneVolume = zone->GetComponent<Collider>();
    using T = Physics::Triggers;
    struct Case {
        const char* name;
        Vec3 direction;
        float reach;
        int mask;
        T triggers;
        Collider* expected;
        float distance;
    };
    const float far = std::numeric_limits<float>::infinity();
    // From x = -5 the zone's near face at -3.5 is 1.5 away and the wall's at -1 is 4 away. The
    // slanted direction loses its height part and still measures 4 along the plane; straight up
    // leaves no direction to follow.
    const Case cases[] = {
        {"first the zone", {1, 0, 0}, far, Physics::AllLayers, T::Include, zoneVolume, 1.5f},
        {"past the zone", {1, 0, 0}, far, Physics::AllLayers, T::Ignore, wall, 4},
        {"a slanted ray on the plane", {1, 5, 0}, far, 1 << 0, T::Include, wall, 4},
        {"too short", {1, 0, 0}, 3.5f, 1 << 0, T::Include, nullptr, 0},
        {"straight up", {0, 1, 0}, far, Physics::AllLayers, T::Include, nullptr, 0},
        {"away from everything", {-1, 0, 0}, far, Physics::AllLayers, T::Include, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::RaycastHit hit;
        // The start is at height 2, above the tops of both volumes, and the ray still hits: height
        // plays no part, and the hit point keeps that of the start.
        bool found = Physics::Raycast({-5, 2, 0}, c.direction, hit, c.reach, c.mask, c.triggers);
        EXPECT_EQ(found, c.expected != nullptr);
        EXPECT_EQ(hit.collider, c.expected);
        if (!c.expected) continue;
        EXPECT_NEAR(hit.distance, c.distance, 0.02f);
        ExpectNear(hit.point, {-5 + c.distance, 2, 0}, 0.02f);
        ExpectNear(hit.normal, {-1, 0, 0}, 1e-4f);
    }
}

// Other layers add to the frame loop's physics hooks. Whoever came first, physics must step
// exactly once per physics step, and come back if something cleared the list.
int& LayerRuns() {
    static int n = 0;
    return n;
}
void EarlierLayer() {
    LayerRuns()++;
}
void LaterLayer() {
    LayerRuns() += 100;
}

TEST_F(PhysicsTest, TheStepIsInTheHooksOnceWhateverElseIsThere) {
    LayerRuns() = 0;
    world.physicsHooks.Clear();
    world.physicsHooks.Add(&EarlierLayer);  // a layer that got there first
    Object* ball = Ball("Ball", {0, 0, 0});
    Body(ball)->SetVelocity({1, 0, 0});
    Steps(10);
    EXPECT_EQ(LayerRuns(), 10);
    EXPECT_NEAR(ball->GetTransform().Position().x, 0.2f, 1e-4f);

    // A layer added after physics, and physics asked for again, which adds nothing.
    world.physicsHooks.Add(&LaterLayer);
    Physics::EnsureHooked();
    Steps(10);
    EXPECT_EQ(LayerRuns(), 10 + 10 * 101);
    EXPECT_NEAR(ball->GetTransform().Position().x, 0.4f, 1e-4f);

    // Cleared by someone: added again before the next step runs.
    world.physicsHooks.Clear();
    Steps(10);
    EXPECT_NEAR(ball->GetTransform().Position().x, 0.6f, 1e-4f);
    EXPECT_EQ(LayerRuns(), 10 + 10 * 101);
}

}  // namespace
}  // namespace PhysicsTests
