#include "engine/physics/Collider.h"

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<BoxCollider> boxColliderType("BoxCollider", [](auto& t) {
    t.Field("isTrigger", &BoxCollider::isTrigger);
    t.Field("center", &BoxCollider::center);
    t.Field("size", &BoxCollider::size);
});

static Registration<SphereCollider> sphereColliderType("SphereCollider", [](auto& t) {
    t.Field("isTrigger", &SphereCollider::isTrigger);
    t.Field("center", &SphereCollider::center);
    t.Field("radius", &SphereCollider::radius);
});

// The host disables a component before destroying it; this covers one that never left play
// the ordinary way, so the physics world never holds a freed collider.
Collider::~Collider() {
    PhysicsWorld::Get().RemoveCollider(this);
}

void Collider::OnEnabled() {
    PhysicsWorld::Get().AddCollider(this);
}
void Collider::OnDisabled() {
    PhysicsWorld::Get().RemoveCollider(this);
}
// Each step, in case someone cleared the world's physics hooks since the last one.
void Collider::OnPhysicsStep() {
    Physics::EnsureHooked();
}

}  // namespace Engine
