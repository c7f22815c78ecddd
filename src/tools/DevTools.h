// DevTools: the objects and drawings the developer overlay brings into the game: a kept
// "DevTools" object with the screenshot tool (made the first time the overlay opens, shown
// only while it is open), its settings window, and the development drawing of every spline in
// the scene (blue spheres of 0.05 m at the spline's object and its joints, lines between the
// joints).
#pragma once

#include "engine/core/Math.h"

namespace Engine {
class GuiPainter;
class Object;
class DevOverlay;
}  // namespace Engine

namespace Zorvane {

class DevTools {
public:
    DevTools() = delete;

    // The overlay's tools hook: opens (making the tools the first time) or closes them.
    static void SetOverlayOpen(bool open);
    // The tools' object; null until the overlay first opened.
    static Engine::Object* ToolsObject();
    // Adds the settings window to an overlay.
    static void AddWindows(Engine::DevOverlay& overlay);

    static void DrawSplines(Engine::GuiPainter& painter);
    static constexpr Engine::Color SplineColor{0, 0, 1, 1};
    static constexpr float JointRadius = 0.05f;
};

}  // namespace Zorvane
