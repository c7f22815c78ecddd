/*
 * Drives a mower with a trailer behind it frame by frame and checks how the trailer reacts to load
 * notices, speed and upgrades. Each test changes the mower, through its setters or its transform,
 * and then reads the result from the trailer's child objects: heap height, clipping count, shown
 * box models, mesh, pitch and yaw. Load changes arrive as notices and show at once, while motion
 * needs a frame to run. The notices and the grass-bending registry are process-wide, so they are
 * cleared before and after each test of the main fixture. A last test builds the same layout from
 * scene data.
 */
#include "src/mowing/Trailer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneData.h"
#include "engine/time/Time.h"
#include "src/mowing/GrassManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "tests/support/Probe.h"

using namespace Verdalith;

namespace {

// An angle in [0, 360) as a signed tilt, so that a small negative pitch reads as such.
float Signed(float degrees) {
    // Expects an angle already wrapped to [0, 360). 350 gives -10, and exactly 180 stays 180
    // because the comparison is strict.
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// A mower pulling a trailer, laid out as a level has it: the trailer rides on the mower, with
// its wheel axle, grass-bending point, shadow, body, clippings, heap and four models of each
// box kind among its children. The mower holds whatever speed a test gives it (no
// acceleration, no joystick), so the trailer's reaction can be read exactly.
class TrailerTest : public TestSupport::WorldTest {
protected:
    // Everything is built dormant and wired up first, and Activate comes last. The trailer
    // registers its bending point and starts listening when it is enabled, so deformPos and target
    // have to be set before then. Tests may still change fields afterwards, as long as they do so
    // before the frame or notice that reads them.
    void SetUp() override {
        WorldTest::SetUp();
        Clean();

        Engine::Object* m = world.CreateDormant("mower");
        m->SetTag("Player");
        mower = m->AddComponent<Lawnmower>();
        mower->acceleration = 0;

        Engine::Object* t = Child(m, "trailer");
        t->GetTransform().SetLocalPosition({0, 0, -2});
        trailer = t->AddComponent<Trailer>();
        trailer->target = mower;
        wheels = &Child(t, "wheels")->GetTransform();
        deform = &Child(t, "deform")->GetTransform();
        shadow = &Child(t, "shadow")->GetTransform();
        body = Child(t, "body")->AddComponent<Engine::MeshFilter>();
        body->SetMesh("TrailerSmall");
        clippings = Child(t, "clippings")->AddComponent<Engine::ParticleSystem>();
        // Without this the system could emit on its own and spoil the exact particle counts.
        clippings->playOnAwake = false;
        clippings->startLifetime = 0;  // clippings stay until the load changes
        // Well above the largest clipping count a test of this fixture checks, which is 700, so
        // the cap never decides a result there.
        clippings->maxParticles = 5000;
        Engine::Object* heapObj = Child(t, "heap");
        // The x and z offsets are not zero, so a test can tell a heap that keeps them from one
        // that is reset to the middle.
        heapObj->GetTransform().SetLocalPosition({0.3f, 0, -0.4f});
        heap = heapObj->AddComponent<Engine::MeshRenderer>();
        // The fixture keeps its own handle on the shared material, so that a test can check it is
        // left untinted after the heap has taken a colour.
        sharedHeapMaterial = std::make_shared<Engine::Material>("Heap");
        sharedHeapMaterial->SetColor("_Color", {1, 1, 1, 1});
        heap->SetSharedMaterial(sharedHeapMaterial);
        for (int i = 0; i < 4; i++) {
            trailer->eggBoxes.emplace_back(Child(t, "egg" + std::to_string(i)));
            trailer->meatBoxes.emplace_back(Child(t, "meat" + std::to_string(i)));
        }

        trailer->wheels = wheels;
        trailer->deformPos = deform;
        trailer->shadow = shadow;
        trailer->trailerMeshFilter = body;
        trailer->upgradedMesh = "TrailerLarge";
        trailer->grass = clippings;
        trailer->grassPile = heap;
        // With this range an unupgraded heap rises from 0.2 when empty to 1.0 when full. The
        // expected heights in the tests are worked out from these two numbers.
        trailer->grassPileYRange = {0.2f, 1.0f};
        world.Activate(m);
    }
    // The world goes first, since objects being torn down may still touch the shared state.
    // Clearing afterwards leaves nothing behind for the next test.
    void TearDown() override {
        WorldTest::TearDown();
        Clean();
    }
    // The mower's notices, the cutting state and the grass-bending registry are process-wide.
    static void Clean() {
        // Subscriptions left over from an earlier test would add to the subscriber count, and a
        // quit flag left set would make the next trailer act as if the program were shutting down.
        Lawnmower::ResetShared();
        GrassPlane::ResetShared();
        GrassManager::quitting = false;
        GrassManager::GrassAffectors.clear();
    }
    // The child stays dormant like its parent, so the single Activate call on the mower at the end
    // of SetUp brings the whole tree to life together.
    Engine::Object* Child(Engine::Object* parent, const std::string& name) {
        Engine::Object* o = world.CreateDormant(name);
        o->SetParent(parent, false);
        return o;
    }
    // Local height, because the heap's range is given relative to the trailer. World height would
    // also change with the trailer's tilt and the mower's position.
    float HeapY() const { return heap->GetTransform().LocalPosition().y; }
    float Pitch() const { return Signed(trailer->GetTransform().EulerAngles().x); }
    // Left in [0, 360), so a comparison that may cross north has to go through DeltaAngle.
    float Yaw() const { return trailer->GetTransform().EulerAngles().y; }
    // One flag per model, in list order, so a test can compare a whole row of boxes at once and
    // see which ones are shown, not just how many.
    std::vector<bool> Shown(const std::vector<Engine::Ref<Engine::Object>>& models) const {
        std::vector<bool> out;
        for (const auto& m : models) out.push_back(m->Shown());
        return out;
    }

    // Plain pointers to objects that belong to the world. They must not be used once
    // WorldTest::TearDown has run.
    Lawnmower* mower = nullptr;
    Trailer* trailer = nullptr;
    Engine::Transform* wheels = nullptr;
    Engine::Transform* deform = nullptr;
    Engine::Transform* shadow = nullptr;
    Engine::MeshFilter* body = nullptr;
    Engine::ParticleSystem* clippings = nullptr;
    Engine::MeshRenderer* heap = nullptr;
    std::shared_ptr<Engine::Material> sharedHeapMaterial;
};

// ---- the load ------------------------------------------------------------------------

TEST_F(TrailerTest, HeapHeightFollowsTheCutAmountUpToTheFullHeightWhichTheUpgradeRaises) {
    // Height is the lower end plus the range times cut / capacity, with the fraction held at 1.
    // The plain capacity is 8000: 2000 gives 0.2 + 0.8 * 0.25 = 0.4. Upgraded, the capacity is
    // 12000 and the full height 1.0 * 1.5: 6000 gives 0.2 + 1.3 * 0.5 = 0.85.
    struct Case {
        bool upgraded;
        int cut;
        float y;
    } cases[] = {
        {false, 0, 0.2f},    {false, 2000, 0.4f},  {false, 4000, 0.6f},
        {false, 8000, 1.0f}, {false, 11000, 1.0f},  // beyond the capacity the heap stays full
        {true, 0, 0.2f},                            // only the full height is scaled
        {true, 6000, 0.85f}, {true, 12000, 1.5f},  {true, 20000, 1.5f},
    };
    Frames(1);
    for (const Case& c : cases) {
        // All rows share one mower and an upgrade cannot be undone, so the upgraded rows must stay
        // at the end. The check on the trailer makes the upgrade happen once, at the first of
        // them.
        if (c.upgraded && !trailer->upgraded) mower->Upgrade();
        mower->SetCutAmount(c.cut);
        EXPECT_NEAR(HeapY(), c.y, 1e-5) << (c.upgraded ? "upgraded, " : "") << "cut " << c.cut;
        EXPECT_FLOAT_EQ(heap->GetTransform().LocalPosition().x, 0.3f) << "the heap only moves up and down";
        EXPECT_FLOAT_EQ(heap->GetTransform().LocalPosition().z, -0.4f);
    }
}

TEST_F(TrailerTest, HeapAndClippingsTakeTheColourOfTheLastFieldMown) {
    Frames(1);
    const Rgba colours[] = {{0.2f, 0.8f, 0.1f, 1}, {0.9f, 0.7f, 0.2f, 1}};
    int cut = 0;
    for (Rgba colour : colours) {
        // The colour has to be set before the cut amount, because the tint is taken when the load
        // notice arrives.
        GrassPlane::SetLastCutColor(colour);
        mower->SetCutAmount(cut += 300);
        // Tinting needs a material of the heap's own. The assertion comes before GetMaterial so
        // that the colour check reads the trailer's own copy and not one made by the check itself.
        ASSERT_TRUE(heap->HasOwnMaterial());
        EXPECT_EQ(heap->GetMaterial()->GetColor("_Color"), colour);
        EXPECT_EQ(clippings->StartColor(), Engine::ParticleSystem::ColorChoice::Single(colour));
    }
    // Writing the colour into the shared material would recolour every heap that uses it.
    EXPECT_EQ(sharedHeapMaterial->GetColor("_Color"), Rgba(1, 1, 1, 1))
        << "the heap material other trailers share stays untinted";
}

TEST_F(TrailerTest, ClippingsGrowByHalfTheCutAndAllGoWhenTheLoadShrinksBelowThem) {
    Frames(1);
    // The steps build on each other, so their order matters. A change emits half of itself,
    // truncated: 1000 to 1001 adds 1 / 2 = 0, and 1001 to 1401 adds 200. When the load falls, the
    // clippings stay while they number fewer than the load (700 against 900) and are all cleared
    // otherwise (700 against 650).
    struct Step {
        int cut;
        int particles;
        const char* why;
    } steps[] = {
        {1000, 500, "half of the 1000 blades cut"},
        {1001, 500, "one blade: half of it truncates to nothing"},
        {1401, 700, "400 more blades"},
        {900, 700, "still fewer clippings than the load: a negative change emits none"},
        {650, 0, "as many clippings as the load or more: all cleared"},
        {1650, 500, "mowing again refills"},
        {0, 0, "a deposit that takes all the grass"},
    };
    for (const Step& s : steps) {
        mower->SetCutAmount(s.cut);
        EXPECT_EQ(clippings->ParticleCount(), s.particles) << s.why;
    }
}

TEST_F(TrailerTest, OneBoxModelShowsPerCarriedBoxAndSpareBoxesHaveNone) {
    Frames(1);
    // Counts go down as well as up between rows, so a model shown earlier must be hidden again, as
    // when eggs drop from 3 to 1. Counts above the four models, such as 6 eggs, must show all of
    // them without running past the list.
    struct Case {
        int eggs, meat;
        std::vector<bool> eggModels, meatModels;
    } cases[] = {
        {0, 0, {false, false, false, false}, {false, false, false, false}},
        {3, 0, {true, true, true, false}, {false, false, false, false}},
        {1, 2, {true, false, false, false}, {true, true, false, false}},
        {4, 4, {true, true, true, true}, {true, true, true, true}},
        {6, 5, {true, true, true, true}, {true, true, true, true}},
        {0, 1, {false, false, false, false}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        mower->SetPlayerResources({0, c.eggs, c.meat});
        EXPECT_EQ(Shown(trailer->eggBoxes), c.eggModels) << c.eggs << " eggs";
        EXPECT_EQ(Shown(trailer->meatBoxes), c.meatModels) << c.meat << " meat";
    }
}

TEST_F(TrailerTest, TheBodyGrowsOnTheFirstLoadNoticeAfterTheMowersUpgradeAndStaysGrown) {
    Frames(1);
    // A load notice before the upgrade must leave the body alone. This shows that it is the
    // mower's flag, and not just any notice, that grows it.
    mower->SetPlayerResources({0, 1, 0});
    EXPECT_EQ(body->Mesh(), "TrailerSmall");
    EXPECT_FALSE(trailer->upgraded);

    // The mower's own upgrade notifies at once.
    mower->Upgrade();
    EXPECT_TRUE(trailer->upgraded);
    EXPECT_EQ(body->Mesh(), "TrailerLarge");

    // Upgraded for good, even should the mower's flag be cleared behind its back.
    body->SetMesh("Repainted");
    mower->SetTrailerUpgraded(false);
    mower->SetPlayerResources({0, 2, 0});
    EXPECT_TRUE(trailer->upgraded);
    EXPECT_EQ(body->Mesh(), "Repainted") << "the swap happens once";
}

TEST_F(TrailerTest, AMowerUpgradedWithoutNoticeGrowsTheBodyAtTheNextLoadChange) {
    Frames(1);
    // Sets the flag without a notice, so the trailer cannot know of it yet and the body stays
    // small until something else notifies.
    mower->SetTrailerUpgraded(true);
    EXPECT_EQ(body->Mesh(), "TrailerSmall");
    mower->SetCutAmount(250);  // every cut also notifies the load
    EXPECT_EQ(body->Mesh(), "TrailerLarge");
    // The upgrade has to be applied before the height is worked out in the same notice. The
    // upgraded formula gives about 0.2271 for 250, while the plain one would give 0.225, far
    // outside the tolerance.
    EXPECT_NEAR(HeapY(), 0.2f + (1.5f - 0.2f) * 250 / 12000, 1e-5);
}

TEST_F(TrailerTest, AnUpgradeWithoutAnUpgradedMeshKeepsTheBody) {
    // An empty name means there is no mesh to swap in. The upgrade still counts, so the trailer is
    // marked upgraded and the body keeps its mesh.
    trailer->upgradedMesh.clear();
    Frames(1);
    mower->Upgrade();
    EXPECT_TRUE(trailer->upgraded);
    EXPECT_EQ(body->Mesh(), "TrailerSmall");
}

// ---- motion ----------------------------------------------------------------------------

TEST_F(TrailerTest, HeadingStartsAtTheMowersYawAndFollowsItFasterTheFasterTheMowerGoes) {
    // Before the first frame the heading takes the mower's yaw, whatever the speed.
    mower->GetTransform().SetEulerAngles({0, 135, 0});
    Frames(1);
    EXPECT_NEAR(trailer->targetAngle, 135, 1e-3);
    EXPECT_NEAR(Yaw(), 135, 1e-3);

    // The fraction turned in a frame is speed / 3 * 8 * dt, at most 1, of the shorter way round.
    // At speed 6 and 1/60 s that is 16 / 60: 90 degrees gives 24, and from 350 to 20 the 30
    // degrees give 8, ending at 358. At 0.1 s the fraction would be 1.6 and is held at 1.
    struct Case {
        float speed;
        float from, to;
        float dt;
        float expected;
        const char* why;
    } cases[] = {
        {6, 0, 90, 1.0f / 60, 24, "rate 2 x 8 = 16 per second: 16/60 of the way"},
        {3, 0, 90, 1.0f / 60, 12, "half the speed, half the rate"},
        {6, 350, 20, 1.0f / 60, 358, "the shorter way round, through 0"},
        {6, 0, 90, 0.1f, 90, "a long frame's fraction is clamped to the whole way"},
        {0.3f, 0, 90, 1.0f / 60, 0, "at 0.3 or slower the heading holds"},
        {0, 0, 90, 1.0f / 60, 0, "a standing mower does not turn the trailer"},
    };
    for (const Case& c : cases) {
        // The heading is set by hand so each row starts from a known angle and not from where the
        // last row ended.
        trailer->targetAngle = c.from;
        mower->GetTransform().SetEulerAngles({0, c.to, 0});
        mower->SetSpeed(c.speed);
        Frames(1, c.dt);
        // The stored heading may run past 360, so it is wrapped before the comparison.
        EXPECT_NEAR(Engine::Repeat360(trailer->targetAngle), c.expected, 1e-3) << c.why;
        // The trailer is a child of the mower and would turn with it. Its world yaw must match its
        // own heading all the same, even in rows where the heading holds.
        EXPECT_NEAR(Engine::DeltaAngle(Yaw(), c.expected), 0, 1e-3) << "the trailer faces its heading";
        EXPECT_NEAR(Signed(trailer->GetTransform().EulerAngles().z), 0, 1e-3) << "it never rolls";
    }
    // Just above the threshold it follows.
    trailer->targetAngle = 0;
    // The mower still faces 90 from the last row, so there is something to turn towards: about
    // 0.31 / 3 * 8 / 60 of 90 degrees, a little over 1 degree.
    mower->SetSpeed(0.31f);
    Frames(1);
    EXPECT_GT(trailer->targetAngle, 0);
}

TEST_F(TrailerTest, JoltsTiltWithTheCurveAndStartOnlyWhileMovingOnceTheCoolDownRanOut) {
    // A flat curve keeps the tilt at its peak for the whole jolt, so a reading at any moment in it
    // gives the same number. Equal ends of jumpDelay take the chance out of the cool-down.
    trailer->jumpCurve = Engine::Curve::Constant(0, 1, 1);
    trailer->jumpTime = 0.5f;
    trailer->jumpDelay = {2, 2};
    trailer->jumpNoiseAmplitude = 0;  // jolts alone
    mower->SetSpeed(6);               // a = 2: peak tilt 2 x 5 degrees

    Frames(1);
    EXPECT_NEAR(Pitch(), 10, 1e-3) << "the first jolt starts at once";
    // The tolerance of 0.02 leaves room for the one frame of 1/60 s that may already have been
    // counted off.
    EXPECT_NEAR(trailer->jumpCooldown, 2, 0.02);
    Frames(20);  // 0.35 s in
    EXPECT_NEAR(Pitch(), 10, 1e-3);
    Frames(30);  // 0.85 s: the jolt is over, the cool-down still runs
    EXPECT_NEAR(Pitch(), 0, 1e-3);
    EXPECT_GE(trailer->jumpT, 1);

    // The cool-down runs out while the mower stands: no jolt, however long it waits.
    mower->SetSpeed(0);
    // Another 2 s on top of 0.85 s, which takes the cool-down of 2 s past its end while the speed
    // is 0.
    Frames(120);
    EXPECT_LE(trailer->jumpCooldown, 0);
    EXPECT_GE(trailer->jumpT, 1);
    EXPECT_NEAR(Pitch(), 0, 1e-3);

    // Moving again starts one at once, scaled by the slower speed.
    mower->SetSpeed(1.5f);
    Frames(1);
    EXPECT_NEAR(Pitch(), 0.5f * 5, 1e-3);
    EXPECT_NEAR(trailer->jumpCooldown, 2, 0.02);
}

TEST_F(TrailerTest, TheJoltFollowsItsCurveOverNormalisedTime) {
    // With a straight curve the tilt shows directly how far the jolt has come. The frame that
    // starts a jolt also advances it: after the first 0.25 s of a 1 s jolt the tilt is already
    // 0.25 * 5 = 1.25 degrees.
    trailer->jumpCurve = Engine::Curve::Linear(0, 0, 1, 1);
    trailer->jumpTime = 1;
    trailer->jumpDelay = {10, 10};
    trailer->jumpNoiseAmplitude = 0;
    mower->SetSpeed(3);  // a = 1
    Frames(1, 0.25f);
    EXPECT_NEAR(Pitch(), 0.25f * 5, 1e-3);
    Frames(1, 0.25f);
    EXPECT_NEAR(Pitch(), 0.5f * 5, 1e-3);
}

TEST_F(TrailerTest, ARattleRidesOnTheSpeedBetweenNoTiltAndTheAmplitudeTimesTheFactor) {
    trailer->jumpNoiseAmplitude = 1;
    trailer->jumpNoiseFrequency = 20;
    mower->SetSpeed(6);  // a = 2: a rattle between 0 and 2 degrees; the empty jolt curve adds none
    // Start values outside the possible tilt range, so the first frame replaces both.
    float low = 100, high = -100;
    // 120 frames are 2 s, or 40 radians at frequency 20: more than six full swings. A frame moves
    // the phase by a third of a radian, so some frame lands close enough to each end for the 0.05
    // tolerance below.
    for (int i = 0; i < 120; i++) {
        Frames(1);
        float time = Engine::Time::TimeSinceStart();
        // The sine is shifted and halved into 0 to 1 before scaling, so the rattle only ever tilts
        // one way.
        float expected = 2 * (std::sin(time * 20) + 1) * 0.5f;
        ASSERT_NEAR(Pitch(), expected, 1e-3) << "at " << time << " s";
        low = std::min(low, Pitch());
        high = std::max(high, Pitch());
    }
    EXPECT_NEAR(low, 0, 0.05);
    EXPECT_NEAR(high, 2, 0.05);

    mower->SetSpeed(0);
    Frames(5);
    EXPECT_NEAR(Pitch(), 0, 1e-4) << "a standing trailer is still";
}

TEST_F(TrailerTest, WheelsTurnOncePerWheelLengthTravelled) {
    // Speed divided by the wheel length gives turns per second, which is why the constant itself
    // is used as the speed here.
    mower->SetSpeed(Trailer::WheelLength);  // one turn per second
    Frames(10);                             // a sixth of a second: 60 degrees
    EXPECT_EQ(wheels->LocalRotation(), Engine::Quat::AngleAxis(60, Vec3::Right()));
    // At a standstill the wheels must keep the angle they reached, not fall back to the start.
    mower->SetSpeed(0);
    Frames(10);
    EXPECT_EQ(wheels->LocalRotation(), Engine::Quat::AngleAxis(60, Vec3::Right()));
}

TEST_F(TrailerTest, TheShadowMovesUnderTheMowerFlatBelowTheTrailer) {
    trailer->jumpCurve = Engine::Curve::Constant(0, 1, 1);
    trailer->jumpDelay = {5, 5};
    mower->GetTransform().SetPosition({4, 0.5f, 7});
    mower->GetTransform().SetEulerAngles({0, 30, 0});
    // Starts too high and tilted, so the test fails if the shadow merely keeps its own pose when
    // it changes parent.
    shadow->SetLocalPosition({0, 5, 0});
    shadow->SetLocalEulerAngles({20, 0, 10});
    mower->SetSpeed(6);
    Frames(1);
    EXPECT_EQ(shadow->Parent(), &mower->GetTransform()) << "the shadow rides with the mower";

    // The mower turns away: the trailer lags behind it, and the shadow keeps to the trailer.
    mower->GetTransform().SetEulerAngles({0, 80, 0});
    // The mower turned by 50 degrees and the trailer makes up 16/60 of that in this frame, so it
    // is still about 37 degrees behind. That gap separates the trailer's yaw from the mower's in
    // the checks below.
    Frames(1);
    ASSERT_GT(Pitch(), 5) << "the trailer is mid-jolt";
    ASSERT_GT(Engine::DeltaAngle(Yaw(), 80), 20) << "and still turning";

    Vec3 t = trailer->GetTransform().Position();
    // The height is fixed in world space. It does not follow the mower's 0.5 or the trailer's
    // tilt; only x and z come from the trailer.
    EXPECT_EQ(shadow->Position(), Vec3(t.x, 0.249f, t.z));
    Vec3 e = shadow->EulerAngles();
    EXPECT_NEAR(Signed(e.x), 0, 1e-3) << "the shadow never tilts";
    EXPECT_NEAR(Signed(e.z), 0, 1e-3) << "nor rolls, the trailer never does";
    EXPECT_NEAR(Engine::DeltaAngle(e.y, Yaw()), 0, 1e-3);
}

// ---- enable and disable -----------------------------------------------------------

bool Registered(const Engine::Transform* t) {
    // Compares the stored reference with the transform itself, so a point at the same place that
    // belongs to another object does not count.
    for (const auto& a : GrassManager::GrassAffectors)
        if (a.Get() == t) return true;
    return false;
}

TEST_F(TrailerTest, OnlyWhileEnabledItBendsGrassAndFollowsTheLoad) {
    // No frame has run yet: registration comes with being enabled, at the end of SetUp.
    EXPECT_TRUE(Registered(deform));
    mower->SetPlayerResources({0, 1, 0});
    mower->SetCutAmount(4000);

    trailer->SetEnabled(false);
    EXPECT_FALSE(Registered(deform));
    EXPECT_TRUE(Registered(&mower->GetTransform())) << "only its own point is taken out";
    mower->SetPlayerResources({0, 3, 0});
    mower->SetCutAmount(8000);
    EXPECT_EQ(Shown(trailer->eggBoxes), (std::vector<bool>{true, false, false, false}));
    // Still the height for 4000, 0.2 + 0.8 * 0.5, as the 8000 sent while disabled did not reach
    // the trailer.
    EXPECT_NEAR(HeapY(), 0.6f, 1e-5);

    trailer->SetEnabled(true);
    EXPECT_TRUE(Registered(deform));
    // The same values are sent again because the earlier notices went past the disabled trailer. A
    // notice goes out even when the amounts do not change.
    mower->SetPlayerResources({0, 3, 0});
    mower->SetCutAmount(8000);
    EXPECT_EQ(Shown(trailer->eggBoxes), (std::vector<bool>{true, true, true, false}));
    EXPECT_NEAR(HeapY(), 1.0f, 1e-5);
    EXPECT_EQ(Lawnmower::onResourcesChanged.Count(), 1u) << "subscribed once, not once per enabling";
}

TEST_F(TrailerTest, DuringShutdownItLeavesTheGoneRegistryAlone) {
    Frames(1);  // the quit notice reaches only what has had a frame
    world.SendAppQuit();
    // Guards the dereference below and proves there was a registry to lose.
    ASSERT_NE(GrassManager::InstanceIfAny(), nullptr);
    Engine::DestroyNow(&GrassManager::InstanceIfAny()->GetObject());

    trailer->SetEnabled(false);
    EXPECT_TRUE(world.FindComponents<GrassManager>().empty()) << "no registry is built to remove from";
    trailer->SetEnabled(true);  // a late enabling finds none either, and still listens
    EXPECT_TRUE(world.FindComponents<GrassManager>().empty());
    mower->SetPlayerResources({0, 2, 0});
    EXPECT_EQ(Shown(trailer->eggBoxes), (std::vector<bool>{true, true, false, false}));
}

TEST_F(TrailerTest, WithoutAMowerTheTrailerStaysAsItIs) {
    Engine::Object* lone = world.CreateObject("lone");
    lone->GetTransform().SetEulerAngles({0, 40, 0});
    // This trailer has no target and none of its parts set, so both its frames and the notice
    // handler must cope with empty references.
    auto* orphan = lone->AddComponent<Trailer>();
    Frames(3);
    EXPECT_NEAR(lone->GetTransform().EulerAngles().y, 40, 1e-3) << "nothing to follow, nothing turns it";
    mower->Upgrade();  // notifies every trailer, this one included
    // The upgrade is read from the trailer's own target. Without one there is nothing to read,
    // even though the notice came from a real mower.
    EXPECT_FALSE(orphan->upgraded);
    EXPECT_TRUE(trailer->upgraded);
}

// ---- scene data ----------------------------------------------------------------------

class TrailerSceneTest : public TestSupport::WorldTest {
protected:
    void TearDown() override {
        WorldTest::TearDown();
        Lawnmower::ResetShared();
        GrassManager::GrassAffectors.clear();
    }
};

TEST_F(TrailerSceneTest, SceneDataSetsTheFieldsTheTrailerWorksWith) {
    Engine::Json doc;
    std::string error;
    // Each value differs from the one the other tests work with wherever the checks depend on it,
    // so a field that is not read shows up as a wrong number. The "@" values refer to objects by
    // id, and the trailer names children that come later in the text.
    ASSERT_TRUE(
        Engine::SceneData::Parse(R"({"objects": [{"id": "mower", "tag": "Player", "rotation": [0, 60, 0],
        "components": [{"type": "Lawnmower", "acceleration": 0}],
        "children": [{"id": "trailer", "position": [0, 0, -2],
            "components": [{"type": "Trailer", "target": "@mower", "damp": 4, "wheels": "@wheels",
                "deformPos": "@deform", "shadow": "@shadow", "trailerMeshFilter": "@body",
                "upgradedMesh": "Big", "grass": "@clip", "grassPile": "@heap",
                "grassPileYRange": [0.1, 0.9], "heightUpgradeMultiplier": 2,
                "eggBoxes": ["@e0", "@e1"], "meatBoxes": ["@m0"], "jumpCurve": "linear",
                "jumpTime": 2, "jumpDelay": [3, 3], "jumpAngle": 4, "jumpNoiseFrequency": 10,
                "jumpNoiseAmplitude": 0, "targetAngle": 0, "jumpCooldown": 0, "jumpT": 0, "upgraded": false}],
            "children": [{"id": "wheels"}, {"id": "deform"}, {"id": "shadow"},
                {"id": "body", "components": [{"type": "MeshFilter", "mesh": "Small"}]},
                {"id": "clip", "components": [{"type": "ParticleSystem", "playOnAwake": false,
                                               "startLifetime": 0, "maxParticles": 5000}]},
                {"id": "heap", "components": [{"type": "MeshRenderer"}]},
                {"id": "e0"}, {"id": "e1"}, {"id": "m0"}]}]}]})",
                                 "trailer.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "trailer.json");
    ASSERT_TRUE(built.ok) << built.error;
    // Building leaves the objects inactive, so every reference is filled in before the trailer is
    // enabled.
    for (Engine::Object* o : built.roots) world.Activate(o);
    auto* mower = world.FindComponent<Lawnmower>();
    auto* trailer = world.FindComponent<Trailer>();
    ASSERT_TRUE(mower && trailer);

    mower->SetSpeed(3);  // a = 1
    world.Frame(0.5f);   // longer frames are cut to a third of a second
    const float dt = Engine::Time::MaxFrameDelta;
    // The data says targetAngle 0, but the start of the trailer overwrites it with the mower's
    // yaw.
    EXPECT_NEAR(trailer->targetAngle, 60, 1e-3) << "the mower's yaw, taken before the first frame";
    EXPECT_NEAR(trailer->GetTransform().EulerAngles().x, dt / 2 * 4, 1e-3)
        << "linear jolt over 2 s, 4 degrees";
    EXPECT_NEAR(trailer->jumpCooldown, 3 - dt, 1e-4);
    EXPECT_TRUE(Registered(trailer->deformPos.Get()));

    mower->SetCutAmount(4000);
    Engine::Transform& heap = trailer->grassPile->GetTransform();
    // 0.1 + 0.8 * 4000 / 8000, from the range given in the data.
    EXPECT_NEAR(heap.LocalPosition().y, 0.5f, 1e-5);
    EXPECT_EQ(trailer->grass->ParticleCount(), 2000);
    mower->SetPlayerResources({0, 1, 1});
    EXPECT_TRUE(trailer->eggBoxes[0]->Shown());
    EXPECT_FALSE(trailer->eggBoxes[1]->Shown());
    EXPECT_TRUE(trailer->meatBoxes[0]->Shown());

    mower->Upgrade();
    EXPECT_EQ(trailer->trailerMeshFilter->Mesh(), "Big");
    mower->SetCutAmount(12000);
    // The full height 0.9 times the multiplier 2, reached at the upgraded capacity of 12000.
    EXPECT_NEAR(heap.LocalPosition().y, 1.8f, 1e-5);
}

}  // namespace
