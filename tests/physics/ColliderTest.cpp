// Overlap and contact notices: who hears them, when, in what order, and what happens to a
// touch when one side leaves play (switched off, hidden, destroyed) in the middle of it.
#include "tests/physics/PhysicsTestSupport.h"

namespace PhysicsTests {
namespace {

using Engine::Physics;

class ColliderTest : public PhysicsFixture {};

TEST_F(ColliderTest, ABodyDrivingThroughAZoneGetsBeginStayEndAndSoDoesTheZone) {
    Object* ball = Ball("Ball", {0, 0, 0});
    Recorder* ballSeen = Record(ball);
    Object* zone = Zone("Zone", {5, 0, 0}, {2, 1, 2});  // x from 4 to 6
    Recorder* zoneSeen = Record(zone);
    float enteredAt = -1;
    ballSeen->onOverlapBegin = [&](Collider&) { enteredAt = Body(ball)->Position().x; };
    Body(ball)->SetVelocity({5, 0, 0});  // 0.1 per step
    Steps(80);

    // Reported in the step the ball's edge crossed x = 4, not a step late.
    EXPECT_GE(enteredAt, 3.5f - 1e-3f);
    EXPECT_LT(enteredAt, 3.6f + 1e-3f);
    for (auto [seen, other] : {std::pair{ballSeen, "Zone"}, std::pair{zoneSeen, "Ball"}}) {
        SCOPED_TRACE(other);
        const auto& log = *seen->log;
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log.front(), std::string("OverlapBegin ") + other);
        EXPECT_EQ(log.back(), std::string("OverlapEnd ") + other);
        EXPECT_EQ(seen->CountKind("OverlapBegin"), 1);
        EXPECT_EQ(seen->CountKind("OverlapEnd"), 1);
        // Touching from x = 3.5 to 6.5: about 30 steps, each after the first a Stay.
        EXPECT_EQ(seen->CountKind("OverlapStay"), static_cast<int>(log.size()) - 2);
        EXPECT_NEAR(seen->CountKind("OverlapStay"), 29, 2);
        EXPECT_EQ(seen->CountKind("ContactBegin"), 0);
    }
    EXPECT_EQ(Physics::TouchCount(), 0u);
}

// Overlap zones only report while a body near them is awake: a body parked in a zone must keep
// hearing Stay every step.
TEST_F(ColliderTest, ABodyRestingInAZoneHearsStayEveryStep) {
    Object* ball = Ball("Ball", {0, 0, 0});
    Recorder* ballSeen = Record(ball);
    Recorder* zoneSeen = Record(Zone("Zone", {0, 0, 0}, {4, 1, 4}));
    Steps(200);
    EXPECT_EQ(ballSeen->Count("OverlapBegin Zone"), 1);
    EXPECT_EQ(ballSeen->Count("OverlapStay Zone"), 199);
    EXPECT_EQ(zoneSeen->Count("OverlapStay Ball"), 199);
}

TEST_F(ColliderTest, WhichPairsMeet) {
    struct Case {
        const char* name;
        bool moverHasBody, moverKinematic, otherHasBody, otherTrigger;
        const char* expected;  // the first notice the mover hears, or empty for none
    };
    const Case cases[] = {
        {"dynamic body and static zone", true, false, false, true, "OverlapBegin Other"},
        {"kinematic body and static zone", true, true, false, true, "OverlapBegin Other"},
        {"dynamic body and a zone on a body", true, false, true, true, "OverlapBegin Other"},
        {"static volume and static zone", false, false, false, true, ""},
        {"dynamic body and static solid", true, false, false, false, "ContactBegin Other"},
        {"kinematic body and static solid", true, true, false, false, ""},
        {"kinematic body and dynamic solid", true, true, true, false, "ContactBegin Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* mover = Place("Mover", {0, 0, 0});
        if (c.moverHasBody) mover->AddComponent<Rigidbody>()->isKinematic = c.moverKinematic;
        AddSphere(mover, 0.5f, false);
        Recorder* seen = Record(mover);
        Object* other = Place("Other", {0.6f, 0, 0});
        if (c.otherHasBody) other->AddComponent<Rigidbody>();
        AddBox(other, {1, 1, 1}, c.otherTrigger);
        Steps(3);
        if (*c.expected) {
            ASSERT_FALSE(seen->log->empty());
            EXPECT_EQ(seen->log->front(), c.expected);
        } else {
            EXPECT_TRUE(seen->log->empty()) << seen->log->front();
        }
    }
}

// The mower's cutter is a child volume; the mower itself must hear what its cutter meets, and
// the partner must be told which volume met it.
TEST_F(ColliderTest, AChildVolumesNoticesAlsoReachTheBodysObject) {
    Object* mower = Place("Mower", {0, 0, 0});
    Rigidbody* rb = mower->AddComponent<Rigidbody>();
    Recorder* mowerSeen = Record(mower);
    Object* cutter = Place("Cutter", {0, 0, 1});
    cutter->SetParent(mower);
    auto* blade = AddSphere(cutter, 0.3f, true);
    Recorder* cutterSeen = Record(cutter);
    Recorder* asleep = Record(cutter);
    asleep->SetEnabled(false);
    Object* bumper = Place("Bumper", {0, 0, -1});
    bumper->SetParent(mower);
    auto* bumperBox = AddBox(bumper, {1, 1, 0.4f}, false);
    Recorder* bumperSeen = Record(bumper);

    Object* bed = Wall("Bed", {0, 0, 1}, {1, 1, 1});
    Recorder* bedSeen = Record(bed);
    Object* post = Wall("Post", {0, 0, -1.6f}, {1, 1, 1});
    Recorder* postSeen = Record(post);
    Steps(2);

    EXPECT_EQ(blade->AttachedRigidbody(), rb);
    EXPECT_EQ(cutterSeen->Count("OverlapBegin Bed"), 1);
    EXPECT_EQ(mowerSeen->Count("OverlapBegin Bed"), 1);
    EXPECT_EQ(bedSeen->Count("OverlapBegin Cutter"), 1);
    EXPECT_TRUE(asleep->log->empty());

    EXPECT_EQ(bumperSeen->Count("ContactBegin Post"), 1);
    EXPECT_EQ(mowerSeen->Count("ContactBegin Post"), 1);
    ASSERT_FALSE(postSeen->contacts.empty());
    const SeenContact& fromPost = postSeen->contacts.front();
    EXPECT_EQ(fromPost.other, "Bumper");
    EXPECT_EQ(fromPost.transform, &mower->GetTransform());  // what was hit: the body's object
    EXPECT_EQ(fromPost.rigidbody, rb);
    ASSERT_FALSE(mowerSeen->contacts.empty());
    EXPECT_EQ(mowerSeen->contacts.front().thisCollider, bumperBox);

    // The child's footprint turns with the body.
    rb->MoveRotation(Quat::Euler(0, 90, 0));
    Steps(1);
    EXPECT_TRUE(Finds({1, 0, 0}, 0.05f, blade));
    EXPECT_FALSE(Finds({0, 0, 1}, 0.05f, blade));
}

// Leaving one zone and entering the next in the same step: End first, so that a latch cleared
// on leaving is clear again when the next Begin arrives.
TEST_F(ColliderTest, EndNoticesOfAStepComeBeforeItsBeginNotices) {
    Object* ball = Ball("Ball", {0.5f, 0, 0}, 0.05f);
    Recorder* seen = Record(ball);
    Zone("B", {1.7f, 0, 0}, {1, 1, 1});
    Zone("A", {0.5f, 0, 0}, {1, 1, 1});
    Steps(1);
    Body(ball)->MovePosition({1.7f, 0, 0});
    Steps(1);
    EXPECT_EQ(*seen->log, (std::vector<std::string>{"OverlapBegin A", "OverlapEnd A", "OverlapBegin B"}));
}

// A volume that leaves play takes its touches with it and says nothing (no End), like a volume
// that is simply gone; when it comes back a partner still inside hears Begin again. Dropping only
// the Rigidbody is different: the volume stays in play, now static, and static volumes do not
// meet static zones, so that touch ends the ordinary way.
TEST_F(ColliderTest, SwitchingAPartOffEndsItsTouchesWithoutNotices) {
    enum class Off { ZoneVolume, BallVolume, BallBody };
    struct Case {
        const char* name;
        Off off;
        bool endHeard;
        size_t bodiesGone;  // at once: a volume takes its static body along, a Rigidbody its own
    };
    const Case cases[] = {{"the zone's volume", Off::ZoneVolume, false, 1},
                          {"the ball's volume", Off::BallVolume, false, 0},
                          {"the ball's body", Off::BallBody, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* ball = Ball("Ball", {0, 0, 0});
        Recorder* ballSeen = Record(ball);
        Object* zone = Zone("Zone", {0, 0, 0}, {4, 1, 4});
        Recorder* zoneSeen = Record(zone);
        Steps(2);
        ASSERT_EQ(zoneSeen->log->size(), 2u);
        size_t bodiesBefore = Physics::BodyCount();
        Engine::Component* part =
            c.off == Off::ZoneVolume   ? static_cast<Engine::Component*>(zone->GetComponent<Collider>())
            : c.off == Off::BallVolume ? static_cast<Engine::Component*>(ball->GetComponent<Collider>())
                                       : static_cast<Engine::Component*>(Body(ball));
        part->SetEnabled(false);
        if (c.off != Off::BallBody) {
            EXPECT_EQ(Physics::TouchCount(), 0u);
        }
        EXPECT_EQ(Physics::BodyCount(), bodiesBefore - c.bodiesGone);
        Steps(3);
        std::vector<std::string> expectedZone{"OverlapBegin Ball", "OverlapStay Ball"};
        if (c.endHeard) expectedZone.push_back("OverlapEnd Ball");
        EXPECT_EQ(*zoneSeen->log, expectedZone);
        EXPECT_EQ(ballSeen->CountKind("OverlapEnd"), c.endHeard ? 1 : 0);

        part->SetEnabled(true);
        Steps(1);
        EXPECT_EQ(zoneSeen->log->back(), "OverlapBegin Ball");
        EXPECT_EQ(ballSeen->log->back(), "OverlapBegin Zone");
    }
}

// The relays of the game switch a tag-matching partner's volume off from inside the notice; the
// partner is out of play at once, hears nothing more about this touch, and is reported once.
// The two sides hear a notice in the order their volumes joined play (here the ball first).
TEST_F(ColliderTest, AVolumeSwitchedOffInsideANoticeIsReportedOnce) {
    struct Case {
        const char* name;
        bool zoneSwitchesBall;  // else the ball switches the zone off
        std::vector<std::string> ballLog, zoneLog;
    };
    const Case cases[] = {
        {"the zone switches the ball off", true, {"OverlapBegin Zone"}, {"OverlapBegin Ball"}},
        {"the ball switches the zone off", false, {"OverlapBegin Zone"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* ball = Ball("Ball", {0, 0, 0});
        Recorder* ballSeen = Record(ball);
        Object* zone = Zone("Zone", {0, 0, 0}, {4, 1, 4});
        Recorder* zoneSeen = Record(zone);
        (c.zoneSwitchesBall ? zoneSeen : ballSeen)->onOverlapBegin = [](Collider& other) {
            other.SetEnabled(false);
        };
        Steps(5);
        EXPECT_EQ(*ballSeen->log, c.ballLog);
        EXPECT_EQ(*zoneSeen->log, c.zoneLog);
        Collider* switched = (c.zoneSwitchesBall ? ball : zone)->GetComponent<Collider>();
        EXPECT_FALSE(switched->InPlay());
        EXPECT_EQ(Physics::TouchCount(), 0u);
        switched->SetEnabled(true);
        Steps(5);
        EXPECT_EQ((c.zoneSwitchesBall ? zoneSeen : ballSeen)->CountKind("OverlapBegin"), 2);  // and off again
    }
}

// Off and on again within one round of notices: the touch is new, and the notices collected
// before the switch are about a volume that has left; none of them may go out.
TEST_F(ColliderTest, NoticesAboutAVolumeThatLeftAndCameBackAreDropped) {
    Object* ball = Ball("Ball", {0, 0, 0});
    Recorder* ballSeen = Record(ball);
    Object* zone = Zone("Zone", {0, 0, 0}, {4, 1, 4});
    Recorder* zoneSeen = Record(zone);
    ballSeen->onOverlapBegin = [zone](Collider&) {
        auto* v = zone->GetComponent<Collider>();
        v->SetEnabled(false);
        v->SetEnabled(true);
    };
    Steps(1);
    EXPECT_EQ(*ballSeen->log, std::vector<std::string>{"OverlapBegin Zone"});
    EXPECT_TRUE(zoneSeen->log->empty());
    ballSeen->onOverlapBegin = nullptr;
    Steps(1);
    EXPECT_EQ(ballSeen->Count("OverlapBegin Zone"), 2);
    EXPECT_EQ(zoneSeen->Count("OverlapBegin Ball"), 1);
}

TEST_F(ColliderTest, AHiddenObjectIsOutOfPlayUntilShownAgain) {
    for (bool hideZone : {true, false}) {
        SCOPED_TRACE(hideZone ? "zone hidden" : "the ball's parent hidden");
        world.Reset();
        Object* cart = Place("Cart", {0, 0, 0});
        Object* ball = Ball("Ball", {-1, 0, 0});
        ball->SetParent(cart);
        Recorder* ballSeen = Record(ball);
        Object* zone = Zone("Zone", {0, 0, 0}, {4, 1, 4});
        Recorder* zoneSeen = Record(zone);
        auto* zoneVolume = zone->GetComponent<Collider>();
        Body(ball)->SetVelocity({0.5f, 0, 0});
        Steps(2);
        Object* hidden = hideZone ? zone : cart;
        hidden->SetShown(false);
        Vec3 parked = ball->GetTransform().Position();
        EXPECT_EQ(Physics::BodyCount(), 1u);
        EXPECT_EQ(Physics::TouchCount(), 0u);
        Steps(5);
        EXPECT_EQ(zoneSeen->log->size(), 2u);
        EXPECT_EQ(ballSeen->log->size(), 2u);
        EXPECT_EQ(Finds({0, 0, 0}, 0.1f, zoneVolume), !hideZone);
        if (!hideZone) ExpectNear(ball->GetTransform().Position(), parked, 1e-6f);

        hidden->SetShown(true);
        Steps(1);
        EXPECT_EQ(zoneSeen->log->back(), "OverlapBegin Ball");
        EXPECT_EQ(ballSeen->log->back(), "OverlapBegin Zone");
        if (!hideZone) ExpectNear(Body(ball)->Velocity(), Vec3::Zero(), 1e-6f);
    }
}

// Pick-ups destroy the box they touch from inside the notice. Whoever is destroyed, now or at the
// frame's end, nothing may reach a dead component and the survivor hears no End. The two sides
// hear a notice in the order their volumes joined play (here the ball first).
TEST_F(ColliderTest, DestroyingAnObjectInsideANoticeIsSafe) {
    enum class Who { Ball, Zone };
    struct Case {
        const char* name;
        Who handler;  // whose Begin handler does it
        Who victim;
        bool now;
        std::vector<std::string> ballLog, zoneLog;
    };
    const Case cases[] = {
        {"zone destroys the ball now",
         Who::Zone,
         Who::Ball,
         true,
         {"OverlapBegin Zone"},
         {"OverlapBegin Ball"}},
        {"ball destroys the zone now", Who::Ball, Who::Zone, true, {"OverlapBegin Zone"}, {}},
        {"ball destroys itself now", Who::Ball, Who::Ball, true, {"OverlapBegin Zone"}, {}},
        {"zone destroys the ball at the frame's end",
         Who::Zone,
         Who::Ball,
         false,
         {"OverlapBegin Zone"},
         {"OverlapBegin Ball"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Object* ball = Ball("Ball", {0, 0, 0});
        Recorder* ballSeen = Record(ball);
        Object* zone = Zone("Zone", {0, 0, 0}, {4, 1, 4});
        Recorder* zoneSeen = Record(zone);
        auto ballLog = ballSeen->log;
        auto zoneLog = zoneSeen->log;
        Object* victim = c.victim == Who::Ball ? ball : zone;
        bool now = c.now;
        (c.handler == Who::Ball ? ballSeen : zoneSeen)->onOverlapBegin = [victim, now](Collider&) {
            if (now)
                Engine::DestroyNow(victim);
            else
                Engine::Destroy(victim);
        };
        Steps(4);
        EXPECT_EQ(*ballLog, c.ballLog);
        EXPECT_EQ(*zoneLog, c.zoneLog);
        EXPECT_EQ(Physics::TouchCount(), 0u);
        EXPECT_EQ(Physics::ColliderCount(), 1u);
        EXPECT_EQ(Physics::BodyCount(), 1u);
    }
}

TEST_F(ColliderTest, VolumesPickUpChangesBetweenSteps) {
    Object* ball = Ball("Ball", {0, 0, 0}, 0.25f);
    Recorder* seen = Record(ball);
    Object* gate = Place("Gate", {2, 0, 0});
    auto* gateBox = AddBox(gate, {1, 1, 1}, false);
    Steps(2);
    EXPECT_TRUE(seen->log->empty());
    gateBox->size = {5, 1, 1};  // now reaches the ball
    Steps(1);
    EXPECT_EQ(seen->log->back(), "ContactBegin Gate");
    gateBox->isTrigger = true;  // the same touch turns into an overlap
    Steps(1);
    EXPECT_EQ(seen->Count("ContactEnd Gate"), 1);
    EXPECT_EQ(seen->log->back(), "OverlapBegin Gate");
    gate->GetTransform().SetPosition({20, 0, 0});
    Steps(1);
    EXPECT_EQ(seen->log->back(), "OverlapEnd Gate");
}

}  // namespace
}  // namespace PhysicsTests
