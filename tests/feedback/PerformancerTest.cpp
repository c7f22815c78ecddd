#include "src/feedback/Performancer.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Log.h"
#include "engine/render/FrameTiming.h"
#include "engine/time/Time.h"
#include "tests/support/Probe.h"

using Engine::FrameTiming;
using Engine::Time;
using Zorvane::GameKit::Performancer;

namespace {

// 1/64 s is exact in binary, so hold-offs of 0.25 s and 0.75 s are whole numbers of frames.
constexpr float Dt = 1.0f / 64;

class PerformancerTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        FrameTiming::Reset();
    }
    void TearDown() override {
        WorldTest::TearDown();
        FrameTiming::Reset();
    }
    Performancer* Governor(Engine::Object* parent = nullptr) {
        Engine::Object* o = world.CreateDormant("performancer");
        if (parent) o->SetParent(parent, false);
        auto* p = o->AddComponent<Performancer>();
        configure(*p);
        world.Activate(o);
        return p;
    }
    // A frame of the renderer measuring `cpu` + `gpu` ms, then the frame loop.
    void Frame(double cpu, double gpu) {
        FrameTiming::Record(cpu, gpu);
        world.Frame(Dt);
    }
    void Frames(int n, double cpu, double gpu) {
        for (int i = 0; i < n; i++) Frame(cpu, gpu);
    }
    // Frames until the scale changes; how many it took, or -1 when it does not within `limit`.
    int FramesUntilScaleChanges(const Performancer& p, double cpu, double gpu, int limit = 200) {
        float was = p.widthScale;
        for (int i = 1; i <= limit; i++) {
            Frame(cpu, gpu);
            if (p.widthScale != was) return i;
        }
        return -1;
    }

    std::function<void(Performancer&)> configure = [](Performancer&) {};
};

TEST_F(PerformancerTest, AsksForTheFrameRateAndDropsShadowsOnlyOnAMeasuredLowestTier) {
    // The governor arrives with the loader scene, before the renderer measures the device; the
    // tier it acts on is the one known at the first frame.
    struct Case {
        FrameTiming::Tier measured;
        bool shadows;
    } cases[] = {{FrameTiming::Tier::Tier1, false},
                 {FrameTiming::Tier::Tier2, true},
                 {FrameTiming::Tier::Tier3, true}};
    for (const Case& c : cases) {
        FrameTiming::Reset();
        configure = [](Performancer& p) { p.targetFrameRate = 45; };
        Governor();
        EXPECT_EQ(FrameTiming::TargetFrameRate(), 45);
        FrameTiming::SetGraphicsTier(c.measured);
        world.Frame(Dt);
        EXPECT_EQ(FrameTiming::ShadowsEnabled(), c.shadows) << "tier " << static_cast<int>(c.measured);
        EXPECT_EQ(FrameTiming::AntiAliasingEnabled(), c.shadows) << "tier " << static_cast<int>(c.measured);
        world.Reset();
    }
}

// Over budget with smoothed edges, the smoothing goes first; the scale only drops when the
// frame is still too slow once the hold-off has passed.
TEST_F(PerformancerTest, SmoothingIsDroppedBeforeTheResolution) {
    Performancer* p = Governor();
    FrameTiming::SetGraphicsTier(FrameTiming::Tier::Tier2);
    Frames(4, 25, 0);
    EXPECT_FALSE(FrameTiming::AntiAliasingEnabled());
    EXPECT_EQ(p->widthScale, 1) << "the scale waits while the smoothing's saving shows";
    EXPECT_EQ(FrameTiming::ResizeRequests(), 0u);

    // Dropping it was enough: the scale stays.
    Frames(40, 12, 0);
    EXPECT_EQ(p->widthScale, 1);
    // Still too slow without it: now the scale goes down, and the smoothing stays off.
    EXPECT_EQ(FramesUntilScaleChanges(*p, 25, 0), 2);
    EXPECT_FLOAT_EQ(p->widthScale, 0.664f);
    EXPECT_FALSE(FrameTiming::AntiAliasingEnabled());
}

TEST_F(PerformancerTest, FramesPerSecondComeFromTheRealFrameDuration) {
    Governor();
    // Half-second frames: the game sees them capped at a third of a second, the counter must not.
    for (int i = 0; i < 6; i++) world.Frame(0.5f);
    EXPECT_EQ(Performancer::FPS(), 2);
}

TEST_F(PerformancerTest, TheFirstGovernorLivesOnAndLaterOnesRemoveThemselves) {
    Engine::Object* sceneRoot = world.CreateObject("Systems");
    Performancer* first = Governor(sceneRoot);
    EXPECT_EQ(Performancer::Instance(), first);
    EXPECT_EQ(first->GetObject().Parent(), nullptr) << "kept at the top, so its old parent can go";
    EXPECT_TRUE(first->GetObject().KeptAcrossLoads());

    Engine::Ref<Engine::Object> second = &Governor()->GetObject();
    EXPECT_FALSE(second.Alive());
    world.UnloadScene();
    Frames(3, 10, 0);
    EXPECT_EQ(Performancer::Instance(), first);
    Engine::Ref<Engine::Object> third = &Governor()->GetObject();
    EXPECT_FALSE(third.Alive());
    EXPECT_EQ(Performancer::Instance(), first);

    // Once the first is gone for good, the next one to arrive takes over rather than leaving the
    // run without a governor.
    Engine::DestroyNow(&first->GetObject());
    EXPECT_EQ(Performancer::Instance(), nullptr);
    Performancer* fourth = Governor();
    EXPECT_EQ(Performancer::Instance(), fourth);
}

