// SplineWalker moves its object along a spline, one traversal every `duration` seconds of game
// time, round and round (Loop) or back and forth (PingPong); SplineDecorator lays copies of
// template objects along a spline when it is created, evenly by parameter.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Registry.h"
#include "src/shared/Bezier.h"

namespace Zorvane::GameKit {

enum class SplineWalkerMode : int32_t { Loop = 0, PingPong = 1 };

class SplineWalker : public Engine::Component {
public:
    Engine::Ref<BezierSpline> spline;
    float duration = 1;  // seconds per traversal; 0 or less stands still
    bool lookForward = false;
    SplineWalkerMode mode = SplineWalkerMode::Loop;
    float progress = 0;
    bool goingForward = true;

    void OnFrame() override;
    // Advances by `seconds` and places the object (OnFrame uses the frame time).
    void Step(float seconds);

    // The spline's point is world space; a walker under a moved parent is placed at that
    // world point, so it follows the spline wherever it hangs in the scene.
    void Place();
};

class SplineDecorator : public Engine::Component {
public:
    Engine::Ref<BezierSpline> spline;
    int32_t frequency = 1;
    bool lookForward = false;
    std::vector<Engine::Ref<Engine::Object>> items;

    void OnCreate() override;
};

}  // namespace Zorvane::GameKit

template <>
struct Engine::EnumNames<Zorvane::GameKit::SplineWalkerMode> {
    static const std::vector<std::pair<Zorvane::GameKit::SplineWalkerMode, std::string>>& Get() {
        using M = Zorvane::GameKit::SplineWalkerMode;
        static const std::vector<std::pair<M, std::string>> names{{M::Loop, "Loop"},
                                                                  {M::PingPong, "PingPong"}};
        return names;
    }
};
