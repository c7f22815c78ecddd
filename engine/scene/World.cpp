// World: the frame loop and object lifecycle — play state, destruction, the frame.
// Objects and cloning are in Object.cpp; sequences and scheduled calls in Component.cpp.
// Sections: play state · destruction · frame.
#include "engine/scene/World.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {
// What a hole, or a component still waiting for its first frame, calls.
void CallNothing(Component*, bool) {}
}  // namespace

// ---- World: play state -------------------------------------------------------------

World& World::Get() {
    static World world;
    return world;
}

// Adds an object that is not yet in play: the finders pass over it and no hook runs until
// Activate.
Object* World::CreateDormant(std::string name) {
    objects.push_back(std::unique_ptr<Object>(new Object(std::move(name))));
    return objects.back().get();
}

Object* World::CreateObject(std::string name) {
    Object* o = CreateDormant(std::move(name));
    Activate(o);
    return o;
}

void World::Activate(Object* root) {
    VERDALITH_ASSERT(root, "Activate takes the object CreateDormant or Clone(original, true) returned");
    if (!root || root->destroyed) return;
    std::vector<Object*> stack{root};
    // Mark the whole tree first so hooks that look at relatives see them in play.
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->inPlay = true;
        o->prototype = false;
        for (Object* c : o->children) stack.push_back(c);
    }
    EnterPlay(root);
}

// Safe to repeat on a tree already in play: the created and live flags keep OnCreate and OnEnabled
// from running twice. OnCreate runs for disabled components too; only OnEnabled waits for them to
// be enabled. A hidden object stops the walk, and its subtree is entered once it is shown.
void World::EnterPlay(Object* o) {
    if (!o->inPlay || o->destroyed || !o->ShownInScene()) return;
    // Each hook may add components, hide the object or destroy it, so the size and the object's
    // state are read again on every turn.
    for (size_t i = 0; i < o->components.size() && !o->destroyed && o->ShownInScene(); i++) {
        Component* c = o->components[i].get();
        if (!c->created) {
            c->created = true;
            c->OnCreate();
        }
        if (c->enabled && !c->live && !o->destroyed && o->ShownInScene()) MakeLive(c);
    }
    // A child may leave its parent inside its own OnCreate; walk the list as it was.
    std::vector<Object*> kids = o->children;
    for (Object* c : kids)
        if (c->parent == o) EnterPlay(c);
}

// Ends activity without destroying: live components get OnDisabled and their sequences are stopped
// for good, while scheduled calls stay in the list.
void World::LeavePlay(Object* o) {
    for (auto& c : o->components) {
        if (c->live) MakeDormant(c.get());
        StopSequences(c.get());
    }
    for (auto& hook : leavePlayHooks) hook(*o);
    std::vector<Object*> kids = o->children;
    for (Object* c : kids)
        if (c->parent == o) LeavePlay(c);
}

void World::OnShownChanged(Object* o) {
    if (o->ShownInScene())
        EnterPlay(o);
    else
        LeavePlay(o);
}

void World::OnComponentEnabledChanged(Component* c) {
    Object* o = c->owner;
    if (!o->ShownInScene()) return;
    if (c->enabled && !c->live) {
        // A sibling's OnCreate may enable this component before EnterPlay reaches it, so it is
        // created here first; the flag then keeps EnterPlay from doing it again.
        if (!c->created) {
            c->created = true;
            c->OnCreate();
        }
        // Tested again because OnCreate may have disabled the component, hidden its object or
        // already made it live.
        if (c->enabled && !c->live && c->Active()) MakeLive(c);
    } else if (!c->enabled && c->live) {
        MakeDormant(c);
    }
}

void World::ComponentAttached(Object* o, Component* c) {
    // On a hidden object creation is left to EnterPlay, when the object is shown.
    if (!o->ShownInScene()) return;
    c->created = true;
    c->OnCreate();
    if (c->enabled && !c->live && c->Active()) MakeLive(c);
}

void World::MakeLive(Component* c) {
    c->live = true;
    liveCount++;
    for (unsigned k = 0; k < detail::FrameHookListCount; k++) {
        detail::HookCall call = c->hookCalls->call[k];
        if (!call) continue;
        auto& list = hookLists[k].entries;
        c->hookIndex[k] = static_cast<uint32_t>(list.size());
        // Until its first frame the entry holds the component's place in the order but calls nothing.
        list.push_back({c, c->firstFrameDone ? call : CallNothing});
    }
    if (!c->firstFrameDone && !c->firstFrameQueued) {
        c->firstFrameQueued = true;
        c->firstFrameIndex = static_cast<uint32_t>(firstFrame.size());
        firstFrame.push_back(c);
    }
    c->OnEnabled();
}