// Frame 1 and 2 read nothing; frame 3 reads the timings, which the scale uses from frame 4 on.
TEST_F(PerformancerTest, TheFirstFramesKeepFullResolution) {
    Performancer* p = Governor();
    uint64_t resizes = FrameTiming::ResizeRequests();
    for (int frame = 1; frame <= 3; frame++) {
        Frame(15, 10);
        EXPECT_EQ(Performancer::FrameTime(), 0) << "frame " << frame;
        EXPECT_EQ(p->widthScale, 1) << "frame " << frame;
        EXPECT_EQ(p->frameCount, static_cast<uint32_t>(frame));
    }
    EXPECT_EQ(FrameTiming::ResizeRequests(), resizes);
    EXPECT_EQ(p->cpuFrameTime, 15);
    EXPECT_EQ(p->gpuFrameTime, 10);
    Frame(15, 10);
    EXPECT_EQ(Performancer::FrameTime(), 25);
    EXPECT_FLOAT_EQ(p->widthScale, 0.664f);
    EXPECT_EQ(FrameTiming::ResizeRequests(), resizes + 1);
}

TEST_F(PerformancerTest, TooFewTimingsAreLoggedAndThePreviousTimesStay) {
    Performancer* p = Governor();
    world.Frame(Dt);
    world.Frame(Dt);
    FrameTiming::Record(12, 3);
    world.Frame(Dt);
    EXPECT_TRUE(Engine::Log::Contains("Skipping frame 3, didn't get enough frame timings."));
    EXPECT_EQ(p->cpuFrameTime, 0);
    Frame(12, 3);
    EXPECT_EQ(p->cpuFrameTime, 12);
    EXPECT_EQ(p->gpuFrameTime, 3);
    EXPECT_FALSE(Engine::Log::Contains("Skipping frame 4"));
}

// 16.6 ms of CPU + GPU is the budget; the scale is budget / time, never below the floor or above 1.
TEST_F(PerformancerTest, TheScaleFitsTheMeasuredTimeIntoTheBudget) {
    struct Case {
        const char* what;
        double cpu, gpu;
        float floor, scale;
    } cases[] = {
        {"20.75 ms", 12, 8.75, 0.6f, 0.8f},
        {"25 ms", 25, 0, 0.6f, 0.664f},
        {"33.2 ms is below the floor", 20, 13.2, 0.6f, 0.6f},
        {"1000 ms", 1000, 0, 0.6f, 0.6f},
        {"a higher floor from data", 20, 13.2, 0.75f, 0.75f},
        {"16.6 ms fits", 16.6, 0, 0.6f, 1},
        {"10 ms", 10, 0, 0.6f, 1},
        {"nothing measured", 0, 0, 0.6f, 1},
        {"a floor above 1 asks for no more than the window", 1000, 0, 1.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameTiming::Reset();
        configure = [floor = c.floor](Performancer& p) { p.androidMinScale = floor; };
        Performancer* p = Governor();
        Frames(4, c.cpu, c.gpu);
        EXPECT_FLOAT_EQ(p->widthScale, c.scale);
        EXPECT_EQ(p->heightScale, p->widthScale);
        EXPECT_FLOAT_EQ(FrameTiming::ResolutionScale().x, c.scale);
        EXPECT_FLOAT_EQ(FrameTiming::ResolutionScale().y, c.scale);
        EXPECT_EQ(FrameTiming::ResizeRequests(), c.scale == 1 ? 0u : 1u);
        world.Reset();
    }
}

// A drop holds 0.25 s, a rise 0.75 s; an unchanged scale asks for no resize at all.
TEST_F(PerformancerTest, LoweringReactsQuicklyAndRaisingWaitsLonger) {
    Performancer* p = Governor();
    Frames(4, 25, 0);
    ASSERT_FLOAT_EQ(p->widthScale, 0.664f);
    EXPECT_FLOAT_EQ(p->delay, 0.25f) << "set in the frame of the change";
    EXPECT_EQ(FrameTiming::ResizeRequests(), 1u);

    // Sustained: recomputed to the same value after the hold, but never asked for again.
    Frames(100, 25, 0);
    EXPECT_FLOAT_EQ(p->widthScale, 0.664f);
    EXPECT_EQ(FrameTiming::ResizeRequests(), 1u);
    EXPECT_LE(p->delay, 0) << "unchanged, so free to change on the next frame";

    // Faster frames: the first recompute raises the scale back to 1 (timings lag one frame).
    EXPECT_EQ(FramesUntilScaleChanges(*p, 10, 0), 2);
    EXPECT_EQ(p->widthScale, 1);
    EXPECT_FLOAT_EQ(p->delay, 0.75f);
    EXPECT_EQ(FrameTiming::ResizeRequests(), 2u);

    // Slow again at once: the drop waits out the 0.75 s of the rise (48 frames, then one more to
    // recompute), then holds 0.25 s before the next rise.
    EXPECT_EQ(FramesUntilScaleChanges(*p, 27, 0), 49);
    EXPECT_FLOAT_EQ(p->widthScale, 16.6f / 27);
    EXPECT_EQ(FramesUntilScaleChanges(*p, 10, 0), 17);
}

TEST_F(PerformancerTest, APausedGameFreezesTheScaleButNotTheFrameCounter) {
    Performancer* p = Governor();
    Frames(4, 25, 0);
    ASSERT_FLOAT_EQ(p->widthScale, 0.664f);
    Time::SetTimeScale(0);
    Frames(130, 10, 0);  // two seconds of real time
    EXPECT_FLOAT_EQ(p->widthScale, 0.664f);
    EXPECT_FLOAT_EQ(p->delay, 0.25f);
    EXPECT_EQ(Performancer::FPS(), 64);

    Time::SetTimeScale(1);
    EXPECT_EQ(FramesUntilScaleChanges(*p, 10, 0), 17);
    EXPECT_EQ(p->widthScale, 1);
}

}  // namespace
