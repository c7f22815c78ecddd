// FrameTiming: what the host measured of recent frames, and the few knobs a frame-rate governor
// turns — target frame rate, dynamic-resolution scale, shadows — plus the device's graphics tier.
//
//   - The renderer calls Record(cpuMs, gpuMs) once per finished frame; headless runs have no
//     renderer, so tests feed Record directly. A GPU time of 0 means "not measured" (the null
//     backend, or a driver whose timer queries cannot be trusted).
//   - Readers follow the capture-then-read pattern of frame-timing APIs: CaptureFrameTimings()
//     takes a snapshot of the frames recorded so far, GetLatestFrameTimings() copies the newest
//     of that snapshot, newest first. Nothing here allocates after start-up.
//   - The knobs (scale, shadows, anti-aliasing) only store what was asked; the renderer reads them each
//   frame. Resolution
//     scale factors live in (0, 1]: 1 is the window's full size.
//   - Graphics tier: Tier1 is the weakest. Headless runs and software renderers report Tier1
//     until the renderer says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/Math.h"

namespace Engine {

// One finished frame, in milliseconds.
struct FrameTimingRecord {
    double cpuFrameTime = 0;
    double gpuFrameTime = 0;  // 0: not measured
    int64_t frameIndex = 0;   // Time::FrameCount() when it was recorded
};

class FrameTiming {
public:
    enum class Tier { Tier1 = 1, Tier2 = 2, Tier3 = 3 };

    // Frames kept for capture; older ones are dropped.
    static constexpr size_t History = 8;

    // One finished frame. Negative or non-finite times are stored as 0 (not measured).
    static void Record(double cpuMs, double gpuMs);
    // The newest recorded frame's times; 0 before any frame was recorded.
    static double CpuFrameMs();
    static double GpuFrameMs();

    // Snapshots the recorded frames for GetLatestFrameTimings.
    static void CaptureFrameTimings();
    // Copies up to `count` (and at most out.size()) of the captured frames, newest first, and
    // returns how many it copied: fewer than asked while not enough frames have finished.
    static uint32_t GetLatestFrameTimings(uint32_t count, std::span<FrameTimingRecord> out);

    // Frames per second to pace to; 0 or less asks for no pacing. Starts at 0.
    static void SetTargetFrameRate(int framesPerSecond);
    static int TargetFrameRate();

    // Scale of the dynamic-resolution scene buffers. Factors above 1 are taken as 1; a factor
    // that is not a positive finite number is refused with a log line and nothing changes.
    static void SetResolutionScale(float x, float y);
    static Vec2 ResolutionScale();
    // Accepted SetResolutionScale calls since start, so the renderer resizes only after one.
    static uint64_t ResizeRequests();

    static Tier GraphicsTier();
    static void SetGraphicsTier(Tier tier);

    // Shadow rendering on or off; on by default.
    static void SetShadows(bool enabled);
    static bool ShadowsEnabled();

    // Smoothed edges (a post filter over the finished scene); on by default. The first thing a
    // governor gives up, before the resolution: it costs one pass over the window's pixels.
    static void SetAntiAliasing(bool enabled);
    static bool AntiAliasingEnabled();

    // Forgets every frame and restores the defaults (a fresh host, for tests).
    static void Reset();
};

}  // namespace Engine