// The component has its first frame: its entries call its hooks from now on.
void World::Arm(Component* c) {
    for (unsigned k = 0; k < detail::FrameHookListCount; k++) {
        detail::HookCall call = c->hookCalls->call[k];
        if (!call) continue;
        auto& list = hookLists[k].entries;
        if (c->hookIndex[k] < list.size() && list[c->hookIndex[k]].component == c)
            list[c->hookIndex[k]].call = call;
    }
}

void World::MakeDormant(Component* c) {
    c->live = false;
    liveCount--;
    for (unsigned k = 0; k < detail::FrameHookListCount; k++) {
        if (!c->hookCalls->call[k]) continue;
        HookList& list = hookLists[k];
        if (c->hookIndex[k] < list.entries.size() && list.entries[c->hookIndex[k]].component == c) {
            list.entries[c->hookIndex[k]] = {nullptr, CallNothing};
            list.holes = true;
        }
    }
    if (c->firstFrameQueued && !c->firstFrameDone) {
        if (c->firstFrameIndex < firstFrame.size() && firstFrame[c->firstFrameIndex] == c)
            firstFrame[c->firstFrameIndex] = nullptr;
        c->firstFrameQueued = false;
    }
    c->OnDisabled();
}

// ---- World: destruction ------------------------------------------------------------

void World::Destroy(Object* object) {
    if (!object || object->destroyed) return;
    // Only queued; Frame ends the object after drawing. Queuing it twice does no harm, since Frame
    // tests the destroyed flag again.
    pendingDestroy.emplace_back(object);
}

void World::Destroy(Object* object, float seconds) {
    if (!object || object->destroyed) return;
    delayed.push_back({Ref<Object>(object), Time::FrameTime() + seconds});
}

void World::DestroyNow(Object* object) {
    if (!object || object->destroyed) return;
    DestroyTree(object);
}

void World::DestroyNow(const std::vector<Object*>& list) {
    for (Object* o : list)
        if (o && !o->destroyed) EndTree(o);
    DropDestroyed();
}

void World::DestroyTree(Object* root) {
    EndTree(root);
    DropDestroyed();
}

// Everything of destroying a tree but taking its objects out of the world's list, which
// DropDestroyed does in one pass: many trees destroyed together (a scene unloading) must
// not each walk every object.
void World::EndTree(Object* root) {
    // Collected parent first, with siblings in order. The stack hands out the last one pushed,
    // which is why children are pushed in reverse.
    std::vector<Object*> tree;
    std::vector<Object*> stack{root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->destroyed) continue;
        tree.push_back(o);
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(*it);
    }
    bool wasInPlay = root->inPlay && root->ShownInScene();
    // Gathering the components in a set lets one pass over the sequences and calls stop them all,
    // instead of one pass per component.
    std::unordered_set<const Component*> ending;
    const bool anyRunning = !sequences.empty() || !scheduled.empty();
    for (Object* o : tree) {
        for (auto& c : o->components) {
            if (c->live) MakeDormant(c.get());
            if (anyRunning) ending.insert(c.get());
        }
        if (wasInPlay)
            for (auto& hook : leavePlayHooks) hook(*o);
    }
    if (!ending.empty()) {
        for (auto& r : sequences)
            if (ending.count(r->owner)) r->stopRequested = true;
        for (auto& sc : scheduled)
            if (ending.count(sc.target)) sc.cancelled = true;
    }
    // The whole tree is marked before the first OnDestroyed, so a hook that destroys a relative
    // finds it already destroyed and nothing runs twice.
    for (Object* o : tree) o->destroyed = true;
    for (Object* o : tree)
        for (auto& c : o->components)
            if (c->created) c->OnDestroyed();
    for (Object* o : tree) {
        // Tokens are dropped only after all OnDestroyed hooks have run, so the hooks still find
        // them in place.
        o->token.reset();
        for (auto& c : o->components) c->token.reset();
    }
    if (root->parent) {
        auto& siblings = root->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), root), siblings.end());
        root->parent = nullptr;
    }
    anyDestroyed = true;
}

// Moves destroyed objects to the graveyard rather than freeing them, since callers further up may
// still hold plain pointers to them. The emptied slots are erased at once because the finders use
// every slot without a null test.
void World::DropDestroyed() {
    if (!anyDestroyed) return;
    anyDestroyed = false;
    for (auto& slot : objects)
        if (slot && slot->destroyed) graveyard.push_back(std::move(slot));
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
}

void World::FreeGraveyard() {
    // A walk in progress may still be using a destroyed component, so freeing waits for a later
    // call.
    if (walking > 0) return;
    // Sequence frames may hold Refs and pointers into these objects: end them first.
    Sweep();
    graveyard.clear();
}

// Ends the trees in play that are not kept. Dormant objects, such as a scene built but not yet
// activated, stay.
void World::UnloadScene() {
    std::vector<Object*> roots;
    for (auto& o : objects)
        if (o->inPlay && !o->parent && !o->keep && !o->prototype && !o->destroyed) roots.push_back(o.get());
    DestroyNow(roots);
}

