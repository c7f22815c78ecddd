// The level timer: seconds the current level has spent in state Game. Its one way in is
// LevelController (LevelTime / SetLevelTime); it lives apart from the controller so that the
// game flow can read it before any level exists (it is 0 then).
#pragma once

namespace Zorvane::GameKit {

class LevelController;

class LevelTime {
public:
    static float Get() { return value; }

private:
    friend class LevelController;
    static void Set(float v) { value = v; }
    static inline float value = 0;
};

}  // namespace Zorvane::GameKit
