// The windowed run's frame-rate tally behind the report's fps and fps5, fed made-up frame times.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/desktop/DesktopLoop.h"

namespace {

struct Played {
    std::string name;
    std::vector<std::pair<int, double>> frames;  // how many frames of how many seconds
    double fps, fps5;
};

TEST(FrameRateTallyTest, TheMeanIsFramesOverTimeAndTheFifthPercentileTheSlowTwentieth) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const std::vector<Played> runs = {
        {"steady", {{300, 1.0 / 60}}, 60, 60},
        // 5 of 100 frames at 20 a second: the percentile is theirs, the mean weighs their time.
        {"a slow twentieth", {{95, 1.0 / 60}, {5, 1.0 / 20}}, 100 / (95.0 / 60 + 5.0 / 20), 20},
        // 4 of 100 slow: under a twentieth, so the percentile is the next, ordinary frame's rate,
        // above a mean the stalls have pulled down.
        {"a few stalls", {{96, 1.0 / 60}, {4, 0.5}}, 100 / (96.0 / 60 + 2.0), 60},
        // A single frame is its own twentieth.
        {"one frame", {{1, 0.025}}, 40, 40},
        // A frame of twenty seconds is still a rate above zero.
        {"a long stall", {{1, 20.0}}, 0.05, 0.05},
        // Faster than the top bin holds: the slowest frame's own rate is still the percentile.
        {"very fast", {{50, 1e-6}}, 1e6, 1e6},
        // Durations that are not a positive finite number are not frames.
        {"nonsense", {{10, 1.0 / 30}, {1, 0}, {1, -0.5}, {1, nan}, {1, inf}}, 30, 30},
    };
    for (const Played& run : runs) {
        SCOPED_TRACE(run.name);
        Engine::FrameRateTally tally;
        int64_t frames = 0;
        for (auto [count, seconds] : run.frames)
            for (int i = 0; i < count; i++) {
                tally.Add(seconds);
                if (seconds > 0 && std::isfinite(seconds)) frames++;
            }
        EXPECT_EQ(tally.Frames(), frames);
        EXPECT_NEAR(tally.MeanRate(), run.fps, run.fps * 1e-9);
        // A tenth of a frame a second is the bins' width, and the percentile a bin's lower edge.
        EXPECT_LE(tally.Percentile5Rate(), run.fps5 + 1e-9);
        EXPECT_GE(tally.Percentile5Rate(), run.fps5 - 0.1 - 1e-9);
        EXPECT_GT(tally.Percentile5Rate(), 0);
    }
}

TEST(FrameRateTallyTest, AnEmptyTallyReportsNoRate) {
    Engine::FrameRateTally tally;
    tally.Add(0);
    EXPECT_EQ(tally.Frames(), 0);
    EXPECT_EQ(tally.MeanRate(), 0);
    EXPECT_EQ(tally.Percentile5Rate(), 0);
}

}  // namespace
