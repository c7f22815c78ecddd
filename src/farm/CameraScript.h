// The view: CameraScript keeps the camera at a fixed offset from the player's mower and runs camera
// visits; CameraLook turns a label or marker in the world to face the camera.
//
// CameraScript
//   - Follows the mower every physics step, gliding by clamp01(step × damp) of the remaining way;
//     the camera's rotation is the scene's, never changed here. The sound listener rides on the
//     mower every frame with the heading the camera had before its first frame.
//   - With a `lead` (seconds), the camera runs ahead of a moving mower by the way it covers in
//     that time, so the way ahead stays in view however the mower turns; standing, or pushing
//     against a wall, the offset is plain again.
//   - Visits: any code may call Attention(...) at any time, with or without a camera; requests wait
//     in one class-wide queue and run one after another on the camera created last. A visit waits
//     its delay (real time, the game still running), plays "Sounds/zoomOut", pauses the game (time
//     scale 0), glides to the target on unscaled time for its time, then resumes (time scale 1).
//   - The queue and the visit flags belong to the class and survive scene loads. A visit cut short
//     because its camera went away (a scene replaced mid-visit) still resumes the game and frees
//     the queue, so the next scene never starts paused or behind a visit that cannot end.
//   - A request whose target is gone by its turn is dropped; a target that goes during its visit
//     leaves the camera where it is until the visit ends.
//
// CameraLook (after every frame)
//   - Faces the way the camera faces (a flat sign parallel to the screen), is pushed zOffset along
//     that direction from its rest position, and with stayOnScreen is held `margin` pixels inside
//     the screen edges on the ground plane, its height unchanged.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/Transform.h"
#include "src/shared/GameTypes.h"

namespace Engine {
class AudioClip;
}

namespace Verdalith {

class CameraScript : public Engine::Component {
public:
    // One camera visit; delay and time are seconds of real time.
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

    static constexpr const char* ZoomOutPath = "Sounds/zoomOut";
    static constexpr float ZoomOutVolume = 0.08f;

    Vec3 offset;
    float damp = 10;
    Engine::Ref<Engine::Transform> listener;
    float lead = 0;  // seconds of the mower's way the camera looks ahead

    // Class-wide: one for the process, whatever camera exists.
    static inline std::deque<AttentionRequest> attentionRequests;
    static inline bool attention = false;  // a visit holds the camera and the game is paused
    static AttentionRequest currentAttention;
    static inline bool attentionSequence = false;  // from a visit's start (its delay too) to its end
    static inline std::shared_ptr<const Engine::AudioClip> zoomOut;
    static inline Engine::Ref<CameraScript> instance;

    // Queues a visit; nothing happens at once.
    static void Attention(Engine::Transform* target, float dampMultiplier, float delay, float time) {
        attentionRequests.emplace_back(target, dampMultiplier, delay, time);
    }

    // The mower's position plus offset; the camera's own position when there is no mower.
    Vec3 TargetPos() const;
    // The visit sound, loaded on first use; a failed load is tried again on the next use.
    static std::shared_ptr<const Engine::AudioClip> ZoomOut();
    static CameraScript* Instance() { return instance.Get(); }
    // One visit of currentAttention; runs on `instance`.
    static Engine::Sequence AttractionSequence();
    // Empties the queue and the flags and forgets the clip and the camera (a fresh process, for
    // tests). It does not touch the time scale.
    static void ResetShared();

    void OnCreate() override;
    void BeforeFirstFrame() override;
    void OnPhysicsStep() override;
    void OnFrame() override;

    // The mower's ground velocity as the camera saw it over the last physics step.
    Vec3 MowerVelocity() const { return mowerVelocity; }

private:
    void TrackMower();

    Vec3 mowerVelocity;
    Vec3 mowerWasAt;
    bool mowerSeen = false;
};

class CameraLook : public Engine::Component {
public:
    float zOffset = 0;
    bool stayOnScreen = false;
    int32_t margin = 32;  // pixels
    Vec3 localPos;        // rest position relative to the parent, taken on creation

    void OnCreate() override;
    void AfterFrame() override;
};

}  // namespace Verdalith
