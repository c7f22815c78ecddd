/*
 * Passes motion between the component and its Box2D body: enabling and disabling enter and leave
 * PhysicsWorld, velocity calls reach a live body at once, and pose requests wait in fields for the
 * world to pick up. World x and z become Box2D x and y, and a yaw in degrees becomes radians of
 * the opposite sign. Non-finite input is logged and changes nothing.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<Rigidbody> rigidbodyType("Rigidbody", [](auto& t) {
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("mass", &Rigidbody::mass);
    t.Field("linearDamping", &Rigidbody::linearDamping);
    t.Field("angularDamping", &Rigidbody::angularDamping);
    t.Field("freezeRotation", &Rigidbody::freezeRotation);
});

namespace {
bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
void Refuse(const Rigidbody& rb, const char* call, const char* what) {
    Log::Error(std::string("Rigidbody.") + call + " on '" + rb.GetObject().Name() + "': " + what +
               "; the call is ignored");
}
}  // namespace

// PhysicsWorld lists bodies by raw pointer, so a destroyed component must leave it here too.
Rigidbody::~Rigidbody() {
    PhysicsWorld::Get().RemoveBody(this);
}

void Rigidbody::OnEnabled() {
    PhysicsWorld::Get().AddBody(this);
}
void Rigidbody::OnDisabled() {
    PhysicsWorld::Get().RemoveBody(this);
}
void Rigidbody::OnPhysicsStep() {
    Physics::EnsureHooked();
}

void Rigidbody::MovePosition(Vec3 position) {
    if (!Finite(position)) return Refuse(*this, "MovePosition", "the position must be finite");
    // Only recorded here, so a later call replaces a request still waiting. (3, 5, 7) is kept as
    // plane point (3, 7) with height 5.
    moveRequested = true;
    moveX = position.x;
    moveHeight = position.y;
    moveY = position.z;
}

void Rigidbody::MoveRotation(Quat rotation) {
    // The limit applies to the squared length, so quaternions shorter than about 1e-6 are refused
    // before normalizing.
    if (!std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z) ||
        !std::isfinite(rotation.w) || Quat::Dot(rotation, rotation) < 1e-12f)
        return Refuse(*this, "MoveRotation", "the rotation must be a finite, non-zero quaternion");
    turnRequested = true;
    turnRotation = rotation.Normalized();
    turnAngle = PlaneAngle(turnRotation);
}

Vec3 Rigidbody::Position() const {
    Vec3 p = GetTransform().Position();
    if (!body) return p;
    b2Vec2 b = body->GetPosition();
    return {b.x, p.y, b.y};
}

Quat Rigidbody::Rotation() const {
    Quat r = GetTransform().Rotation();
    if (!body) return r;
    // Wrapping picks the short way round: a body at -3.1 and a transform at 3.1 differ by about
    // 0.08, not -6.2. Multiplying on the left turns about world up, which keeps the transform's
    // pitch and roll.
    float turn = WrapAngle(body->GetAngle() - PlaneAngle(r));
    return Quat::AngleAxis(-turn * Rad2Deg, Vec3::Up()) * r;
}

Vec3 Rigidbody::Velocity() const {
    b2Vec2 v = body ? body->GetLinearVelocity() : b2Vec2(velocityX, velocityY);
    return {v.x, 0.0f, v.y};
}

void Rigidbody::SetVelocity(Vec3 velocity) {
    if (!Finite(velocity)) return Refuse(*this, "SetVelocity", "the velocity must be finite");
    velocityX = velocity.x;
    velocityY = velocity.z;
    if (body) {
        body->SetLinearVelocity(b2Vec2(velocityX, velocityY));
        body->SetAwake(true);
    }
}

Vec3 Rigidbody::AngularVelocity() const {
    float w = body ? body->GetAngularVelocity() : angularVelocity;
    return {0.0f, -w * Rad2Deg, 0.0f};
}

void Rigidbody::SetAngularVelocity(Vec3 degreesPerSecond) {
    if (!Finite(degreesPerSecond))
        return Refuse(*this, "SetAngularVelocity", "the angular velocity must be finite");
    // 90 degrees per second is stored as about -1.57 radians per second, and AngularVelocity
    // negates it back to 90.
    angularVelocity = freezeRotation ? 0.0f : -degreesPerSecond.y * Deg2Rad;
    if (body) {
        body->SetAngularVelocity(angularVelocity);
        body->SetAwake(true);
    }
}

}  // namespace Engine
