// Game time as the frame loop sees it: scaled frame time, the physics step, unscaled
// time, time since start and since the scene was loaded, and the time scale.
#pragma once

#include <cstdint>

#include "engine/core/Event.h"

namespace Engine {

class Time {
public:
    static constexpr float PhysicsStep = 0.02f;
    // A long stall (a debugger, a slow load) advances the game by at most this much.
    static constexpr float MaxFrameDelta = 1.0f / 3.0f;

    // Scaled seconds of this frame; inside a physics step, the step (0.02 s).
    static float DeltaTime();
    static float FixedDeltaTime() { return PhysicsStep; }
    static float UnscaledDeltaTime();
    // How long this frame really took, in seconds: not clamped to MaxFrameDelta nor scaled.
    static float RealDeltaTime();
    // Scaled game time since start; inside a physics step, the time of that step.
    static float TimeSinceStart();
    // The frame's game time in full precision; the clock of waits and scheduled calls.
    static double FrameTime();
    static float RealTimeSinceStart();
    static float TimeSinceSceneLoad();
    static float TimeScale();
    // Negative values are taken as 0; 0 stops physics steps and scaled waits.
    static void SetTimeScale(float scale);
    static int64_t FrameCount();
    static bool InPhysicsStep();
    // Called at the start of every frame, once the clocks have advanced. It is for the layers
    // below the scene (the platform's service clients); the layers above use the world's
    // frameStartHooks, which run right after.
    static Event<>& FrameStarted();

    // Driven by the frame loop only.
    struct Driver {
        // `realDelta` is the frame's measured duration when the loop already capped
        // `unscaledDelta`; negative means the two are the same.
        static void BeginFrame(float unscaledDelta, float realDelta = -1);
        // True while the physics clock lags the game clock by a whole step.
        static bool PhysicsStepDue();
        static void EnterPhysicsStep();
        static void LeavePhysicsStep();
        static void SceneLoaded();
        static void Reset();
    };
};

}  // namespace Engine
