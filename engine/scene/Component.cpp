// Component: what a component reaches through its object, and what it owns in the world —
// sequences and scheduled calls.
// Sections: Component · sequences (the awaitables' clocks, the world's list) · scheduled calls.
#include "engine/scene/Component.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

// ---- Component ---------------------------------------------------------------------

namespace detail {
constinit const FrameHookCalls UnknownTypeHookCalls{{
    [](Component* c, bool) { c->OnPhysicsStep(); },
    [](Component* c, bool) { c->OnFrame(); },
    [](Component* c, bool) { c->AfterFrame(); },
    [](Component* c, bool paused) { c->OnAppPause(paused); },
    [](Component* c, bool) { c->OnAppQuit(); },
}};
}  // namespace detail

Transform& Component::GetTransform() const {
    return owner->GetTransform();
}
const std::string& Component::Name() const {
    return owner->Name();
}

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

// ---- sequences ---------------------------------------------------------------------

void Sequence::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("a sequence stopped on an exception: ") + e.what());
    } catch (...) {
        Log::Error("a sequence stopped on an exception");
    }
}

bool Sequence::await_suspend(Handle parent) {
    return World::Get().StartChildSequence(Release(), parent.promise());
}

void SequenceHandle::Stop() {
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

SequenceHandle World::StartSequence(Component* owner, Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return {};
    if (!owner || !owner->owner || owner->owner->destroyed || !owner->owner->ShownInScene()) {
        Log::Error("StartSequence: the object is hidden or destroyed, so the sequence does not start");
        h.destroy();
        return {};
    }
    auto record = std::make_shared<SequenceRecord>();
    record->handle = h;
    record->owner = owner;
    h.promise().record = record.get();
    sequences.push_back(record);
    record->running = true;
    h.resume();
    record->running = false;
    if (h.done()) record->finished = true;
    return SequenceHandle(record);
}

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

void World::ResumeSequences(bool frameEnd) {
    int64_t frame = Time::FrameCount();
    double now = Time::FrameTime();
    double real = Time::RealTimeSinceStart();
    size_t n = sequences.size();
    walking++;
    for (size_t i = 0; i < n; i++) {
        std::shared_ptr<SequenceRecord> r = sequences[i];
        if (r->finished || r->stopRequested || r->running) continue;
        WaitState& w = r->handle.promise().wait;
        bool due = false;
        switch (w.kind) {
            case WaitKind::None:
                due = !frameEnd;
                break;
            case WaitKind::Seconds:
                due = !frameEnd && w.frame < frame && now + 1e-6 >= w.until;
                break;
            case WaitKind::RealSeconds:
                due = !frameEnd && w.frame < frame && real + 1e-6 >= w.until;
                break;
            case WaitKind::NextFrame:
                due = !frameEnd && w.frame < frame;
                break;
            case WaitKind::FrameEnd:
                due = frameEnd;
                break;
            case WaitKind::Until:
                due = !frameEnd && w.frame < frame && w.predicate && w.predicate();
                break;
            case WaitKind::Child: {
                auto c = w.child.lock();
                due = !frameEnd && (!c || c->finished);
                break;
            }
        }
        if (!due || r->stopRequested) continue;
        w = {};
        r->running = true;
        r->handle.resume();
        r->running = false;
        if (r->handle.done()) r->finished = true;
    }
    walking--;
    Sweep();
}

// ---- scheduled calls ---------------------------------------------------------------

void World::Schedule(Component* c, const std::string& op, double first, double every) {
    const OpInfo* info = c->type ? c->type->FindOp(op) : nullptr;
    if (!info || info->arg != ArgKind::None) {
        Log::Error("Schedule: '" + op + "' is not an operation without arguments of " +
                   (c->type ? c->type->name : "this component"));
        return;
    }
    scheduled.push_back({c, Ref<Component>(c), op, first, every});
}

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
        if (scheduled[i].cancelled || !scheduled[i].alive) {
            scheduled[i].cancelled = true;
            continue;
        }
        if (scheduled[i].due > now + 1e-6) continue;
        Component* c = scheduled[i].target;
        // A hidden object keeps its calls until it is shown again.
        if (!c->owner->ShownInScene()) continue;
        std::string op = scheduled[i].op;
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
        r->handle = {};
        r->finished = true;
        return true;
    };
    sequences.erase(std::remove_if(sequences.begin(), sequences.end(), dead), sequences.end());
}

}  // namespace Engine
