// World: the frame loop and object lifecycle.
// Sections: tokens · Object · Component · World (play state, destruction, cloning,
// frame, sequences, scheduled calls, layers).
#include "engine/scene/World.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"

namespace Engine {

// ---- tokens ------------------------------------------------------------------------

const LifeToken& TokenOf(const Object* o) {
    return o->token;
}
const LifeToken& TokenOf(const Component* c) {
    return c->token;
}
// A transform is part of its object and shares the object's token, so it has no lifetime of its
// own to track.
const LifeToken& TokenOf(const Transform* t) {
    return TokenOf(&t->GetObject());
}

// ---- Object ------------------------------------------------------------------------

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

// True only when the object and every ancestor are shown; one hidden ancestor hides the whole tree
// below it.
bool Object::ShownInScene() const {
    for (const Object* o = this; o; o = o->parent)
        if (!o->shown) return false;
    return true;
}

void Object::SetShown(bool on) {
    if (shown == on) return;
    shown = on;
    // Dormant objects just store the flag; Activate looks at it when they enter play.
    if (inPlay && !destroyed) World::Get().OnShownChanged(this);
}

void Object::SetParent(Object* newParent, bool worldStays) {
    if (newParent == parent) return;
    // Walks up from the new parent. Meeting this object there would close a loop, and every walk
    // up the parents would then run forever.
    for (Object* p = newParent; p; p = p->parent)
        if (p == this) {
            Log::Error("SetParent: '" + name + "' cannot become a child of its own child '" +
                       newParent->name + "'");
            return;
        }
    // The world pose has to be read before the links change, since it is computed through the old
    // parent.
    Vec3 pos = transform.Position();
    Quat rot = transform.Rotation();
    Vec3 scale = transform.LossyScale();
    if (parent) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    parent = newParent;
    if (parent) parent->children.push_back(this);
    if (worldStays) {
        transform.SetPosition(pos);
        transform.SetRotation(rot);
        Vec3 ps = parent ? parent->transform.LossyScale() : Vec3::One();
        // The local scale is the world scale divided by the new parent's: 2 under a parent of 4
        // becomes 0.5. A parent axis of 0 cannot be divided by, so the world value is stored there
        // as it is.
        auto div = [](float a, float b) { return b == 0.0f ? a : a / b; };
        transform.SetLocalScale({div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)});
    }
    // The new ancestors may be hidden where the old ones were shown, or the reverse, so the tree
    // enters or leaves play accordingly.
    if (inPlay && !destroyed) World::Get().OnShownChanged(this);
}

Object* Object::FindChild(std::string_view childName) const {
    for (Object* c : children)
        if (c->name == childName) return c;
    return nullptr;
}

// Only the root's flag counts. A kept root that is moved under another object follows its new
// root's flag from then on.
bool Object::KeptAcrossLoads() const {
    const Object* root = this;
    while (root->parent) root = root->parent;
    return root->keep;
}

void Object::KeepAcrossLoads() {
    Object* root = this;
    while (root->parent) root = root->parent;
    root->keep = true;
}

Component* Object::GetComponentByTypeName(std::string_view typeName) const {
    return detail::ComponentOfType(const_cast<Object*>(this), typeName);
}

Component* Object::AddComponentByTypeName(std::string_view typeName) {
    const TypeInfo* t = Registry::Find(typeName);
    if (!t || !t->create) {
        Log::Error("AddComponent: unknown component type '" + std::string(typeName) + "'");
        return nullptr;
    }
    auto c = t->create();
    // Set before Attach, which looks the type up only when it is missing.
    c->type = t;
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

// Takes ownership. On a shown object in play, OnCreate and possibly OnEnabled run before this
// returns; otherwise they wait until the object enters play.
void Object::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner = this;
    if (!raw->type) raw->type = Registry::OfDynamic(*raw);
    components.push_back(std::move(c));
    if (inPlay && !destroyed) World::Get().ComponentAttached(this, raw);
}

