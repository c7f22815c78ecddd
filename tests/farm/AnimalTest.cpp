// Animal on a baked ground square: its flee check, its wander steps and what it tells its
// animator. The animals are the shipped Chicken template; the mower is the shipped Mower.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/navigation/Navigation.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneData.h"
#include "engine/time/Time.h"
#include "src/farm/Animal.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/GameMeshes.h"
#include "tests/support/Probe.h"

namespace {

using Engine::Vec2;
using Engine::Vec3;
using Verdalith::Animal;

class AnimalTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Verdalith::Lawnmower::ResetShared();
        Verdalith::GameMeshes::Register();
        Engine::Object* ground = Engine::CreateObject("Ground");
        ground->GetTransform().SetLocalScale({2, 1, 2});  // 40 m across
        ground->AddComponent<Engine::MeshRenderer>()->mesh = "ground";
        Engine::CreateObject("Nav")->AddComponent<Engine::NavSurface>()->size = {44, 4, 44};
    }
    void TearDown() override {
        Engine::Time::SetTimeScale(1);
        Verdalith::Lawnmower::ResetShared();
        WorldTest::TearDown();
    }
    Engine::Object* Place(const char* templateName, Vec3 at) {
        std::string error;
        Engine::Object* proto = Engine::SceneData::Template(templateName, error);
        EXPECT_NE(proto, nullptr) << error;
        return proto ? Engine::Clone(proto, at, Engine::Quat::Identity()) : nullptr;
    }
    Animal* Chicken(Vec3 at, Vec2 walkDelay) {
        Animal* a = Place("Chicken", at)->GetComponent<Animal>();
        a->walkDelay = walkDelay;
        return a;
    }
    Engine::Transform* Mower(Vec3 at) { return &Place("Mower", at)->GetTransform(); }
    static Engine::NavAgent& Agent(Animal* a) { return *a->agent.Get(); }
    static float Flat(Vec3 v) { return std::hypot(v.x, v.z); }
};

TEST_F(AnimalTest, AMowerCloserThanFourUnitsSendsItFiveUnitsStraightAway) {
    struct Case {
        float distance;
        bool flees;
    };
    // 4.0 is in the table because the bound is strict: at exactly four units the animal stays.
    for (Case c : {Case{3.9f, true}, Case{4.0f, false}, Case{6.0f, false}}) {
        SCOPED_TRACE(c.distance);
        // Each case needs a world without the last case's animal and mower. The reset takes the
        // ground and nav surface too, so SetUp builds them again.
        world.Reset();
        SetUp();
        Animal* a = Chicken({0, 0, 0}, {100, 100});  // no wander step during the test
        // (0.6, 0.8) has length 1, so the mower stands c.distance away. At 3.9 it is at (-2.34, 0,
        // -3.12), and five units the other way is (3, 0, 4).
        Mower({-c.distance * 0.6f, 0, -c.distance * 0.8f});
        Frames(32);  // past the first check at 0.5 s
        EXPECT_EQ(Agent(a).HasDestination(), c.flees);
        if (c.flees) {
            EXPECT_EQ(Agent(a).Destination(), Vec3(3, 0, 4))
                << "5 along the line from the mower through the animal";
            EXPECT_TRUE(a->IsScheduled("Move")) << "the next wander step waits again";
        }
    }
}

TEST_F(AnimalTest, AFollowingMowerRenewsTheFleeEveryHalfSecondAndWanderingResumesWhenItLeaves) {
    Animal* a = Chicken({-8, 0, 0}, {1, 1});
    Engine::Transform* mower = Mower({-10, 0, 0});
    Frames(1);
    std::vector<int> renewals;  // frames at which the destination changed
    Vec3 last = Agent(a).Destination();
    for (int frame = 1; frame <= 180; frame++) {
        // Two units is inside the flee range of four at every check, and a mower on the -x side
        // makes +x the way out.
        mower->SetPosition(a->GetTransform().Position() - Vec3(2, 0, 0));  // two units behind, all the way
        Frames(1);
        // The animal has walked on since the last check, so a renewed flee shows up as a changed
        // destination.
        if (Agent(a).Destination() == last) continue;
        last = Agent(a).Destination();
        renewals.push_back(frame);
        Vec3 step = last - a->GetTransform().Position();
        EXPECT_NEAR(Flat(step), 5, 1e-3f) << "a flee step, never a wander step, at frame " << frame;
        // x over the length is the cosine of the angle to +x; 0.99 allows about 8 degrees.
        EXPECT_GT(step.x / Flat(step), 0.99f) << "straight away from the mower";
    }
    ASSERT_EQ(renewals.size(), 6u) << "one renewal per check in 3 s";
    for (size_t i = 1; i < renewals.size(); i++) EXPECT_NEAR(renewals[i] - renewals[i - 1], 30, 1);

    // The animal has run along the x axis, so this is far outside its flee range and the next
    // change has to be a wander step.
    mower->SetPosition({0, 0, -19});
    Vec3 before = Agent(a).Destination();
    int waited = 0;
    // The cap ends the loop if no step ever comes.
    while (Agent(a).Destination() == before && waited < 120) {
        Frames(1);
        waited++;
    }
    Vec3 from = a->GetTransform().Position();
    EXPECT_LE(waited, 91) << "the wander step comes one walkDelay after the last flee";
    float step = Flat(Agent(a).Destination() - from);
    EXPECT_GE(step, 1.5f - 1e-4f);
    EXPECT_LE(step, 3.0f + 1e-4f);
}

