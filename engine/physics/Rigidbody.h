// Rigidbody: makes an object and the colliders under it (down to the next Rigidbody) one moving
// body on the ground plane. The body follows the object's world x, z and yaw; after each step its
// pose is written back to the transform (x, z and yaw only: height, pitch and roll stay).
//
//   - Moving: MovePosition / MoveRotation ask for a pose at the end of the next step; the body
//     travels there by velocity, so solid volumes still stop it, and afterwards its velocity is
//     what it was before the request. A request farther than a step can travel jumps instead.
//     What is not simulated is set as asked: the height of MovePosition, the pitch and roll of
//     MoveRotation.
//   - Moving the transform from code teleports the body at the next step.
//   - Velocity and AngularVelocity live on the plane: velocity (x, 0, z) in units per second,
//     angular velocity (0, y, 0) in degrees per second, positive turning +z towards +x (the
//     sense of a positive yaw).
//   - isKinematic: contacts never push the body; it passes through static and other kinematic
//     solids without contact notices, pushes dynamic bodies, and meets overlap zones as usual.
//   - freezeRotation: contacts and angular velocity never turn the body; MoveRotation and the
//     transform still do.
//   - mass below 0.001 counts as 0.001 and above a million as a million; negative damping as none.
//   - Leaving play (hidden, switched off, destroyed) drops the body and its velocity; its
//     colliders, if still in play, stay as static volumes until a body takes them again.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

class b2Body;

namespace Engine {

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    bool isKinematic = false;
    float mass = 1.0f;
    float linearDamping = 0.0f;    // per second
    float angularDamping = 0.05f;  // per second
    bool freezeRotation = false;

    void OnEnabled() override;
    void OnDisabled() override;
    void OnPhysicsStep() override;

    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);
    // The body's pose: x and z from the simulation, the height from the transform.
    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 Velocity() const;
    void SetVelocity(Vec3 velocity);
    Vec3 AngularVelocity() const;
    void SetAngularVelocity(Vec3 degreesPerSecond);

    bool InPlay() const { return inPlay; }

private:
    friend class PhysicsWorld;

    bool inPlay = false;
    b2Body* body = nullptr;
    // Kept while there is no body yet, and as the driven values of a kinematic body.
    float velocityX = 0, velocityY = 0, angularVelocity = 0;  // Box2D frame, radians
    bool moveRequested = false, turnRequested = false;
    float moveX = 0, moveY = 0, moveHeight = 0, turnAngle = 0;
    Quat turnRotation;
    // The transform's world pose when the body last matched it: a difference is a teleport.
    Vec3 seenPosition;
    Quat seenRotation;
    bool builtKinematic = false, builtFreeze = false;
    float builtMass = 0, builtLinearDamping = -1, builtAngularDamping = -1;
    bool massDirty = true;
};

}  // namespace Engine
