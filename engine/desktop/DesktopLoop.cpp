#include "engine/desktop/DesktopLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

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
    // Which tier the device was put in (1 the weakest: software renderers, small phones).
    j["graphicsTier"] = static_cast<int>(FrameTiming::GraphicsTier());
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

namespace {

using Clock = std::chrono::steady_clock;

// One windowed run; on the web it outlives RunWindowed, since the browser calls each frame.
struct WindowedRun {
    WindowedOptions options;
    Window window;
    std::optional<DesktopInput> input;
    std::optional<InputRecorder> recorder;
    std::optional<DevOverlay> overlay;
    float firstDelta = 1.0f / 60.0f;
    float maxDelta = Time::MaxFrameDelta;
    Clock::time_point start, previous;
    int64_t frames = 0;
    bool ended = false;
    int result = 0;

    // The game's own request (its frame-rate governor, set while the scene is made or later)
    // wins over the loop's default.
    double Rate() const {
        int asked = FrameTiming::TargetFrameRate();
        return asked > 0 ? static_cast<double>(asked) : options.targetFrameRate;
    }

    // 0 when the window is up and the first frame may run; 2 with a reason on stderr.
    int Begin() {
        std::string error;
        if (!window.Open(options.window, error)) {
            std::fprintf(stderr, "verdalith: %s\n", error.c_str());
            return 2;
        }
        input.emplace(&window);
        if (!options.recordPath.empty()) recorder.emplace(options.recordPath);
        // Found out now rather than after the person has played the session the file was for.
        if (recorder && !recorder->Finish()) return 2;
        if (options.onWindowReady) options.onWindowReady(window.Handle());
        // On the renderer's context; it sees events through SDL's filter and draws before the swap.
        overlay.emplace(window.Handle(), options.devOverlay);
        // The first frame has no previous one to measure from; it counts as one paced frame.
        firstDelta = Rate() > 0.0 ? static_cast<float>(1.0 / Rate()) : 1.0f / 60.0f;
        maxDelta = std::max(0.0f, options.maxFrameDelta);
        lastRun() = FrameRateTally();
        start = previous = Clock::now();
        return 0;
    }

    // One frame; false (without running one) once the run is over.
    bool Step() {
        if (AppControl::QuitRequested()) return false;
        if (options.maxFrames && frames >= *options.maxFrames) return false;
        if (options.maxSeconds &&
            std::chrono::duration<double>(Clock::now() - start).count() >= *options.maxSeconds)
            return false;

        input->Pump();
        if (AppControl::QuitRequested()) return false;

        auto now = Clock::now();
        float delta = frames == 0 ? firstDelta : std::chrono::duration<float>(now - previous).count();
        // The first frame's delta is made up, not measured.
        if (frames > 0) lastRun().Add(std::chrono::duration<double>(now - previous).count());
        previous = now;
        const float frameTime = std::clamp(delta, 0.0f, maxDelta);
        World::Get().Frame(frameTime, delta);
        if (recorder) recorder->FrameDone(frameTime, delta);
        if (options.onPresent) options.onPresent();
        frames++;
        return true;
    }

    int End() {
        ended = true;
        World::Get().SendAppQuit();
        overlay->Shutdown();
        if (options.onWindowClosing) options.onWindowClosing();
        return recorder && !recorder->Finish() ? 2 : 0;
    }
};

#if defined(__EMSCRIPTEN__)
// The browser paces frames to the display (requestAnimationFrame); the governor's rate picks
// every n-th of them, taking the display as 60 Hz.
void PaceToBrowser(double target) {
    const int every = target > 0.0 ? std::max(1, static_cast<int>(std::lround(60.0 / target))) : 1;
    emscripten_set_main_loop_timing(EM_TIMING_RAF, every);
}

void BrowserFrame(void* arg) {
    auto* run = static_cast<WindowedRun*>(arg);
    static double pacedTo = -1.0;
    if (run->ended) return;
    if (!run->Step()) {
        run->End();
        emscripten_cancel_main_loop();
        return;
    }
    if (run->Rate() != pacedTo) {
        pacedTo = run->Rate();
        PaceToBrowser(pacedTo);
    }
}
#endif

}  // namespace

int RunWindowed(const WindowedOptions& options) {
#if defined(__EMSCRIPTEN__)
    // The loop returns to the browser after every frame; what follows this call never runs.
    auto* run = new WindowedRun{};
    run->options = options;
    if (int rc = run->Begin(); rc != 0) return rc;
    emscripten_set_main_loop_arg(BrowserFrame, run, 0, 1);
    return 0;
#else
    WindowedRun run;
    run.options = options;
    if (int rc = run.Begin(); rc != 0) return rc;
    auto deadline = run.start;
    while (run.Step()) {
        const double target = run.Rate();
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
    return run.End();
#endif
}

}  // namespace Engine
