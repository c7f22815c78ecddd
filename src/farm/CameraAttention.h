// Camera visit requests: any code may ask the camera to show a point of interest for a
// while. Requests wait in one class-wide queue, first in first out, until the camera takes
// them; nothing here moves the camera.
#pragma once

#include <deque>

#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"

namespace Verdalith {

// The camera's own component joins this class; the queue and the record live here so that
// buildings can ask for visits before any camera exists.
class CameraScript {
public:
    class AttentionRequest {
    public:
        AttentionRequest() = default;
        AttentionRequest(Engine::Transform* target, float dampMultiplier, float delay, float time)
            : target(target), dampMultiplier(dampMultiplier), delay(delay), time(time) {}

        Engine::Transform* Target() const { return target.Get(); }
        void SetTarget(Engine::Transform* t) { target.Reset(t); }
        float DampMultiplier() const { return dampMultiplier; }
        void SetDampMultiplier(float v) { dampMultiplier = v; }
        float Delay() const { return delay; }
        void SetDelay(float v) { delay = v; }
        float Time() const { return time; }
        void SetTime(float v) { time = v; }

    private:
        Engine::Ref<Engine::Transform> target;
        float dampMultiplier = 0;
        float delay = 0;
        float time = 0;
    };

    static void Attention(Engine::Transform* target, float dampMultiplier, float delay, float time) {
        attentionRequests.emplace_back(target, dampMultiplier, delay, time);
    }
    static inline std::deque<AttentionRequest> attentionRequests;
};

}  // namespace Verdalith