// ---- Component ---------------------------------------------------------------------

Transform& Component::GetTransform() const {
    return owner->GetTransform();
}
const std::string& Component::Name() const {
    return owner->Name();
}

// Whether hooks may run on this component now: it is enabled and its object is in play, shown and
// not destroyed.
bool Component::Active() const {
    return enabled && owner && owner->inPlay && !owner->destroyed && owner->ShownInScene();
}

void Component::SetEnabled(bool on) {
    if (enabled == on) return;
    enabled = on;
    if (owner && owner->inPlay && !owner->destroyed) World::Get().OnComponentEnabledChanged(this);
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    return World::Get().StartSequence(this, std::move(sequence));
}
void Component::StopAllSequences() {
    World::Get().StopSequences(this);
}

void Component::Schedule(const std::string& op, float seconds) {
    World::Get().Schedule(this, op, Time::FrameTime() + seconds, 0);
}
void Component::ScheduleRepeating(const std::string& op, float first, float every) {
    // An interval of 0 marks a one-time call in the schedule, so an interval of 0 or less is
    // replaced by the physics step to keep the call repeating.
    World::Get().Schedule(this, op, Time::FrameTime() + first, every > 0 ? every : Time::PhysicsStep);
}
void Component::CancelScheduled(const std::string& op) {
    World::Get().CancelScheduled(this, &op);
}
void Component::CancelScheduled() {
    World::Get().CancelScheduled(this, nullptr);
}
bool Component::IsScheduled(const std::string& op) const {
    return World::Get().IsScheduled(this, op);
}

void Sequence::promise_type::unhandled_exception() {
    // The coroutine calls this from inside its own catch block, so the bare throw raises the same
    // exception again to get at its text. Once this returns, the coroutine goes to its final
    // suspend point and counts as done, and the frame loop carries on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("a sequence stopped on an exception: ") + e.what());
    } catch (...) {
        Log::Error("a sequence stopped on an exception");
    }
}

bool Sequence::await_suspend(Handle parent) {
    // Release hands the child's frame over to its record, so the awaited Sequence's destructor
    // does not destroy it. A false result lets the parent continue without suspending.
    return World::Get().StartChildSequence(Release(), parent.promise());
}

void SequenceHandle::Stop() {
    // Only marks the record; Sweep destroys the frame later. A sequence can therefore stop itself,
    // and then runs on to its next wait.
    if (auto r = record.lock()) r->stopRequested = true;
}

namespace detail {
double GameClock() {
    return Time::FrameTime();
}
double RealClock() {
    return Time::RealTimeSinceStart();
}
int64_t FrameClock() {
    return Time::FrameCount();
}
}  // namespace detail

Object* CreateObject(std::string name) {
    return World::Get().CreateObject(std::move(name));
}
void Destroy(Object* object) {
    World::Get().Destroy(object);
}
void Destroy(Object* object, float seconds) {
    World::Get().Destroy(object, seconds);
}
void DestroyNow(Object* object) {
    World::Get().DestroyNow(object);
}
Object* Clone(const Object* original) {
    return World::Get().Clone(original);
}
// The copy stays dormant until it has its parent and pose, so its OnCreate hooks already see both.
// The position and rotation are in world space, while the scale stays the original's local scale
// under the new parent.
Object* Clone(const Object* original, Vec3 position, Quat rotation, Object* parent) {
    if (!original) return nullptr;
    Object* copy = World::Get().Clone(original, true);
    if (!copy) return nullptr;
    if (parent) copy->SetParent(parent, false);
    copy->GetTransform().SetPosition(position);
    copy->GetTransform().SetRotation(rotation);
    World::Get().Activate(copy);
    return copy;
}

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

