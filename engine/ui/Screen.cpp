#include "engine/ui/Screen.h"

#include <string>

#include "engine/core/Log.h"

namespace Engine {

namespace {
struct Size {
    int width = Screen::DefaultWidth;
    int height = Screen::DefaultHeight;
};
Size& S() {
    static Size s;
    return s;
}
}  // namespace

int Screen::Width() {
    return S().width;
}
int Screen::Height() {
    return S().height;
}

void Screen::SetSize(int width, int height) {
    if (width < 1 || height < 1) {
        // Keeping the last good size avoids dividing layouts by zero while a window is minimised.
        Log::Error("Screen: refused size " + std::to_string(width) + " x " + std::to_string(height) +
                   "; both sides must be at least one pixel");
        return;
    }
    S().width = width;
    S().height = height;
}

}  // namespace Engine
