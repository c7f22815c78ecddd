// World: the host's scene and frame loop. It owns every object, keeps the lists of
// components that take part in the frame, and runs one frame at a time:
//   0. the frame-start hooks (input, audio and the other per-frame systems)
//   1. BeforeFirstFrame for components that joined since the last frame
//   2. 0..n physics steps of 0.02 s game time: OnPhysicsStep on all, then the
//      physics hooks (the physics world steps and sends its notices, particles collide)
//   3. OnFrame
//   4. due sequences, then due scheduled calls
//   5. AfterFrame
//   6. the draw hook
//   7. sequences waiting for the frame's end
//   8. pending destructions, then a pending scene load (the load hook)
// Each per-frame hook has its own list of the live components whose type overrides it, in
// the order they became live, so a frame costs what has work, not what exists. An entry
// holds the component and the call of its type's hook, so a walk reads only the list and
// calls: nothing of a component is read unless its hook reads it. An entry that must not
// be called (its component left, or has not had its first frame) calls nothing instead.
// Lists are never changed under a walk: removal leaves a hole that is swept after the
// phase, and additions join at the end and are first called on the next phase walk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Object.h"

namespace Engine {

class World {
public:
    static World& Get();

    Object* CreateObject(std::string name);
    // A dormant object: built but not in play until Activate (scene loading, templates).
    Object* CreateDormant(std::string name);
    // Puts a dormant tree in play: OnCreate and OnEnabled, object by object.
    void Activate(Object* root);

    void Destroy(Object* object);
    void Destroy(Object* object, float seconds);
    // Runs OnDisabled and OnDestroyed now; the memory goes at the end of the frame.
    void DestroyNow(Object* object);
    // The same for many objects at once, in one pass over the world (those already
    // destroyed, or inside a tree destroyed earlier in the list, are skipped).
    void DestroyNow(const std::vector<Object*>& objects);
    // `dormant` leaves the copy out of play, for the caller to place and Activate.
    Object* Clone(const Object* original, bool dormant = false);

    // Objects in play, including hidden ones, in creation order.
    std::vector<Object*> Objects() const;
    std::vector<Object*> RootObjects() const;
    template <typename T>
    T* FindComponent() const {
        for (const auto& o : objects)
            if (o->inPlay && !o->destroyed && o->ShownInScene())
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> FindComponents() const {
        std::vector<T*> out;
        for (const auto& o : objects)
            if (o->inPlay && !o->destroyed && o->ShownInScene())
                for (T* t : o->GetComponents<T>()) out.push_back(t);
        return out;
    }
    Object* FindObject(std::string_view name) const;
    Object* FindWithTag(std::string_view tag) const;

    // One frame of `unscaledDelta` seconds (clamped to Time::MaxFrameDelta).
    // `realDelta`: the frame's measured duration when `unscaledDelta` was capped (Time::Driver).
    void Frame(float unscaledDelta, float realDelta = -1);
    // Destroys every object that is not kept across loads (a scene change).
    void UnloadScene();
    // Destroys everything and forgets all state: a fresh host, for tests.
    void Reset();

    // Hooks of the layers above the core. The two lists run their entries in the order they
    // were added; a layer adds itself once (Contains tells whether it is there already).
    Event<> frameStartHooks;  // input, audio and other per-frame systems
    Event<> physicsHooks;     // each physics step: the physics world steps, particles collide
    std::function<void()> drawHook;
    std::function<void()> loadHook;  // applies a pending scene load
    // Called when an object leaves play (hidden or destroyed) so layers drop it.
    std::vector<std::function<void(Object&)>> leavePlayHooks;

    // The app pause / quit notices to every component in play.
    void SendAppPause(bool paused);
    void SendAppQuit();

    // Layers: names shared with scene data ("Default" is 0, "Ground" etc. get the next free).
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);

    size_t LiveComponentCount() const { return liveCount; }
    // Every object the world holds: in play, dormant and prototypes.
    size_t TotalObjectCount() const { return objects.size(); }
    size_t RunningSequenceCount() const;

    // Internal, used by Component and Object.
    void OnComponentEnabledChanged(Component* c);
    void OnShownChanged(Object* o);
    void ComponentAttached(Object* o, Component* c);
    SequenceHandle StartSequence(Component* owner, Sequence sequence);
    bool StartChildSequence(Sequence::Handle child, Sequence::promise_type& parent);
    void StopSequences(Component* owner);
    void Schedule(Component* c, const std::string& op, double first, double every);
    void CancelScheduled(Component* c, const std::string* op);
    bool IsScheduled(const Component* c, const std::string& op) const;

private:
    World() = default;
    struct Scheduled {
        Component* target;
        Ref<Component> alive;
        std::string op;
        double due;
        double every;  // 0: once
        bool cancelled = false;
    };
    struct DelayedDestroy {
        Ref<Object> object;
        double due;
    };

    void EnterPlay(Object* o);
    void LeavePlay(Object* o);
    void MakeLive(Component* c);
    void MakeDormant(Component* c);
    void DestroyTree(Object* o);
    void EndTree(Object* root);
    void DropDestroyed();
    void ResumeSequences(bool frameEnd);
    void RunScheduled();
    void Sweep();
    void FreeGraveyard();
    void ForList(detail::FrameHookList which, bool paused = false);
    void Compact(detail::FrameHookList which);
    void Arm(Component* c);

    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Object>> graveyard;
    struct HookEntry {
        Component* component;  // null in a hole
        detail::HookCall call;
    };
    struct HookList {
        std::vector<HookEntry> entries;
        bool holes = false;
    };
    std::array<HookList, detail::FrameHookListCount> hookLists;
    size_t liveCount = 0;
    std::vector<Component*> firstFrame;
    std::vector<std::shared_ptr<SequenceRecord>> sequences;
    std::vector<Scheduled> scheduled;
    std::vector<DelayedDestroy> delayed;
    std::vector<Ref<Object>> pendingDestroy;
    bool anyDestroyed = false;  // some entry of `objects` is destroyed and waits for DropDestroyed
    int walking = 0;
};

template <typename T>
T* FindComponent() {
    return World::Get().FindComponent<T>();
}

}  // namespace Engine