// The component remembers its slot in both lists, so MakeDormant can clear them without a search.
// OnEnabled comes last because it may disable the component again, which needs those slots filled
// in.
void World::MakeLive(Component* c) {
    c->live = true;
    c->liveIndex = live.size();
    live.push_back(c);
    if (!c->firstFrameDone && !c->firstFrameQueued) {
        c->firstFrameQueued = true;
        c->firstFrameIndex = firstFrame.size();
        firstFrame.push_back(c);
    }
    c->OnEnabled();
}

void World::MakeDormant(Component* c) {
    c->live = false;
    if (c->liveIndex < live.size() && live[c->liveIndex] == c) {
        // The slot is emptied, not erased, since ForLive may be walking the list by index. ForLive
        // closes the holes after its outermost walk.
        live[c->liveIndex] = nullptr;
        holes = true;
    }
    // A component that goes dormant before its first frame gives up its place in the queue;
    // MakeLive queues it again next time.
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

// Unlike UnloadScene this also ends kept, dormant and prototype objects. The trees are destroyed
// first so that their hooks still run, and the sequences go before the graveyard because their
// frames may point into those objects.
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
    live.clear();
    firstFrame.clear();
    scheduled.clear();
    delayed.clear();
    pendingDestroy.clear();
    holes = false;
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

// ---- World: cloning ----------------------------------------------------------------

namespace {
struct ClonePair {
    const Object* from;
    Object* to;
};
}  // namespace

// Works in three passes: copy the object tree and note which copy stands for which original,
// create the components, then copy their fields. Fields come last because one may refer to an
// object or component anywhere in the tree, whose copy must exist by then.
Object* World::Clone(const Object* original, bool dormant) {
    if (!original || original->destroyed) return nullptr;
    RemapContext remap;
    std::vector<ClonePair> pairs;
    std::vector<std::pair<const Object*, Object*>> stack{{original, nullptr}};
    Object* root = nullptr;
    while (!stack.empty()) {
        auto [from, parent] = stack.back();
        stack.pop_back();
        Object* to = CreateDormant(from->name);
        to->tag = from->tag;
        to->layer = from->layer;
        to->shown = from->shown;
        // The copy shares its original's id; SceneWriter tells the two apart with a "~2" form when
        // saving.
        to->id = from->id;
        to->transform.SetLocalPosition(from->transform.LocalPosition());
        to->transform.SetLocalEulerAngles(from->transform.LocalEulerAngles());
        to->transform.SetLocalRotation(from->transform.LocalRotation());
        to->transform.SetLocalScale(from->transform.LocalScale());
        if (parent) {
            to->parent = parent;
            parent->children.push_back(to);
        } else {
            root = to;
        }
        remap.objects[from] = to;
        pairs.push_back({from, to});
        for (auto it = from->children.rbegin(); it != from->children.rend(); ++it) stack.push_back({*it, to});
    }
    // Children were pushed in reverse so that they come out in order; fix sibling order.
    for (auto& p : pairs) {
        auto& kids = p.to->children;
        std::vector<Object*> ordered;
        for (const Object* c : p.from->children) ordered.push_back(remap.Map(c));
        kids = ordered;
    }
    for (auto& p : pairs)
        for (auto& c : p.from->components) {
            if (!c->type || !c->type->create) {
                Log::Error("Clone: a component of '" + p.from->name + "' is not registered and is left out");
                continue;
            }
            auto copy = c->type->create();
            copy->type = c->type;
            copy->enabled = c->enabled;
            copy->owner = p.to;
            p.to->components.push_back(std::move(copy));
        }
    for (auto& p : pairs) {
        // j counts only the components that were copied, so the test below must match the one in
        // the pass above. With A, an unregistered one and B, the copies are A and B, at j 0 and 1.
        size_t j = 0;
        for (auto& c : p.from->components) {
            if (!c->type || !c->type->create) continue;
            c->type->CopyFields(*c, *p.to->components[j++], remap);
        }
    }
    if (!dormant) Activate(root);
    return root;
}

// ---- World: frame ------------------------------------------------------------------

template <typename F>
void World::ForLive(F&& f) {
    walking++;
    // The length is fixed at the start, so components that go live during the walk are not visited
    // in it. Neither are those still waiting for BeforeFirstFrame.
    size_t n = live.size();
    for (size_t i = 0; i < n; i++) {
        Component* c = live[i];
        if (c && c->firstFrameDone) f(c);
    }
    walking--;
    // Only the outermost walk may move entries, as an inner one would shift them under the outer
    // index. The list A, null, C becomes A, C, and C's liveIndex changes from 2 to 1.
    if (walking == 0 && holes) {
        size_t w = 0;
        for (size_t i = 0; i < live.size(); i++)
            if (live[i]) {
                live[i]->liveIndex = w;
                live[w++] = live[i];
            }
        live.resize(w);
        holes = false;
    }
}

// One turn of the loop. The order is a contract for the hooks: first frames, physics steps,
// OnFrame, due sequences, scheduled calls, AfterFrame, drawing, frame-end sequences, destruction,
// and then a scene load. Memory is freed last, so objects that the load unloads can go in the same
// frame.
void World::Frame(float unscaledDelta, float realDelta) {
    Time::Driver::BeginFrame(unscaledDelta, realDelta);
    if (frameStartHook) frameStartHook();

    walking++;
    // The size is read each turn: a component that goes live inside another's BeforeFirstFrame
    // joins the queue and gets its own in this same pass, before any OnFrame.
    for (size_t i = 0; i < firstFrame.size(); i++) {
        Component* c = firstFrame[i];
        if (!c) continue;
        c->firstFrameQueued = false;
        if (!c->live) continue;
        c->firstFrameDone = true;
        c->BeforeFirstFrame();
    }
    firstFrame.clear();
    walking--;

    // Runs no step, one or several, depending on how much time has built up.
    while (Time::Driver::PhysicsStepDue()) {
        Time::Driver::EnterPhysicsStep();
        ForLive([](Component* c) { c->OnPhysicsStep(); });
        if (physicsHook) physicsHook();
        Time::Driver::LeavePhysicsStep();
    }

    ForLive([](Component* c) { c->OnFrame(); });
    ResumeSequences(false);
    RunScheduled();
    ForLive([](Component* c) { c->AfterFrame(); });
    if (drawHook) drawHook();
    ResumeSequences(true);

    double now = Time::FrameTime();
    // Both tests here use the same limit, so exactly the entries handed to pendingDestroy are
    // erased. Entries whose object is already gone are dropped as well.
    for (size_t i = 0; i < delayed.size(); i++)
        if (delayed[i].due <= now + 1e-9) pendingDestroy.push_back(delayed[i].object);
    delayed.erase(std::remove_if(delayed.begin(), delayed.end(),
                                 [now](const DelayedDestroy& d) { return d.due <= now + 1e-9 || !d.object; }),
                  delayed.end());
    // Walked by index because an OnDestroyed hook may call Destroy, which appends to this list;
    // those objects end in the same pass.
    for (size_t i = 0; i < pendingDestroy.size(); i++)
        if (Object* o = pendingDestroy[i].Get(); o && !o->destroyed) EndTree(o);
    pendingDestroy.clear();
    DropDestroyed();

    if (loadHook) loadHook();
    FreeGraveyard();
}

void World::SendAppPause(bool paused) {
    ForLive([paused](Component* c) { c->OnAppPause(paused); });
}

void World::SendAppQuit() {
    ForLive([](Component* c) { c->OnAppQuit(); });
}

// ---- World: sequences --------------------------------------------------------------

SequenceHandle World::StartSequence(Component* owner, Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return {};
    if (!owner || !owner->owner || owner->owner->destroyed || !owner->owner->ShownInScene()) {
        Log::Error("StartSequence: the object is hidden or destroyed, so the sequence does not start");
        // No record owns the frame yet, so it has to be destroyed by hand here.
        h.destroy();
        return {};
    }
    auto record = std::make_shared<SequenceRecord>();
    record->handle = h;
    record->owner = owner;
    h.promise().record = record.get();
    sequences.push_back(record);
    // While this is set, ResumeSequences skips the record and Sweep leaves its frame alone, even
    // if the body stops its own sequence.
    record->running = true;
    h.resume();
    record->running = false;
    // The final suspend keeps the frame alive after the body ends, which is what makes done()
    // valid to ask here. Sweep destroys the frame later.
    if (h.done()) record->finished = true;
    return SequenceHandle(record);
}

// Runs the child up to its first wait. If it ends there, false lets the parent go straight on in
// the same frame; otherwise the parent is set to wait for it. The child's record takes the
// parent's owner, so hiding or destroying that object stops both.
bool World::StartChildSequence(Sequence::Handle child, Sequence::promise_type& parent) {
    if (!child) return false;
    auto record = std::make_shared<SequenceRecord>();
    record->handle = child;
    record->owner = parent.record ? parent.record->owner : nullptr;
    child.promise().record = record.get();
    sequences.push_back(record);
    record->running = true;
    child.resume();
    record->running = false;
    if (child.done()) {
        record->finished = true;
        return false;
    }
    parent.wait = {};
    parent.wait.kind = WaitKind::Child;
    parent.wait.child = record;
    parent.wait.frame = Time::FrameCount();
    return true;
}

void World::StopSequences(Component* owner) {
    for (auto& r : sequences)
        if (r->owner == owner) r->stopRequested = true;
}

size_t World::RunningSequenceCount() const {
    size_t n = 0;
    for (auto& r : sequences)
        if (!r->finished && !r->stopRequested) n++;
    return n;
}

// Runs twice a frame, after OnFrame and after drawing, and resumes the sequences whose wait
// belongs to that pass. Those started meanwhile lie beyond n and are not looked at until the next
// pass.
void World::ResumeSequences(bool frameEnd) {
    int64_t frame = Time::FrameCount();
    double now = Time::FrameTime();
    double real = Time::RealTimeSinceStart();
    size_t n = sequences.size();
    // Keeps Sweep from erasing records while they are walked by index.
    walking++;
    for (size_t i = 0; i < n; i++) {
        // A shared copy, since the body may start sequences and so reallocate the list.
        std::shared_ptr<SequenceRecord> r = sequences[i];
        if (r->finished || r->stopRequested || r->running) continue;
        WaitState& w = r->handle.promise().wait;
        bool due = false;
        switch (w.kind) {
            case WaitKind::None:
                due = !frameEnd;
                break;
            case WaitKind::Seconds:
                // The frame test makes even a wait of 0 seconds last until the next frame: begun
                // in frame 10, its time is already up, but 10 < 10 fails and it resumes in frame
                // 11. The small margin absorbs rounding in the clock.
                due = !frameEnd && w.frame < frame && now + 1e-6 >= w.until;
                break;
            case WaitKind::RealSeconds:
                due = !frameEnd && w.frame < frame && real + 1e-6 >= w.until;
                break;
            case WaitKind::NextFrame:
                due = !frameEnd && w.frame < frame;
                break;
            case WaitKind::FrameEnd:
                // No frame test is needed: a wait begun in OnFrame is due at the end of that
                // frame, and one begun in this pass is not met again before the next frame's.
                due = frameEnd;
                break;
            case WaitKind::Until:
                due = !frameEnd && w.frame < frame && w.predicate && w.predicate();
                break;
            case WaitKind::Child: {
                // A child that was stopped and swept has no record left and counts as finished. A
                // child stands after its parent in the list, so when it ends in this pass, the
                // parent goes on in the next frame.
                auto c = w.child.lock();
                due = !frameEnd && (!c || c->finished);
                break;
            }
        }
        // The predicate may itself have stopped this sequence, hence the second look at the flag.
        if (!due || r->stopRequested) continue;
        // Cleared before resuming, because the body's next co_await fills in the same state;
        // clearing it afterwards would wipe out the new wait.
        w = {};
        r->running = true;
        r->handle.resume();
        r->running = false;
        if (r->handle.done()) r->finished = true;
    }
    walking--;
    Sweep();
}

// ---- World: scheduled calls --------------------------------------------------------

void World::Schedule(Component* c, const std::string& op, double first, double every) {
    const OpInfo* info = c->type ? c->type->FindOp(op) : nullptr;
    if (!info || info->arg != ArgKind::None) {
        Log::Error("Schedule: '" + op + "' is not an operation without arguments of " +
                   (c->type ? c->type->name : "this component"));
        return;
    }
    scheduled.push_back({c, Ref<Component>(c), op, first, every});
}

// Only marks the entries, since this may be called from an operation that RunScheduled is running;
// the erasing is done there. A null op matches all of the component's calls.
void World::CancelScheduled(Component* c, const std::string* op) {
    for (auto& s : scheduled)
        if (s.target == c && (!op || s.op == *op)) s.cancelled = true;
}

bool World::IsScheduled(const Component* c, const std::string& op) const {
    for (auto& s : scheduled)
        if (s.target == c && s.op == op && !s.cancelled && s.alive) return true;
    return false;
}

void World::RunScheduled() {
    double now = Time::FrameTime();
    size_t n = scheduled.size();
    for (size_t i = 0; i < n; i++) {
        // This test has to come before target is used: it is a plain pointer, and alive tells
        // whether the component still exists.
        if (scheduled[i].cancelled || !scheduled[i].alive) {
            scheduled[i].cancelled = true;
            continue;
        }
        if (scheduled[i].due > now + 1e-6) continue;
        Component* c = scheduled[i].target;
        // A hidden object keeps its calls until it is shown again.
        if (!c->owner->ShownInScene()) continue;
        // Copied because the call may schedule more and reallocate the list, leaving a reference
        // into it dangling.
        std::string op = scheduled[i].op;
        // The entry is settled before the call, so the operation can cancel itself or schedule
        // itself anew. A repeating call moves on by one interval and runs at most once a frame:
        // due at 1.0 with interval 0.5 and the time at 2.2, it runs now and is next due at 1.5, so
        // it catches up over the following frames.
        if (scheduled[i].every > 0)
            scheduled[i].due += scheduled[i].every;
        else
            scheduled[i].cancelled = true;
        c->type->Call(*c, op);
    }
    scheduled.erase(
        std::remove_if(scheduled.begin(), scheduled.end(), [](const Scheduled& s) { return s.cancelled; }),
        scheduled.end());
}

void World::Sweep() {
    if (walking > 0) return;
    auto dead = [](const std::shared_ptr<SequenceRecord>& r) {
        if (r->running) return false;
        if (!r->finished && !r->stopRequested) return false;
        if (r->handle) r->handle.destroy();
        // Emptied so that the record's destructor does not destroy the frame a second time.
        r->handle = {};
        r->finished = true;
        return true;
    };
    sequences.erase(std::remove_if(sequences.begin(), sequences.end(), dead), sequences.end());
}

// ---- World: layers -----------------------------------------------------------------

namespace {
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> names{"Default"};
    return names;
}
}  // namespace

// Looking up an unknown name adds it, so the first use fixes its number. Names are not removed,
// which keeps the numbers stable. Once there are 32 names, a new one gives -1.
int World::NameToLayer(std::string_view name) {
    auto& names = LayerNames();
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return static_cast<int>(i);
    if (names.size() >= 32) return -1;
    names.emplace_back(name);
    return static_cast<int>(names.size() - 1);
}

// Gives an empty string for a number without a name, including the -1 of a failed NameToLayer.
std::string World::LayerToName(int layer) {
    auto& names = LayerNames();
    if (layer < 0 || layer >= static_cast<int>(names.size())) return {};
    return names[static_cast<size_t>(layer)];
}

}  // namespace Engine
