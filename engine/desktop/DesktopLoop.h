// The windowed run: opens the window, then runs real-time frames (input, the world's frame,
// presenting) paced to a target rate until a quit request or the run's limit. The app
// prepares the first scene before and writes its report after; the renderer lives in the
// callbacks, since the window is made here and must outlive the renderer's context.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// 0 after a normal end (quit request or limit; the world's components get their quit notice);
// 2 when the window cannot be opened, with a one-line reason on stderr.
int RunWindowed(const WindowedOptions& options);

}  // namespace Engine
