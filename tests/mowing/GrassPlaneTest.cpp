#include <gtest/gtest.h>

#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/JavaBridge.h"
#include "engine/render/Camera.h"
#include "src/farm/Buyable.h"
#include "src/feedback/Haptic.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "tests/support/Probe.h"

using namespace Verdalith;

namespace {

// The smallest concrete building. Its empty hooks leave the bought flag as the thing that matters
// to a field's regrowth time.
class Pump : public Buyable {
protected:
    void OnDeposited() override {}
    void OnBought() override {}
};
Engine::Registration<Pump> pumpType("TestPump", [](auto& t) { t.template Inherit<Buyable>(); });

class GrassPlaneTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GrassPlane::ResetShared();
        Lawnmower::ResetShared();
        Zorvane::GameKit::Haptic::Reset();
        Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
        camera = Engine::CreateObject("camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Engine::Camera>();
        mower = Engine::CreateObject("mower")->AddComponent<Lawnmower>();
    }
    void TearDown() override {
        GrassPlane::ResetShared();
        Lawnmower::ResetShared();
        WorldTest::TearDown();
    }
    // The object stays dormant until its particle system, count and height are set, so the field
    // never starts with its defaults. Activating it earlier would let it start without its blades.
    GrassPlane* Field(Vec3 at, int count = 100, float height = 1.6f) {
        Engine::Object* o = world.CreateDormant("field");
        o->GetTransform().SetPosition(at);
        auto* blades = o->AddComponent<Engine::ParticleSystem>();
        blades->startLifetime = 0;
        // Nothing may play by itself, so the particle counts in the tests come from the field's
        // filling or from the test's own Emit.
        blades->playOnAwake = false;
        o->AddComponent<Engine::ParticleRenderer>();
        auto* field = o->AddComponent<GrassPlane>();
        field->grassParticles = blades;
        field->grassCount = count;
        field->height = height;
        world.Activate(o);
        return field;
    }
    Engine::Object* camera = nullptr;
    Lawnmower* mower = nullptr;
};

TEST_F(GrassPlaneTest, SharedStateStartsClear) {
    EXPECT_FALSE(GrassPlane::Cutting());
    EXPECT_EQ(GrassPlane::LastCutColor(), Rgba(0, 1, 0, 1));
}

