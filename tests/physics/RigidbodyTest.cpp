// Bodies on the ground plane: the world-to-Box2D mapping, pose write-back, move requests,
// velocities, and solid volumes that stop what drives into them.
#include "tests/physics/PhysicsTestSupport.h"

#include <cmath>

namespace PhysicsTests {
namespace {

using Engine::Physics;

// Moves bodies by velocity, by requests and by setting the transform, then compares where they end
// up with distances worked out from steps of 0.02 s. Requests and transform changes take effect at
// the next step, which writes the new pose back to the transform. The simulation owns x, z and the
// yaw; height, pitch and roll come from the transform or from a request. Loops over cases reset
// the world first, so that bodies and notices do not carry over.
class RigidbodyTest : public PhysicsFixture {};

// The yaw sign is the easy thing to get backwards: Box2D turns counter-clockwise from +x to its
// +y (world +z), while a positive yaw turns +z towards +x. A volume offset along local +z must end
// up where the transform's own forward points, whether it is static or rides a body.
TEST_F(RigidbodyTest, FootprintsFollowTheYawOfTheirObject) {
    struct Case {
        float yaw;
        Vec3 expected;  // where local (0, 0, 2) lands
    };
    const Case cases[] = {{0, {0, 0, 2}},
                          {90, {2, 0, 0}},
                          {180, {0, 0, -2}},
                          {-90, {-2, 0, 0}},
                          {45, {1.41421f, 0, 1.41421f}},
                          {-135, {-1.41421f, 0, -1.41421f}}};
    for (bool onBody : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(onBody ? "on a body" : "static") + ", yaw " + std::to_string(c.yaw));
            world.Reset();
            Object* o = Place("Marker", {0, 0, 0}, c.yaw);
            if (onBody) o->AddComponent<Rigidbody>();
            // Long across its local x: after the turn the footprint must lie across the forward.
            auto* box = AddBox(o, {1.6f, 1, 0.2f}, false, {0, 0, 2});
            // Checks the table against the transform before the footprint, so that a failure tells
            // which of the two has the yaw wrong.
            Vec3 forward = o->GetTransform().Forward();
            ExpectNear(forward * 2, c.expected, 1e-4f);
            Vec3 right = o->GetTransform().Right();
            EXPECT_TRUE(Finds(c.expected, 0.05f, box));
            // The box reaches 0.8 to the side and 0.1 ahead, so a probe 0.7 to the right meets it
            // and one 0.3 ahead misses. A box moved but not turned would fail both at 90 degrees.
            EXPECT_TRUE(Finds(c.expected + right * 0.7f, 0.05f, box));
            EXPECT_FALSE(Finds(c.expected + forward * 0.3f, 0.05f, box));
            // The mirrored place is where a reversed yaw would put the box. At 0 and 180 degrees
            // it is the same place, so there is nothing to tell apart.
            if (std::fabs(c.expected.x) > 0.1f) {
                EXPECT_FALSE(Finds({-c.expected.x, 0, c.expected.z}, 0.05f, box));
            }
        }
    }
}

TEST_F(RigidbodyTest, TurningWritesTheYawBackInTheSenseOfAPositiveYaw) {
    for (float rate : {90.0f, -90.0f}) {
        SCOPED_TRACE(rate);
        world.Reset();
        Object* o = Ball("Top", {0, 0, 0});
        Body(o)->angularDamping = 0;
        Body(o)->SetAngularVelocity({0, rate, 0});
        Steps(25);  // half a second: an eighth of a turn
        // 90 degrees a second for 0.5 s is 45 degrees, or 0.785 radians. The forward's x takes the
        // sign of the rate, so a reversed write-back shows there.
        float expected = rate / 2 * Engine::Deg2Rad;
        ExpectNear(o->GetTransform().Forward(), {std::sin(expected), 0, std::cos(expected)}, 1e-3f);
        EXPECT_NEAR(Body(o)->AngularVelocity().y, rate, 1e-3f);
        ExpectNear(Body(o)->Rotation() * Vec3::Forward(), o->GetTransform().Forward(), 1e-4f);
    }
}

