// Trigger relays and pick-ups: small components that turn the host's physics notices into actions
// wired in scene data, filtered by the partner's tag (Utils::CompareTags).
//
//   - ColliderAnchor relays all six notices to code subscribers (every partner) and to scene
//     events (tag-matching partners). On an overlap with a tag-matching partner it also switches
//     the partner's volume off, so that partner is reported once while its volume stays off.
//   - Trigger relays the three overlap notices to scene events, optionally only once.
//   - PickUp runs its event and removes itself when a tag-matching partner starts to overlap it
//     while the game is being played.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneEvent.h"

namespace Zorvane::GameKit {

class ColliderAnchor : public Engine::Component {
public:
    using ContactHandler = Engine::Event<const Engine::Contact&>;
    using OverlapHandler = Engine::Event<Engine::Collider&>;

    std::vector<std::string> tags{"Untagged"};
    Engine::SceneEvent onContactBeginEvent;
    Engine::SceneEvent onContactStayEvent;
    Engine::SceneEvent onContactEndEvent;
    Engine::SceneEvent onOverlapBeginEvent;
    Engine::SceneEvent onOverlapStayEvent;
    Engine::SceneEvent onOverlapEndEvent;

    ContactHandler onContactBegin;
    ContactHandler onContactStay;
    ContactHandler onContactEnd;
    OverlapHandler onOverlapBegin;
    OverlapHandler onOverlapStay;
    OverlapHandler onOverlapEnd;

    void OnContactBegin(const Engine::Contact& contact) override;
    void OnContactStay(const Engine::Contact& contact) override;
    void OnContactEnd(const Engine::Contact& contact) override;
    void OnOverlapBegin(Engine::Collider& other) override;
    void OnOverlapStay(Engine::Collider& other) override;
    void OnOverlapEnd(Engine::Collider& other) override;

private:
    void Contact(ContactHandler& handler, const Engine::SceneEvent& event, const Engine::Contact& contact);
    void Overlap(OverlapHandler& handler, const Engine::SceneEvent& event, Engine::Collider& other);
};

class Trigger : public Engine::Component {
public:
    bool once = false;
    std::vector<std::string> tags{"Player"};
    Engine::SceneEvent onEnter;
    Engine::SceneEvent onStay;
    Engine::SceneEvent onExit;
    bool done = false;

    // The common step of the three relays: the first tag equal to the partner's fires the event.
    void Activate(const Engine::SceneEvent& triggerEvent, Engine::Collider& other);

    void OnOverlapBegin(Engine::Collider& other) override { Activate(onEnter, other); }
    void OnOverlapStay(Engine::Collider& other) override { Activate(onStay, other); }
    void OnOverlapEnd(Engine::Collider& other) override { Activate(onExit, other); }
};

class PickUp : public Engine::Component {
public:
    std::vector<std::string> tags{"Player"};
    Engine::SceneEvent onPickUp;

    void OnOverlapBegin(Engine::Collider& other) override;

protected:
    // What collecting does after onPickUp ran: the base removes the pick-up's object at the end
    // of the frame.
    virtual void OnPickUp(Engine::Collider& other);
};

}  // namespace Zorvane::GameKit
