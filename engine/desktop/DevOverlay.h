// DevOverlay: the developer overlay of the windowed run, on Dear ImGui. Off by default; F1
// toggles it (--dev opens it at the start). It draws after the frame reached the window and
// before the buffers swap, so captures never show it.
//
//   - A small "Developer" window lists the overlay's windows (AddWindow: the screenshot tool's
//     settings, an inspector...) with a check box each; every DevDrawers drawer runs each
//     overlay frame with a painter on ImGui's background draw list.
//   - The tools' objects are made the first time the overlay opens (the tools hook, set by the
//     app before the window opens), and are told when it closes and opens again, so nothing of
//     the tools runs in a player's session: Enter stays the Play / Next key there.
//   - Input: SDL's event filter hands every event to ImGui while the overlay is open; mouse
//     events over an ImGui window and keys typed into one do not reach the game. Key presses
//     are noted for DevInput while open.
//   - Layout: a narrow phone-shaped window has no room for windows that float where they like.
//     The top band (TopBand pixels) belongs to the tools' fixed windows (DevUI::BeginWindow: the
//     screenshot tool's Take window at the top-left); below it the Developer list, then every
//     shown listed window, one under the other across the window's width, sharing the height
//     that is left. Text wraps at the panel's edge; nothing is cut off or drawn over another.
//   - On the simulated phone (PhoneMode) the overlay does nothing at all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/desktop/Inspector.h"

struct SDL_Window;
union SDL_Event;

namespace Engine {

class DevOverlay {
public:
    // Starts ImGui on the window's current GL context; without one (or on a phone) the overlay
    // stays off and every call does nothing.
    DevOverlay(SDL_Window* window, bool startOpen);
    ~DevOverlay();
    DevOverlay(const DevOverlay&) = delete;
    DevOverlay& operator=(const DevOverlay&) = delete;

    // The overlay of the windowed run; null when there is none or it could not start.
    static DevOverlay* Current();
    // Called with true each time the overlay opens (the first call makes the tools' objects)
    // and false each time it closes.
    static void SetToolsHook(std::function<void(bool open)> hook);

    bool Ready() const { return ready; }
    bool IsOpen() const { return open; }
    void SetOpen(bool on);
    void Toggle() { SetOpen(!open); }

    // A window listed in the Developer window; `draw` fills it inside ImGui's Begin/End.
    void AddWindow(std::string name, std::function<void()> draw, bool shown = false);
    // Ticks or clears a listed window's check box; false when no window has that name.
    bool ShowWindow(const std::string& name, bool shown);

    // One overlay frame onto the bound framebuffer (the window's), before the swap.
    void Render();
    // Frees ImGui's GL objects; must run while the GL context still exists. Idempotent.
    void Shutdown();

    // What the event filter does with one event; false drops it from the game's queue.
    bool Filter(const SDL_Event& e);

    // The height kept at the top for the tools' fixed windows, in interface pixels.
    static constexpr float TopBand = 140;
    // A window the last Render drew, in window points from the top-left. `contentWidth` is how
    // wide its widgets reach (wider than the inside: something is cut off); `child` marks a
    // region inside another window.
    struct Panel {
        std::string name;
        float x = 0, y = 0, width = 0, height = 0;
        float innerWidth = 0, contentWidth = 0;
        bool child = false;
    };
    const std::vector<Panel>& Panels() const { return panels; }

private:
    struct Listed {
        std::string name;
        std::function<void()> draw;
        bool shown = false;
    };
    SDL_Window* window = nullptr;
    bool ready = false;
    bool open = false;
    std::vector<Listed> windows;
    std::vector<Panel> panels;
    Inspector inspector;
    void* previousFilter = nullptr;
    void* previousData = nullptr;
};

}  // namespace Engine
