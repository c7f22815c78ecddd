#include "engine/desktop/DesktopLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/desktop/DevOverlay.h"
#include "engine/desktop/Input.h"
#include "engine/desktop/InputRecorder.h"
#include "engine/platform/App.h"
#include "engine/render/FrameTiming.h"
#include "engine/scene/World.h"

namespace Engine {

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
