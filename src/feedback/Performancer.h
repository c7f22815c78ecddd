// Performancer: keeps the game smooth on weak phones by scaling the resolution of the host's
// dynamic-resolution buffers so that a frame's CPU + GPU time would fit a 16.6 ms budget.
//
//   - One instance per run: the first sets Instance, leaves its parent and is kept across scene
//     loads; a later one destroys its own object on creation. Instance is never cleared; it reads
//     as none only once the object is gone, and then the next governor to arrive takes over.
//   - On creation: asks for targetFrameRate and, on the lowest graphics tier, turns shadows off.
//   - Every frame: scale = 16.6 / FrameTime, kept in [floor, 1]. A lower scale holds for 0.25 s
//     of game time before the next change, a higher one for 0.75 s, so a spike drops quality
//     quickly and recovery is slow enough not to flicker. The hold-off stands still while the
//     game is paused.
//   - Timings are read from the host from the third frame on (the first two have nothing
//     complete to report); a host that measures nothing gives 0 and keeps full resolution.
//   - FPS is refreshed once a second of real time, so it keeps counting during a pause.
//   - Allocates nothing per frame except the log line for missing timings.
#pragma once

#include <array>
#include <cstdint>

#include "engine/render/FrameTiming.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"

namespace Zorvane::GameKit {

class Performancer : public Engine::Component {
public:
    static constexpr uint32_t kNumFrameTimings = 2;
    static constexpr float FrameBudget = 16.6f;  // milliseconds
    static constexpr float LoweredHoldOff = 0.25f;
    static constexpr float RaisedHoldOff = 0.75f;

    int32_t targetFrameRate = 60;
    float androidMinScale = 0.6f;
    float iosMinScale = 0.85f;

    std::array<Engine::FrameTimingRecord, 3> frameTimings{};
    float widthScale = 1;
    float heightScale = 1;
    uint32_t frameCount = 0;
    double gpuFrameTime = 0;  // milliseconds
    double cpuFrameTime = 0;
    float delay = 0;  // seconds of game time before the scale may change again

    static Performancer* Instance() { return instance.Get(); }
    // CPU + GPU milliseconds of the newest measured frame.
    static double FrameTime() { return frameTime; }
    // Whole frames per second, refreshed once a second.
    static double FPS() { return fps; }

    // The lowest scale on this platform: iosMinScale on iOS, androidMinScale everywhere else.
    float MinScale() const;
    // The timing step: from the third call on, reads the host's latest frame timings.
    void DetermineResolution();

    void OnCreate() override;
    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    Engine::Sequence CountFrames();

    static inline Engine::Ref<Performancer> instance;
    static inline double frameTime = 16.6;
    static inline double fps = 0;
};

}  // namespace Zorvane::GameKit