// Pulses equal the blades cut, up to three. Strength and delay both grow with height: at 1.6 each
// lies 0.625 of the way between the lowest and highest rows, so 8 + 0.625 * 16 = 18 and 0.010 +
// 0.625 * 0.025 = 0.025625.
TEST_F(GrassPlaneTest, BurstsFollowTheBladeHeight) {
    struct Case {
        float height;
        int cut, amplitude, pulses;
        float delay;
    } cases[] = {
        {1.6f, 5, 18, 3, 0.025625f},
        {1.6f, 2, 18, 2, 0.025625f},
        {0.5f, 1, 8, 1, 0.010f},
        {2.5f, 9, 24, 3, 0.035f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        GrassPlane::ResetShared();
        Engine::SimulatedDevice::ClearVibrations();
        GrassPlane* field = Field({0, 0, 0}, 10, c.height);
        field->ProcessVibration(c.cut);
        EXPECT_TRUE(GrassPlane::Vibrating());
        // The first pulse goes out inside the first call. A second burst would add another at
        // once, so exactly one entry shows that this call was ignored.
        field->ProcessVibration(c.cut);  // one burst at a time
        ASSERT_EQ(Engine::SimulatedDevice::Vibrations().size(), 1u);
        EXPECT_EQ(Engine::SimulatedDevice::Vibrations()[0].amplitude, c.amplitude);
        EXPECT_EQ(Engine::SimulatedDevice::Vibrations()[0].ms, 11);
        // Raised here so that the later check proves the end of the burst lowers it.
        GrassPlane::SetCutting(true);
        // Every pulse waits `delay`; the burst ends after the last wait.
        float burst = c.pulses * c.delay;
        int frames = 0;
        // The frame cap turns a burst that never ends into a failed check instead of a hang.
        while (GrassPlane::Vibrating() && frames < 600) {
            Frames(1);
            frames++;
        }
        EXPECT_EQ(static_cast<int>(Engine::SimulatedDevice::Vibrations().size()), c.pulses);
        EXPECT_FALSE(GrassPlane::Cutting());
        // For the first row the burst is 3 * 0.025625 = 0.076875 s, a little under five frames.
        // Waits end on whole frames, hence the slack of one and a half frames plus one delay.
        EXPECT_NEAR(frames / 60.0f, burst, 1.5f / 60 + c.delay);
        Engine::DestroyNow(&field->GetObject());
    }
}

TEST_F(GrassPlaneTest, SprinklersShortenTheRegrowthUnclamped) {
    GrassPlane* field = Field({0, 0, 0});
    std::vector<Pump*> pumps;
    for (int i = 0; i < 12; i++) {
        auto* s = Engine::CreateObject("sprinkler")->AddComponent<Pump>();
        s->bought = i < 3;
        field->sprinklers.emplace_back(s);
        pumps.push_back(s);
    }
    EXPECT_FLOAT_EQ(field->GrowTime(), 7.0f);
    for (Pump* s : pumps) s->SetBought(true);
    EXPECT_FLOAT_EQ(field->GrowTime(), -2.0f);
}

TEST_F(GrassPlaneTest, TheFieldIsDrawnAndFilledOnlyNearTheCamera) {
    camera->GetTransform().SetPosition({0, 0, 36});
    GrassPlane* field = Field({0, 0, 0}, 50);
    Frames(1);
    EXPECT_FALSE(field->renderer->Enabled());
    EXPECT_FALSE(field->initialized);
    EXPECT_EQ(field->grassParticles->ParticleCount(), 0);
    camera->GetTransform().SetPosition({0, 0, 34.9f});
    // The first frame saw the camera at 36 and left the field empty. After 31 frames in all the
    // next test isn't due, and after 62 it has passed, so the field fills at 34.9.
    Frames(30);
    EXPECT_FALSE(field->initialized) << "the distance is tested once a second";
    Frames(31);
    EXPECT_TRUE(field->renderer->Enabled());
    EXPECT_TRUE(field->initialized);
    EXPECT_EQ(field->grassParticles->ParticleCount(), 50);
}

TEST_F(GrassPlaneTest, AnUnseenFieldFillsAtItsFirstRegrowthAndACutFieldRegrowsWhole) {
    camera->GetTransform().SetPosition({0, 0, 100});
    GrassPlane* field = Field({0, 0, 0}, 40);
    // Without sprinklers regrowth takes ten seconds, or 600 frames. This fill ignores the camera's
    // distance and leaves `initialized` alone, since that flag belongs to the filling near the
    // camera.
    Frames(601);
    EXPECT_EQ(field->grassParticles->ParticleCount(), 40);
    EXPECT_FALSE(field->initialized);

    // Cutting a blade: a whole new field at the next check.
    field->grassParticles->Clear();
    field->grassParticles->Emit(39);
    // The second check falls due around frame 1200. This step stops at 1191 and the next at 1206,
    // so the refill must happen between them.
    Frames(590);
    EXPECT_EQ(field->grassParticles->ParticleCount(), 39);
    Frames(15);
    EXPECT_EQ(field->grassParticles->ParticleCount(), 40);
}

TEST_F(GrassPlaneTest, BladeHitsFeedTheMowerAndTheCutEffect) {
    GrassPlane* field = Field({0, 0, 0}, 20);
    field->color = {0.2f, 0.8f, 0.1f, 1};
    Engine::Object* fx = Engine::CreateObject("fx");
    auto* effect = fx->AddComponent<Engine::ParticleSystem>();
    effect->startLifetime = 5;
    field->cutEffect = effect;
    Engine::Object* other = Engine::CreateObject("cutter");
    // The colour and the cutting flag are set even for an object with no recorded hits, but the
    // mower's amount grows only with actual blades.
    field->OnParticleHit(*other);  // no records: the flags, no grass
    EXPECT_TRUE(GrassPlane::Cutting());
    EXPECT_EQ(GrassPlane::LastCutColor(), Rgba(0.2f, 0.8f, 0.1f, 1));
    EXPECT_EQ(mower->CutAmount(), 0);
    // Ten cut blades give three effect particles, and the effect's object is moved to the given
    // point.
    field->ProcessCutEffect(10, {3, 0, 4});
    EXPECT_EQ(effect->ParticleCount(), 3);
    EXPECT_EQ(fx->GetTransform().Position(), Vec3(3, 0, 4));
}

}  // namespace
