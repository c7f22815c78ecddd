// The windowed run: opens the window, then runs real-time frames (input, the world's frame,
// presenting) paced to a target rate until a quit request or the run's limit. The app
// prepares the first scene before and writes its report after; the renderer lives in the
// callbacks, since the window is made here and must outlive the renderer's context.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/desktop/Window.h"
#include "engine/time/Time.h"

struct SDL_Window;

namespace Engine {

struct WindowedOptions {
    WindowOptions window;
    // Right after the window opens, before the first frame: the renderer makes its context here.
    // DesktopInput::Current() is already set, so the game's input hooks can be set here too.
    // A renderer that cannot start may call AppControl::Quit() to end the run before any frame.
    std::function<void(SDL_Window*)> onWindowReady;
    // After each world frame: draw and swap.
    std::function<void()> onPresent;
    // After the last frame and the app's quit notice, while the window still exists: the
    // renderer frees its context here.
    std::function<void()> onWindowClosing;
    // Frames a second to pace to; 0 or less runs as fast as the frame allows (or as vsync does).
    double targetFrameRate = 60.0;
    // A stall (a debugger, dragging the window) is handed to the world as at most this much.
    float maxFrameDelta = Time::MaxFrameDelta;
    // Stop after this many frames, or this many seconds of real time, whichever comes first.
    std::optional<int64_t> maxFrames;
    std::optional<double> maxSeconds;
    // When set, every input of the run and each frame's time are written here as a script
    // that replays it headless (InputRecorder); a file that cannot be written ends with 2.
    std::string recordPath;
    // The developer overlay (F1) starts open.
    bool devOverlay = false;
};

// How smoothly a windowed run played, from the real time between the starts of its frames (what
// a player sees, pacing included). The mean is the run's frames over the time they took; the 5th
// percentile is the rate that the slowest twentieth of the frames ran at or below (nearest rank).
// Bounded for runs of any length: rates are kept in bins a tenth of a frame a second wide (the
// percentile is a bin's lower edge, never above the frame's own rate), anything faster than
// MaxRate in the top bin.
class FrameRateTally {
public:
    static constexpr double MaxRate = 2000.0;
    static constexpr int BinsPerRate = 10;

    FrameRateTally();
    // One frame's duration in seconds; one that is not a positive finite number is ignored.
    void Add(double seconds);
    int64_t Frames() const { return frames; }
    // Both 0 before any frame.
    double MeanRate() const;
    double Percentile5Rate() const;

private:
    std::vector<uint32_t> bins;
    int64_t frames = 0;
    double seconds = 0;
    double slowest = 0;
};

// The tally of the latest windowed run of this process; empty before one. The run report
// (--report) gains fps, fps5 and renderScale (the 3D scale the frame-rate governor left) from it
// when it holds a frame. A headless run has no real frames to time, so its report leaves the
// three out rather than give the fixed step as a rate.
const FrameRateTally& LastWindowedRun();

// 0 after a normal end (quit request or limit; the world's components get their quit notice);
// 2 when the window cannot be opened, with a one-line reason on stderr.
int RunWindowed(const WindowedOptions& options);

}  // namespace Engine
