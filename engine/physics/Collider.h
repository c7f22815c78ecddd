// Colliders: the volumes of the physics layer, on the ground plane (x, z; heights are not
// simulated). A collider moves with the nearest Rigidbody on its object or a parent; without
// one it is static. Marked `isTrigger` it is an overlap zone: it stops nothing and reports
// overlaps; otherwise it is solid and reports contacts.
//
//   - Play: a collider takes part while it is enabled and its object is shown; switching it
//     off (SetEnabled(false)), hiding or destroying its object removes it from play at once
//     and forgets its touches without End notices, the way a volume that is simply gone
//     says nothing; switched on again it starts afresh, so a partner still inside gets Begin.
//   - Notices, after each physics step, to every active component of the collider's object and
//     of its rigid body's object (when the collider sits on a child): OnContactBegin/Stay/End
//     for two solid volumes, OnOverlapBegin/Stay/End when either is an overlap zone. Begin on
//     the first step of a touch, Stay on every later step while it lasts, End on the step it
//     stops. Within a step all End notices go first, then Begin, then Stay, so leaving one
//     zone and entering the next in the same step reads in that order. Of a pair, the volume that
//     joined play first hears a notice first. A notice about a volume that left play during
//     earlier notices of the step is dropped.
//   - Layers: the object's layer against the collision matrix (Physics::IgnoreLayerCollision,
//     assets/physics.json); ignored pairs neither touch nor report.
//   - Changes to size, center, isTrigger, layer or the transform are picked up at the next step.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

class b2Body;
class b2Fixture;

namespace Engine {

class Rigidbody;
class Transform;

class Collider : public Component {
public:
    enum class Shape { Box, Sphere };

    explicit Collider(Shape shape) : shape(shape) {}
    ~Collider() override;

    bool isTrigger = false;
    Vec3 center;  // in the object's local space

    void OnEnabled() override;
    void OnDisabled() override;
    void OnPhysicsStep() override;

    // The body this collider moves with; null for a static one or one out of play.
    Rigidbody* AttachedRigidbody() const { return attached; }
    // Enabled on a shown object: the physics world knows it.
    bool InPlay() const { return inPlay; }

private:
    friend class PhysicsWorld;

    const Shape shape;
    bool inPlay = false;
    uint64_t serial = 0;  // new each time it joins play: touches are keyed by it
    Rigidbody* attached = nullptr;
    b2Body* ownBody = nullptr;  // the static body of a collider without a Rigidbody
    b2Fixture* fixture = nullptr;
    // What the fixture was built from, to notice changes.
    float builtOffsetX = 0, builtOffsetY = 0, builtAngle = 0, builtHalfX = 0, builtHalfY = 0;
    bool builtTrigger = false;
    int builtLayer = 0;
    float staticX = 0, staticY = 0, staticAngle = 0;
    // A static volume whose transform and fields are as they were costs no more than this check.
    Vec3 seenPosition, seenScale, seenCenter, seenSize;
    Quat seenRotation;
    bool warnedSize = false;
};

// A box footprint: `size` x and z span the plane (y is kept for the scene's sake).
class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(Shape::Box) {}
    Vec3 size = Vec3::One();
};

// A circle footprint of `radius`, scaled by the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(Shape::Sphere) {}
    float radius = 0.5f;
};

// One touch between two solid volumes, as seen from one side. Pointers hold for the call only.
struct Contact {
    Collider* collider = nullptr;  // the other volume
    // What was hit: the other's rigid body object when it has one, else the other's own object.
    Transform* transform = nullptr;
    Rigidbody* rigidbody = nullptr;    // the other's body; null for a static volume
    Collider* thisCollider = nullptr;  // the receiving side's own volume
    Vec3 point;                        // on the plane, at the height of the receiving object
    Vec3 normal;                       // unit, y = 0, from the other towards this side
};

}  // namespace Engine
