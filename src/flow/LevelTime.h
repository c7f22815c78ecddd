// The level timer that the level controller keeps: seconds the current level has spent
// in state Game. It lives apart from the controller so that the game flow can read it
// before any level exists (it is 0 then).
#pragma once

namespace Zorvane::GameKit {

struct LevelTime {
    static float Get() { return value; }
    static void Set(float v) { value = v; }
    static inline float value = 0;
};

}  // namespace Zorvane::GameKit
