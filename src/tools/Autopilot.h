// Autopilot: plays a level by itself, as a finger on the joystick would, for headless runs
// and benchmarks. Each frame it picks a goal — standing grass while the trailer has room,
// boxes waiting on a delivery zone, a building its load can pay into — and drags the
// joystick towards it; on the end screen it presses Next.
#pragma once

#include <optional>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace Zorvane {

class Autopilot : public Engine::Component {
public:
    float fingerReach = 80;  // pixels the virtual finger moves from its press point
    float nextDelay = 2.0f;  // seconds on the end screen before pressing Next
    int pointerId = 200;
    Engine::Vec2 pressPoint{270, 250};

    void OnFrame() override;
    void OnDisabled() override;

    // Where it is heading, for tests and the report.
    std::optional<Engine::Vec3> Goal() const { return goal; }
    static void Install();  // one kept autopilot for the run

private:
    std::optional<Engine::Vec3> ChooseGoal() const;
    void Steer(Engine::Vec3 towards);
    void Release();

    std::optional<Engine::Vec3> goal;
    // Stuck against a wall: the best distance lately, when it was reached, and a detour.
    float bestDistance = 1e9f;
    float bestTime = 0;
    float detourUntil = -1;
    float detourSide = 1;
    bool pressed = false;
    float endTime = -1;
};

}  // namespace Zorvane