// Heights are not simulated: the write-back may touch x, z and the yaw only.
TEST_F(RigidbodyTest, WriteBackKeepsHeightPitchAndRoll) {
    Object* o = Place("Tilted", {0, 3, 0});
    o->GetTransform().SetEulerAngles({20, 0, 10});
    Quat start = o->GetTransform().Rotation();
    auto* rb = o->AddComponent<Rigidbody>();
    AddBox(o, {1, 1, 1}, false);
    rb->angularDamping = 0;
    rb->SetVelocity({1, 0, 0});
    rb->SetAngularVelocity({0, 90, 0});
    Steps(25);
    Vec3 p = o->GetTransform().Position();
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_NEAR(p.x, 0.5f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    // The turn is about the world's up axis and so multiplies from the left, carrying the tilt
    // round with it. From the right it would turn about the object's own tilted axis.
    Quat expected = Quat::AngleAxis(45, Vec3::Up()) * start;
    EXPECT_LT(Quat::Angle(o->GetTransform().Rotation(), expected), 0.05f);
    EXPECT_FLOAT_EQ(rb->Position().y, 3.0f);
}

TEST_F(RigidbodyTest, WriteBackReachesABodyUnderATurnedParent) {
    Object* cart = Place("Cart", {10, 0, 0}, 90);
    Object* o = Place("Load", {10, 0, 0});
    o->SetParent(cart);
    // The velocity is in world axes: one second adds 1 to x and 2 to z. The pose has to be
    // converted for the parent, which stands at x = 10 and is turned, or the load would land
    // elsewhere.
    o->AddComponent<Rigidbody>()->SetVelocity({1, 0, 2});
    Steps(50);
    ExpectNear(o->GetTransform().Position(), {11, 0, 2}, 1e-3f);
    ExpectNear(cart->GetTransform().Position(), {10, 0, 0}, 1e-6f);
    // And the next step must not read the written pose as a teleport back.
    Steps(1);
    ExpectNear(o->GetTransform().Position(), {11.02f, 0, 2.04f}, 1e-3f);
}

TEST_F(RigidbodyTest, MovePositionArrivesInOneStepAndLeavesTheVelocityAlone) {
    struct Case {
        const char* name;
        Vec3 target;
        float damping;
    };
    // Moving 1.118 units in 0.02 s takes about 56 units a second, and the jump of 12.2 about 610.
    // Box2D limits how far a body travels in a step, so the last row needs more than a high
    // velocity.
    const Case cases[] = {
        {"a short move", {0.1f, 0, 0.05f}, 0},
        {"a step's worth at speed", {1, 0, 0.5f}, 0},
        {"against damping", {1, 0, 0.5f}, 5},
        {"a jump farther than a step can travel", {10, 0, -7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* o = Ball("Mover", {0, 0, 0}, 0.25f);
        Rigidbody* rb = Body(o);
        rb->linearDamping = c.damping;
        Steps(1);
        // This velocity is at odds with the move: were it added, z would be off by 0.02, ten times
        // the tolerance. It must come back as 1 even in the row with damping.
        rb->SetVelocity({0, 0, 1});
        rb->MovePosition(c.target);
        Steps(1);
        ExpectNear(o->GetTransform().Position(), c.target, 2e-3f);
        ExpectNear(rb->Position(), c.target, 2e-3f);
        ExpectNear(rb->Velocity(), {0, 0, 1}, 1e-4f);
    }
}

// A request turns the body even when its rotation is frozen, since freezing holds off spin and
// contacts but not this call. The turn is complete after one step and leaves no angular velocity
// behind.
TEST_F(RigidbodyTest, MoveRotationTurnsToTheYawAskedFor) {
    for (float yaw : {45.0f, -60.0f, 170.0f}) {
        for (bool frozen : {false, true}) {
            SCOPED_TRACE(std::to_string(yaw) + (frozen ? " frozen" : ""));
            world.Reset();
            Object* o = Ball("Turner", {0, 0, 0});
            Body(o)->freezeRotation = frozen;
            Steps(1);
            Body(o)->MoveRotation(Quat::Euler(0, yaw, 0));
            Steps(1);
            float r = yaw * Engine::Deg2Rad;
            ExpectNear(o->GetTransform().Forward(), {std::sin(r), 0, std::cos(r)}, 2e-3f);
            EXPECT_NEAR(Body(o)->AngularVelocity().y, 0.0f, 1e-4f);
        }
    }
}

// The mower asks for height 0 every step: what is not simulated is taken as asked.
TEST_F(RigidbodyTest, RequestsSetTheHeightPitchAndRollAsAsked) {
    Object* o = Place("Mower", {0, 0.5f, 0});
    o->GetTransform().SetEulerAngles({0, 0, 30});
    o->AddComponent<Rigidbody>();
    AddBox(o, {1, 1, 1}, false);
    Steps(1);
    // Both requests are carried out by the same step. The height of 0.5 and the roll of 30 give
    // way to the values asked for.
    Body(o)->MovePosition({1, 0, 0});
    Body(o)->MoveRotation(Quat::Euler(10, 45, 0));
    Steps(1);
    ExpectNear(o->GetTransform().Position(), {1, 0, 0}, 2e-3f);
    EXPECT_LT(Quat::Angle(o->GetTransform().Rotation(), Quat::Euler(10, 45, 0)), 0.1f);
    // Without a request the height stays wherever code put it.
    o->GetTransform().SetPosition({1, 2, 0});
    // The earlier request is spent: the step starts from the new height of 2 and adds 0.02 of
    // velocity, and does not return to the old target.
    Body(o)->SetVelocity({1, 0, 0});
    Steps(1);
    ExpectNear(o->GetTransform().Position(), {1.02f, 2, 0}, 1e-4f);
}

TEST_F(RigidbodyTest, MovingTheTransformFromCodeTeleportsTheBody) {
    Object* o = Ball("Hopper", {0, 0, 0});
    Body(o)->SetVelocity({1, 0, 0});
    Steps(5);
    o->GetTransform().SetPosition({5, 0, 5});
    o->GetTransform().SetEulerAngles({0, 90, 0});
    EXPECT_NEAR(Body(o)->Position().x, 0.1f, 1e-4f);  // not yet: the body follows at the next step
    Steps(1);
    // The step first takes up the new pose and then moves, giving 5 + 0.02. The velocity keeps its
    // world direction and does not turn with the object.
    ExpectNear(o->GetTransform().Position(), {5.02f, 0, 5}, 1e-4f);
    ExpectNear(o->GetTransform().Forward(), {1, 0, 0}, 1e-4f);
    ExpectNear(Body(o)->Velocity(), {1, 0, 0}, 1e-5f);
}

TEST_F(RigidbodyTest, VelocityLivesOnThePlaneAndWorksBeforeTheFirstStep) {
    Object* o = Ball("Drifter", {1, 0, 1});
    // The height part, 7, is dropped at once. One second then leads from (1, 1) on the plane to
    // (4, 5).
    Body(o)->SetVelocity({3, 7, 4});
    ExpectNear(Body(o)->Velocity(), {3, 0, 4}, 1e-6f);
    Steps(50);
    ExpectNear(o->GetTransform().Position(), {4, 0, 5}, 1e-3f);
    ExpectNear(Body(o)->Velocity(), {3, 0, 4}, 1e-4f);
}

TEST_F(RigidbodyTest, FrozenRotationIgnoresAngularVelocityAndContacts) {
    // An off-centre push spins a free box; a frozen one only slides.
    for (bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen" : "free");
        world.Reset();
        Object* o = Place("Box", {0, 0, 0});
        o->AddComponent<Rigidbody>()->freezeRotation = frozen;
        AddBox(o, {1, 1, 1}, false);
        // The hammer covers z from 0.15 to 0.65, so it meets the box to one side of its centre at
        // 0.
        Object* hammer = Place("Hammer", {-2, 0, 0.4f});
        hammer->AddComponent<Rigidbody>()->SetVelocity({5, 0, 0});
        AddBox(hammer, {0.5f, 1, 0.5f}, false);
        Steps(50);
        float turned = Vec3::Angle(o->GetTransform().Forward(), Vec3::Forward());
        if (frozen) {
            EXPECT_LT(turned, 0.01f);
            Body(o)->SetAngularVelocity({0, 90, 0});
            Steps(10);
            EXPECT_LT(Vec3::Angle(o->GetTransform().Forward(), Vec3::Forward()), 0.01f);
        } else {
            EXPECT_GT(turned, 5.0f);
        }
        // The box must have been shoved in both cases; otherwise a frozen box that did not turn
        // might simply not have been hit.
        EXPECT_GT(o->GetTransform().Position().x, 0.1f);
    }
}

// The mower drives by move requests and zeroes its velocities every step; a building in the way
// must stop it flush against its face, and both sides hear about the touch.
TEST_F(RigidbodyTest, SolidVolumesStopABodyDrivenIntoThem) {
    struct Case {
        const char* name;
        bool byVelocity;
    };
    for (const Case& c : {Case{"move requests", false}, Case{"velocity", true}}) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* wall = Wall("Wall", {3, 0, 0}, {1, 2, 4});  // its near face at x = 2.5
        Recorder* wallSeen = Record(wall);
        Object* mower = Place("Mower", {0, 0, 0});
        Rigidbody* rb = mower->AddComponent<Rigidbody>();
        auto* hull = AddBox(mower, {1, 1, 1}, false);
        Recorder* mowerSeen = Record(mower);
        auto* driver = mower->AddComponent<Driver>();
        driver->velocity = {6, 0, 0};
        driver->byVelocity = c.byVelocity;
        // Unhindered, the mower would cover 12 units. Its hull reaches 0.5 ahead, so it rests
        // against the face at 2.5 with its centre at 2.0.
        Steps(100);
        Vec3 p = mower->GetTransform().Position();
        EXPECT_LE(p.x, 2.0f + 0.02f);
        EXPECT_GE(p.x, 2.0f - 0.02f);
        EXPECT_NEAR(p.z, 0.0f, 1e-3f);
        ExpectNear(mower->GetTransform().Forward(), {0, 0, 1}, 1e-3f);

        // One begin in spite of the steady pushing: a touch that broke and formed again would add
        // more.
        EXPECT_EQ(mowerSeen->Count("ContactBegin Wall"), 1);
        EXPECT_EQ(wallSeen->Count("ContactBegin Mower"), 1);
        EXPECT_GT(mowerSeen->Count("ContactStay Wall"), 10);
        ASSERT_FALSE(mowerSeen->contacts.empty());
        const SeenContact& mine = mowerSeen->contacts.front();
        // The normal points towards the object being told: -x for the mower, and +x in the wall's
        // notice of the same touch.
        ExpectNear(mine.normal, {-1, 0, 0}, 1e-3f);
        EXPECT_NEAR(mine.point.x, 2.5f, 0.05f);
        EXPECT_EQ(mine.transform, &wall->GetTransform());
        EXPECT_EQ(mine.rigidbody, nullptr);
        EXPECT_EQ(mine.thisCollider, hull);
        ASSERT_FALSE(wallSeen->contacts.empty());
        ExpectNear(wallSeen->contacts.front().normal, {1, 0, 0}, 1e-3f);
        EXPECT_EQ(wallSeen->contacts.front().rigidbody, rb);

        // Backing off at 6 for 0.4 s opens a gap of 2.4, so the touch ends once and does not come
        // back.
        driver->velocity = {-6, 0, 0};
        Steps(20);
        EXPECT_EQ(mowerSeen->Count("ContactEnd Wall"), 1);
        EXPECT_EQ(wallSeen->Count("ContactEnd Mower"), 1);
        EXPECT_EQ(mowerSeen->log->back(), "ContactEnd Wall");
    }
}

TEST_F(RigidbodyTest, KinematicBodiesPassThroughStaticSolidsAndPushDynamicOnes) {
    Object* wall = Wall("Wall", {3, 0, 0}, {1, 2, 4});
    Recorder* wallSeen = Record(wall);
    Object* plough = Place("Plough", {0, 0, 0});
    plough->AddComponent<Rigidbody>()->isKinematic = true;
    AddBox(plough, {1, 1, 1}, false);
    Recorder* ploughSeen = Record(plough);
    plough->AddComponent<Driver>()->velocity = {6, 0, 0};
    Object* crate = Place("Crate", {6, 0, 0});
    crate->AddComponent<Rigidbody>();
    AddBox(crate, {1, 1, 1}, false);
    Steps(75);  // 1.5 s at 6 per second
    EXPECT_NEAR(plough->GetTransform().Position().x, 9.0f, 0.02f);
    EXPECT_EQ(ploughSeen->Count("ContactBegin Wall"), 0);
    EXPECT_TRUE(wallSeen->log->empty());
    // At least one and not exactly one, because a crate knocked ahead can part from the plough and
    // be caught up again.
    EXPECT_GE(ploughSeen->Count("ContactBegin Crate"), 1);
    EXPECT_GT(crate->GetTransform().Position().x, 9.4f);  // shoved ahead of the plough
}

TEST_F(RigidbodyTest, AVolumeParentedUnderABodyMovesWithIt) {
    Object* cart = Ball("Cart", {0, 0, 0});
    Object* crate = Wall("Crate", {3, 0, 0}, {1, 1, 1});
    auto* volume = crate->GetComponent<Collider>();
    // Stepping before the parenting makes the volume a static one first, so it has to pass over to
    // the cart's body afterwards.
    Steps(1);
    EXPECT_EQ(volume->AttachedRigidbody(), nullptr);
    crate->SetParent(cart);
    Body(cart)->SetVelocity({0, 0, 1});
    Steps(50);
    EXPECT_EQ(volume->AttachedRigidbody(), Body(cart));
    ExpectNear(crate->GetTransform().Position(), {3, 0, 1}, 1e-3f);
    EXPECT_TRUE(Finds({3, 0, 1}, 0.1f, volume));
    // The crate now spans z from 0.5 to 1.5. A static footprint left behind at the old place would
    // be found here.
    EXPECT_FALSE(Finds({3, 0, 0}, 0.1f, volume));
}

TEST_F(RigidbodyTest, BadRequestsAreRefusedWithAMessage) {
    Object* o = Ball("Careful", {1, 0, 1});
    Steps(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and infinity would spread through the pose, and a zero quaternion describes no rotation.
    // Each call must drop its request and name the object, and the two steps would show one that
    // got through.
    Body(o)->MovePosition({nan, 0, 0});
    Body(o)->SetVelocity({0, 0, std::numeric_limits<float>::infinity()});
    Body(o)->MoveRotation(Quat(0, 0, 0, 0));
    Steps(2);
    ExpectNear(o->GetTransform().Position(), {1, 0, 1}, 1e-6f);
    EXPECT_TRUE(Engine::Log::Contains("Rigidbody.MovePosition on 'Careful'"));
    EXPECT_TRUE(Engine::Log::Contains("Rigidbody.SetVelocity on 'Careful'"));
    EXPECT_TRUE(Engine::Log::Contains("Rigidbody.MoveRotation on 'Careful'"));
}

// Shapes whose mass Box2D cannot take: its float sums about the body's origin cancel the inertia
// of a small volume far out to nothing, and a huge volume or mass overflows it; either tripped its
// assertion and ended the game. Each body still steps and is pushed like any other, and a volume
// cut to size says so.
TEST_F(RigidbodyTest, ExtremeShapesAndMassesStepWithoutBreakingTheBody) {
    struct Case {
        const char* name;
        Vec3 childAt;  // where the body's volume sits, on a child of the body
        Vec3 size;     // a box; a sphere of radius size.x when size.y is 0
        float mass;
        bool cut;  // the volume is cut to the largest size physics keeps
    };
    const Case cases[] = {
        {"a centimetre ten metres out", {10, 0, 0}, {0.01f, 1, 0.01f}, 1, false},
        {"a centimetre a kilometre out", {1000, 0, 0}, {0.01f, 1, 0.01f}, 1, false},
        {"a box wider than a float holds twice", {0, 0, 0}, {3e38f, 1, 1}, 1, true},
        {"a sphere of radius 1e30", {0, 0, 0}, {1e30f, 0, 0}, 1, true},
        {"a volume 1e30 away", {1e30f, 0, 0}, {1, 1, 1}, 1, true},
        {"a mass of 1e38 far out", {100, 0, 0}, {0.5f, 1, 0.5f}, 1e38f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Engine::Log::Clear();
        Object* cart = Place("Cart", {0, 0, 0});
        auto* body = cart->AddComponent<Rigidbody>();
        body->mass = c.mass;
        Object* part = Place("Part", c.childAt);
        part->SetParent(cart);
        if (c.size.y == 0)
            AddSphere(part, c.size.x, false);
        else
            AddBox(part, c.size, false);
        Steps(1);
        body->SetVelocity({1, 0, 0});
        body->SetAngularVelocity({0, 90, 0});
        Steps(10);
        Vec3 at = cart->GetTransform().Position();
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.z)) << at.x << ", " << at.z;
        EXPECT_GT(at.x, 0.05f);  // it moved as pushed
        EXPECT_EQ(Engine::Log::Contains("physics: the collider on 'Part' reaches more than"), c.cut);
    }
}

TEST_F(RigidbodyTest, LeavingPlayDropsTheBodyAndItsVelocity) {
    Object* o = Ball("Roller", {0, 0, 0});
    auto* sphere = o->GetComponent<Engine::SphereCollider>();
    Body(o)->SetVelocity({2, 0, 0});
    Steps(10);
    Vec3 stopped = o->GetTransform().Position();
    Body(o)->SetEnabled(false);
    Steps(10);
    ExpectNear(o->GetTransform().Position(), stopped, 1e-6f);
    // Its volume stays, now static: still found where the body left it.
    EXPECT_TRUE(sphere->InPlay());
    EXPECT_EQ(sphere->AttachedRigidbody(), nullptr);
    EXPECT_TRUE(Finds(stopped, 0.1f, sphere));
    // The body comes back at rest: with its old velocity it would roll on by another 0.4 in ten
    // steps. The sphere rejoins it without being touched itself.
    Body(o)->SetEnabled(true);
    Steps(10);
    ExpectNear(o->GetTransform().Position(), stopped, 1e-6f);
    ExpectNear(Body(o)->Velocity(), Vec3::Zero(), 1e-6f);
    EXPECT_EQ(sphere->AttachedRigidbody(), Body(o));
}

}  // namespace
}  // namespace PhysicsTests