TEST_F(AnimalTest, WanderStepsAreWholeDegreesAndBetweenHalfAndAllOfTheLongestStep) {
    Animal* a = Chicken({0, 0, 0}, {0, 0});  // with no delay, a step every frame
    ASSERT_EQ(a->maxWalkDistance, 3);
    Frames(1);
    // Both start outside the range of 1.5 to 3, so the first step replaces them.
    float shortest = 10, longest = 0;
    int steps = 0;
    for (int i = 0; i < 300; i++) {
        Vec3 before = Agent(a).Destination();
        Frames(1);
        if (Agent(a).Destination() == before) continue;
        steps++;
        // The step starts where the crowd left the animal this frame: calls run after the walk.
        Vec3 d = Agent(a).Destination() - a->GetTransform().Position();
        float len = Flat(d);
        shortest = std::min(shortest, len);
        longest = std::max(longest, len);
        EXPECT_GE(len, 1.5f - 1e-4f);
        EXPECT_LE(len, 3.0f + 1e-4f);
        EXPECT_NEAR(d.y, 0, 1e-5f);
        // With x first, atan2 gives the heading measured from +z towards +x.
        float degrees = std::atan2(d.x, d.z) * 180.0f / 3.14159265f;
        EXPECT_NEAR(degrees, std::round(degrees), 0.01f) << "a whole number of degrees";
    }
    EXPECT_GT(steps, 290) << "each Move schedules the next with no wait";
    // A fixed length would pass the range checks in the loop. With an even spread, each end band
    // of 0.1 in a range of 1.5 catches about one step in fifteen, some 19 out of 290.
    EXPECT_LT(shortest, 1.6f);
    EXPECT_GT(longest, 2.9f);

    // A camera visit stops the game's time: no steps and no walking meanwhile.
    a->walkDelay = {0.2f, 0.2f};
    // These frames let the Move already scheduled with no delay run, so that the next one waits
    // 0.2 s.
    Frames(2);
    Engine::Time::SetTimeScale(0);
    Vec3 held = Agent(a).Destination(), at = a->GetTransform().Position();
    // Half a second of frames, enough for two steps at 0.2 s if time still ran.
    Frames(30);
    EXPECT_EQ(Agent(a).Destination(), held);
    EXPECT_EQ(a->GetTransform().Position(), at);
}

TEST_F(AnimalTest, TheAnimatorReadsSpeedZeroStandingAndOneAtFullSpeedWithOneOffset) {
    Animal* a = Chicken({-8, 0, 0}, {100, 100});
    a->animatorSpeed = 1.5f;
    Engine::Animator* anim = a->animator.Get();
    Frames(30);
    EXPECT_EQ(anim->GetFloat("Speed"), 0);
    float offset = anim->GetFloat("Offset");
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 1);
    EXPECT_EQ(anim->Speed(), 1.5f);

    // The test steers the agent itself, as the next Move is 100 s away. The way is 16 units, long
    // enough to be still walking after two seconds.
    Agent(a).SetDestination({8, 0, 0});
    Frames(120);
    EXPECT_GT(anim->GetFloat("Speed"), 0.9f);
    EXPECT_LE(anim->GetFloat("Speed"), 1.0f + 1e-4f);
    Frames(600);
    EXPECT_EQ(anim->GetFloat("Speed"), 0) << "arrived and standing";
    EXPECT_EQ(anim->GetFloat("Offset"), offset) << "set once";
}

}  // namespace
