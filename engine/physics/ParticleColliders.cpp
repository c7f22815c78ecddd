// Lets particle systems collide with the physics layer's volumes: a particle system that
// lists an object among its colliders meets that object's box and sphere colliders while
// they are in play.
#include "engine/particles/ParticleCollision.h"
#include "engine/physics/Collider.h"

namespace Engine {

namespace {
struct InstallReader {
    InstallReader() {
        ParticleCollision::SetColliderReader([](Object& object, std::vector<ParticleCollisionShape>& out) {
            for (Collider* c : object.GetComponents<Collider>()) {
                if (!c->InPlay()) continue;
                if (auto* box = dynamic_cast<BoxCollider*>(c))
                    out.push_back(ParticleCollisionShape::Box(object, box->size, box->center));
                else if (auto* sphere = dynamic_cast<SphereCollider*>(c))
                    out.push_back(ParticleCollisionShape::Sphere(object, sphere->radius, sphere->center));
            }
        });
    }
} installReader;
}  // namespace

}  // namespace Engine
