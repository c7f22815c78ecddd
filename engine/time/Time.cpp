/*
 * Keeps the game's clocks in one process-wide State, which the driver advances and the getters
 * read. BeginFrame moves the frame clock; PhysicsStepDue then tells whether the fixed clock still
 * trails it by a step. Between EnterPhysicsStep and LeavePhysicsStep, DeltaTime and TimeSinceStart
 * answer for the step rather than the frame, so the two calls must be paired.
 */
#include "engine/time/Time.h"

#include <algorithm>

namespace Engine {

namespace {
struct State {
    float delta = 0, unscaledDelta = 0, realDelta = 0;
    double time = 0, realTime = 0, fixedTime = 0, sceneLoadTime = 0;
    float scale = 1;
    int64_t frames = 0;
    bool inPhysics = false;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

float Time::DeltaTime() {
    return S().inPhysics ? PhysicsStep : S().delta;
}
float Time::UnscaledDeltaTime() {
    return S().unscaledDelta;
}
float Time::RealDeltaTime() {
    return S().realDelta;
}
float Time::TimeSinceStart() {
    return static_cast<float>(S().inPhysics ? S().fixedTime : S().time);
}
double Time::FrameTime() {
    return S().time;
}
float Time::RealTimeSinceStart() {
    return static_cast<float>(S().realTime);
}
float Time::TimeSinceSceneLoad() {
    return static_cast<float>(S().time - S().sceneLoadTime);
}
float Time::TimeScale() {
    return S().scale;
}
void Time::SetTimeScale(float scale) {
    S().scale = std::max(0.0f, scale);
}
int64_t Time::FrameCount() {
    return S().frames;
}
bool Time::InPhysicsStep() {
    return S().inPhysics;
}

void Time::Driver::BeginFrame(float unscaledDelta, float realDelta) {
    State& s = S();
    s.unscaledDelta = std::clamp(unscaledDelta, 0.0f, MaxFrameDelta);
    s.delta = s.unscaledDelta * s.scale;
    s.time += s.delta;
    // Takes the delta as it was before the clamp: a 2 s stall adds 2 s to real time but a third of
    // a second, scaled, to game time.
    if (realDelta < 0) realDelta = unscaledDelta;
    s.realDelta = realDelta > 0 ? realDelta : 0;
    s.realTime += s.realDelta;
    s.frames++;
    FrameStarted().Invoke();
}

Event<>& Time::FrameStarted() {
    static Event<> listeners;
    return listeners;
}

bool Time::Driver::PhysicsStepDue() {
    // The 1e-7 absorbs rounding in the summed clocks, so a step due by a hair is not put off.
    return S().fixedTime + PhysicsStep <= S().time + 1e-7;
}

void Time::Driver::EnterPhysicsStep() {
    S().inPhysics = true;
    S().fixedTime += PhysicsStep;
}
void Time::Driver::LeavePhysicsStep() {
    S().inPhysics = false;
}
void Time::Driver::SceneLoaded() {
    S().sceneLoadTime = S().time;
}
void Time::Driver::Reset() {
    S() = State{};
}

}  // namespace Engine
