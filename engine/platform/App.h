// The app as a whole: a quit request from game code or the window.
#pragma once

namespace Engine {

class AppControl {
public:
    static void Quit() { Flag() = true; }
    static bool QuitRequested() { return Flag(); }
    static void Reset() { Flag() = false; }

private:
    static bool& Flag() {
        static bool quit = false;
        return quit;
    }
};

}  // namespace Engine
