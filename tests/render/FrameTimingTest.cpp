/*
 * Checks the recorded frame times, the resolution scale and the quality settings that FrameTiming
 * keeps as static state. Times pass through two stages: Record changes the latest CPU and GPU
 * values at once, while GetLatestFrameTimings returns what the last CaptureFrameTimings froze.
 * Because this state is shared by the whole process, the fixture resets it before and after each
 * test, and it mutes log printing while a test runs.
 */
#include "engine/render/FrameTiming.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/core/Log.h"

using Engine::FrameTiming;
using Engine::FrameTimingRecord;

namespace {

class FrameTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameTiming::Reset();
        // The scale test searches the log for a refusal, so an entry left by an earlier test could
        // satisfy that check.
        Engine::Log::Clear();
        Engine::Log::SetPrinting(false);
    }
    void TearDown() override {
        FrameTiming::Reset();
        Engine::Log::SetPrinting(true);
    }
};

// Readers see only what was captured, newest first, and never more than was recorded.
TEST_F(FrameTimingTest, CapturedFramesAreReadNewestFirst) {
    std::array<FrameTimingRecord, 3> out{};
    FrameTiming::CaptureFrameTimings();
    EXPECT_EQ(FrameTiming::GetLatestFrameTimings(2, out), 0u);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), 0);

    FrameTiming::Record(10, 4);
    FrameTiming::Record(12, 5);
    FrameTiming::Record(14, 0);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), 14);
    EXPECT_EQ(FrameTiming::GpuFrameMs(), 0);
    // Not captured yet: the capture still holds nothing.
    EXPECT_EQ(FrameTiming::GetLatestFrameTimings(2, out), 0u);

    FrameTiming::CaptureFrameTimings();
    FrameTiming::Record(99, 99);  // after the capture
    ASSERT_EQ(FrameTiming::GetLatestFrameTimings(2, out), 2u);
    EXPECT_EQ(out[0].cpuFrameTime, 14);
    EXPECT_EQ(out[1].cpuFrameTime, 12);
    EXPECT_EQ(out[1].gpuFrameTime, 5);
    EXPECT_EQ(FrameTiming::GetLatestFrameTimings(10, out), 3u) << "bounded by the buffer given";
    EXPECT_EQ(FrameTiming::GetLatestFrameTimings(10, std::span(out).first(1)), 1u);
}

TEST_F(FrameTimingTest, OldFramesDropOutAndBadTimesReadAsUnmeasured) {
    // Times run 1, 2, 3 up to History + 3, so the three oldest drop out and the oldest survivor
    // reads 4. The buffer has two places to spare, which makes the history the limit here.
    for (size_t i = 1; i <= FrameTiming::History + 3; i++) FrameTiming::Record(static_cast<double>(i), 1);
    std::array<FrameTimingRecord, FrameTiming::History + 2> out{};
    FrameTiming::CaptureFrameTimings();
    ASSERT_EQ(FrameTiming::GetLatestFrameTimings(static_cast<uint32_t>(out.size()), out),
              FrameTiming::History);
    EXPECT_EQ(out[0].cpuFrameTime, FrameTiming::History + 3);
    EXPECT_EQ(out[FrameTiming::History - 1].cpuFrameTime, 4);

    // Each field is judged alone: NaN and -3 both read as 0, but the infinite CPU time below
    // leaves the GPU time of 2 intact.
    FrameTiming::Record(NAN, -3);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), 0);
    EXPECT_EQ(FrameTiming::GpuFrameMs(), 0);
    FrameTiming::Record(INFINITY, 2);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), 0);
    EXPECT_EQ(FrameTiming::GpuFrameMs(), 2);
}

TEST_F(FrameTimingTest, ResolutionScaleStaysAUsableFactor) {
    EXPECT_EQ(FrameTiming::ResolutionScale().x, 1);
    FrameTiming::SetResolutionScale(0.6f, 0.7f);
    EXPECT_FLOAT_EQ(FrameTiming::ResolutionScale().x, 0.6f);
    EXPECT_FLOAT_EQ(FrameTiming::ResolutionScale().y, 0.7f);
    EXPECT_EQ(FrameTiming::ResizeRequests(), 1u);

    struct Case {
        float x, y;
    } refused[] = {{0, 0.5f}, {0.5f, -1}, {NAN, 0.5f}, {0.5f, INFINITY}};
    // One bad factor refuses the whole pair, so 0.6 by 0.7 stays and the request count does not
    // move.
    for (const Case& c : refused) FrameTiming::SetResolutionScale(c.x, c.y);
    EXPECT_FLOAT_EQ(FrameTiming::ResolutionScale().x, 0.6f);
    EXPECT_FLOAT_EQ(FrameTiming::ResolutionScale().y, 0.7f);
    EXPECT_EQ(FrameTiming::ResizeRequests(), 1u);
    EXPECT_TRUE(Engine::Log::Contains("refused resolution scale"));

    // Factors above 1 are clamped to 1 rather than refused, so this counts as the second request.
    FrameTiming::SetResolutionScale(1.5f, 2);
    EXPECT_EQ(FrameTiming::ResolutionScale().x, 1);
    EXPECT_EQ(FrameTiming::ResolutionScale().y, 1);
    EXPECT_EQ(FrameTiming::ResizeRequests(), 2u);
}

TEST_F(FrameTimingTest, AFreshHostIsTheLowestTierWithShadowsOn) {
    // Each value is moved off its default first, or the checks would pass even if Reset did
    // nothing.
    FrameTiming::SetGraphicsTier(FrameTiming::Tier::Tier3);
    FrameTiming::SetShadows(false);
    FrameTiming::SetTargetFrameRate(30);
    FrameTiming::Record(5, 5);
    FrameTiming::Reset();
    EXPECT_EQ(FrameTiming::GraphicsTier(), FrameTiming::Tier::Tier1);
    EXPECT_TRUE(FrameTiming::ShadowsEnabled());
    EXPECT_EQ(FrameTiming::TargetFrameRate(), 0);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), 0);
    EXPECT_EQ(FrameTiming::ResizeRequests(), 0u);
}

}  // namespace
