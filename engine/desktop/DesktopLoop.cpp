#include "engine/desktop/DesktopLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "engine/desktop/DevOverlay.h"
#include "engine/desktop/Input.h"
#include "engine/desktop/InputRecorder.h"
#include "engine/platform/App.h"
#include "engine/platform/Report.h"
#include "engine/render/FrameTiming.h"
#include "engine/scene/World.h"

namespace Engine {

namespace {

constexpr size_t kBins = static_cast<size_t>(FrameRateTally::MaxRate * FrameRateTally::BinsPerRate) + 1;

FrameRateTally& lastRun() {
    static FrameRateTally tally;
    return tally;
}

ReportProvider frameRateReport([](nlohmann::json& j) {
    const FrameRateTally& run = LastWindowedRun();
    if (run.Frames() == 0) return;
    j["fps"] = run.MeanRate();
    j["fps5"] = run.Percentile5Rate();
    j["renderScale"] = FrameTiming::ResolutionScale().x;
});

}  // namespace

FrameRateTally::FrameRateTally() : bins(kBins, 0) {}

void FrameRateTally::Add(double frameSeconds) {
    if (!(frameSeconds > 0) || !std::isfinite(frameSeconds)) return;
    const double rate = 1.0 / frameSeconds;
    const double bin = std::floor(std::min(rate, MaxRate) * BinsPerRate);
    bins[std::min(static_cast<size_t>(bin), kBins - 1)]++;
    slowest = frames == 0 ? rate : std::min(slowest, rate);
    frames++;
    seconds += frameSeconds;
}

double FrameRateTally::MeanRate() const {
    return frames > 0 ? static_cast<double>(frames) / seconds : 0.0;
}

double FrameRateTally::Percentile5Rate() const {
    if (frames == 0) return 0.0;
    const int64_t rank = std::max<int64_t>(1, (frames * 5 + 99) / 100);
    int64_t seen = 0;
    for (size_t i = 0; i < bins.size(); i++) {
        seen += bins[i];
        // The bin's lower edge, or the slowest frame's own rate when that is higher (it sits in
        // the first bin reached, and no frame of the rank is slower than it).
        if (seen >= rank) return std::max(static_cast<double>(i) / BinsPerRate, slowest);
    }
    return slowest;
}

const FrameRateTally& LastWindowedRun() {
    return lastRun();
}

int RunWindowed(const WindowedOptions& options) {
    using Clock = std::chrono::steady_clock;

    Window window;
    std::string error;
    if (!window.Open(options.window, error)) {
        std::fprintf(stderr, "verdalith: %s\n", error.c_str());
        return 2;
    }
    DesktopInput input(&window);
    std::optional<InputRecorder> recorder;
    if (!options.recordPath.empty()) recorder.emplace(options.recordPath);
    // Found out now rather than after the person has played the session the file was for.
    if (recorder && !recorder->Finish()) return 2;
    if (options.onWindowReady) options.onWindowReady(window.Handle());
    // On the renderer's context; it sees events through SDL's filter and draws before the swap.
    DevOverlay overlay(window.Handle(), options.devOverlay);

    World& world = World::Get();
    // The game's own request (its frame-rate governor, set while the scene is made or later)
    // wins over the loop's default.
    auto rate = [&options] {
        int asked = FrameTiming::TargetFrameRate();
        return asked > 0 ? static_cast<double>(asked) : options.targetFrameRate;
    };
    // The first frame has no previous one to measure from; it counts as one paced frame.
    const float firstDelta = rate() > 0.0 ? static_cast<float>(1.0 / rate()) : 1.0f / 60.0f;
    const float maxDelta = std::max(0.0f, options.maxFrameDelta);

    FrameRateTally& tally = lastRun();
    tally = FrameRateTally();
    const auto start = Clock::now();
    auto previous = start;
    auto deadline = start;
    int64_t frames = 0;
    while (!AppControl::QuitRequested()) {
        if (options.maxFrames && frames >= *options.maxFrames) break;
        if (options.maxSeconds &&
            std::chrono::duration<double>(Clock::now() - start).count() >= *options.maxSeconds)
            break;

        input.Pump();
        if (AppControl::QuitRequested()) break;

        auto now = Clock::now();
        float delta = frames == 0 ? firstDelta : std::chrono::duration<float>(now - previous).count();
        // The first frame's delta is made up, not measured.
        if (frames > 0) tally.Add(std::chrono::duration<double>(now - previous).count());
        previous = now;
        const float frameTime = std::clamp(delta, 0.0f, maxDelta);
        world.Frame(frameTime, delta);
        if (recorder) recorder->FrameDone(frameTime, delta);
        if (options.onPresent) options.onPresent();
        frames++;

        const double target = rate();
        if (target > 0.0) {
            const auto period =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
            // Deadlines advance by whole periods so that the rate holds on average; after a
            // stall the schedule restarts from now instead of racing to catch up.
            deadline += period;
            auto after = Clock::now();
            if (after > deadline + period)
                deadline = after;
            else
                std::this_thread::sleep_until(deadline);
        }
    }

    world.SendAppQuit();
    overlay.Shutdown();
    if (options.onWindowClosing) options.onWindowClosing();
    return recorder && !recorder->Finish() ? 2 : 0;
}

}  // namespace Engine
