// Shared pieces of the physics tests: a fixture that builds volumes and bodies and steps the
// world one physics step per frame, and a recorder of physics notices.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "tests/support/Probe.h"

namespace PhysicsTests {

using Engine::Collider;
using Engine::Contact;
using Engine::Object;
using Engine::Quat;
using Engine::Rigidbody;
using Engine::Vec3;

// What a contact said, kept by value: the pointers in a Contact hold for the call only.
struct SeenContact {
    std::string kind;
    std::string other;  // the other volume's object
    const Engine::Transform* transform;
    const Rigidbody* rigidbody;
    const Collider* thisCollider;
    Vec3 point, normal;
};

// Notes each notice as "<Kind> <other volume's object name>". The log is shared with the test so
// that it outlives an object destroyed during the test.
class Recorder : public Engine::Component {
public:
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::vector<SeenContact> contacts;
    std::function<void(Collider&)> onOverlapBegin;

    void OnContactBegin(const Contact& c) override { Seen("ContactBegin", c); }
    void OnContactStay(const Contact& c) override { Seen("ContactStay", c); }
    void OnContactEnd(const Contact& c) override { Seen("ContactEnd", c); }
    void OnOverlapBegin(Collider& other) override {
        Note("OverlapBegin", other);
        if (onOverlapBegin) onOverlapBegin(other);
    }
    void OnOverlapStay(Collider& other) override { Note("OverlapStay", other); }
    void OnOverlapEnd(Collider& other) override { Note("OverlapEnd", other); }

    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(log->begin(), log->end(), entry));
    }
    int CountKind(const std::string& kind) const {
        return static_cast<int>(std::count_if(
            log->begin(), log->end(), [&](const std::string& e) { return e.rfind(kind + " ", 0) == 0; }));
    }

private:
    void Note(const char* kind, Collider& other) {
        log->push_back(std::string(kind) + " " + other.GetObject().Name());
    }
    void Seen(const char* kind, const Contact& c) {
        log->push_back(std::string(kind) + " " + c.collider->GetObject().Name());
        contacts.push_back({kind, c.collider->GetObject().Name(), c.transform, c.rigidbody, c.thisCollider,
                            c.point, c.normal});
    }
};

// Moves its body every physics step the way the mower does: a move request along `velocity`,
// then both velocities zeroed so that contact pushes never carry over.
class Driver : public Engine::Component {
public:
    Vec3 velocity;
    bool byVelocity = false;  // SetVelocity every step instead of a move request
    void OnPhysicsStep() override {
        auto* rb = GetComponent<Rigidbody>();
        if (byVelocity) {
            rb->SetVelocity(velocity);
            return;
        }
        rb->MovePosition(rb->Position() + velocity * Engine::Time::FixedDeltaTime());
        rb->SetVelocity(Vec3::Zero());
        rb->SetAngularVelocity(Vec3::Zero());
    }
};

class PhysicsFixture : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        assetRoot = Engine::Assets::Root();
        Engine::Physics::ResetCollisionMatrix();
    }
    void TearDown() override {
        WorldTest::TearDown();
        Engine::Physics::ResetCollisionMatrix();
        Engine::Assets::SetRoot(assetRoot);
    }

    // One frame of exactly one physics step each.
    void Steps(int n) {
        for (int i = 0; i < n; i++) world.Frame(Engine::Time::PhysicsStep);
    }

    static Object* Place(const char* name, Vec3 position, float yaw = 0) {
        Object* o = Engine::CreateObject(name);
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetEulerAngles({0, yaw, 0});
        return o;
    }
    static Engine::BoxCollider* AddBox(Object* o, Vec3 size, bool trigger, Vec3 center = {}) {
        auto* b = o->AddComponent<Engine::BoxCollider>();
        b->size = size;
        b->isTrigger = trigger;
        b->center = center;
        return b;
    }
    static Engine::SphereCollider* AddSphere(Object* o, float radius, bool trigger, Vec3 center = {}) {
        auto* s = o->AddComponent<Engine::SphereCollider>();
        s->radius = radius;
        s->isTrigger = trigger;
        s->center = center;
        return s;
    }
    static Object* Zone(const char* name, Vec3 position, Vec3 size) {
        Object* o = Place(name, position);
        AddBox(o, size, true);
        return o;
    }
    static Object* Wall(const char* name, Vec3 position, Vec3 size) {
        Object* o = Place(name, position);
        AddBox(o, size, false);
        return o;
    }
    // A body with a round footprint.
    static Object* Ball(const char* name, Vec3 position, float radius = 0.5f, bool kinematic = false) {
        Object* o = Place(name, position);
        o->AddComponent<Rigidbody>()->isKinematic = kinematic;
        AddSphere(o, radius, false);
        return o;
    }
    static Recorder* Record(Object* o) { return o->AddComponent<Recorder>(); }
    static Rigidbody* Body(Object* o) { return o->GetComponent<Rigidbody>(); }
    static bool Finds(Vec3 at, float radius, const Collider* c, int mask = Engine::Physics::AllLayers) {
        auto found = Engine::Physics::OverlapSphere(at, radius, mask);
        return std::find(found.begin(), found.end(), c) != found.end();
    }

    std::string assetRoot;
};

inline void ExpectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace PhysicsTests
