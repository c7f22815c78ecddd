#include "engine/render/FrameTiming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

struct State {
    // A ring: `next` is where the following frame goes, `recorded` how many slots hold frames.
    std::array<FrameTimingRecord, FrameTiming::History> frames{};
    size_t next = 0;
    size_t recorded = 0;
    // The capture, newest first.
    std::array<FrameTimingRecord, FrameTiming::History> captured{};
    size_t capturedCount = 0;

    int targetFrameRate = 0;
    Vec2 resolutionScale{1, 1};
    uint64_t resizeRequests = 0;
    FrameTiming::Tier tier = FrameTiming::Tier::Tier1;
    bool shadows = true;
    bool antiAliasing = true;
};

// Built on first use, so a call made during another file's static initialisation still finds it
// constructed.
State& S() {
    static State s;
    return s;
}

// The comparison with 0 already turns NaN away; isfinite is needed for infinity.
double Measured(double ms) {
    return std::isfinite(ms) && ms > 0 ? ms : 0.0;
}

const FrameTimingRecord* Newest() {
    const State& s = S();
    if (s.recorded == 0) return nullptr;
    // Adding History - 1 steps back one slot without going below zero in unsigned arithmetic: next
    // = 0 gives slot 7.
    return &s.frames[(s.next + FrameTiming::History - 1) % FrameTiming::History];
}

}  // namespace

void FrameTiming::Record(double cpuMs, double gpuMs) {
    State& s = S();
    s.frames[s.next] = {Measured(cpuMs), Measured(gpuMs), Time::FrameCount()};
    s.next = (s.next + 1) % History;
    s.recorded = std::min(s.recorded + 1, History);
}

double FrameTiming::CpuFrameMs() {
    const FrameTimingRecord* r = Newest();
    return r ? r->cpuFrameTime : 0.0;
}

double FrameTiming::GpuFrameMs() {
    const FrameTimingRecord* r = Newest();
    return r ? r->gpuFrameTime : 0.0;
}

void FrameTiming::CaptureFrameTimings() {
    State& s = S();
    // With three frames recorded and next = 3, this reads slots 2, 1 and 0.
    for (size_t i = 0; i < s.recorded; i++) s.captured[i] = s.frames[(s.next + History - 1 - i) % History];
    s.capturedCount = s.recorded;
}

uint32_t FrameTiming::GetLatestFrameTimings(uint32_t count, std::span<FrameTimingRecord> out) {
    const State& s = S();
    // Zero before the first capture, even if frames have been recorded.
    size_t n = std::min({static_cast<size_t>(count), out.size(), s.capturedCount});
    std::copy_n(s.captured.begin(), n, out.begin());
    return static_cast<uint32_t>(n);
}

void FrameTiming::SetTargetFrameRate(int framesPerSecond) {
    S().targetFrameRate = framesPerSecond;
}

int FrameTiming::TargetFrameRate() {
    return S().targetFrameRate;
}

void FrameTiming::SetResolutionScale(float x, float y) {
    // A zero or not-a-number factor would size the scene buffer to nothing and every later
    // frame would draw an empty picture.
    if (!std::isfinite(x) || !std::isfinite(y) || x <= 0 || y <= 0) {
        Log::Error("FrameTiming: refused resolution scale " + std::to_string(x) + " x " + std::to_string(y) +
                   "; both factors must be above 0");
        return;
    }
    State& s = S();
    s.resolutionScale = {std::min(x, 1.0f), std::min(y, 1.0f)};
    // Counts a call that repeats the current scale too.
    s.resizeRequests++;
}

Vec2 FrameTiming::ResolutionScale() {
    return S().resolutionScale;
}

uint64_t FrameTiming::ResizeRequests() {
    return S().resizeRequests;
}

FrameTiming::Tier FrameTiming::GraphicsTier() {
    return S().tier;
}

void FrameTiming::SetGraphicsTier(Tier tier) {
    S().tier = tier;
}

void FrameTiming::SetShadows(bool enabled) {
    S().shadows = enabled;
}

bool FrameTiming::ShadowsEnabled() {
    return S().shadows;
}

void FrameTiming::SetAntiAliasing(bool enabled) {
    S().antiAliasing = enabled;
}

bool FrameTiming::AntiAliasingEnabled() {
    return S().antiAliasing;
}

void FrameTiming::Reset() {
    // Drops the capture as well, and the resize count goes back to 0.
    S() = State{};
}

}  // namespace Engine
