// Component: the base of everything attached to a scene object.
//
// Lifecycle, in the order the host calls the hooks (all default to doing nothing):
//   OnCreate          once, when the object is first shown in the scene (even if this
//                     component starts disabled)
//   OnEnabled         each time the component becomes enabled on a shown object
//   BeforeFirstFrame  once, at the start of the first frame it takes part in
//   each frame:       OnPhysicsStep (0..n times, then contact/overlap/particle notices),
//                     OnFrame, due sequences and scheduled calls, AfterFrame,
//                     drawing, frame-end sequences
//   OnDisabled        when disabled, hidden or about to be destroyed
//   OnDestroyed       once, when destroyed (only if OnCreate ran)
// Hidden objects and disabled components get no frame, physics or notice calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"

namespace Engine {

class Object;
class Transform;
class Collider;
struct Contact;
struct TypeInfo;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual void OnCreate() {}
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    virtual void BeforeFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void AfterFrame() {}
    virtual void OnContactBegin(const Contact&) {}
    virtual void OnContactStay(const Contact&) {}
    virtual void OnContactEnd(const Contact&) {}
    virtual void OnOverlapBegin(Collider&) {}
    virtual void OnOverlapStay(Collider&) {}
    virtual void OnOverlapEnd(Collider&) {}
    virtual void OnParticleHit(Object&) {}
    virtual void OnAppPause(bool) {}
    virtual void OnAppQuit() {}
    virtual void OnDestroyed() {}

    Object& GetObject() const { return *owner; }
    Transform& GetTransform() const;
    const std::string& Name() const;
    // The registered type, or null for an unregistered helper component.
    const TypeInfo* Type() const { return type; }

    bool Enabled() const { return enabled; }
    void SetEnabled(bool on);
    // Enabled and on a shown object: the component takes part in the frame.
    bool Active() const;

    template <typename T>
    T* GetComponent() const;

    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(SequenceHandle& handle) { handle.Stop(); }
    void StopAllSequences();

    // Calls the registered operation `op` (no argument) later, on game time.
    void Schedule(const std::string& op, float seconds);
    void ScheduleRepeating(const std::string& op, float first, float every);
    void CancelScheduled(const std::string& op);
    void CancelScheduled();
    bool IsScheduled(const std::string& op) const;

private:
    friend class Object;
    friend class World;
    friend class SceneDataBuilder;
    friend const LifeToken& TokenOf(const Component*);

    Object* owner = nullptr;
    const TypeInfo* type = nullptr;
    std::shared_ptr<const bool> token = std::make_shared<const bool>(true);
    bool enabled = true;
    bool created = false;  // OnCreate ran
    bool live = false;     // in the frame lists (OnEnabled ran, OnDisabled not yet)
    bool firstFrameDone = false;
    bool firstFrameQueued = false;
    size_t liveIndex = 0;
    size_t firstFrameIndex = 0;
};

}  // namespace Engine
