// Window: the desktop's one SDL window, made for an OpenGL context that the renderer creates
// on it. It keeps the interface's Screen at the window's drawable size in pixels (a high-DPI
// display gives more pixels than window points), switches fullscreen on F11 or Alt+Enter and
// turns a close request into the app's quit request.
//
//   - The window only reads the events it is given (HandleEvent); DesktopInput pumps the queue
//     and hands every event to the window first.
//   - A minimised window reports a 0 x 0 drawable; the Screen keeps its last size then.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace Engine {

struct WindowOptions {
    std::string title = "Verdalith";
    // Window points; portrait like the phone the game was made for. Landscape sizes work too.
    int width = 540;
    int height = 960;
    bool resizable = true;
    bool fullscreen = false;
    // Off only for runs that draw nothing (a video driver without OpenGL can still make the window).
    bool opengl = true;
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL's video, opens the window and sets the Screen to its drawable size. False with
    // a one-line reason (SDL's own words) when either fails; the object then stays closed and
    // may try again.
    bool Open(const WindowOptions& options, std::string& error);
    // Destroys the window; the renderer's context must be gone by then.
    void Close();
    bool IsOpen() const { return window != nullptr; }

    SDL_Window* Handle() const { return window; }
    uint32_t Id() const { return id; }

    // True when the event was the window's own business and nobody else should act on it: the
    // fullscreen keys and the close request. Size and focus events return false, so input may
    // also see them.
    bool HandleEvent(const SDL_Event& e);

    bool Fullscreen() const;
    // Borderless at the desktop's resolution: no mode switch, so toggling is quick and safe.
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!Fullscreen()); }

    // The drawable size in pixels; 0 x 0 when closed. On X it is the X window's own size, which
    // SDL's may not be after a fullscreen request nobody granted.
    void DrawableSize(int& width, int& height) const;
    // The window's size in points (what mouse positions are measured in).
    void PointSize(int& width, int& height) const;
    // Copies the drawable size to the Screen, unless it is empty (minimised).
    void SyncScreenSize() const;

private:
    SDL_Window* window = nullptr;
    uint32_t id = 0;
    bool videoStarted = false;
    // Where the window stood before a fullscreen this window made itself (no window manager).
    [[maybe_unused]] int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

}  // namespace Engine
