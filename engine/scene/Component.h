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
// Among components, each hook runs in the order the components last became enabled.
// The frame visits only components whose type overrides a per-frame hook (OnPhysicsStep,
// OnFrame, AfterFrame, OnAppPause, OnAppQuit): one that overrides none costs nothing per frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Assert.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"

namespace Engine {

class Object;
class Transform;
class Collider;
struct Contact;
struct TypeInfo;
template <typename T>
class Registration;

namespace detail {
// The per-frame hooks, each with the world's list of the components that override it.
enum FrameHookList : unsigned {
    PhysicsStepList,
    FrameList,
    AfterFrameList,
    AppPauseList,
    AppQuitList,
    FrameHookListCount
};
// What a list entry calls: the hook of the component's own type, without a table look-up.
using HookCall = void (*)(Component*, bool paused);
// A type's call for each per-frame hook, null for the hooks it does not override.
struct FrameHookCalls {
    std::array<HookCall, FrameHookListCount> call;
};
template <typename T>
constexpr unsigned FrameHooksOf();
template <typename T>
const FrameHookCalls* FrameHookCallsOf();
// For a component whose type is not known: every hook, through the virtual table.
extern const FrameHookCalls UnknownTypeHookCalls;
}  // namespace detail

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

    Object& GetObject() const {
        VERDALITH_ASSERT(owner, "a component has an object once added with Object::AddComponent");
        return *owner;
    }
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
    template <typename T>
    friend class Registration;
    friend const LifeToken& TokenOf(const Component*);

    Object* owner = nullptr;
    const TypeInfo* type = nullptr;
    std::shared_ptr<const bool> token = std::make_shared<const bool>(true);
    bool enabled = true;
    bool created = false;  // OnCreate ran
    bool live = false;     // in the frame lists (OnEnabled ran, OnDisabled not yet)
    bool firstFrameDone = false;
    bool firstFrameQueued = false;
    // The per-frame lists the component joins while live, and what their entries call.
    const detail::FrameHookCalls* hookCalls = &detail::UnknownTypeHookCalls;
    std::array<uint32_t, detail::FrameHookListCount> hookIndex{};
    uint32_t firstFrameIndex = 0;
};

namespace detail {
// A type overrides a hook when naming the hook through it finds a member of a class below
// Component, or none it may name (an override made private or protected). Comparing the
// member pointers' types, not their values: a pointer to a virtual member holds a table slot,
// the same for every override.
template <typename T>
constexpr unsigned FrameHooksOf() {
    static_assert(std::is_base_of_v<Component, T>);
    unsigned hooks = 0;
    if constexpr (requires { &T::OnPhysicsStep; }) {
        if (!std::is_same_v<decltype(&T::OnPhysicsStep), decltype(&Component::OnPhysicsStep)>)
            hooks |= 1u << PhysicsStepList;
    } else {
        hooks |= 1u << PhysicsStepList;
    }
    if constexpr (requires { &T::OnFrame; }) {
        if (!std::is_same_v<decltype(&T::OnFrame), decltype(&Component::OnFrame)>) hooks |= 1u << FrameList;
    } else {
        hooks |= 1u << FrameList;
    }
    if constexpr (requires { &T::AfterFrame; }) {
        if (!std::is_same_v<decltype(&T::AfterFrame), decltype(&Component::AfterFrame)>)
            hooks |= 1u << AfterFrameList;
    } else {
        hooks |= 1u << AfterFrameList;
    }
    if constexpr (requires { &T::OnAppPause; }) {
        if (!std::is_same_v<decltype(&T::OnAppPause), decltype(&Component::OnAppPause)>)
            hooks |= 1u << AppPauseList;
    } else {
        hooks |= 1u << AppPauseList;
    }
    if constexpr (requires { &T::OnAppQuit; }) {
        if (!std::is_same_v<decltype(&T::OnAppQuit), decltype(&Component::OnAppQuit)>)
            hooks |= 1u << AppQuitList;
    } else {
        hooks |= 1u << AppQuitList;
    }
    return hooks;
}

// The calls name the hook through T, so they bind to T's own override directly; the
// components given these calls are made as exactly T (Object::AddComponent, Registration).
// An override T may not name is reached through the virtual table.
template <typename T>
void CallPhysicsStep(Component* c, bool) {
    if constexpr (requires { &T::OnPhysicsStep; })
        static_cast<T*>(c)->T::OnPhysicsStep();
    else
        c->OnPhysicsStep();
}
template <typename T>
void CallFrame(Component* c, bool) {
    if constexpr (requires { &T::OnFrame; })
        static_cast<T*>(c)->T::OnFrame();
    else
        c->OnFrame();
}
template <typename T>
void CallAfterFrame(Component* c, bool) {
    if constexpr (requires { &T::AfterFrame; })
        static_cast<T*>(c)->T::AfterFrame();
    else
        c->AfterFrame();
}
template <typename T>
void CallAppPause(Component* c, bool paused) {
    if constexpr (requires { &T::OnAppPause; })
        static_cast<T*>(c)->T::OnAppPause(paused);
    else
        c->OnAppPause(paused);
}
template <typename T>
void CallAppQuit(Component* c, bool) {
    if constexpr (requires { &T::OnAppQuit; })
        static_cast<T*>(c)->T::OnAppQuit();
    else
        c->OnAppQuit();
}

template <typename T>
const FrameHookCalls* FrameHookCallsOf() {
    constexpr unsigned hooks = FrameHooksOf<T>();
    static constexpr FrameHookCalls calls{{
        hooks & (1u << PhysicsStepList) ? &CallPhysicsStep<T> : nullptr,
        hooks & (1u << FrameList) ? &CallFrame<T> : nullptr,
        hooks & (1u << AfterFrameList) ? &CallAfterFrame<T> : nullptr,
        hooks & (1u << AppPauseList) ? &CallAppPause<T> : nullptr,
        hooks & (1u << AppQuitList) ? &CallAppQuit<T> : nullptr,
    }};
    return &calls;
}
}  // namespace detail

}  // namespace Engine