void World::Reset() {
    std::vector<Object*> roots;
    for (auto& o : objects)
        if (!o->parent && !o->destroyed) roots.push_back(o.get());
    DestroyNow(roots);
    for (auto& r : sequences) r->stopRequested = true;
    Sweep();
    sequences.clear();
    graveyard.clear();
    objects.clear();
    for (HookList& list : hookLists) list = {};
    liveCount = 0;
    firstFrame.clear();
    scheduled.clear();
    delayed.clear();
    pendingDestroy.clear();
    Time::Driver::Reset();
}

// Gives a copy in creation order, hidden objects included, so the caller may create or destroy
// objects while going through it.
std::vector<Object*> World::Objects() const {
    std::vector<Object*> out;
    for (auto& o : objects)
        if (o->inPlay && !o->destroyed) out.push_back(o.get());
    return out;
}

std::vector<Object*> World::RootObjects() const {
    std::vector<Object*> out;
    for (auto& o : objects)
        if (o->inPlay && !o->destroyed && !o->parent) out.push_back(o.get());
    return out;
}

// The first match in creation order; hidden objects are passed over, also those hidden by an
// ancestor.
Object* World::FindObject(std::string_view name) const {
    for (auto& o : objects)
        if (o->inPlay && !o->destroyed && o->ShownInScene() && o->name == name) return o.get();
    return nullptr;
}

Object* World::FindWithTag(std::string_view tag) const {
    for (auto& o : objects)
        if (o->inPlay && !o->destroyed && o->ShownInScene() && o->tag == tag) return o.get();
    return nullptr;
}

// ---- World: frame ------------------------------------------------------------------

// Walks the components in the list when the walk starts; those that join during it wait for
// the next walk, and those that leave leave a hole. A call may add entries and so move the
// list: each entry is read afresh.
void World::ForList(detail::FrameHookList which, bool paused) {
    walking++;
    const std::vector<HookEntry>& list = hookLists[which].entries;
    const size_t n = list.size();
    for (size_t i = 0; i < n; i++) {
        const HookEntry e = list[i];
        e.call(e.component, paused);
    }
    walking--;
    Compact(which);
}

void World::Compact(detail::FrameHookList which) {
    HookList& list = hookLists[which];
    if (walking > 0 || !list.holes) return;
    size_t w = 0;
    for (const HookEntry& e : list.entries)
        if (e.component) {
            e.component->hookIndex[which] = static_cast<uint32_t>(w);
            list.entries[w++] = e;
        }
    list.entries.resize(w);
    list.holes = false;
}

void World::Frame(float unscaledDelta, float realDelta) {
    Time::Driver::BeginFrame(unscaledDelta, realDelta);
    frameStartHooks.Invoke();

    walking++;
    for (size_t i = 0; i < firstFrame.size(); i++) {
        Component* c = firstFrame[i];
        if (!c) continue;
        c->firstFrameQueued = false;
        if (!c->live) continue;
        c->firstFrameDone = true;
        Arm(c);
        c->BeforeFirstFrame();
    }
    firstFrame.clear();
    walking--;

    while (Time::Driver::PhysicsStepDue()) {
        Time::Driver::EnterPhysicsStep();
        ForList(detail::PhysicsStepList);
        physicsHooks.Invoke();
        Time::Driver::LeavePhysicsStep();
    }

    ForList(detail::FrameList);
    ResumeSequences(false);
    RunScheduled();
    ForList(detail::AfterFrameList);
    if (drawHook) drawHook();
    ResumeSequences(true);

    double now = Time::FrameTime();
    for (size_t i = 0; i < delayed.size(); i++)
        if (delayed[i].due <= now + 1e-9) pendingDestroy.push_back(delayed[i].object);
    delayed.erase(std::remove_if(delayed.begin(), delayed.end(),
                                 [now](const DelayedDestroy& d) { return d.due <= now + 1e-9 || !d.object; }),
                  delayed.end());
    for (size_t i = 0; i < pendingDestroy.size(); i++)
        if (Object* o = pendingDestroy[i].Get(); o && !o->destroyed) EndTree(o);
    pendingDestroy.clear();
    DropDestroyed();

    if (loadHook) loadHook();
    FreeGraveyard();
    // Lists no walk has swept this frame (the app pause and quit lists) still lose their holes.
    for (unsigned k = 0; k < detail::FrameHookListCount; k++) Compact(static_cast<detail::FrameHookList>(k));
}

void World::SendAppPause(bool paused) {
    ForList(detail::AppPauseList, paused);
}

void World::SendAppQuit() {
    ForList(detail::AppQuitList);
}

}  // namespace Engine
