#include "engine/physics/Physics.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Startup.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

StartupEntry physicsStartup(StartupMoment::CodeLoaded, "physics", [] { Physics::EnsureHooked(); });

}  // namespace

void Physics::Step() {
    PhysicsWorld::Get().Step(Time::FixedDeltaTime());
}

void Physics::EnsureHooked() {
    PhysicsWorld& pw = PhysicsWorld::Get();
    if (!pw.matrixLoaded) pw.LoadMatrix("physics");
    auto& hooks = World::Get().physicsHooks;
    if (!hooks.Contains(&Physics::Step)) hooks.Add(&Physics::Step);
}

bool Physics::LoadCollisionMatrix(const std::string& asset) {
    return PhysicsWorld::Get().LoadMatrix(asset);
}
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    PhysicsWorld::Get().SetIgnore(layerA, layerB, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    return PhysicsWorld::Get().Ignored(layerA, layerB);
}
void Physics::ResetCollisionMatrix() {
    PhysicsWorld::Get().ResetMatrix();
    PhysicsWorld::Get().matrixLoaded = true;
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, int layerMask, Triggers triggers) {
    return PhysicsWorld::Get().OverlapCircle(center, radius, layerMask, triggers);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      Triggers triggers) {
    return PhysicsWorld::Get().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

size_t Physics::BodyCount() {
    return PhysicsWorld::Get().BodyCount();
}
size_t Physics::ColliderCount() {
    return PhysicsWorld::Get().ColliderCount();
}
size_t Physics::TouchCount() {
    return PhysicsWorld::Get().TouchCount();
}

}  // namespace Engine
