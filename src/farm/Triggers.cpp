#include "src/farm/Triggers.h"

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

namespace {

// The code handlers are not registered, so only the tags and the scene events can come from scene
// data; subscribers attach in code.
Engine::Registration<ColliderAnchor> colliderAnchorType("ColliderAnchor", [](auto& t) {
    t.Field("tags", &ColliderAnchor::tags);
    t.Field("onContactBeginEvent", &ColliderAnchor::onContactBeginEvent);
    t.Field("onContactStayEvent", &ColliderAnchor::onContactStayEvent);
    t.Field("onContactEndEvent", &ColliderAnchor::onContactEndEvent);
    t.Field("onOverlapBeginEvent", &ColliderAnchor::onOverlapBeginEvent);
    t.Field("onOverlapStayEvent", &ColliderAnchor::onOverlapStayEvent);
    t.Field("onOverlapEndEvent", &ColliderAnchor::onOverlapEndEvent);
});

Engine::Registration<Trigger> triggerType("Trigger", [](auto& t) {
    t.Field("once", &Trigger::once);
    t.Field("tags", &Trigger::tags);
    t.Field("onEnter", &Trigger::onEnter);
    t.Field("onStay", &Trigger::onStay);
    t.Field("onExit", &Trigger::onExit);
    t.Field("done", &Trigger::done);
});

Engine::Registration<PickUp> pickUpType("PickUp", [](auto& t) {
    t.Field("tags", &PickUp::tags);
    t.Field("onPickUp", &PickUp::onPickUp);
});

}  // namespace

bool Utils::CompareTags(const Engine::Transform& transform, const std::vector<std::string>& tags) {
    const std::string& tag = transform.GetObject().Tag();
    for (const std::string& t : tags)
        if (t == tag) return true;
    return false;
}

// ---- ColliderAnchor ------------------------------------------------------------------

void ColliderAnchor::Contact(ContactHandler& handler, const Engine::SceneEvent& event,
                             const Engine::Contact& contact) {
    handler.Invoke(contact);
    // A contact without a transform reaches the code subscribers but never the scene event.
    if (contact.transform && Utils::CompareTags(*contact.transform, tags)) event.Invoke();
}

void ColliderAnchor::Overlap(OverlapHandler& handler, const Engine::SceneEvent& event,
                             Engine::Collider& other) {
    // A subscriber may switch the partner off or destroy it; its Ref tells us afterwards.
    Engine::Ref<Engine::Collider> partner(&other);
    handler.Invoke(other);
    Engine::Collider* p = partner.Get();
    if (!p || !Utils::CompareTags(p->GetTransform(), tags)) return;
    event.Invoke();
    // Looked up again because the scene event may have destroyed the partner too. Begin, stay and
    // end notices all come through here, so any of them switches a matching partner off.
    if ((p = partner.Get())) p->SetEnabled(false);
}

void ColliderAnchor::OnContactBegin(const Engine::Contact& c) {
    Contact(onContactBegin, onContactBeginEvent, c);
}
void ColliderAnchor::OnContactStay(const Engine::Contact& c) {
    Contact(onContactStay, onContactStayEvent, c);
}
void ColliderAnchor::OnContactEnd(const Engine::Contact& c) {
    Contact(onContactEnd, onContactEndEvent, c);
}
void ColliderAnchor::OnOverlapBegin(Engine::Collider& other) {
    Overlap(onOverlapBegin, onOverlapBeginEvent, other);
}
void ColliderAnchor::OnOverlapStay(Engine::Collider& other) {
    Overlap(onOverlapStay, onOverlapStayEvent, other);
}
void ColliderAnchor::OnOverlapEnd(Engine::Collider& other) {
    Overlap(onOverlapEnd, onOverlapEndEvent, other);
}

// ---- Trigger -------------------------------------------------------------------------

void Trigger::Activate(const Engine::SceneEvent& triggerEvent, Engine::Collider& other) {
    // One flag serves enter, stay and exit. With once set, a matching enter sets done, so the
    // later stay and exit are dropped even if onEnter has no action wired; a partner whose tag
    // does not match leaves the flag alone.
    if (done) return;
    const std::string& tag = other.GetObject().Tag();
    for (const std::string& t : tags) {
        if (t != tag) continue;
        // Marked before the actions run, so an action that ends the overlap cannot fire it again.
        if (once) done = true;
        triggerEvent.Invoke();
        // Leaving at the first match keeps a tag listed twice from firing the event twice.
        return;
    }
}

// ---- PickUp --------------------------------------------------------------------------

void PickUp::OnOverlapBegin(Engine::Collider& other) {
    // An overlap that begins in another state is dropped, not postponed: the partner must leave
    // and enter again once the game is being played.
    if (GameController::GameState() != GameStates::Game) return;
    if (!Utils::CompareTags(other.GetTransform(), tags)) return;
    Engine::Ref<Engine::Collider> partner(&other);
    onPickUp.Invoke();
    if (Engine::Collider* p = partner.Get()) OnPickUp(*p);
}

// An override replaces the removal, so it must call this version if the object should still
// disappear.
void PickUp::OnPickUp(Engine::Collider&) {
    Engine::Destroy(&GetObject());
}

}  // namespace Zorvane::GameKit
