// Screen: the size of the interface's drawing surface in pixels. Interface coordinates are
// pixels with the origin at the bottom-left corner and y pointing up, as in a game engine's
// screen space (not the top-left, y-down convention of window systems: the platform layer
// flips pointer positions before it hands them to UIInput).
//
//   - Headless runs keep the default portrait phone surface, 540 x 960; the window (or a
//     test that checks a landscape layout) sets the real size.
//   - Layout is computed on demand from the current size, so a change takes effect on the
//     next query of any element's rectangle.
#pragma once

namespace Engine {

class Screen {
public:
    static constexpr int DefaultWidth = 540;
    static constexpr int DefaultHeight = 960;

    static int Width();
    static int Height();
    // Sizes below one pixel are refused with a log line (a minimised window reports 0 x 0).
    static void SetSize(int width, int height);
    static void ResetSize() { SetSize(DefaultWidth, DefaultHeight); }
    static bool IsLandscape() { return Width() > Height(); }
};

}  // namespace Engine
