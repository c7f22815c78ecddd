#include "src/feedback/Performancer.h"

#include <cmath>
#include <string>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "src/shared/ApplicationWide.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<Performancer> performancerType("Performancer", [](auto& t) {
    t.Field("targetFrameRate", &Performancer::targetFrameRate);
    t.Field("androidMinScale", &Performancer::androidMinScale);
    t.Field("iosMinScale", &Performancer::iosMinScale);
});
}  // namespace

float Performancer::MinScale() const {
#if defined(__APPLE__) && TARGET_OS_IPHONE
    return iosMinScale;
#else
    return androidMinScale;
#endif
}

void Performancer::OnCreate() {
    if (!ClaimApplicationWide(instance, this)) return;
    Engine::FrameTiming::SetTargetFrameRate(targetFrameRate);
}

void Performancer::BeforeFirstFrame() {
    // The governor comes with the loader scene, which is made before the window and its renderer;
    // the device's tier is known only once the renderer has measured it, before the first frame.
    // A software rasteriser (the lowest tier) pays for every pixel: at 1280 x 720 on llvmpipe the
    // smoothing pass costs about as much as the rest of a frame without grass, so it starts
    // without it.
    if (Engine::FrameTiming::GraphicsTier() == Engine::FrameTiming::Tier::Tier1) {
        Engine::FrameTiming::SetShadows(false);
        Engine::FrameTiming::SetAntiAliasing(false);
    }
    StartSequence(CountFrames());
}

void Performancer::OnFrame() {
    frameTime = cpuFrameTime + gpuFrameTime;
    if (delay > 0) {
        delay -= Engine::Time::DeltaTime();
    } else {
        // A host that measures nothing reports 0 ms; that frame fits any budget.
        float measured = static_cast<float>(frameTime);
        float s = measured > 0 ? FrameBudget / measured : 1.0f;
        if (std::isnan(s)) s = 1.0f;
        // A floor from data at or below 0 would let the buffers shrink to nothing, one above 1 would
        // ask for more than the window.
        float floor = Engine::Clamp(MinScale(), 0.01f, 1.0f);
        s = Engine::Clamp(s, floor, 1.0f);
        // Over budget with the edges smoothed: the smoothing goes first, a whole pass over the
        // window's pixels that costs less to lose than sharpness; the scale waits to see.
        if (s < 1.0f && Engine::FrameTiming::AntiAliasingEnabled()) {
            Engine::FrameTiming::SetAntiAliasing(false);
            delay = LoweredHoldOff;
            DetermineResolution();
            return;
        }
        float previousWidth = widthScale, previousHeight = heightScale;
        widthScale = heightScale = s;
        if (s != previousWidth || s != previousHeight) {
            Engine::FrameTiming::SetResolutionScale(s, s);
            delay = s < previousWidth ? LoweredHoldOff : RaisedHoldOff;
        }
    }
    DetermineResolution();
}

void Performancer::DetermineResolution() {
    frameCount++;
    if (frameCount < 3) return;
    Engine::FrameTiming::CaptureFrameTimings();
    uint32_t copied = Engine::FrameTiming::GetLatestFrameTimings(kNumFrameTimings, frameTimings);
    if (copied < kNumFrameTimings) {
        Engine::Log::Info("Skipping frame " + std::to_string(frameCount) +
                          ", didn't get enough frame timings.");
        return;
    }
    gpuFrameTime = frameTimings[0].gpuFrameTime;
    cpuFrameTime = frameTimings[0].cpuFrameTime;
}

Engine::Sequence Performancer::CountFrames() {
    for (;;) {
        co_await Engine::WaitRealSeconds(1);
        // The frame's real duration: the frame time the game sees is capped after a stall.
        float frame = Engine::Time::RealDeltaTime();
        if (frame > 0) fps = std::trunc(1.0 / frame);
    }
}

}  // namespace Zorvane::GameKit
